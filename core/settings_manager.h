#pragma once

// The settings store: config.xml in the user folder, read once at start and written when
// asked (modifyWhileActive) and at shutdown (release), and the registry of settings pages
// with the settings window that shows them.
//
// Create it on the GUI thread at start-up (instance() before the engine starts). After
// that any thread may read and write settings: every document operation takes the
// store's lock. Window and page operations belong to the GUI thread and are refused
// elsewhere.
#include "core/AUDIOEnum.h"
#include "core/DecksConfig.h"
#include "core/SettingsCategory_enum.h"
#include "core/SettingsDocument.h"
#include "core/SettingsWindowBase.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

class QStackedLayout;

namespace dj {

class settings_manager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageSlots = SETTINGS_CATEGORY_LAST + 1;
    // Written to config.xml in place of a value kept in the secret store.
    static constexpr const char* kSecretMarker = "@secret-store";

    // The store, created on the first call; never null.
    static settings_manager* instance();
    // Writes config.xml (unless reset), deletes the pages, the window and the store.
    static void release();

    // The window is made by the settings subsystem; without a factory there is none.
    using WindowFactory = std::function<SettingsWindowBase*()>;
    static void setWindowFactory(WindowFactory factory);

    QString get_property(SettingsCategory_enum category, const QString& key) const;
    QString get_property(int category, const QString& key) const;
    void set_property(SettingsCategory_enum category, const QString& key, const QString& value);
    void set_property(int category, const QString& key, const QString& value);
    // Removes the key, so that get_property answers a null text.
    void remove_property(int category, const QString& key);

    QMap<QString, QString> get_advanced_property(SettingsCategory_enum category, const QString& name,
        bool asChildren = false, const QString& childTag = {}, const QString& attrName = {}) const;
    void set_advanced_property(SettingsCategory_enum category, const QString& name,
        const QMap<QString, QString>& values, bool asChildren = false, const QString& childTag = {},
        const QString& attrName = {});

    // A secret (account token): the value goes to the secret store, config.xml keeps a
    // marker. Reading a plain value found in an older file imports it: an obfuscated one
    // (SimpleCrypt under legacyKey) is decoded, moved to the secret store and replaced by
    // the marker.
    void set_secret_property(SettingsCategory_enum category, const QString& key, const QString& value);
    QString get_secret_property(SettingsCategory_enum category, const QString& key, quint64 legacyKey = 0);

    // Writes config.xml now; nothing after resetXml or when the file was unreadable at
    // start. False when nothing was written.
    bool modifyWhileActive();
    // The settings are about to be discarded: nothing is written from now on.
    void resetXml();
    bool isReset() const;

    bool getDecksConfigForName(DecksConfig& out, const QString& name, bool acceptAny) const;
    // Replaces the layout of that name (or adds it) under "skin".
    void saveDecksConfig(const DecksConfig& config, const QString& name);

    // Store (shop demo) mode: the program runs on a throw-away profile that is deleted at
    // release; the real user folder is never touched.
    void settings_store_mode(bool on);
    bool isStoreMode() const { return m_storeProfile != nullptr; }
    void clearBrowserCache();
    void forceRestartApp();

    // Pages, categories 0-21. The store owns registered pages.
    void register_settings_panel(int category, SettingsPageBase* page);
    void unregister_settings_panel(int category);
    SettingsPageBase* getSettingsPannel(int category) const;

    SettingsWindowBase* settingsWindow();
    void set_main_window_with_layout(QWidget* mainWindow, QStackedLayout* layout);
    void set_main_window(QWidget* oldWindow, QWidget* newWindow);
    void show_settings_window(bool fill);
    void show_settings_panel(int category);
    void hide_settings_window(bool close);
    void translateSettingsWindow();

    QString configPath() const;
    QString accentColor() const { return m_accent; }

public slots:
    void settings_window_closed();
    void updateColors();
    void updateTheme();
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value);

signals:
    void hideBar();
    void settings_closed();
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_clearCache();

private:
    settings_manager();
    ~settings_manager() override;

    void loadDocument();
    void readStartupValues();
    bool onGuiThread(const char* what) const;
    QString categoryName(int category) const;
    static QString currentAccent();

    mutable std::mutex m_lock;
    std::mutex m_writeLock;
    SettingsDocument m_doc;
    bool m_reset = false;
    std::array<QString, SETTINGS_NAMED_CATEGORY_COUNT> m_names;

    std::array<QPointer<SettingsPageBase>, kPageSlots> m_pages;
    QPointer<SettingsWindowBase> m_window;
    QPointer<QWidget> m_mainWindow;
    QPointer<QStackedLayout> m_layout;
    QString m_accent;
    bool m_filled = false;
    bool m_styled = false;
    std::unique_ptr<QTemporaryDir> m_storeProfile;
};

} // namespace dj
