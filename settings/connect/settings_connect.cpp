#include "settings/connect/settings_connect.h"

#include "core/RedirectRegistry.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/beatport/BeatportManager.h"
#include "services/streaming/SoundCloudManager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/TidalProfile.h"
#include "services/upload/MixCloudManager.h"
#include "services/usage/TrackingManager.h"
#include "services/usage/googleAnalytics.h"
#include "settings/SettingsStyles.h"
#include "view/record/MixCloudLoginWidget.h"
#include "view/streaming/BeatportLoginWidget.h"
#include "view/streaming/SoundCloudWidget.h"
#include "view/streaming/TidalWidget.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

namespace dj {

namespace {

constexpr const char* kConnect = QT_TRANSLATE_NOOP("settings_connect", "Connect");
constexpr const char* kDisconnect = QT_TRANSLATE_NOOP("settings_connect", "Disconnect");
// Secret property (category connect); the Mixcloud manager holds its token in memory only.
constexpr const char* kMixcloudTokenKey = "MIXCLOUD-token";

QString beatportRedirectPrefix()
{
    const QString host = settings_manager::instance()->get_property(SETTINGS_CONNECT, "beatport-web-host");
    return "quvara://" + (host.isEmpty() ? QStringLiteral("quvara.app") : host) + "/desktop/beatport";
}

quint64 legacyKey()
{
    const QString text = settings_manager::instance()->get_property(SETTINGS_CONNECT, "connect-legacy-key").trimmed();
    bool ok = false;
    const quint64 key = text.toULongLong(&ok, 0);
    return ok ? key : settings_connect::kLegacyKey;
}

QPushButton* connectButton(const QString& text, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setFixedSize(242, 29);
    button->setStyleSheet(settings_styles::okButton());
    return button;
}

SvgButton* logo(const char* path, QSize size, QWidget* parent, const char* name)
{
    auto* button = new SvgButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size);
    button->load(QLatin1String(path), false, false, 1.0f, true, false, false);
    return button;
}

SvgCheckBox* checkBox(QWidget* parent, const char* name)
{
    auto* box = new SvgCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->load(QStringLiteral(":/settings/res/settings/check_box.svg"), true, 0, 0);
    box->setMinimumWidth(200);
    return box;
}

QLabel* heading(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    return label;
}

QFrame* line(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setStyleSheet(settings_styles::separatorLine());
    return frame;
}

void setButtonState(QPushButton* button, bool connected)
{
    button->setChecked(connected);
    button->setText(settings_connect::tr(connected ? kDisconnect : kConnect));
}

// A service not set up gets its button and logo disabled, and the reason (the service and
// the settings it needs) on the button and in the page's note; returns the reason.
QString disableNotSetUp(QPushButton* button, SvgButton* logo, bool setUp, const QString& service, const QStringList& keys)
{
    button->setEnabled(setUp);
    logo->setEnabled(setUp);
    const QString reason = setUp ? QString() : dj::streaming::StreamingEndpoints::notSetUpText(service, keys);
    button->setToolTip(reason);
    return reason;
}

bool beatportSetUp()
{
    auto* store = settings_manager::instance();
    return !store->get_property(SETTINGS_CONNECT, "beatport-api-host").trimmed().isEmpty()
        && !store->get_property(SETTINGS_CONNECT, "beatport-client-id").trimmed().isEmpty();
}

} // namespace

QStringList settings_connect::redirectPrefixes()
{
    return {QStringLiteral("quvaramixcloud"), QStringLiteral("quvarasoundcloud"), QStringLiteral("quvaratidal"),
        beatportRedirectPrefix()};
}

settings_connect::settings_connect(QWidget* parent)
    : settings_panel(SETTINGS_CONNECT, parent)
{
    buildForm();
    m_scProfile = new dj::streaming::SoundCloudProfile;

    connect(m_scDefault, &SvgCheckBox::clickedSvg, this, &settings_connect::defaultSharingServiceChanged);
    connect(m_mixDefault, &SvgCheckBox::clickedSvg, this, &settings_connect::defaultSharingServiceChanged);
    connect(m_scConnect, &QPushButton::pressed, this, &settings_connect::buttonSoundCloudConnectPressed);
    connect(m_scLogo, &SvgButton::clicked, this, &settings_connect::buttonSoundCloudConnectPressed);
    connect(m_mixConnect, &QPushButton::pressed, this, &settings_connect::buttonMixCloudConnectPressed);
    connect(m_mixLogo, &SvgButton::clicked, this, &settings_connect::buttonMixCloudConnectPressed);
    connect(m_bpConnect, &QPushButton::pressed, this, &settings_connect::buttonBeatportConnectPressed);
    connect(m_bpLogo, &SvgButton::clicked, this, &settings_connect::buttonBeatportConnectPressed);
    connect(m_clearCache, &QPushButton::clicked, this, &settings_connect::clearCacheBeatportPressed);
    connect(m_bpQuality, &QComboBox::activated, this, [](int index) { BeatportManager::instance()->setQuality(index); });
    connect(m_tidalQuality, &QComboBox::activated, this, &settings_connect::tidalQualityActivated);
    connect(m_back, &QPushButton::released, this, &settings_connect::hideServiceWindow);
    connect(m_tidalConnect, &QPushButton::released, this, &settings_connect::tidalConnectReleased);

    // A missing opt-in counts as off and is not written: only the user's click stores "1".
    auto* store = settings_manager::instance();
    m_google->setChecked(store->get_property(SETTINGS_GENERAL, "analytics") == QLatin1String("1"));
    m_tracker->setChecked(store->get_property(SETTINGS_GENERAL, "quvara-tracker") == QLatin1String("1"));
    connect(m_google, &QCheckBox::toggled, this, &settings_connect::analyticsGoogleChanged);
    connect(m_tracker, &QCheckBox::toggled, this, &settings_connect::analyticsQUVARAChanged);

    open_settings();
    global_settings.accounts.set(m_record);
    m_savePending = true;
    close_settings();
    updateSoundCloudUI();

    // The page alone keeps the Mixcloud token from one run to the next.
    auto* mixcloud = dj::upload::MixCloudManager::instance();
    connect(mixcloud, &dj::upload::MixCloudManager::receivedAccessToken, this, &settings_connect::receivedMixCloudToken);
    connect(mixcloud, &dj::upload::MixCloudManager::disconnectedFromService, this,
        &settings_connect::receivedMixCloudDisconnect);
    BeatportManager* beatport = BeatportManager::instance();
    connect(beatport, &BeatportManager::connected, this, &settings_connect::receivedBeatportConnected,
        Qt::QueuedConnection);
    connect(beatport, &BeatportManager::loggedOut, this, [this] { updateBeatportUI(); }, Qt::QueuedConnection);
    connect(beatport, &BeatportManager::sendQualityReady, this, &settings_connect::receivedQuality,
        Qt::QueuedConnection);
    beatport->login();
    tidalProfile();
    updateTidalUI();
    for (const QString& prefix : redirectPrefixes())
        RedirectRegistry::setHandler(prefix, [this](const QString& text) { login(text); });
}

settings_connect::~settings_connect()
{
    for (const QString& prefix : redirectPrefixes())
        RedirectRegistry::setHandler(prefix, {});
    delete m_scWidget;
    delete m_mixWidget;
    delete m_bpWidget;
    delete m_scProfile;
    delete m_tidalWidget;
    delete m_tidalProfile;
}

void settings_connect::buildForm()
{
    resize(827, 475);
    auto* outer = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    outer->addWidget(m_stack);

    m_mainPage = new QWidget;
    m_mainPage->setObjectName(QStringLiteral("mainPage"));
    auto* grid = new QGridLayout(m_mainPage);
    int row = 0;
    grid->addWidget(heading(tr("STREAMING SERVICES"), titleFont(), m_mainPage), row++, 0, 1, 4);
    m_bpLogo = logo(":/settings/res/settings/beatport.svg", {136, 33}, m_mainPage, "beatportLogo");
    m_bpConnect = connectButton(tr("Connect"), m_mainPage, "beatportConnect");
    m_bpQuality = new SuperViewComboBox(m_mainPage);
    m_bpQuality->setObjectName(QStringLiteral("beatportQuality"));
    m_clearCache = new QPushButton(tr("Clear Cache"), m_mainPage);
    m_clearCache->setObjectName(QStringLiteral("clearCache"));
    m_clearCache->setFixedSize(100, 29);
    m_clearCache->setCheckable(true);
    m_clearCache->setStyleSheet(settings_styles::okButton());
    grid->addWidget(m_bpLogo, row, 0);
    grid->addWidget(m_bpConnect, row, 1);
    grid->addWidget(m_bpQuality, row, 2);
    grid->addWidget(m_clearCache, row++, 3);
    // A sharing service's row: logo, connect button, "Default for sharing" box.
    auto sharingRow = [&](const char* path, const char* name, SvgButton*& logoButton, QPushButton*& button,
                          SvgCheckBox*& box) {
        const QString base = QLatin1String(name);
        logoButton = logo(path, {127, 33}, m_mainPage, qPrintable(base + "Logo"));
        button = connectButton(tr("Connect/Disconnect"), m_mainPage, qPrintable(base + "Connect"));
        box = checkBox(m_mainPage, qPrintable(base + "Default"));
        box->setDefaultText(tr("Default for sharing"), QString(), 30);
        grid->addWidget(logoButton, row, 0);
        grid->addWidget(button, row, 1);
        grid->addWidget(box, row++, 2);
    };
    sharingRow(":/settings/res/settings/soundcloud.svg", "soundcloud", m_scLogo, m_scConnect, m_scDefault);
    m_tidalLogo = logo(":/settings/res/settings/tidal-horizontal-white-rgb.svg", {126, 17}, m_mainPage, "tidalLogo");
    m_tidalConnect = connectButton(tr("Connect"), m_mainPage, "tidalConnect");
    m_tidalQuality = new SuperViewComboBox(m_mainPage);
    m_tidalQuality->setObjectName(QStringLiteral("tidalQuality"));
    m_tidalQuality->addItems({tr("Standard"), tr("High"), tr("Lossless")});
    grid->addWidget(m_tidalLogo, row, 0);
    grid->addWidget(m_tidalConnect, row, 1);
    grid->addWidget(m_tidalQuality, row++, 2);
    // Why a service above cannot be connected, in words rather than on hover only.
    m_notSetUpNote = new QLabel(m_mainPage);
    m_notSetUpNote->setObjectName(QStringLiteral("notSetUpNote"));
    m_notSetUpNote->setWordWrap(true);
    m_notSetUpNote->setStyleSheet(QStringLiteral("color: #b3b3b3; font-size: 11px;"));
    grid->addWidget(m_notSetUpNote, row++, 0, 1, 4);
    QFrame* line1 = line(m_mainPage);
    grid->addWidget(line1, row++, 0, 1, 4);
    grid->addWidget(heading(tr("SHARE SERVICES"), titleFont(), m_mainPage), row++, 0, 1, 4);
    sharingRow(":/settings/res/settings/mixcloud.svg", "mixcloud", m_mixLogo, m_mixConnect, m_mixDefault);
    QFrame* line2 = line(m_mainPage);
    grid->addWidget(line2, row++, 0, 1, 4);
    auto* logs = new QHBoxLayout;
    QLabel* logsLabel = heading(tr("SHARE LOGS"), titleFont(), m_mainPage);
    auto* quvaraLabel = new QLabel(QStringLiteral("QUVARA"), m_mainPage);
    quvaraLabel->setObjectName(QStringLiteral("trackerLabel"));
    m_tracker = checkBox(m_mainPage, "trackerOptIn");
    m_tracker->setText(tr("YES"));
    auto* googleLabel = new QLabel(QStringLiteral("GOOGLE"), m_mainPage);
    googleLabel->setObjectName(QStringLiteral("googleLabel"));
    m_google = checkBox(m_mainPage, "googleOptIn");
    m_google->setText(tr("YES"));
    m_tracker->setMinimumWidth(60);
    m_google->setMinimumWidth(60);
    logs->addWidget(logsLabel);
    logs->addWidget(quvaraLabel);
    logs->addWidget(m_tracker);
    logs->addWidget(googleLabel);
    logs->addWidget(m_google);
    logs->addStretch(1);
    grid->addLayout(logs, row++, 0, 1, 4);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
    m_stack->addWidget(m_mainPage);

    m_servicePage = new QWidget;
    m_servicePage->setObjectName(QStringLiteral("servicePage"));
    auto* service = new QVBoxLayout(m_servicePage);
    service->setContentsMargins(100, 10, 100, 10);
    m_serviceArea = new QVBoxLayout;
    m_serviceArea->setObjectName(QStringLiteral("serviceArea"));
    service->addLayout(m_serviceArea, 1);
    m_back = new QPushButton(tr("Back"), m_servicePage);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setFixedSize(242, 29);
    m_back->setStyleSheet(settings_styles::okButton());
    auto* backRow = new QHBoxLayout;
    backRow->addStretch(1);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    service->addLayout(backRow);
    m_stack->addWidget(m_servicePage);

    if (global_settings.isLightTheme()) {
        for (QWidget* widget : std::initializer_list<QWidget*> {line1, line2, logsLabel, quvaraLabel, googleLabel,
                 m_bpQuality, m_tidalQuality})
            global_settings.convertWidgetToLightTheme(widget);
    }
    const QList<const char*> streaming {QT_TR_NOOP("Connect to streaming service."), "<br>",
        QT_TR_NOOP("Set your streaming service account to get access to millions of tracks in QUVARA.")};
    for (QWidget* widget : std::initializer_list<QWidget*> {m_scConnect, m_scLogo, m_bpConnect, m_bpLogo})
        addInfo(widget->objectName(), streaming);
    const QList<const char*> upload {QT_TR_NOOP("Connect to upload service."), "<br>",
        QT_TR_NOOP("Set your upload service account to share your recorded mix from QUVARA.")};
    addInfo(m_mixConnect->objectName(), upload);
    addInfo(m_mixLogo->objectName(), upload);
    const QList<const char*> sharing {QT_TR_NOOP("Set as default upload service."), "<br>",
        QT_TR_NOOP("Set your upload service as the default one use by QUVARA to share your recorded mixes.")};
    addInfo(m_scDefault->objectName(), sharing);
    addInfo(m_mixDefault->objectName(), sharing);
    addInfo(m_clearCache->objectName(),
        {QT_TR_NOOP("Clear Beatport login cache. Need to be disconnected from the service to be used.")});
    const QList<const char*> quality {QT_TR_NOOP("Choose the desired streaming quality level. Keep in mind that a "
                                                 "higher quality setting corresponds to a longer loading time.")};
    addInfo(m_bpQuality->objectName(), quality);
    addInfo(m_tidalQuality->objectName(), quality);
    const QList<const char*> google {QT_TR_NOOP("Share data with Google Analytics."), "<br>",
        QT_TR_NOOP("Google Analytics collects information anonymously. It reports on the use of the software, "
                   "without identifying individual visitors"),
        "<br>", QT_TR_NOOP("Share anonymous data usage to help us improve QUVARA.")};
    addInfo(m_google->objectName(), google);
    addInfo(googleLabel->objectName(), google);
    const QList<const char*> tracker {QT_TR_NOOP("Share data with QUVARA."), "<br>",
        QT_TR_NOOP("QUVARA collects information anonymously. It reports on the use of the software, without "
                   "identifying individual visitors"),
        "<br>", "<b>", QT_TR_NOOP("Share anonymous data usage to help us improve QUVARA."), "</b>"};
    addInfo(m_tracker->objectName(), tracker);
    addInfo(quvaraLabel->objectName(), tracker);
}

QString settings_connect::readSecret(const char* key)
{
    return settings_manager::instance()->get_secret_property(SETTINGS_CONNECT, QLatin1String(key), legacyKey());
}

void settings_connect::writeSecret(const char* key, const QString& value)
{
    settings_manager::instance()->set_secret_property(SETTINGS_CONNECT, QLatin1String(key), value);
}

void settings_connect::open_settings()
{
    auto* store = settings_manager::instance();
    // SoundCloud: renewed only from a stored token; an empty one would only fail.
    const QString scRefresh = readSecret("SC-refresh");
    if (!scRefresh.isEmpty()) {
        m_record.scRefreshToken = scRefresh;
        m_record.scUserName = readSecret("SC-userName");
        m_record.scUserId = readSecret("SC-ID");
        m_record.scAvatarUrl = readSecret("SC-avatar-url");
        m_record.scConnected = 1;
        if (!m_scProfile)
            m_scProfile = new dj::streaming::SoundCloudProfile;
        bool ok = false;
        const quint64 id = m_record.scUserId.toULongLong(&ok, 10);
        m_scProfile->setId(ok ? id : 0);
        m_scProfile->setUsername(m_record.scUserName);
        m_scProfile->setRefresh(m_record.scRefreshToken);
        m_scProfile->setAvatar(m_record.scAvatarUrl);
        m_scProfile->setGo(m_record.scGoPlus != 0);
        if (m_scWidget && !m_scProfile->getToken().isEmpty()) {
            m_scWidget->manager()->sendRequestForFeatures(m_scProfile->getToken());
        } else if (!m_scWidget) {
            createSoundCloudWidget();
            m_scWidget->manager()->sendRequestForToken(scRefresh);
        }
        if (!m_record.scAvatarUrl.isEmpty()) {
            m_scWidget->SetCurrentProfile(m_scProfile, false);
            m_scWidget->manager()->SendRequestForAvatar(QUrl(m_record.scAvatarUrl));
        }
        updateSoundCloudUI();
    } else {
        m_record.scRefreshToken.clear();
    }

    // TIDAL: renewed only from a stored token, once a run (and again while the last renewal
    // brought no session, as after a start without a network).
    const QString tidalRefresh = readSecret("tidal-token");
    if (!tidalRefresh.isEmpty()) {
        m_record.tidalToken = tidalRefresh;
        dj::streaming::TidalProfile* profile = tidalProfile();
        const bool renew = !m_tidalWidget || profile->getSession().isEmpty();
        profile->setRefresh(tidalRefresh);
        createTidalWidget();
        if (renew && dj::streaming::StreamingEndpoints::tidalSignInConfigured())
            m_tidalWidget->sendRequestForToken(tidalRefresh);
    } else {
        m_record.tidalToken.clear();
    }
    updateTidalUI();
    const QString quality = store->get_property(SETTINGS_CONNECT, "tidal-quality");
    if (!quality.isEmpty()) {
        bool ok = false;
        const int value = quality.toInt(&ok);
        const int read = ok ? value : 0;
        if (read >= 0 && read <= 2)
            m_record.tidalQuality = cfg_connect::TidalQuality(read);
    }
    m_tidalQuality->setCurrentIndex(int(m_record.tidalQuality));

    const QString mixcloud = readSecret(kMixcloudTokenKey);
    if (!mixcloud.isEmpty())
        dj::upload::MixCloudManager::instance()->setAccessToken(mixcloud);

    createMixCloudWidget();
    updateMixCloudUI();
    createBeatportWidget();
    updateBeatportUI();

    const QString share = store->get_property(SETTINGS_CONNECT, "default-share-service");
    if (share == QLatin1String("0") || share == QLatin1String("1")) {
        m_record.defaultShareService = share.toInt();
        m_scDefault->setChecked(m_record.defaultShareService == 0);
        m_mixDefault->setChecked(m_record.defaultShareService == 1);
    }
    updateSetUpStates();
}

void settings_connect::updateSetUpStates()
{
    using dj::streaming::StreamingEndpoints;
    const QStringList reasons {
        disableNotSetUp(m_bpConnect, m_bpLogo, beatportSetUp(), QStringLiteral("Beatport"),
            {QStringLiteral("beatport-api-host"), QStringLiteral("beatport-client-id")}),
        disableNotSetUp(m_scConnect, m_scLogo, StreamingEndpoints::soundcloudConfigured(), QStringLiteral("SoundCloud"),
            StreamingEndpoints::soundcloudKeys()),
        disableNotSetUp(m_tidalConnect, m_tidalLogo, StreamingEndpoints::tidalSignInConfigured(), QStringLiteral("TIDAL"),
            StreamingEndpoints::tidalSignInKeys()),
        disableNotSetUp(m_mixConnect, m_mixLogo, dj::upload::MixCloudManager::isConfigured(), QStringLiteral("Mixcloud"),
            {QStringLiteral("mixcloud-web-endpoint"), QStringLiteral("mixcloud-api-endpoint"),
                QStringLiteral("mixcloud-client-id")}),
    };
    QStringList shown;
    for (const QString& reason : reasons)
        if (!reason.isEmpty())
            shown << reason;
    m_notSetUpNote->setText(shown.join(QLatin1Char('\n')));
    m_notSetUpNote->setVisible(!shown.isEmpty());
}

void settings_connect::saveSettings()
{
    auto* store = settings_manager::instance();
    writeSecret("SC-refresh", m_record.scRefreshToken);
    writeSecret("SC-userName", m_record.scUserName);
    writeSecret("SC-ID", m_record.scUserId);
    writeSecret("SC-avatar-url", m_record.scAvatarUrl);
    store->set_property(SETTINGS_CONNECT, "default-share-service", QString::number(m_record.defaultShareService));
    writeSecret("tidal-token", m_record.tidalToken);
    store->set_property(SETTINGS_CONNECT, "tidal-quality", QString::number(int(m_record.tidalQuality)));
    writeSecret(kMixcloudTokenKey, dj::upload::MixCloudManager::instance()->accessToken());
    global_settings.accounts.set(m_record);
}

bool settings_connect::apply_settings()
{
    m_savePending = true;
    return true;
}

void settings_connect::cancel_settings()
{
    m_savePending = false;
}

void settings_connect::close_settings()
{
    hideServiceWindow();
    if (m_savePending) {
        saveSettings();
        settings_manager::instance()->modifyWhileActive();
        m_savePending = false;
    }
}

void settings_connect::login(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return;
    if (text.startsWith(QLatin1String("quvaramixcloud")) && m_mixWidget) {
        m_mixWidget->ReceivedCallBackLogin(url);
        return;
    }
    if (text.startsWith(QLatin1String("quvarasoundcloud")) && m_scWidget) {
        m_scWidget->ReceivedCallBackLogin(url);
        return;
    }
    if (text.startsWith(QLatin1String("quvaratidal")) && m_tidalWidget) {
        m_tidalWidget->receivedCallBackLogin(url);
        return;
    }
    if (text.startsWith(beatportRedirectPrefix()))
        BeatportManager::instance()->login(QUrl(text, QUrl::TolerantMode));
}

bool settings_connect::isScConnected() const
{
    return m_scProfile && m_scProfile->IsConnected();
}

bool settings_connect::isGoConnected() const
{
    return m_scProfile && m_scProfile->getGo();
}

bool settings_connect::isTidalConnected() const
{
    return m_tidalProfile && !m_tidalProfile->getSession().isEmpty();
}

QObject* settings_connect::getTidalWidget() const
{
    return m_tidalWidget;
}

QObject* settings_connect::getSoundCloudWidget() const
{
    return m_scWidget;
}

bool settings_connect::isServicePageShown() const
{
    return m_stack->currentWidget() == m_servicePage;
}

void settings_connect::placeInServiceArea(QWidget* widget)
{
    if (widget && widget->parentWidget() != m_servicePage) {
        m_serviceArea->addWidget(widget);
        widget->hide();
    }
}

// ---- SoundCloud

void settings_connect::createSoundCloudWidget()
{
    if (!m_scWidget) {
        m_scWidget = new dj::view::SoundCloudWidget(m_scProfile);
        connect(m_scWidget, &dj::view::SoundCloudWidget::ProfileUpdated, this,
            &settings_connect::receiveSoundCloudProfileUpdated);
        connect(m_scWidget, &dj::view::SoundCloudWidget::loginCanceled, this, &settings_connect::hideServiceWindow);
        connect(m_scWidget, &dj::view::SoundCloudWidget::disconnectButtonClicked, this,
            &settings_connect::SoundCloudDisconnect);
    }
    placeInServiceArea(m_scWidget->getWidget());
}

void settings_connect::buttonSoundCloudConnectPressed()
{
    m_stack->setCurrentWidget(m_servicePage);
    SoundCloudConnect(false);
}

void settings_connect::SoundCloudConnect(bool goPlus)
{
    if (!m_scProfile)
        m_scProfile = new dj::streaming::SoundCloudProfile;
    createSoundCloudWidget();
    m_scWidget->SetCurrentProfile(m_scProfile, goPlus);
    if (goPlus || !m_scConnect->isChecked())
        m_scWidget->AuthenticateToSoundCloud(goPlus);
    m_scWidget->getWidget()->show();
}

void settings_connect::receiveSoundCloudProfileUpdated()
{
    if (m_scProfile) {
        const QString before = m_record.scRefreshToken;
        m_record.scUserId = QString::number(m_scProfile->getId());
        m_record.scConnected = m_scProfile->IsConnected() ? 1 : 0;
        m_record.scRefreshToken = m_scProfile->getRefresh();
        m_record.scUserName = m_scProfile->getUsername();
        m_record.scAvatarUrl = m_scProfile->getAvatar();
        m_record.scGoPlus = m_scProfile->getGo() ? 1 : 0;
        if (before != m_record.scRefreshToken)
            saveSettings();
        if (m_scProfile->IsConnected())
            emit setSoundCloudUploadDialogVisible(true);
    }
    updateSoundCloudUI();
}

void settings_connect::SoundCloudDisconnect()
{
    delete m_scProfile;
    m_scProfile = nullptr;
    updateSoundCloudUI();
    // Cleared in the store at once: a later Cancel must not sign the account in again.
    m_record.scUserId.clear();
    m_record.scUserName.clear();
    m_record.scAvatarUrl.clear();
    for (const char* key : {"SC-refresh", "SC-userName", "SC-ID", "SC-avatar-url"})
        writeSecret(key, QString());
    settings_manager::instance()->modifyWhileActive();
    hideServiceWindow();
}

void settings_connect::updateSoundCloudUI()
{
    const bool connected = m_scProfile && m_scProfile->IsConnected();
    setButtonState(m_scConnect, connected);
    if (connected) {
        m_record.scConnected = 1;
        m_record.scRefreshToken = m_scProfile->getRefresh();
        m_record.scGoPlus = m_scProfile->getGo() ? 1 : 0;
    } else {
        m_record.scConnected = 0;
        m_record.scRefreshToken.clear();
        m_record.scGoPlus = 0;
    }
    if (m_scWidget)
        m_scWidget->SetCurrentProfile(m_scProfile, false);
}

// ---- TIDAL

dj::streaming::TidalProfile* settings_connect::tidalProfile()
{
    if (!m_tidalProfile)
        m_tidalProfile = new dj::streaming::TidalProfile;
    return m_tidalProfile;
}

void settings_connect::createTidalWidget()
{
    if (!m_tidalWidget) {
        m_tidalWidget = new dj::view::TidalWidget(tidalProfile());
        connect(m_tidalWidget, &dj::view::TidalWidget::profileUpdated, this, &settings_connect::tidalProfileUpdated);
        connect(m_tidalWidget, &dj::view::TidalWidget::loginCanceled, this, &settings_connect::hideServiceWindow);
        connect(m_tidalWidget, &dj::view::TidalWidget::disconnectButtonClicked, this,
            &settings_connect::tidalDisconnected);
    }
    placeInServiceArea(m_tidalWidget->getWidget());
}

void settings_connect::tidalConnectReleased()
{
    if (!m_tidalConnect->isEnabled())
        return;
    m_stack->setCurrentWidget(m_servicePage);
    connectTidal();
}

void settings_connect::connectTidal()
{
    createTidalWidget();
    m_tidalWidget->setCurrentProfile(tidalProfile());
    // A click toggles the button; the account decides what it offers.
    const bool signedIn = !m_tidalProfile->getRefresh().isEmpty();
    setButtonState(m_tidalConnect, signedIn);
    if (!signedIn)
        m_tidalWidget->authenticateToTidal();
    else if (m_tidalProfile->getSession().isEmpty() && dj::streaming::StreamingEndpoints::tidalSignInConfigured())
        m_tidalWidget->sendRequestForToken(m_tidalProfile->getRefresh()); // the start's renewal had no answer
    m_tidalWidget->getWidget()->show();
}

void settings_connect::tidalProfileUpdated()
{
    if (m_tidalProfile) {
        const QString before = m_record.tidalToken;
        m_record.tidalToken = m_tidalProfile->getRefresh();
        if (before != m_record.tidalToken)
            saveSettings();
    }
    updateTidalUI();
}

void settings_connect::tidalDisconnected()
{
    delete m_tidalProfile;
    m_tidalProfile = nullptr;
    updateTidalUI();
    // Cleared in the store at once: a later Cancel must not sign the account in again.
    writeSecret("tidal-token", QString());
    settings_manager::instance()->modifyWhileActive();
    hideServiceWindow();
}

void settings_connect::updateTidalUI()
{
    const bool connected = m_tidalProfile && !m_tidalProfile->getRefresh().isEmpty();
    setButtonState(m_tidalConnect, connected);
    m_record.tidalToken = connected ? m_tidalProfile->getRefresh() : QString();
    m_tidalQuality->setVisible(connected);
    if (m_tidalWidget)
        m_tidalWidget->setCurrentProfile(m_tidalProfile);
}

void settings_connect::tidalQualityActivated(int index)
{
    if (index >= 0 && index <= 2)
        m_record.tidalQuality = cfg_connect::TidalQuality(index);
    m_tidalQuality->setCurrentIndex(int(m_record.tidalQuality));
    cfg_connect accounts = global_settings.accounts.get();
    accounts.tidalQuality = m_record.tidalQuality;
    global_settings.accounts.set(accounts);
    emit global_settings.settings_changed(SETTINGS_CONNECT);
}

void settings_connect::setQuality(int quality)
{
    if (quality >= 0 && quality <= 2)
        m_record.tidalQuality = cfg_connect::TidalQuality(quality);
}

// ---- Mixcloud

void settings_connect::createMixCloudWidget()
{
    if (!m_mixWidget)
        m_mixWidget = new dj::view::MixCloudLoginWidget;
    placeInServiceArea(m_mixWidget->getWidget());
}

void settings_connect::buttonMixCloudConnectPressed()
{
    m_stack->setCurrentWidget(m_servicePage);
    createMixCloudWidget();
    m_mixWidget->authenticate();
    m_mixWidget->getWidget()->show();
}

void settings_connect::receivedMixCloudToken(const QString& token)
{
    // Stored at once: a sign-in from the upload dialog outlives a run that never saves the page.
    writeSecret(kMixcloudTokenKey, token);
    updateMixCloudUI();
}

void settings_connect::receivedMixCloudDisconnect()
{
    writeSecret(kMixcloudTokenKey, QString());
    updateMixCloudUI();
    hideServiceWindow();
}

void settings_connect::updateMixCloudUI()
{
    setButtonState(m_mixConnect, !dj::upload::MixCloudManager::instance()->accessToken().isEmpty());
}

// ---- Beatport

void settings_connect::createBeatportWidget()
{
    if (!m_bpWidget) {
        m_bpWidget = new BeatportLoginWidget(nullptr, false);
        placeInServiceArea(m_bpWidget);
    }
    m_bpWidget->authenticate();
}

void settings_connect::buttonBeatportConnectPressed()
{
    if (!m_bpConnect->isEnabled())
        return;
    m_stack->setCurrentWidget(m_servicePage);
    createBeatportWidget();
    if (!BeatportManager::instance()->isConnected())
        m_bpWidget->authenticateToBeatport();
    m_bpWidget->show();
}

void settings_connect::receivedBeatportConnected(bool connected, const QString& text)
{
    Q_UNUSED(connected);
    Q_UNUSED(text);
    updateBeatportUI();
    if (BeatportManager::instance()->isConnected())
        BeatportManager::instance()->getMyQuality();
}

void settings_connect::updateBeatportUI()
{
    const bool connected = BeatportManager::instance()->isConnected();
    setButtonState(m_bpConnect, connected);
    m_clearCache->setEnabled(!connected);
    m_bpQuality->setVisible(connected);
}

void settings_connect::receivedQuality()
{
    const QList<BeatportStreamQuality> qualities = BeatportManager::instance()->getQualities();
    m_bpQuality->clear();
    int current = 0;
    for (int i = 0; i < qualities.size(); ++i) {
        m_bpQuality->addItem(qualities.at(i).displayName);
        if (!qualities.at(i).available) {
            if (auto* model = qobject_cast<QStandardItemModel*>(m_bpQuality->model()))
                model->item(i)->setFlags(Qt::ItemIsEnabled);
        }
        if (qualities.at(i).current)
            current = i;
    }
    m_bpQuality->setCurrentIndex(qualities.isEmpty() ? -1 : current);
}

void settings_connect::clearCacheBeatportPressed()
{
    QString message;
    BeatportManager::instance()->removeCachedLoginFiles(message);
    m_clearCache->setChecked(false);
}

// ---- sharing, opt-ins, showing

void settings_connect::defaultSharingServiceChanged()
{
    const bool soundcloud = sender() == m_scDefault;
    m_scDefault->setChecked(soundcloud);
    m_mixDefault->setChecked(!soundcloud);
    m_record.defaultShareService = soundcloud ? 0 : 1;
    cfg_connect accounts = global_settings.accounts.get();
    accounts.defaultShareService = m_record.defaultShareService;
    global_settings.accounts.set(accounts);
    emit global_settings.settings_changed(SETTINGS_CONNECT);
}

void settings_connect::analyticsGoogleChanged(bool active)
{
    dj::googleAnalytics::setGoogleActive(active);
}

void settings_connect::analyticsQUVARAChanged(bool active)
{
    dj::TrackingManager::getInstance()->setActive(active);
}

void settings_connect::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    dj::reportUsagePageShown(QStringLiteral("settings_connect"));
}

void settings_connect::hideServiceWindow()
{
    m_stack->setCurrentWidget(m_mainPage);
    if (m_scWidget)
        m_scWidget->getWidget()->hide();
    if (m_tidalWidget)
        m_tidalWidget->getWidget()->hide();
    if (m_mixWidget)
        m_mixWidget->getWidget()->hide();
    if (m_bpWidget)
        m_bpWidget->hide();
}

} // namespace dj
