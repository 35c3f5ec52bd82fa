/*
 * Builds a button around a child SvgButton and configures it from one descriptor. load() sets the
 * picture first, then the caption of the loop action, and last the action record, whose channel is
 * also passed to the label. Toggling and loop buttons gain connections or a caption on each
 * load(), so call it once per view.
 */
#include "view/skin/SvgView.h"

#include "core/global_settings.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgButton.h"

#include <QHBoxLayout>

namespace dj::view {

SvgView::SvgView(QWidget* parent)
    : button_view(parent, QString())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_svg = new SvgButton(this);
    layout->addWidget(m_svg);
    connect(m_svg, &SvgButton::pressedSvg, this, [this](QMouseEvent* event) { mousePressEvent(event); });
    connect(m_svg, &SvgButton::clickedSvg, this, [this](QMouseEvent* event) { mouseReleaseEvent(event); });
    connect(m_svg, &SvgButton::doubleClicked, this, [this](QMouseEvent* event) { mouseDoubleClickEvent(event); });
    connect(m_svg, &SvgButton::hoveredSvg, this, &SvgView::hoveredHelp);
}

void SvgView::load(const QString& svgPath, UIActionEnum action, const QString& valueText, bool toggles,
    const QString& labelText, bool labelLeft)
{
    if (action == UIActionEnum::moveGrid)
        connectGrid();
    m_svg->setSignals();
    setSelectable(toggles);
    markDirty();
    if (!labelText.isEmpty())
        m_svg->setText(labelText, labelLeft);
    if (toggles) {
        m_svg->load(svgPath, true, true, 1.0f, false, true, false);
        m_svg->resetState();
        // With the child as context object, the connection ends when the child is destroyed.
        connect(this, &button_view::toggled, m_svg, [this](bool lit) {
            if (lit)
                m_svg->setState();
            else
                m_svg->resetState();
        });
    } else {
        m_svg->load(svgPath, true, false, 1.0f, false, true, false);
    }

    if (action == UIActionEnum::loop) {
        auto* caption = new textzone_view(
            this, QStringLiteral("0;1;1;%loop;#b3b3b3;Open Sans,-1,12,5,50,0,0,0,0,0;0;1;center;53;10;0;0"), false);
        caption->setFontSpacing(130);
        caption->setOverrideColor(QColor());
        adoptLabel(caption);
        // The colour is worked out each time the hook runs, so a theme change shows without
        // reloading. The captured name is a bare pointer, so pass string literals only.
        auto colourHook = [caption](const char* name) {
            return [caption, name](button_view*, QPainter*) {
                QColor colour(name);
                if (global_settings.isLightTheme())
                    global_settings.convertColorToLightTheme(colour);
                caption->setOverrideColor(colour);
            };
        };
        for (int state : {0, 1, 2})
            setPaintHook(state, colourHook("#b3b3b3"));
        for (int state : {5, 6})
            setPaintHook(state, colourHook("#000000"));
    }

    ActionRecord record;
    record.action = action;
    record.channel = action == UIActionEnum::about ? 0 : 1;
    if (action == UIActionEnum::about) {
        // Loaded again in the non-toggling form, whatever toggles asked for.
        m_svg->load(svgPath, true, false, 1.0f, false, true, false);
        m_svg->displayBorders(false);
    }
    // "1;3" gives the value text "1" and deck 3; "1;7" or "1;x" keeps the default channel. Empty
    // parts are kept so that ";2" still reads 2 as the deck.
    const QStringList parts = valueText.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    record.value = get_value_by_string_value(parts.value(0));
    if (parts.size() >= 2) {
        bool ok = false;
        const int deck = parts[1].toInt(&ok);
        if (ok && deck >= 1 && deck <= 4)
            record.channel = deck;
    }
    setAllRecords(record);
    if (label())
        label()->setChannel(record.channel);
}

} // namespace dj::view
