/*
 * Ties one SoundCloudManager to a form that lives in a QWidget of its own beside this window. A
 * redirect enters through ReceivedCallBackLogin, which passes the address on to the manager; the
 * code reported by the manager's authorization object counts the login, and the manager's profile
 * and logout notices are re-emitted as this class's own signals. SetCurrentProfile decides whether
 * the account area is visible, so a host has to call it for the form to show an account. The
 * profile is held by a QPointer and may turn null at any time.
 */
#include "view/streaming/SoundCloudWidget.h"

#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundCloudManager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/StreamingEndpoints.h"
#include "view/streaming/LoginFormParts.h"
#include "view/streaming/StreamingStyle.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSoundCloudWidget, "quvara.view.soundcloud")

namespace dj::view {

namespace {

// Looks texts up under the form's own context, "connect_SoundCloud", whereas the tr() call in
// SetCurrentProfile uses the class's context; moving a text from one to the other loses its
// translation.
QString formTr(const char* text)
{
    return QCoreApplication::translate("connect_SoundCloud", text);
}

} // namespace

// Builds the form with the account area still hidden, even when a profile is passed in;
// SetCurrentProfile has to be called to reveal it.
SoundCloudWidget::SoundCloudWidget(dj::streaming::SoundCloudProfile* profile, QWindow* parent)
    : QWindow(parent)
    , m_widget(new QWidget)
    , m_profile(profile)
{
    m_afterLogin = buildLoginForm(m_widget, QStringLiteral("connect_SoundCloud"), QStringLiteral("Quvara"));
    auto* after = new QVBoxLayout(m_afterLogin);
    after->addStretch(1);
    m_logo = new SvgButton(m_afterLogin);
    m_logo->setObjectName(QStringLiteral("_logoWidget"));
    m_logo->setMinimumSize(254, 66);
    m_logo->load(QStringLiteral(":/settings/res/settings/soundcloud.svg"), false, false, 2.0f, true, false, false);
    after->addLayout(centredRow(m_logo));
    m_username = new QLabel(formTr("Connected as:"), m_afterLogin);
    m_username->setObjectName(QStringLiteral("_usernameLabel"));
    m_username->setAlignment(Qt::AlignCenter);
    m_username->setStyleSheet(
        streamingStyleSheet(QStringLiteral("QLabel{color: #b3b3b3; font-family: \"Roboto Bold\"; font-size: 11px;}"), false));
    after->addWidget(m_username);
    m_avatar = new QLabel(formTr("Avatar"), m_afterLogin);
    m_avatar->setObjectName(QStringLiteral("_avatarImage"));
    m_avatar->setAlignment(Qt::AlignCenter);
    after->addWidget(m_avatar);
    m_disconnect = new QPushButton(formTr("Disconnect"), m_afterLogin);
    m_disconnect->setObjectName(QStringLiteral("_disconnectButton"));
    m_disconnect->setFocusPolicy(Qt::NoFocus);
    m_disconnect->setStyleSheet(streamingStyleSheet(pushButtonStyleSheet(), true));
    after->addLayout(centredRow(m_disconnect));
    after->addStretch(1);

    m_manager = new dj::streaming::SoundCloudManager(this, profile);
    // m_profile is read at the click rather than captured, so the token belongs to the profile
    // current by then, and with no profile the button does nothing.
    connect(m_disconnect, &QPushButton::released, this, [this] {
        if (m_profile)
            m_manager->sendRequestForLogout(m_profile->getToken());
    });
    // Signal to signal: hosts hear of a disconnect when the manager reports it, not when the
    // button is released.
    connect(m_manager, &dj::streaming::SoundCloudManager::disconnectReleased, this,
        &SoundCloudWidget::disconnectButtonClicked);
    connect(m_manager, &dj::streaming::SoundCloudManager::ProfileUpdated, this, &SoundCloudWidget::ProfileUpdated);
    // Either route of the redirect ends in the one code of the pending sign-in.
    connect(m_manager->authorization(), &dj::auth::NativeAppAuthorization::codeReceived, this,
        &SoundCloudWidget::trackLogin);
}

SoundCloudWidget::~SoundCloudWidget()
{
    // The form was made without a parent, because a QWindow cannot be the parent of a QWidget, so
    // it is deleted here together with its labels and buttons.
    delete m_widget;
}

void SoundCloudWidget::SetCurrentProfile(dj::streaming::SoundCloudProfile* profile, bool goPlus)
{
    m_profile = profile;
    m_manager->SetCurrentProfile(profile);
    // A profile with Go+ is shown in any case. Without Go+ it is shown only if it is connected and
    // goPlus is false: a connected account without Go+ appears for (profile, false) but is hidden
    // for (profile, true), as the purchase is still ahead.
    if (!profile || ((!profile->IsConnected() || goPlus) && !profile->getGo())) {
        m_afterLogin->hide();
        return;
    }
    m_afterLogin->show();
    m_username->setText(tr("Connected as: %1").arg(profile->getUsername()));
    m_avatar->setPixmap(QPixmap::fromImage(profile->getAvatarPixmap()));
}

// True does not mean that a page was opened: it is also the answer when there is no profile, or
// when the account already has what was asked for. False is returned on the purchase path even if
// no purchase address is set, in which case there is just a log line.
bool SoundCloudWidget::AuthenticateToSoundCloud(bool goPlus)
{
    if (!m_profile)
        return true;
    if ((goPlus || !m_profile->IsConnected()) && !m_profile->getGo()) {
        // Example with a connected account without Go+ and goPlus true: while profileRequested()
        // is false the authorise page opens, and once it is true the purchase page takes its
        // place. An account that is not connected goes to the authorise page whatever goPlus says.
        if (m_profile->IsConnected() && m_manager->profileRequested()) {
            const QString checkout = dj::streaming::StreamingEndpoints::soundcloudCheckout();
            if (checkout.isEmpty())
                qCInfo(lcSoundCloudWidget) << "no Go+ purchase page set";
            else
                dj::auth::NativeAppAuthorization::openInBrowser(QUrl(checkout + QStringLiteral("/go/buy/go-plus")));
            return false;
        }
        const QUrl authorize = m_manager->GetAuthentificationUrl();
        if (!authorize.isEmpty())
            dj::auth::NativeAppAuthorization::openInBrowser(authorize);
        m_manager->resetProfile(true);
    }
    return true;
}

void SoundCloudWidget::ReceivedCallBackLogin(const QUrl& url)
{
    // Only the path is compared, without regard to case: "/Desktop" is accepted, while "/desktop/"
    // or any other path is dropped without a notice.
    if (url.path(QUrl::FullyDecoded).compare(QLatin1String("/desktop"), Qt::CaseInsensitive) != 0)
        return;
    // The first key that matches decides, in the order of the query. Keys match by substring, so
    // "error_description" counts as an error, and a key such as "error_code" does too because the
    // error test comes first. In "state=x&code=y" the state is passed over and the code is sent
    // on.
    for (const auto& [key, value] : QUrlQuery(url).queryItems()) {
        if (key.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            // The module ends the pending sign-in on an error too.
            m_manager->SendRequestForProfile(url);
            // Emitted before m_profile is cleared, so a directly connected slot can still read the
            // profile. Afterwards AuthenticateToSoundCloud returns at once until SetCurrentProfile
            // supplies a profile again.
            emit loginCanceled();
            m_profile = nullptr;
            close();
            return;
        }
        if (key.contains(QLatin1String("code"), Qt::CaseInsensitive)) {
            m_manager->SendRequestForProfile(url);
            return;
        }
    }
}

void SoundCloudWidget::trackLogin()
{
    dj::trackUsageEvent(dj::TrackingEvents::SoundCloud_login, 0, 0, QString(), QString());
    dj::reportUsageEvent(dj::TrackingEvents::SoundCloud_login, QString());
}

} // namespace dj::view
