/*
 * Gives a wrapping text label one of two fixed looks through its style sheet, at construction and
 * at each style change.
 */
#include "view/widgets/PopupLabel.h"

namespace dj::common {

PopupLabel::PopupLabel(const QString& text, LabelStyle style, QWidget* parent)
    : QLabel(text, parent)
    , m_style(style)
{
    setWordWrap(true);
    applyStyle();
}

void PopupLabel::setLabelStyle(LabelStyle style)
{
    m_style = style;
    applyStyle();
}

QString PopupLabel::styleSheetFor(LabelStyle style)
{
    switch (style) {
    case Title:
        return QString("QLabel {  color: %1;  font-family: \"%2\";  font-size: 32px;  font-weight: 900;}")
            .arg(popup_styles::ACCENT_COLOR, popup_styles::FONT_FAMILY_ROBOTO_BLACK);
    case Body:
        return QString("QLabel {  color: %1;  font-family: \"%2\";  font-size: 16px;}")
            .arg(popup_styles::TEXT_PRIMARY, popup_styles::FONT_FAMILY_ROBOTO);
    }
    return {};
}

// An unknown style yields an empty sheet, which is not applied: the label keeps its former look
// although labelStyle() already returns the new value.
void PopupLabel::applyStyle()
{
    const QString sheet = styleSheetFor(m_style);
    if (!sheet.isEmpty())
        setStyleSheet(sheet);
}

} // namespace dj::common
