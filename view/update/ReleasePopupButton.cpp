/*
 * Styles a push button as one of two variants chosen at construction. The constructor calls
 * applyReleaseStyle(), which picks the colours for the theme in force at that moment and writes
 * them into a style sheet.
 */
#include "view/update/ReleasePopupButton.h"

#include "core/global_settings.h"

namespace dj::common {

ReleasePopupButton::ReleasePopupButton(const QString& text, ButtonVariant variant, QWidget* parent)
    : QPushButton(text, parent)
    , m_variant(variant)
{
    setCursor(Qt::PointingHandCursor);
    applyReleaseStyle();
}

ReleasePopupButton::~ReleasePopupButton() = default;

// The theme is read on each call, so calling this again after a theme change restyles the button.
// The font-size in each sheet takes precedence over the 14 given to the QFont, which still
// supplies family and weight.
void ReleasePopupButton::applyReleaseStyle()
{
    namespace c = dj::release_notes_constants;
    const bool light = dj::global_settings.isLightTheme();
    QFont font(QStringLiteral("Roboto"), 14);
    font.setWeight(QFont::Medium);
    if (m_variant == Primary) {
        // Set before the style sheet, so that a selector on this property already sees the final
        // value.
        setProperty("buttonVariant", "primary");
        setFont(font);
        setStyleSheet(QStringLiteral("QPushButton {  background-color: %1;  color: %2;  border: none;  border-radius: "
                                     "%3px;  min-height: %4px;  padding: 0 60px 0 60px;  font-size: 14.5px;}"
                                     "QPushButton:hover {  background-color: %5;}")
                .arg(QLatin1String(light ? c::ACCENT_COLOR_LIGHT_MODE : c::ACCENT_COLOR),
                    QLatin1String(light ? c::TEXT_ON_BUTTON_LIGHT_MODE : c::TEXT_ON_BUTTON), QStringLiteral("4"),
                    QStringLiteral("34"), QLatin1String(light ? "#6B4CF0" : "#3CACF8")));
        return;
    }
    setProperty("buttonVariant", "text");
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    setFont(font);
    setStyleSheet(QStringLiteral("QPushButton {  background-color: transparent;  color: %1;  border: none;  "
                                 "text-decoration: underline;  padding: 4px;  font-size: 17px;}QPushButton:hover {  "
                                 "color: %2;}")
            .arg(QLatin1String(light ? "#212121" : "#FFFFFF"), QLatin1String(light ? "#6B4CF0" : "#3CACF8")));
}

} // namespace dj::common
