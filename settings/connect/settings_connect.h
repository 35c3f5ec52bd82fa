#pragma once

// The accounts page (category connect): connects and disconnects Beatport, SoundCloud,
// TIDAL and Mixcloud through the system browser, chooses the stream qualities, the default
// share service and the two usage opt-ins, keeps the account keys (tokens only in the secret
// store) and hands browser redirects to the waiting sign-in. One page, made at start-up and
// registered under the connect category; GUI thread.
#include "core/SettingsConnectPageBase.h"
#include "core/cfg_records.h"
#include "services/streaming/StreamingAccounts.h"
#include "settings/settings_panel.h"
#include "view/streaming/StreamingAccountsView.h"

#include <QPointer>

class BeatportLoginWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SvgButton;
class SvgCheckBox;

namespace dj::streaming {
class TidalProfile;
} // namespace dj::streaming

namespace dj::view {
class MixCloudLoginWidget;
class SoundCloudWidget;
class TidalWidget;
} // namespace dj::view

namespace dj {

class settings_connect : public settings_panel,
                         public SettingsConnectPageBase,
                         public dj::streaming::StreamingAccounts,
                         public dj::view::StreamingAccountsView
{
    Q_OBJECT

public:
    // The legacy SimpleCrypt key older config.xml files used for the account tokens.
    static constexpr quint64 kLegacyKey = 0x5e71b29f04d8c6b3ULL;

    explicit settings_connect(QWidget* parent = nullptr);
    ~settings_connect() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    // One redirect of a browser sign-in ("quvaramixcloud…", "quvarasoundcloud…",
    // "quvaratidal…" or the Beatport redirect address).
    void login(const QString& text);
    // The four prefixes login takes, for the redirect registry.
    static QStringList redirectPrefixes();

    bool isScConnected() const override;
    bool isGoConnected() const override;
    bool isTidalConnected() const override;
    dj::streaming::SoundCloudProfile* getSoundCloudProfile() const override { return m_scProfile; }
    QObject* getSoundCloudWidget() const override;
    dj::streaming::TidalProfile* getTidalProfile() const override { return m_tidalProfile; }
    QObject* getTidalWidget() const override;
    void SoundCloudConnect(bool goPlus) override;
    void connectTidal() override;
    void saveSettings() override;
    void setQuality(int quality);

    const cfg_connect& record() const { return m_record; }
    BeatportLoginWidget* beatportWidget() const { return m_bpWidget; }
    dj::view::MixCloudLoginWidget* mixcloudWidget() const { return m_mixWidget; }
    bool isServicePageShown() const;

signals:
    void setSoundCloudUploadDialogVisible(bool visible);

public slots:
    void hideServiceWindow();
    void buttonSoundCloudConnectPressed();
    void buttonMixCloudConnectPressed();
    void buttonBeatportConnectPressed();
    void receiveSoundCloudProfileUpdated();
    void SoundCloudDisconnect();
    void analyticsGoogleChanged(bool active);
    void analyticsQUVARAChanged(bool active);
    void defaultSharingServiceChanged();
    void receivedMixCloudToken(const QString& token);
    void receivedMixCloudDisconnect();
    void receivedBeatportConnected(bool connected, const QString& text);
    void receivedQuality();
    void clearCacheBeatportPressed();
    void tidalConnectReleased();
    void tidalProfileUpdated();
    void tidalDisconnected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void createSoundCloudWidget();
    void createMixCloudWidget();
    void createBeatportWidget();
    void createTidalWidget();
    // The TIDAL record, made on first use; the page owns it.
    dj::streaming::TidalProfile* tidalProfile();
    void placeInServiceArea(QWidget* widget);
    void updateSoundCloudUI();
    void updateTidalUI();
    void updateMixCloudUI();
    void updateBeatportUI();
    void updateSetUpStates();
    void tidalQualityActivated(int index);
    QString readSecret(const char* key);
    void writeSecret(const char* key, const QString& value);

    cfg_connect m_record;
    bool m_savePending = false;
    dj::streaming::SoundCloudProfile* m_scProfile = nullptr;
    dj::view::SoundCloudWidget* m_scWidget = nullptr;
    dj::view::MixCloudLoginWidget* m_mixWidget = nullptr;
    BeatportLoginWidget* m_bpWidget = nullptr;
    dj::streaming::TidalProfile* m_tidalProfile = nullptr;
    dj::view::TidalWidget* m_tidalWidget = nullptr;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_mainPage = nullptr;
    QWidget* m_servicePage = nullptr;
    QVBoxLayout* m_serviceArea = nullptr;
    SvgButton* m_bpLogo = nullptr;
    QPushButton* m_bpConnect = nullptr;
    QComboBox* m_bpQuality = nullptr;
    QPushButton* m_clearCache = nullptr;
    SvgButton* m_scLogo = nullptr;
    QPushButton* m_scConnect = nullptr;
    SvgCheckBox* m_scDefault = nullptr;
    SvgButton* m_tidalLogo = nullptr;
    QPushButton* m_tidalConnect = nullptr;
    QComboBox* m_tidalQuality = nullptr;
    SvgButton* m_mixLogo = nullptr;
    QPushButton* m_mixConnect = nullptr;
    QLabel* m_notSetUpNote = nullptr;
    SvgCheckBox* m_mixDefault = nullptr;
    SvgCheckBox* m_tracker = nullptr;
    SvgCheckBox* m_google = nullptr;
    QPushButton* m_back = nullptr;
};

} // namespace dj
