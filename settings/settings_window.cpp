/*
 * Shows pages as tabs and puts off placing the lazy ones until their tab is selected. add_panel
 * either adds the page itself or adds an empty widget and remembers the page in m_held;
 * currentChanged later swaps the two and opens the page. The calls that open, close, apply or
 * cancel go through placedPages, so a page still held is untouched by them. Code here that moves
 * tabs has to mind the currentChanged signal, since a change of the current tab can place a page.
 */
#include "settings/settings_window.h"

#include "core/global_settings.h"
#include "settings/VerticalTabBar.h"
#include "settings/settings_panel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace dj {

settings_window::settings_window(QWidget* parent)
    : SettingsWindowBase(parent)
{
    m_mainLayout = new QVBoxLayout(this);
    m_frame = new QFrame;
    auto* frameLayout = new QVBoxLayout(m_frame);
    m_title = new QLabel;
    m_tabs = new VerticalTabWidget;

    m_frame->setGeometry(0, 0, 1024, 760);
    updateMaximumSize();
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setLineWidth(0);
    m_mainLayout->addWidget(m_frame, 1);
    m_mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    setGeometry(0, 0, 400, 300);

    m_title->setText(tr("SETTINGS"));
    m_title->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QLabel{background-color: #262626; color: #ffffff; font-size: 14px; font-weight: bold; "
        "font-family: \"roboto\"; border: 1px solid #333333;}")));
    QFont font = m_title->font();
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    m_title->setFont(font);
    m_title->setFixedHeight(40);
    m_title->setContentsMargins(25, 10, 10, 10);
    frameLayout->addWidget(m_title, 0);
    frameLayout->addWidget(m_tabs, 10);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(2);

    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("background-color: #000000; color: #ffffff")));
    hide();
    connect(m_tabs, &QTabWidget::currentChanged, this, &settings_window::currentChanged);
}

settings_window::~settings_window() = default;

SettingsPageBase* settings_window::pageAt(int tab) const
{
    return qobject_cast<SettingsPageBase*>(m_tabs->widget(tab));
}

SettingsPageBase* settings_window::heldPageAt(int tab) const
{
    return m_held.value(m_tabs->widget(tab));
}

// Casting the tab contents drops the placeholders. The result is a separate list, so the callers'
// loops do not depend on tab indexes while page methods run.
QList<SettingsPageBase*> settings_window::placedPages() const
{
    QList<SettingsPageBase*> pages;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (SettingsPageBase* page = pageAt(i))
            pages.append(page);
    }
    return pages;
}

void settings_window::add_panel(SettingsPageBase* page, const QString& title, bool lazy)
{
    if (!page)
        return;
    if (lazy) {
        auto* placeholder = new QWidget(this);
        placeholder->hide();
        // The entry must exist before addTab: the first tab added becomes current at once, and
        // currentChanged then looks its placeholder up in m_held.
        m_held.insert(placeholder, page);
        m_tabs->addTab(placeholder, title);
    } else {
        m_tabs->addTab(page, title);
    }
    m_tabs->setTabPosition(QTabWidget::West);
}

void settings_window::remove_all_panels()
{
    if (m_tabs->count() == 0)
        return;
    // Removing the current tab makes another one current. With the signal still connected,
    // currentChanged would place and open held pages while the tabs are being emptied.
    disconnect(m_tabs, &QTabWidget::currentChanged, this, &settings_window::currentChanged);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
}

// Handles both forms a page can have here: a tab of its own, or an entry in m_held behind a
// placeholder. The page itself is not deleted in either case; only the placeholder, which
// add_panel created, is. A null or unknown page changes nothing.
void settings_window::removePanel(SettingsPageBase* page)
{
    if (!page)
        return;
    const int shown = m_tabs->indexOf(page);
    if (shown >= 0) {
        m_tabs->removeTab(shown);
        return;
    }
    // A page still held for a placeholder goes with its tab, so it is never opened after
    // its owner deleted it.
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (it.value() != page)
            continue;
        QWidget* placeholder = it.key();
        // Erased before removeTab, because removing the current tab can run currentChanged for a
        // neighbour, which removes its own entry from m_held. The iterator is not used after this
        // point.
        m_held.erase(it);
        const int tab = m_tabs->indexOf(placeholder);
        if (tab >= 0)
            m_tabs->removeTab(tab);
        delete placeholder;
        return;
    }
}

// Runs for each change of the current tab, and enableWindow also calls it directly. An index of -1
// (no tabs left) yields no content and a page already placed needs no work, so both return early.
void settings_window::currentChanged(int index)
{
    QWidget* content = m_tabs->widget(index);
    if (!content || qobject_cast<SettingsPageBase*>(content))
        return;
    // The QPointer becomes null when the page's owner deletes it; the empty placeholder then
    // simply stays.
    const QPointer<SettingsPageBase> page = m_held.value(content);
    if (!page)
        return;
    // The swap below changes the current tab by itself. Removing tab 2 of 5, for example, selects
    // a neighbour, and with the signal connected that neighbour's page would be placed as well.
    // The signal is connected again only after the selection is back on index.
    disconnect(m_tabs, &QTabWidget::currentChanged, this, &settings_window::currentChanged);
    setUpdatesEnabled(false);
    const QString title = m_tabs->tabText(index);
    m_tabs->removeTab(index);
    m_tabs->insertTab(index, page, title);
    m_held.remove(content);
    // The page was not among the tabs when the theme flag was set, so it is brought into line now,
    // before it is opened and seen.
    if (m_themeFlipped)
        settings_panel::invertWidget(page);
    page->open_settings();
    m_tabs->setCurrentIndex(index);
    setUpdatesEnabled(true);
    connect(m_tabs, &QTabWidget::currentChanged, this, &settings_window::currentChanged);
}

// With open set, the placed pages are opened again at each call; held ones wait for
// currentChanged. The shown signal comes last, after the pages have been opened.
void settings_window::show_settings(bool open)
{
    show();
    if (open) {
        for (SettingsPageBase* page : placedPages()) {
            // The flag is set at the first page the loop meets, so this inversion happens at most
            // once in the window's life. Pages placed on selection get theirs in currentChanged.
            if (!m_pagesThemed) {
                m_pagesThemed = true;
                if (m_themeFlipped)
                    settings_panel::invertWidget(page);
            }
            page->open_settings();
        }
    }
    emit shown();
}

// Hides the window before closing the pages, so their closing work is not seen. With close false
// the pages stay open and only the window goes. Listeners of hidden can count on the pages having
// been closed when close was true.
void settings_window::hide_settings(bool close)
{
    hide();
    if (close) {
        for (SettingsPageBase* page : placedPages())
            page->close_settings();
        VerticalTabBar::setTabBarClicked(0);
    }
    hide();
    emit hidden();
}

void settings_window::apply_settings()
{
    bool all = true;
    for (SettingsPageBase* page : placedPages()) {
        // The call is left of &&, so one page's failure does not stop the others from being
        // applied. A single false keeps the window open. A page that is not a settings_panel is
        // skipped and does not count as a failure.
        if (auto* panel = qobject_cast<settings_panel*>(page))
            all = panel->apply_settings() && all;
    }
    if (all)
        hide_settings(true);
}

void settings_window::cancel_settings()
{
    for (SettingsPageBase* page : placedPages()) {
        if (auto* panel = qobject_cast<settings_panel*>(page))
            panel->cancel_settings();
    }
    hide_settings(true);
}

void settings_window::enableWindow(SettingsPageBase* page)
{
    // The cast picks the QWidget overload; without it this method would call itself without end.
    enableWindow(static_cast<QWidget*>(page));
}

bool settings_window::enableWindow(QWidget* widget)
{
    if (!widget)
        return false;
    // A placed page is itself the tab's content, so indexOf finds it. A held page is found only by
    // searching the values of m_held, and its placeholder then gives the tab to select, which
    // makes currentChanged place it.
    const int shown = m_tabs->indexOf(widget);
    if (shown >= 0) {
        m_tabs->setCurrentIndex(shown);
        return true;
    }
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        if (it.value() != widget)
            continue;
        const int tab = m_tabs->indexOf(it.key());
        if (tab < 0)
            return false;
        if (m_tabs->currentIndex() == tab)
            currentChanged(tab); // already current: setCurrentIndex would not place it
        else
            m_tabs->setCurrentIndex(tab);
        return true;
    }
    return false;
}

void settings_window::setColor(const QString& accent)
{
    m_tabs->setColor(accent);
}

void settings_window::updateTheme()
{
    // Only the flag changes here. It is read when a page is placed or first opened, and two calls
    // cancel each other out.
    m_themeFlipped = !m_themeFlipped;
}

void settings_window::translateWidget()
{
    m_title->setText(tr("SETTINGS"));
}

void settings_window::applyStyles()
{
    const QString position = QStringLiteral("QTabWidget::tab-bar {subcontrol-position: left;}");
    if (global_settings.touchInput.load()) {
        m_tabs->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
            "QTabWidget{margin-top:100px;}QTabWidget::pane{background: #000000;border-left:1px solid "
            "#333333;border-top: 1px solid #333333;}QTabWidget::tab-bar {border-top: 1px solid #333333; top: "
            "30px;}dj--VerticalTabBar::tab {margin-right:10px; margin-bottom:25px; background: #000000;  "
            "min-width: 120px;max-height:25px; min-height:25;}dj--VerticalTabBar::tab:selected "
            "{background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1c1a1e, stop:1 #499eb5) ; color: "
            "#ffffff;}"))
            + position);
        m_title->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
            "QLabel{color:#ffffff;font-size:24px; font-weight:bold; border-bottom: 2px solid #333333;}")));
        return;
    }
    // The last tab stretches the tab column down to the bottom of the pane.
    const int last = m_tabs->height() - 40 * m_tabs->count() + 38;
    // The 38 makes the column end 2px short of the widget. With 5 tabs and a height of 760, last
    // is 760 - 200 + 38 = 598; the four other tabs take 160, together 758. The value depends on
    // height and tab count, so the sheet has to be applied again when either changes; resizeEvent
    // does so for the height.
    const QString sheet = QStringLiteral(
        "QWidget { background: #262626 }QTabWidget::pane {background: transparent; border: 1px solid #333333; "
        "margin-left: 2px;}dj--VerticalTabBar::tab {background: #262626; border-left: 1px solid #333333; "
        "border-right: 1px solid #333333; margin-right: 0px; margin-top: 0px; margin-bottom: 0px; width: 200px; "
        "height: 40px;}dj--VerticalTabBar::tab:hover {border-left: 1px solid #333333; border-right: 1px solid "
        "#333333; margin-right: 0px; margin-top: 0px; margin-bottom: 0px; width: 200px; height: "
        "40px;}dj--VerticalTabBar::tab:first {border-top: 1px solid #333333;}dj--VerticalTabBar::tab:last "
        "{border-bottom: 1px solid #333333; height: ")
        + QString::number(last)
        + QStringLiteral("px}dj--VerticalTabBar::tab:first:selected {margin-left: 0;}dj--VerticalTabBar::tab:last:"
                         "selected {margin-right: 0;}dj--VerticalTabBar::tab:only-one {margin: 0;}");
    m_tabs->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(sheet) + position);
}

// A window with a parent may grow to the parent's size, a top-level one to the free area of its
// screen, or of the primary screen if it has none. Without any screen the old limit stays.
void settings_window::updateMaximumSize()
{
    if (QWidget* parent = parentWidget()) {
        setMaximumSize(parent->width(), parent->height());
        return;
    }
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setMaximumSize(screen->availableGeometry().size());
}

bool settings_window::overTabs(QMouseEvent* event) const
{
    return m_tabs->geometry().contains(event->position().toPoint());
}

void settings_window::mousePressEvent(QMouseEvent* event)
{
    // overTabs is tested first, so m_drag never sees a press in the tab area and the window cannot
    // be dragged from there.
    if (!overTabs(event) && m_drag.press(this, event))
        event->accept();
}

void settings_window::mouseMoveEvent(QMouseEvent* event)
{
    if (!overTabs(event) && m_drag.move(event))
        event->accept();
}

void settings_window::mouseReleaseEvent(QMouseEvent* event)
{
    if (!overTabs(event) && m_drag.release(event))
        event->accept();
}

void settings_window::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A QRect built from two points includes both corners, hence the - 1: a 400 by 300 window is
    // filled from (0, 0) to (399, 299).
    painter.fillRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)),
        global_settings.isLightTheme() ? Qt::white : Qt::black);
}

void settings_window::resizeEvent(QResizeEvent* event)
{
    SettingsWindowBase::resizeEvent(event);
    updateMaximumSize();
    applyStyles();
}

void settings_window::closeEvent(QCloseEvent* event)
{
    // Closing neither applies nor cancels; the placed pages just get close_settings.
    hide_settings(true);
    event->accept();
}

void settings_window::showEvent(QShowEvent* event)
{
    SettingsWindowBase::showEvent(event);
    if (parentWidget())
        return;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QPoint centre = primary->availableGeometry().center();
        const QRect frame = frameGeometry();
        // Centres the frame, title bar included. On a free area of 1920 by 1040 at the origin the
        // centre is (959, 519); a frame of 1024 by 760 goes to 959 - 511 = 448 and 519 - 379 =
        // 140.
        move(centre.x() - (frame.width() - 1) / 2, centre.y() - (frame.height() - 1) / 2);
    }
}

} // namespace dj
