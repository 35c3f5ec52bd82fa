/*
 * Keeps a combo box and a separate popup list in step and paints the closed box by hand. A click
 * ends in showPopup(), which only sets a flag and switches the arrow; showPopupIfNeeded() later
 * fills in the check marks, shows the list and sizes it. When the list hides, its signal switches
 * the arrow back and flags a repaint, which the next showPopupIfNeeded() carries out. Colours and
 * arrows follow m_light, which updateMode() refreshes.
 */
#include "view/widgets/SuperBox.h"

#include "core/ConstantsTables.h"
#include "core/TextHelpers.h"
#include "core/global_settings.h"
#include "view/widgets/SuperPopup.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QFile>
#include <QPainter>

using dj::global_settings;

namespace {

constexpr const char* kOpenArrow = ":/settings/res/settings/arrow_open.svg";
constexpr const char* kCloseArrow = ":/settings/res/settings/arrow_close.svg";
constexpr const char* kOpenArrowLight = ":/settings/res/settings/arrow_open_light.svg";
constexpr const char* kCloseArrowLight = ":/settings/res/settings/arrow_close_light.svg";

QString lightIfNeeded(QString sheet)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    return sheet;
}

} // namespace

SuperBox::SuperBox(
    QWidget* parent, dj::UIActionEnum action, std::pair<unsigned int, unsigned int> offsets, bool checkMarks)
    : QComboBox(parent)
    , m_checkMarks(checkMarks)
    , m_action(action)
    , m_offsets(offsets)
{
    m_popup = new SuperPopup(this);
    m_popup->hide();
    setFocusPolicy(Qt::NoFocus);
    // Takes focus from the widgets already under the parent, this box included; widgets added
    // later keep their own policy.
    if (parent)
        for (QWidget* widget : parent->findChildren<QWidget*>())
            widget->setFocusPolicy(Qt::NoFocus);
    // SuperPopup emits this from hideEvent(), so it runs however the list was closed.
    connect(m_popup, &SuperPopup::hidePopup, this, [this] {
        m_arrowBox = m_openBox;
        m_arrow = m_light ? m_openLight : m_open;
        m_updateRequested = true;
    });
    m_ratio = qApp->devicePixelRatio();
    // Sets m_light for the code below. The arrow images are still null here, so the arrow is
    // picked again after the loop.
    updateMode();

    struct Arrow
    {
        const char* path;
        QSvgRenderer* renderer;
        QRectF* box;
        QImage* image;
    };
    // The light arrows share the boxes of the dark ones and come after them, so the light file's
    // view box is the one kept. A missing file is skipped and its image stays null.
    const Arrow arrows[]
        = {{kOpenArrow, &m_openRenderer, &m_openBox, &m_open}, {kCloseArrow, &m_closeRenderer, &m_closeBox, &m_close},
            {kOpenArrowLight, &m_openRenderer, &m_openBox, &m_openLight},
            {kCloseArrowLight, &m_closeRenderer, &m_closeBox, &m_closeLight}};
    for (const Arrow& arrow : arrows) {
        const QString path = QString::fromLatin1(arrow.path);
        if (!QFile::exists(path))
            continue;
        QSvgRenderer renderer(path);
        // The member renderers load only the dark files; paintEvent() just asks them whether both
        // arrows could be loaded.
        if (arrow.image == &m_open || arrow.image == &m_close)
            arrow.renderer->load(path);
        *arrow.box = renderer.viewBoxF();
        *arrow.image = SvgButton::getImage(QString(), *arrow.box, m_ratio, renderer);
    }
    m_arrowBox = m_openBox;
    m_arrow = m_light ? m_openLight : m_open;
}

// Row n must be the same entry in the box and in the list, because SuperPopup::choose() passes its
// row to setCurrentIndex(). QComboBox's version is not virtual, so a call through a QComboBox
// pointer would miss the list.
void SuperBox::addItem(const QString& text, const QVariant& value)
{
    QComboBox::addItem(text, value);
    m_popup->addItem(text);
}

void SuperBox::insertItem(int index, const QString& text, const QVariant& value)
{
    QComboBox::insertItem(index, text, value);
    // QComboBox limits the index itself; the clamp makes the list agree. Index 9 with 3 entries
    // becomes 3, the end.
    m_popup->insertItem(std::clamp(index, 0, m_popup->count()), text);
}

void SuperBox::removeItem(int index)
{
    QComboBox::removeItem(index);
    // takeItem() hands over ownership, so the entry is deleted here. For a row out of range it
    // returns null, which delete ignores.
    delete m_popup->takeItem(index);
}

void SuperBox::clear()
{
    QComboBox::clear();
    m_popup->clear();
}

// Puts back the former blocking state instead of simply unblocking, so signals a caller has
// already blocked stay blocked.
void SuperBox::setCurrentIndexNoSignal(int index)
{
    const bool blocked = blockSignals(true);
    setCurrentIndex(index);
    blockSignals(blocked);
}

// Also sends the signals QComboBox keeps for a user's choice, even when the text was current
// before. In a non-editable box a text without a match leaves the index alone, yet textActivated
// carries that text.
void SuperBox::setCurrentText(const QString& text)
{
    QComboBox::setCurrentText(text);
    emit textActivated(text);
    emit activated(currentIndex());
}

// Changes only the list's entry, at the first exact match of the value; the box's own model keeps
// its flags. With Qt::ItemIsEnabled turned off, SuperPopup::choose() no longer accepts the entry.
void SuperBox::setFlags(Qt::ItemFlag flag, bool on, const QVariant& value)
{
    const int index = findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return;
    if (QListWidgetItem* entry = m_popup->item(index))
        entry->setFlags(on ? (entry->flags() | flag) : (entry->flags() & ~flag));
}

QString SuperBox::getSheet() const
{
    QString sheet;
    if (m_action == dj::UIActionEnum::set_number_of_sampler_pages)
        sheet = dj::comboBoxStyleSheet();
    sheet += QStringLiteral("QAbstractItemView {border: 1px solid #000000; outline: none; font-family: \"roboto\"; "
                            "font-size: 13px;}"
                            "QAbstractItemView::item {padding-left: 8px; color: #b3b3b3; background: #191919; "
                            "height: 26px;}"
                            "QAbstractItemView::item:selected {border-top: 1px solid #000000; border-bottom: 1px "
                            "solid #000000; color: #ffffff; background: #2b2b2b;}"
                            "QAbstractItemView::item::disabled {color: #808080;}");
    // These rules come after the common ones and so win over them: effect_select gets rows of 22px
    // instead of 26px, a default box 20px with the 8px padding kept.
    switch (m_action) {
    case dj::UIActionEnum::effect_select:
    case dj::UIActionEnum::browse_filter_fx:
        sheet += QStringLiteral("QAbstractItemView {font-size: 11px;}QAbstractItemView::item {padding-left: 0px; "
                                "height: 22px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    case dj::UIActionEnum::set_number_of_sampler_pages:
        sheet += QStringLiteral(
            "QAbstractItemView::item {padding-left: 0px; height: 20px;}QScrollBar {height: 0px; width: 0px;}");
        break;
    default:
        sheet += QStringLiteral("QAbstractItemView::item {height: 20px;}QScrollBar {height: 0px; width: 0px;}");
    }
    return m_light ? lightIfNeeded(sheet) : sheet;
}

// The painting goes by the stored m_light, so a theme change reaches the box only through this
// call.
void SuperBox::updateMode()
{
    m_arrowBox = m_openBox;
    m_light = global_settings.isLightTheme();
    m_arrow = m_light ? m_openLight : m_open;
}

// QComboBox::showPopup() is not called, so the built-in list stays closed. A request is dropped
// when the box is empty or the list is already open.
void SuperBox::showPopup()
{
    if (m_popup->isVisible() || count() == 0)
        return;
    m_popupRequested = true;
    m_arrowBox = m_closeBox;
    m_arrow = m_light ? m_closeLight : m_close;
}

void SuperBox::hidePopup()
{
    m_popup->hide();
}

void SuperBox::showPopupIfNeeded()
{
    if (m_popupRequested) {
        m_popupRequested = false;
        const QString openRule = lightIfNeeded(
            QStringLiteral("QComboBox::down-arrow{\timage: url(:/settings/res/settings/arrow_open.svg);\twidth: "
                           "18px;\theight: 18px;}"));
        const QString closeRule = lightIfNeeded(QStringLiteral(
            "QComboBox::down-arrow{\timage: url(:/settings/res/settings/arrow_close.svg);\twidth: 18px;\theight: "
            "18px;}"));
        QString sheet = styleSheet();
        sheet.remove(openRule);
        setStyleSheet(sheet + closeRule);
        if (count() > 0) {
            if (m_checkMarks)
                for (int i = 0; i < m_popup->count(); ++i)
                    m_popup->item(i)->setCheckState(i == currentIndex() ? Qt::Checked : Qt::Unchecked);
            // Placed before it maps: a window manager then puts it there, not under the pointer.
            if (placeBelow)
                m_popup->move(mapToGlobal(QPoint(0, height() + 1)));
            // The list must be shown before it is measured: its showEvent() applies the style
            // sheet that sets the row height.
            m_popup->show();
            m_popup->setCurrentRow(currentIndex());
            const int frame = m_popup->frameWidth();
            const int rowHeight = m_popup->sizeHintForRow(0);
            const int w = m_popup->sizeHintForColumn(0);
            // The scroll bars are off, so the list is made tall enough for all rows, taking the
            // first row's height for each: 5 rows of 20 with a frame of 1 give 102.
            m_popup->setFixedSize(w + 2 * frame, m_popup->count() * rowHeight + 2 * frame);
            if (placeBelow)
                m_popup->move(mapToGlobal(QPoint(0, height() + 1)));
        }
    }
    if (m_updateRequested) {
        m_updateRequested = false;
        update();
    }
}

// Compares image contents. Two null images are equal, so without the null test a missing arrow
// would count as the close arrow.
bool SuperBox::closeArrowShown() const
{
    return !m_arrow.isNull() && (m_arrow == m_close || m_arrow == m_closeLight);
}

void SuperBox::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // Goes out on hover, ahead of the click that asks for the list, and is held back while the
    // list is open.
    if (!m_popup->isVisible())
        emit addItems();
    QComboBox::enterEvent(event);
}

void SuperBox::leaveEvent(QEvent* event)
{
    m_hovered = false;
    QComboBox::leaveEvent(event);
}

void SuperBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int W = width();
    const int H = height();
    painter.fillRect(rect(), m_light ? Qt::white : Qt::black);
    const bool hot = m_hovered && !closeArrowShown() && !m_popupRequested;
    // Leaves one pixel of the first fill visible all round as the border.
    painter.fillRect(rect().adjusted(1, 1, -1, -1),
        QColor(hot ? (m_light ? "#d4d4d4" : "#2b2b2b") : (m_light ? "#e6e6e6" : "#191919")));
    painter.setPen(hot ? QColor(m_light ? Qt::black : Qt::white) : QColor(m_light ? "#4c4c4c" : "#b3b3b3"));
    // With no entry chosen the box shows its placeholder, as a closed QComboBox does.
    const QString shown = currentIndex() < 0 ? placeholderText() : currentText();
    const QString text = shortText ? dj::shortString(shown, 4) : shown;
    painter.drawText(rect().translated(int(m_offsets.first), 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (m_openRenderer.isValid() && !m_closeRenderer.isValid()) {
        m_arrowBox = m_openBox;
        m_arrow = m_light ? m_openLight : m_open;
    }
    if (m_openRenderer.isValid() && m_closeRenderer.isValid() && !m_arrow.isNull()) {
        // Right-aligned: with W 100 and an arrow 18 wide, x is 82 before the offset and the view
        // box origin are added.
        const double x = W - m_arrowBox.width() + m_offsets.second + m_arrowBox.x();
        const double y = (H - m_arrowBox.height()) * 0.5 + m_arrowBox.y();
        painter.drawImage(QRectF(QPointF(x, y), m_arrowBox.size()), m_arrow);
    }
}
