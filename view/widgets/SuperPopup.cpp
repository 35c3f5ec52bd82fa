/*
 * Shows the entries of a box in a frameless window that does not take focus, and tracks the mouse
 * with a 1 ms timer as well as through events. A press on the list sets m_pressed and the pressed
 * look; a release on it goes to choose(), which updates the box and hides the list. Showing starts
 * the timer and the application-wide event filter, and hiding stops both and emits hidePopup().
 */
#include "view/widgets/SuperPopup.h"

#include "core/global_settings.h"
#include "view/widgets/SuperBox.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

SuperPopup::SuperPopup(QWidget* box)
    : QListWidget(box)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { poll(QCursor::pos(), QApplication::mouseButtons()); });
}

QString SuperPopup::baseSheet() const
{
    auto* box = qobject_cast<SuperBox*>(parentWidget());
    return box ? box->getSheet() : QString();
}

void SuperPopup::poll(const QPoint& globalPos, Qt::MouseButtons buttons)
{
    const QPoint p = viewport()->mapFromGlobal(globalPos);
    m_listRect = QRect(0, 0, width() - 1, height() - 1);
    const bool inList = m_listRect.contains(p);
    const bool left = buttons & Qt::LeftButton;
    if (inList) {
        if (QListWidgetItem* entry = itemAt(p)) {
            setCurrentItem(entry);
            entry->setSelected(true);
        }
    } else if (!m_pressed) {
        // Off the list the highlight goes back to the box's own entry.
        auto* box = qobject_cast<QComboBox*>(parentWidget());
        if (box && box->currentIndex() >= 0 && box->currentIndex() < count() && currentRow() != box->currentIndex())
            setCurrentRow(box->currentIndex());
    }
    if (left && !m_pressed) {
        if (inList)
            showPressed();
    } else if (m_pressed && !left) {
        // A release off the list only cancels the press; the list stays open.
        if (inList) {
            choose(p);
        } else {
            m_pressed = false;
            setStyleSheet(m_sheet);
        }
    }
    // Must follow the press check above: a left press on the list has set m_pressed by now and so
    // does not close it. m_armed stays false until the left button has been seen up, which keeps
    // the click that opened the list from closing it at once.
    if (isVisible() && (buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) && m_armed && !m_pressed)
        hide();
    if (!left && !m_armed)
        m_armed = true;
}

// Builds on m_sheet rather than on the current sheet, so repeated presses do not pile up rules.
void SuperPopup::showPressed()
{
    m_pressed = true;
    const bool light = dj::global_settings.isLightTheme();
    setStyleSheet(m_sheet
        + QString::fromLatin1(light ? "QAbstractItemView::item:selected { color: #b3b3b3; background-color: #ebebeb; }"
                                    : "QAbstractItemView::item:selected { color: #4c4c4c; background-color: #141414; }"));
}

// Hides the list in every case, but changes the box only for an enabled entry that is not already
// current.
void SuperPopup::choose(const QPoint& at)
{
    if (QListWidgetItem* entry = itemAt(at)) {
        setCurrentItem(entry);
        entry->setSelected(true);
    }
    const QList<QListWidgetItem*> chosen = selectedItems();
    auto* box = qobject_cast<QComboBox*>(parentWidget());
    if (box && !chosen.isEmpty() && row(chosen.first()) != box->currentIndex()
        && (chosen.first()->flags() & Qt::ItemIsEnabled))
        box->setCurrentIndex(row(chosen.first()));
    hide();
}

void SuperPopup::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && !m_pressed)
        showPressed();
}

void SuperPopup::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The poll may have handled this release already; hiding the list clears m_pressed, so one
    // press is not chosen twice.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const QPoint at = viewport()->mapFromGlobal(event->globalPosition().toPoint());
    if (viewport()->rect().contains(at)) {
        choose(at);
    } else {
        m_pressed = false;
        setStyleSheet(m_sheet);
    }
}

void SuperPopup::mouseMoveEvent(QMouseEvent* event)
{
    // The poll follows the pointer; the view's own drag selection stays out of it.
    event->accept();
}

// Sees presses throughout the application while the list is shown. The event is passed on, so a
// press that closes the list still reaches its target.
bool SuperPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // The box itself toggles the list on its own press.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this && widget != parentWidget())
            hide();
    }
    return QListWidget::eventFilter(watched, event);
}

void SuperPopup::showEvent(QShowEvent* event)
{
    // Read again at each opening, so the sheet follows the box's current mode.
    m_sheet = baseSheet();
    setStyleSheet(m_sheet);
    m_pollTimer.start(1);
    // Needed although hideEvent() clears it too: a poll that hides the list can set m_armed again
    // in its last step.
    m_armed = false;
    m_pressed = false;
    qApp->installEventFilter(this);
    QListWidget::showEvent(event);
}

void SuperPopup::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    m_pollTimer.stop();
    m_armed = false;
    m_pressed = false;
    setStyleSheet(m_sheet);
    emit hidePopup();
    QListWidget::hideEvent(event);
}
