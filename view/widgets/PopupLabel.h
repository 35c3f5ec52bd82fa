#pragma once

// The styled text label of the light popups (title and body), sharing one set of colours
// and fonts so every popup looks the same.
#include <QLabel>

namespace dj::popup_styles {
inline constexpr const char* ACCENT_COLOR = "#5632ED";
inline constexpr const char* TEXT_PRIMARY = "#212121";
inline constexpr const char* FONT_FAMILY_ROBOTO_BLACK = "Roboto";
inline constexpr const char* FONT_FAMILY_ROBOTO = "Roboto";
} // namespace dj::popup_styles

namespace dj::common {

class PopupLabel : public QLabel
{
    Q_OBJECT

public:
    enum LabelStyle : int { Title = 0, Body = 1 };

    PopupLabel(const QString& text, LabelStyle style, QWidget* parent = nullptr);

    LabelStyle labelStyle() const { return m_style; }
    void setLabelStyle(LabelStyle style);

    // The style sheet of a style; empty for an unknown one.
    static QString styleSheetFor(LabelStyle style);

private:
    void applyStyle();

    LabelStyle m_style;
};

} // namespace dj::common
