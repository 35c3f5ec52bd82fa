/*
 * Keeps a check box and its child SvgButton in the same state and paints only the caption itself.
 * A change on either side reaches the other through a pair of signal handlers, which stop once
 * both agree. The indicator draws the icon and handles clicks on it.
 */
#include "view/widgets/SvgCheckBox.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QPainter>

SvgCheckBox::SvgCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    m_checkedText = tr("YES");
    m_uncheckedText = tr("NO");
    // If this class's own context has no translation, the words come back unchanged and are looked
    // up in the "SvgBox" context instead.
    if (m_checkedText == QLatin1String("YES") && m_uncheckedText == QLatin1String("NO")) {
        m_checkedText = QCoreApplication::translate("SvgBox", "YES");
        m_uncheckedText = QCoreApplication::translate("SvgBox", "NO");
    }
    m_indicator = new SvgButton(this);
    connect(this, &QCheckBox::stateChanged, this, [this](int state) {
        if (state != Qt::PartiallyChecked)
            m_indicator->setChecked(state == Qt::Checked, true);
    });
    // The comparison ends the round trip: a change that came from the box finds both sides equal
    // here. A click on the indicator finds them different and updates the box.
    connect(m_indicator, &SvgButton::toggled, this, [this](bool on) {
        if (on != isChecked())
            setChecked(on);
    });
    connect(m_indicator, &SvgButton::clickedSvg, this, [this] { emit clickedSvg(); });
}

SvgButton* SvgCheckBox::load(const QString& path, bool centreVertically, float dx, float dy)
{
    m_indicator->load(path, true, false, 1.0f, true, false, false);
    // Loading a drawing clears the indicator's checked flag, so the box's state must be put back
    // afterwards.
    m_indicator->setChecked(isChecked(), true);
    if (centreVertically)
        dy += float(height() - m_indicator->getGraphicBounds(dj::BUTTON_NORMAL).height()) / 2.0f;
    if (dx != 0.0f || dy != 0.0f)
        m_indicator->translate(QPointF(dx, dy));
    return m_indicator;
}

void SvgCheckBox::setDefaultText(const QString& checked, const QString& unchecked, int offset)
{
    m_checkedText = checked;
    m_uncheckedText = unchecked;
    m_offset = offset;
    // This carries the box's current state, so the box's own handler does nothing, while other
    // receivers of the indicator's signal are notified.
    emit m_indicator->toggled(isChecked());
}

// The base class paint is not called, so no native indicator appears beneath the SvgButton.
void SvgCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour("#b3b3b3");
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertColorToLightTheme(colour);
    painter.setPen(colour);
    QFont font(QStringLiteral("roboto"));
    font.setWeight(QFont::Black);
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(m_offset, 0), rect().bottomRight()), Qt::AlignLeft | Qt::AlignVCenter,
        isChecked() ? m_checkedText : m_uncheckedText);
}
