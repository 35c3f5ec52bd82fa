#pragma once

// The choice box a skin button keeps for an action with choices. It relays every index
// change with a flag that tells whether the user made it (true) or the program did.
#include "core/UIActionEnum.h"

#include <QComboBox>
#include <QObject>
#include <utility>

class ButtonViewComboBox : public QObject
{
    Q_OBJECT

public:
    // A CustomPopupBox when the path names an SVG, else a SuperBox; the box belongs to parent.
    ButtonViewComboBox(const QString& svgPath, QWidget* parent, dj::UIActionEnum action,
        std::pair<unsigned int, unsigned int> offsets, bool checkMarks);

    void setCurrentIndex(int index);
    void setCurrentText(const QString& text);
    QComboBox* getComboBox() const { return m_box; }
    bool areSignalsEnabled() const { return signalsEnabled; }

signals:
    void currentIndexChanged(int index, bool signalsEnabled);
    void currentIndexChanged(const QString& text, bool signalsEnabled);

private:
    QComboBox* m_box = nullptr;
    bool signalsEnabled = true;
};
