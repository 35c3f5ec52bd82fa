/*
 * Builds the connected-account form in a separate QWidget and lets a TidalManager do the requests
 * behind it. A sign-in starts in authenticateToTidal(), which opens the authorise page, and comes
 * back through receivedCallBackLogin() or straight to the manager's authorization object. That
 * object's signals then lead to trackLogin() or signInEnded(). Once the owner passes a signed-in
 * profile to setCurrentProfile(), the form shows the user name and the Disconnect button. The
 * profile belongs to someone else and is held in a QPointer, so it is tested before each use.
 */
#include "view/streaming/TidalWidget.h"

#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/TidalManager.h"
#include "view/streaming/LoginFormParts.h"
#include "view/streaming/StreamingStyle.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// Looks texts up under the form's own context, "tidalConnect", where tr() would use the class
// name. Translations filed under that context are found only this way.
QString tidalFormTr(const char* text)
{
    return QCoreApplication::translate("tidalConnect", text);
}

// Names the layout after the form's object names, so that findChild() can reach it.
QHBoxLayout* namedRow(QWidget* widget, const char* name)
{
    QHBoxLayout* row = centredRow(widget);
    row->setObjectName(QLatin1String(name));
    return row;
}

} // namespace

TidalWidget::TidalWidget(dj::streaming::TidalProfile* profile, QWindow* parent)
    : QWindow(parent)
    , m_widget(new QWidget)
    , m_profile(profile)
{
    m_afterLogin = buildLoginForm(m_widget, QStringLiteral("tidalConnect"), tidalFormTr("Quvara"));
    auto* after = new QVBoxLayout(m_afterLogin);
    after->setObjectName(QStringLiteral("verticalLayout_2"));
    // This stretch and the one after the Disconnect row share the spare height, which keeps the
    // account block vertically centred.
    after->addStretch(1);
    auto* account = new QVBoxLayout;
    account->setObjectName(QStringLiteral("verticalLayout_3"));
    m_logo = new SvgButton(m_afterLogin);
    m_logo->setObjectName(QStringLiteral("_logoWidget"));
    m_logo->setMinimumSize(254, 102);
    // Our lettering is drawn 126 wide: twice that fills the logo's width.
    m_logo->load(
        QStringLiteral(":/settings/res/settings/tidal-horizontal-white-rgb.svg"), false, false, 2.0f, true, false, false);
    account->addLayout(namedRow(m_logo, "horizontalLayout"));
    m_username = new QLabel(m_afterLogin);
    m_username->setObjectName(QStringLiteral("_usernameLabel"));
    m_username->setAlignment(Qt::AlignCenter);
    m_username->setStyleSheet(
        streamingStyleSheet(QStringLiteral("QLabel{color: #b3b3b3; font-family: \"Roboto Bold\"; font-size: 11px;}"), false));
    account->addWidget(m_username);
    after->addLayout(account);
    m_disconnect = new QPushButton(tidalFormTr("Disconnect"), m_afterLogin);
    m_disconnect->setObjectName(QStringLiteral("_disconnectButton"));
    m_disconnect->setFocusPolicy(Qt::NoFocus);
    m_disconnect->setStyleSheet(streamingStyleSheet(pushButtonStyleSheet(), true));
    after->addLayout(namedRow(m_disconnect, "horizontalLayout_2"));
    after->addStretch(1);

    m_manager = new dj::streaming::TidalManager(this, profile);
    // The token is read at the click, so a profile set after construction is the one logged out.
    // With the profile cleared or destroyed the button does nothing.
    connect(m_disconnect, &QPushButton::released, this, [this] {
        if (m_profile)
            m_manager->sendRequestForLogout(m_profile->getToken());
    });
    connect(m_manager, &dj::streaming::TidalManager::disconnectReleased, this, &TidalWidget::disconnectButtonClicked);
    connect(m_manager, &dj::streaming::TidalManager::loginAgain, this, &TidalWidget::authenticateToTidal);
    connect(m_manager, &dj::streaming::TidalManager::profileUpdated, this, &TidalWidget::profileUpdated);
    // Either route of the redirect ends the pending sign-in: with its one code, or with an
    // error (or its time running out), which cancels.
    connect(m_manager->authorization(), &dj::auth::NativeAppAuthorization::codeReceived, this, &TidalWidget::trackLogin);
    connect(m_manager->authorization(), &dj::auth::NativeAppAuthorization::ended, this, &TidalWidget::signInEnded);
}

TidalWidget::~TidalWidget()
{
    delete m_widget;
}

// The manager gets the new pointer even when it is null, so both sides work on the same profile. A
// profile with an empty session counts as not connected and hides the account part; the old name
// stays in the hidden label until the next connected profile replaces it.
void TidalWidget::setCurrentProfile(dj::streaming::TidalProfile* profile)
{
    m_profile = profile;
    m_manager->setCurrentProfile(profile);
    if (!profile || profile->getSession().isEmpty()) {
        m_afterLogin->hide();
        return;
    }
    m_username->setText(tr("Connected as: %1").arg(profile->getUsername()));
    m_afterLogin->show();
}

void TidalWidget::authenticateToTidal()
{
    if (!m_profile)
        return;
    const QUrl authorize = m_manager->getAuthentificationUrl();
    if (!authorize.isEmpty())
        dj::auth::NativeAppAuthorization::openInBrowser(authorize);
}

// Takes redirects whose path begins with "/desktop" in any letter case. Keys are matched by what
// they contain, so "code", "error" and "error_description" all count. The whole URL goes on at the
// first match, and the return keeps a redirect carrying both error keys from being sent twice.
void TidalWidget::receivedCallBackLogin(const QUrl& url)
{
    if (!url.path(QUrl::FullyDecoded).startsWith(QLatin1String("/desktop"), Qt::CaseInsensitive))
        return;
    for (const auto& [key, value] : QUrlQuery(url).queryItems()) {
        // The sign-in module checks the state and reports the outcome.
        if (key.contains(QLatin1String("error"), Qt::CaseInsensitive)
            || key.contains(QLatin1String("code"), Qt::CaseInsensitive)) {
            m_manager->sendRequestForProfile(url);
            return;
        }
    }
}

// The signal goes out before the profile is cleared, so a directly connected slot can still read
// getCurrentProfile(). Afterwards authenticateToTidal() and Disconnect do nothing until
// setCurrentProfile() supplies a profile again.
void TidalWidget::signInEnded()
{
    emit loginCanceled();
    m_profile = nullptr;
    close();
}

void TidalWidget::trackLogin()
{
    dj::trackUsageEvent(dj::TrackingEvents::TIDAL_login, 0, 0, QString(), QString());
    dj::reportUsageEvent(dj::TrackingEvents::TIDAL_login, QString());
}

void TidalWidget::sendRequestForToken(const QString& refresh)
{
    m_manager->sendRequestForToken(refresh);
}

void TidalWidget::sendRequestForFeatures(const QString& token)
{
    m_manager->sendRequestForFeatures(token);
}

} // namespace dj::view
