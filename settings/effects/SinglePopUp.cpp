/*
 * Lets the user type an exact value for a slider handle in one small frame shared by the
 * application. showPopUp connects sendUpdate to the new target after dropping the previous
 * connection. From there the pop-up closes in one of two ways: hidePopUp first sends a changed
 * value, unchangedHidePopUp sends nothing. The application-wide event filter picks the way from
 * clicks, keys and the loss of window activation.
 */
#include "settings/effects/SinglePopUp.h"

#include "core/global_settings.h"
#include "settings/effects/CustomSlider.h"
#include "settings/effects/EffectsStyle.h"
#include "settings/effects/FloatTripleSlider.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

// A QPointer turns null when the host is destroyed and takes its child pop-up along, so the next
// instanceFor makes a new one.
QPointer<SinglePopUp> SinglePopUp::_instance;

SinglePopUp* SinglePopUp::instanceFor(QWidget* host)
{
    if (!_instance) {
        _instance = new SinglePopUp(host);
    } else if (host && _instance->parentWidget() != host) {
        // An edit still open under the old host is dropped, not sent. setParent also leaves the
        // widget hidden until the next showPopUp.
        _instance->unchangedHidePopUp();
        _instance->setParent(host);
    }
    return _instance;
}

SinglePopUp::SinglePopUp(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Raised);
    // With this attribute Qt does not erase the background, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 45);
    setStyleSheet(dj::audio::lightThemed(dj::audio::effectsWidgetStyleSheet()));
    m_spin = new QDoubleSpinBox(this);
    m_spin->setRange(-90000.0, 90000.0);
    m_spin->setDecimals(4);
    m_spin->setGeometry(5, 20, 90, 20);
    m_label = new QLabel(this);
    m_label->setGeometry(5, 5, 40, 15);
    m_label->setBuddy(m_spin);
    hide();
    // Installed on the application rather than on this widget, because clicks outside the pop-up
    // must be seen too.
    qApp->installEventFilter(this);
}

SinglePopUp::~SinglePopUp()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

void SinglePopUp::showPopUp(QWidget* target, const QString& role, float value, bool integer)
{
    // The decimals come before the value, since the spin box rounds a value to the decimals in
    // force when it is set.
    m_spin->setDecimals(integer ? 0 : 4);
    disconnect(this, &SinglePopUp::sendUpdate, nullptr, nullptr);
    m_target = target;
    m_label->setText(role);
    m_spin->setValue(double(value));
    m_valueAtOpening = value;
    // The "Center" handle is set through its parent row, another handle directly. If the cast
    // fails the pop-up still opens, but a typed value reaches nobody.
    if (role == QLatin1String("Center")) {
        if (auto* row = qobject_cast<FloatTripleSlider*>(target ? target->parentWidget() : nullptr))
            connect(this, &SinglePopUp::sendUpdate, row, &FloatTripleSlider::setCursorValue);
    } else if (auto* slider = qobject_cast<CustomSlider*>(target)) {
        connect(this, &SinglePopUp::sendUpdate, slider, &CustomSlider::setNewValue);
    }
    show();
}

void SinglePopUp::hidePopUp()
{
    const float typed = float(m_spin->value());
    // Sent before the closing call below, which cuts the connection to the target.
    if (typed != m_valueAtOpening)
        emit sendUpdate(typed);
    unchangedHidePopUp();
}

void SinglePopUp::unchangedHidePopUp()
{
    disconnect(this, &SinglePopUp::sendUpdate, nullptr, nullptr);
    hide();
}

void SinglePopUp::updateVal(float value)
{
    m_spin->setValue(double(value));
}

void SinglePopUp::updateCursor(float value, float, float)
{
    m_spin->setValue(double(value));
}

bool SinglePopUp::eventFilter(QObject* watched, QEvent* event)
{
    // Qt passes an input event to the QWindow before the widget, so window objects are skipped to
    // keep one press from being handled twice.
    if (qobject_cast<QWindow*>(watched) || !isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QRect global(mapToGlobal(QPoint(0, 0)), size());
        // The press is not consumed, so the click that closes the pop-up also reaches whatever
        // lies under it.
        if (!global.contains(press->globalPosition().toPoint()))
            hidePopUp();
        return false;
    }
    case QEvent::WindowDeactivate:
        unchangedHidePopUp();
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            hidePopUp();
            // Returning true ends the key here, so Return does not also trigger something in the
            // window behind.
            return true;
        }
        if (key == Qt::Key_Escape) {
            unchangedHidePopUp();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void SinglePopUp::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor fill(0x59, 0x59, 0x59);
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertColorToLightTheme(fill);
    painter.fillRect(rect(), fill);
    // This painter must end before QFrame opens its own on the same widget; the frame is then
    // drawn over the fill.
    painter.end();
    QFrame::paintEvent(event);
}
