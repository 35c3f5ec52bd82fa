/*
 * Shows the state of the Beatport sign-in as one centred panel, with the connection info and a
 * Disconnect button, that is visible while signed in and hidden otherwise. Sign-in itself happens
 * in the browser. The outcome comes back as signals of the shared BeatportManager, which also
 * supplies the info text. Those signals arrive only after runDelayedConnects has run, either from
 * the constructor or, with delayConnects set, by a later call from the owner.
 */
#include "view/streaming/BeatportLoginWidget.h"

#include "core/UsageEvents.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "view/streaming/StreamingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

const char* dialogStyleSheet()
{
    return "QLabel{font-family: \"roboto\"; font-size: 13px; color: #b3b3b3;}"
           "QWidget{background-color: #262626; color: #b3b3b3;}"
           "QComboBox{background-color: #191919; border: 1px solid black;}"
           "QScrollBar{background-color: #191919;}"
           "QPushButton{background-color: #191919; color: #b3b3b3; border: 1px solid #7ea1d1; min-height: 27px;"
           " min-width: 120px;}";
}

} // namespace

BeatportLoginWidget::BeatportLoginWidget(QWidget* parent, bool delayConnects)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BeatportLoginWidget"));
    resize(527, 356);
    setWindowTitle(tr("BeatportLoginWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(6);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below hands ownership to the scroll area.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* column = new QVBoxLayout(contents);
    column->setObjectName(QStringLiteral("verticalLayout_5"));
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_afterLogin = new QWidget(contents);
    m_afterLogin->setObjectName(QStringLiteral("_afterLoginWidget"));
    m_afterLogin->setMinimumSize(0, 10);
    auto* after = new QVBoxLayout(m_afterLogin);
    after->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(tr("info text"), m_afterLogin);
    m_info->setObjectName(QStringLiteral("_connectionInfoLabel"));
    // Plain text keeps any markup characters in the connection info from being interpreted.
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    after->addWidget(m_info);
    after->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_disconnect = new QPushButton(tr("Disconnect"), m_afterLogin);
    m_disconnect->setObjectName(QStringLiteral("_disconnectButton"));
    m_disconnect->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_disconnect);
    buttons->addStretch(1);
    after->addLayout(buttons);
    row->addWidget(m_afterLogin);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    scroll->setWidget(contents);
    outer->addWidget(scroll);

    connect(m_disconnect, &QPushButton::clicked, this, &BeatportLoginWidget::disconnectButtonClicked);
    if (!delayConnects)
        runDelayedConnects();
    setStyleSheet(dj::view::streamingStyleSheet(QLatin1String(dialogStyleSheet()), true));
    // An explicitly hidden child stays hidden when its parent is shown, so the panel waits for a
    // sign-in.
    m_afterLogin->hide();
}

BeatportLoginWidget::~BeatportLoginWidget() = default;

// Call this once per widget: a second call would double the connections, and each sign-in would
// then be tracked twice. Queued delivery runs the slots from the event loop, not inside the
// manager's emit.
void BeatportLoginWidget::runDelayedConnects()
{
    BeatportManager* manager = activeInstance();
    connect(manager, &BeatportManager::connected, this, &BeatportLoginWidget::receiveConnected, Qt::QueuedConnection);
    connect(manager, &BeatportManager::loggedOut, this, &BeatportLoginWidget::receiveDisconnected,
        Qt::QueuedConnection);
}

BeatportManager* BeatportLoginWidget::activeInstance()
{
    return BeatportManager::instance();
}

// Syncs the panel with a session that already exists. It starts no sign-in and records no login
// event.
void BeatportLoginWidget::authenticate()
{
    if (activeInstance()->isConnected()) {
        m_info->setText(activeInstance()->getConnectionInfoString());
        m_afterLogin->show();
    } else {
        m_afterLogin->hide();
    }
}

// Returns false when the manager has no URL to open. True means only that the URL was passed on to
// the browser, not that the user signed in; that is reported later through receiveConnected.
bool BeatportLoginWidget::authenticateToBeatport()
{
    const QUrl url = activeInstance()->getAuthentificationUrl();
    if (url.isEmpty())
        return false;
    dj::auth::NativeAppAuthorization::openInBrowser(url);
    return true;
}

void BeatportLoginWidget::showLoginUI()
{
    m_afterLogin->hide();
}

// Reveals the panel with whatever text it last held; authenticate and receiveConnected are what
// refresh it.
void BeatportLoginWidget::showLogoutUI()
{
    m_afterLogin->show();
}

bool BeatportLoginWidget::isSignedInShown() const
{
    // isHidden reads the panel's own flag, so the answer holds even while the dialog itself is not
    // on screen, where isVisible would be false.
    return !m_afterLogin->isHidden();
}

QString BeatportLoginWidget::connectionInfo() const
{
    return m_info->text();
}

void BeatportLoginWidget::disconnectButtonClicked()
{
    activeInstance()->logout();
    // Hides at once without waiting for the queued loggedOut signal; a second hide from
    // receiveDisconnected changes nothing.
    m_afterLogin->hide();
}

void BeatportLoginWidget::receiveConnected(bool connected, QString text)
{
    Q_UNUSED(text);
    // A false result leaves the panel and its text as they were.
    if (!connected)
        return;
    const QString summary = activeInstance()->getConnectionInfoString();
    m_info->setText(summary);
    m_afterLogin->show();
    trackLogin(summary);
}

void BeatportLoginWidget::receiveDisconnected()
{
    m_afterLogin->hide();
}

void BeatportLoginWidget::trackLogin(QString summary)
{
    dj::trackUsageEvent(dj::TrackingEvents::Beatport_login, 0, 0, QString(), QString());
    dj::reportUsageEvent(dj::TrackingEvents::Beatport_login, summary);
}

// A QWidget subclass does not draw its style sheet background by itself, so the style is asked to
// paint it here.
void BeatportLoginWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
