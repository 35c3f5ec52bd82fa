#pragma once

// Everything one mapping file holds, as the in-app mapping mode edits it. The mapping page
// owns the record for the length of an edit; the editor and its table work on it in place.
#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dj {

class MappingData
{
public:
    QString picture;
    QString sysex;
    QStringList onstart;
    QStringList onexit;
    ConsoleColorTable colors;
    ConsoleControlTable controls;
    bool master = false;
    QList<ConsoleAction> actions;
    ConsoleMapping mapping;
    console_id console;
    QString help_url;
};

} // namespace dj

namespace dj {

// Gives the record's controller what the record holds, at once: its mapped actions, header,
// master flag, start and exit messages, help link and colours.
void publishMappingData(const MappingData& data);

// Reads a mapping file into a fresh record for the controller; false (the record as far as
// it was read) when the file cannot be read.
bool loadMappingData(MappingData& data, const QString& path, const console_id& controller);

// Writes the record atomically to path; false when nothing was written.
bool saveMappingData(const MappingData& data, const QString& path);

} // namespace dj
