/*
 * Presents the state of the Mixcloud account that MixCloudManager holds. The form lives in a
 * separate host widget, since the class itself is a QWindow. Calling authenticate picks the
 * connected view or starts a sign-in; the outcome comes back through the manager's profileUpdated
 * and avatarLoaded signals, which fill the labels.
 */
#include "view/record/MixCloudLoginWidget.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "services/upload/MixCloudManager.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// The translation context is given by hand as the bare class name. The class's own tr would look
// under the name with its namespaces.
QString loginTr(const char* text)
{
    return QCoreApplication::translate("MixCloudLoginWidget", text);
}

// Equal stretches on both sides keep the widget in the middle. The row has no parent until the
// caller adds it to a layout.
QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

} // namespace

MixCloudLoginWidget::MixCloudLoginWidget(QWindow* parent)
    : QWindow(parent)
    , m_host(new QWidget)
{
    m_host->setObjectName("MixCloudLoginWidget");
    m_host->resize(400, 737);
    auto* layout = new QVBoxLayout(m_host);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);

    m_refresh = new QPushButton(loginTr("Refresh profile"), m_host);
    m_refresh->setObjectName("_profileRefreshPushButton");
    m_refresh->setFocusPolicy(Qt::NoFocus);
    layout->addLayout(centred(m_refresh));

    m_afterLogin = new QWidget(m_host);
    m_afterLogin->setObjectName("_afterLoginWidget");
    auto* after = new QVBoxLayout(m_afterLogin);
    after->setSpacing(6);
    after->setContentsMargins(11, 11, 11, 11);
    // Together with the stretch added last, this centres the block vertically.
    after->addStretch(1);
    m_logo = new SvgButton(m_afterLogin);
    m_logo->setObjectName("_logoWidget");
    m_logo->setMinimumSize(254, 66);
    m_logo->load(QStringLiteral(":/settings/res/settings/mixcloud.svg"), true, false, 2.0f, false, false, false);
    after->addLayout(centred(m_logo));
    m_username = new QLabel(loginTr("Connected as:"), m_afterLogin);
    m_username->setObjectName("_usernameLabel");
    m_username->setAlignment(Qt::AlignCenter);
    after->addLayout(centred(m_username));
    m_avatar = new QLabel(m_afterLogin);
    m_avatar->setObjectName("_avatarImage");
    m_avatar->setFixedSize(100, 100);
    m_avatar->setAlignment(Qt::AlignCenter);
    after->addLayout(centred(m_avatar));
    m_disconnect = new QPushButton(loginTr("Disconnect"), m_afterLogin);
    m_disconnect->setObjectName("_disconnectButton");
    m_disconnect->setFocusPolicy(Qt::NoFocus);
    after->addLayout(centred(m_disconnect));
    after->addStretch(1);
    layout->addWidget(m_afterLogin);

    QString sheet = pushButtonStyleSheet();
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    global_settings.convertStyleSheetPalette(sheet);
    m_refresh->setStyleSheet(sheet);
    m_disconnect->setStyleSheet(sheet);
    // Stays hidden until a profile request fails.
    m_refresh->hide();

    auto* manager = upload::MixCloudManager::instance();
    connect(m_disconnect, &QPushButton::clicked, this, &MixCloudLoginWidget::disconnectButtonClicked);
    // The button hides as soon as it is clicked, so one click sends one request; profileUpdated
    // shows it again if that request fails too.
    connect(m_refresh, &QPushButton::clicked, this, [this, manager] {
        m_refresh->hide();
        manager->refreshProfile();
    });
    connect(manager, &upload::MixCloudManager::profileUpdated, this, &MixCloudLoginWidget::profileUpdated);
    connect(manager, &upload::MixCloudManager::avatarLoaded, this, &MixCloudLoginWidget::avatarLoaded);
}

MixCloudLoginWidget::~MixCloudLoginWidget()
{
    delete m_host;
}

void MixCloudLoginWidget::authenticate()
{
    // Holding a token is enough for the connected view. No request is made here, so the labels
    // show what the last signals put there.
    if (!upload::MixCloudManager::instance()->accessToken().isEmpty())
        showAfterLoginWindow();
    else
        showLoginWindow();
}

void MixCloudLoginWidget::ReceivedCallBackLogin(const QUrl& url)
{
    // The manager holds the pending sign-in: only its state and its one code count.
    upload::MixCloudManager::instance()->ReceivedCallBackLogin(url);
}

void MixCloudLoginWidget::showLoginWindow()
{
    // The connected view goes first, so it is not on screen while the sign-in runs; profileUpdated
    // brings it back on success.
    m_afterLogin->hide();
    upload::MixCloudManager::instance()->authenticate();
    m_refresh->hide();
}

void MixCloudLoginWidget::showAfterLoginWindow()
{
    m_afterLogin->show();
    m_refresh->hide();
}

void MixCloudLoginWidget::disconnectButtonClicked()
{
    upload::MixCloudManager::instance()->disconnectFromMixCloud();
}

// A text in error means the request failed: the refresh button appears and the labels keep their
// earlier content. An empty error means the manager's profile can be read.
void MixCloudLoginWidget::profileUpdated(const QString& error)
{
    if (!error.isEmpty()) {
        m_refresh->show();
        return;
    }
    const QVariantMap profile = upload::MixCloudManager::instance()->profile();
    // Both values go in with one arg call, so a name that happens to contain "%2" is not filled in
    // a second time.
    m_username->setText(loginTr("Connected as %1 ( %2 )")
                            .arg(profile.value("name").toString(), profile.value("username").toString()));
    showAfterLoginWindow();
}

void MixCloudLoginWidget::avatarLoaded(bool)
{
    // The flag is ignored and the manager's current picture is taken; a null one clears the label.
    m_avatar->setPixmap(upload::MixCloudManager::instance()->avatar());
}

} // namespace dj::view
