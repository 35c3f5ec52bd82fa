#pragma once

// A skin button whose look is a child SvgButton: the child's mouse signals drive the
// button's own input handling, and the button's lit state is mirrored onto the child.
#include "view/skin/button_view.h"

class SvgButton;

namespace dj::view {

class SvgView : public button_view
{
    Q_OBJECT

public:
    explicit SvgView(QWidget* parent);

    // valueText: the value, optionally followed by ";" and a deck 1-4.
    void load(const QString& svgPath, UIActionEnum action, const QString& valueText, bool toggles,
        const QString& labelText, bool labelLeft);
    SvgButton* svgButton() const { return m_svg; }

signals:
    void hoveredHelp();

private:
    SvgButton* m_svg = nullptr;
};

} // namespace dj::view
