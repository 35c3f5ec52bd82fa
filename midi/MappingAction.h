#pragma once

// The catalogue of actions a controller control can be mapped to.
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QList>
#include <QPair>
#include <QString>

namespace dj {

enum MappingControlType_enum : int32_t {
    MAPPING_CONTROL_BUTTON = 0,
    MAPPING_CONTROL_KNOB = 1,
    MAPPING_CONTROL_ENCODER = 2,
    MAPPING_CONTROL_OUTPUT = 3,
    MAPPING_CONTROL_NO_MESSAGE = 4,
};

struct MappingAction
{
    UIActionEnum action = UIActionEnum(0);
    QString shortText;
    QString longText;
    bool noAssignment = false;
    control_value actionValue;
    MappingControlType_enum controlType = MAPPING_CONTROL_BUTTON;
    QList<QPair<QString, double>> valueList;
    QString parameter1Text;
    int channelMultiplier = 0;
};

// Filled once at start-up, read afterwards on the GUI thread.
extern QList<MappingAction> globalMappingActionList;

// Reads ":/midi/mapping/mappingActions.xml" (or, with the configuration option, the user
// folder's "mappingActions.xml") and appends its entries.
void loadMappingActions();

// The catalogue entries of one file; empty when it cannot be read.
QList<MappingAction> readMappingActions(const QString& path);

// One "valueList" text: "a...b" ranges and numbers or fractions ("1/32"); anything else
// is dropped, never evaluated.
QList<QPair<QString, double>> parseMappingValueList(const QString& text);

// True when the catalogue offers the action (the skin's "mappable" test).
bool isMappableAction(UIActionEnum action);

} // namespace dj
