#pragma once

// The hub's help overlay seam filled with the main window's overlay.
#include "view/skin/HelpOverlay.h"

namespace dj::view {

class GUIView;
class Help;

class MainHelpOverlay : public HelpOverlay
{
    Q_OBJECT

public:
    explicit MainHelpOverlay(GUIView* hub);

    // Installs the factory that gives every hub this overlay.
    static void install();

    Help* help() const { return m_help; }
    void showHelp(bool selectCurrent, bool notification) override;
    void hideHelp() override;
    void hideBalloon() override;
    void updateHelp() override;
    void setMap(const QMultiMap<QString, QRect>& map) override;
    bool isShowingHelp() const override;

private:
    GUIView* m_hub;
    Help* m_help;
};

} // namespace dj::view
