#pragma once

// The deck's performance pads with parts of their own: the hot-cue pad (cue name renamable
// in place, loop indicators, delete button, a menu for the saved loop, the name and the
// pad colour) and the beat-jump pad with its direction arrow.
#include "view/skin/button_view.h"

class QMenu;

namespace dj::view {

class textzone_view;

class HotCueButton : public button_view
{
    Q_OBJECT

public:
    HotCueButton(QWidget* parent, const QString& descriptor, int deck, int cue);
    ~HotCueButton() override;

    int cue() const { return m_cue; }
    void changeCueColor(const QVariant& colour);
    // The cue menu as the right click shows it; the caller owns it.
    QMenu* buildCueMenu();
    textzone_view* nameZone() const { return m_name; }

public slots:
    void renameCue(const QString& name);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int deckChannel() const { return record(DefaultRecord).channel; }

    int m_deck;
    int m_cue;
    textzone_view* m_name = nullptr;
};

class JumpBeatButton : public button_view
{
    Q_OBJECT

public:
    JumpBeatButton(QWidget* parent, const QString& descriptor, bool forward);
    ~JumpBeatButton() override;
};

} // namespace dj::view
