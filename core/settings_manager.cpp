#include "core/settings_manager.h"

#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/KeyboardShorcut.h"
#include "core/SecretStore.h"
#include "core/SimpleCrypt.h"
#include "core/TextHelpers.h"
#include "core/global_settings.h"
#include "core/paths.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QThread>

namespace dj {
namespace {

Q_LOGGING_CATEGORY(lcStore, "quvara.core.settings")

std::mutex g_instanceLock;
settings_manager* g_instance = nullptr;
std::mutex g_factoryLock;
settings_manager::WindowFactory g_factory;

const QString kDecks = QStringLiteral("decks");

bool nonZero(const QString& text, bool missing)
{
    if (text.isNull())
        return missing;
    return text.trimmed().toInt() != 0;
}

QString secretName(const QString& category, const QString& key)
{
    return category + "." + key;
}

} // namespace

settings_manager* settings_manager::instance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) {
        g_instance = new settings_manager;
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            qCCritical(lcStore) << "settings store created off the GUI thread; create it at start-up";
            g_instance->moveToThread(app->thread());
        }
    }
    return g_instance;
}

void settings_manager::release()
{
    settings_manager* store = nullptr;
    {
        std::lock_guard lock(g_instanceLock);
        store = std::exchange(g_instance, nullptr);
    }
    if (!store)
        return;
    store->modifyWhileActive();
    if (store->m_window)
        store->m_window->remove_all_panels();
    for (QPointer<SettingsPageBase>& page : store->m_pages)
        delete page.data();
    delete store->m_window.data();
    delete store;
}

void settings_manager::setWindowFactory(WindowFactory factory)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

settings_manager::settings_manager()
{
    qRegisterMetaType<cfg_mixer>("cfg_mixer");
    qRegisterMetaType<cfg_mixer::crossfaderType_enum>("dj::cfg_mixer::crossfaderType_enum");
    qRegisterMetaType<KeyboardShorcut>("KeyboardShorcut");
    for (int i = 0; i < SETTINGS_NAMED_CATEGORY_COUNT; ++i)
        m_names[size_t(i)] = get_settings_category_name(i);
    loadDocument();
    readStartupValues();
    m_accent = currentAccent();
    if (global_settings.isLightTheme() && qApp) {
        QString sheet = qApp->styleSheet();
        global_settings.convertStyleSheetToLightTheme(sheet);
        qApp->setStyleSheet(sheet);
    }
}

settings_manager::~settings_manager()
{
    if (m_storeProfile)
        setUserDirectoryOverride(QString());
}

QString settings_manager::configPath() const
{
    return get_user_directory() + "/config.xml";
}

void settings_manager::loadDocument()
{
    const auto result = m_doc.load(configPath());
    if (result == SettingsDocument::LoadResult::MovedAside)
        qCWarning(lcStore) << "config.xml was malformed and has been moved aside; defaults in use";
}

void settings_manager::readStartupValues()
{
    const QString general = categoryName(SETTINGS_GENERAL);
    std::lock_guard lock(m_lock);
    // Nothing is reported unless the user opted in: a stored "1" counts as a choice only in a
    // profile this version has seen; older profiles (which got "1" written for them) start
    // with both channels off and without a usage id.
    if (m_doc.value(general, "usage-choices-version") != QLatin1String("1")) {
        m_doc.setValue(general, "analytics", "0");
        m_doc.setValue(general, "quvara-tracker", "0");
        m_doc.removeValue(general, "party-uid");
        m_doc.setValue(general, "usage-choices-version", "1");
    }
    const QString uid = m_doc.value(general, "party-uid");
    const QString analytics = m_doc.value(general, "analytics");
    const QString tracker = m_doc.value(general, "quvara-tracker");

    global_settings.lightTheme = nonZero(m_doc.value(general, "light-color-theme"), false);
    global_settings.alternatePalette = nonZero(m_doc.value(general, "interface-color-theme"), true);
    const QString ratingEmail = m_doc.value(general, "rating-email");
    global_settings.general.update([&](cfg_gen& g) {
        if (!ratingEmail.isEmpty())
            g.ratingEmail = ratingEmail;
        g.partyUid = uid;
        g.analytics = analytics == QLatin1String("1");
        g.tracker = tracker == QLatin1String("1");
        g.lightColorTheme = global_settings.isLightTheme();
        g.interfaceColorTheme = global_settings.isAlternatePalette();
    });
    global_settings.browser.update([](cfg_browser& b) {
        if (b.databasePath.isEmpty())
            b.databasePath = cfg_browser::defaultDatabasePath();
    });
    global_settings.record.update([](cfg_record& r) {
        const cfg_record defaults = cfg_record::withDefaults();
        if (r.directory.isEmpty())
            r.directory = defaults.directory;
        if (r.encoderPath.isEmpty())
            r.encoderPath = defaults.encoderPath;
        if (r.outputFile.isEmpty())
            r.outputFile = defaults.outputFile;
    });
}

QString settings_manager::categoryName(int category) const
{
    return hasSettingsElement(category) ? m_names[size_t(category)] : QString();
}

QString settings_manager::get_property(SettingsCategory_enum category, const QString& key) const
{
    return get_property(int(category), key);
}

QString settings_manager::get_property(int category, const QString& key) const
{
    if (!hasSettingsElement(category))
        return QString();
    const QString& name = m_names[size_t(category)];
    std::lock_guard lock(m_lock);
    return m_doc.value(name, key);
}

void settings_manager::set_property(SettingsCategory_enum category, const QString& key, const QString& value)
{
    set_property(int(category), key, value);
}

void settings_manager::set_property(int category, const QString& key, const QString& value)
{
    if (!hasSettingsElement(category)) {
        qCWarning(lcStore) << "category" << category << "has no element; setting" << key << "not stored";
        return;
    }
    std::lock_guard lock(m_lock);
    m_doc.setValue(m_names[size_t(category)], key, value);
}

void settings_manager::remove_property(int category, const QString& key)
{
    if (!hasSettingsElement(category))
        return;
    std::lock_guard lock(m_lock);
    m_doc.removeValue(m_names[size_t(category)], key);
}

QMap<QString, QString> settings_manager::get_advanced_property(
    SettingsCategory_enum category, const QString& name, bool asChildren, const QString&, const QString&) const
{
    if (!hasSettingsElement(category) || asChildren)
        return {};
    std::lock_guard lock(m_lock);
    return m_doc.attributes(m_names[size_t(category)], name);
}

void settings_manager::set_advanced_property(SettingsCategory_enum category, const QString& name,
    const QMap<QString, QString>& values, bool asChildren, const QString&, const QString&)
{
    if (!hasSettingsElement(category) || asChildren) {
        qCWarning(lcStore) << "advanced setting" << name << "not stored";
        return;
    }
    std::lock_guard lock(m_lock);
    m_doc.setAttributes(m_names[size_t(category)], name, values);
}

void settings_manager::set_secret_property(SettingsCategory_enum category, const QString& key, const QString& value)
{
    const QString name = categoryName(category);
    if (name.isEmpty())
        return;
    if (value.isEmpty()) {
        SecretStore::remove(secretName(name, key));
        set_property(category, key, QString());
        return;
    }
    if (!SecretStore::write(secretName(name, key), value.toUtf8())) {
        qCWarning(lcStore) << "secret" << key << "could not be stored";
        return;
    }
    set_property(category, key, QLatin1String(kSecretMarker));
}

QString settings_manager::get_secret_property(SettingsCategory_enum category, const QString& key, quint64 legacyKey)
{
    const QString name = categoryName(category);
    const QString stored = get_property(category, key);
    if (name.isEmpty() || stored.isEmpty())
        return QString();
    if (stored == QLatin1String(kSecretMarker))
        return QString::fromUtf8(SecretStore::read(secretName(name, key)));
    // A value of an older file: decode it and move it to the secret store.
    const QString value = legacyKey ? SimpleCrypt(legacyKey).decryptToString(stored) : stored;
    if (!value.isEmpty())
        set_secret_property(category, key, value);
    return value;
}

bool settings_manager::modifyWhileActive()
{
    // Readers wait only for the snapshot, not for the disk; the write lock keeps two
    // writers from landing an older snapshot last.
    std::lock_guard writeLock(m_writeLock);
    QByteArray bytes;
    {
        std::lock_guard lock(m_lock);
        if (m_reset || m_doc.isWriteBlocked())
            return false;
        bytes = m_doc.toXml();
    }
    return FileUtils::writeFileAtomically(configPath(), bytes);
}

void settings_manager::resetXml()
{
    std::lock_guard lock(m_lock);
    m_reset = true;
}

bool settings_manager::isReset() const
{
    std::lock_guard lock(m_lock);
    return m_reset;
}

bool settings_manager::getDecksConfigForName(DecksConfig& out, const QString& name, bool acceptAny) const
{
    std::lock_guard lock(m_lock);
    const QDomElement skin = const_cast<SettingsDocument&>(m_doc).categoryElement(m_names[SETTINGS_SKIN], false);
    QDomElement chosen;
    for (QDomElement e = skin.firstChildElement(kDecks); !e.isNull(); e = e.nextSiblingElement(kDecks)) {
        if (e.attribute("name") == name) {
            chosen = e;
            break;
        }
    }
    if (chosen.isNull() && acceptAny)
        chosen = skin.firstChildElement(kDecks);
    if (chosen.isNull())
        return false;
    DecksConfig read = out;
    if (!read.LoadDecks(chosen))
        return false;
    out = read;
    return true;
}

void settings_manager::saveDecksConfig(const DecksConfig& config, const QString& name)
{
    std::lock_guard lock(m_lock);
    const QString skinName = m_names[SETTINGS_SKIN];
    QDomElement skin = m_doc.categoryElement(skinName, true);
    for (QDomElement e = skin.firstChildElement(kDecks); !e.isNull();) {
        const QDomElement next = e.nextSiblingElement(kDecks);
        if (e.attribute("name") == name)
            skin.removeChild(e);
        e = next;
    }
    DecksConfig named = config;
    named.name = name;
    named.SaveDecks(m_doc.document(), skin);
    m_doc.refresh(skinName, kDecks);
}

void settings_manager::settings_store_mode(bool on)
{
    if (!on || m_storeProfile)
        return;
    // The runtime folder keeps the profile in memory; where it is unset or unusable (a bare
    // root, a container) the temporary folder serves.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    std::unique_ptr<QTemporaryDir> profile;
    if (!runtime.isEmpty())
        profile = std::make_unique<QTemporaryDir>(runtime + "/quvara-store-XXXXXX");
    if (!profile || !profile->isValid())
        profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quvara-store-XXXXXX");
    if (!profile->isValid()) {
        qCWarning(lcStore) << "no throw-away profile for store mode:" << profile->errorString();
        return;
    }
    clearBrowserCache();
    setUserDirectoryOverride(profile->path());
    m_storeProfile = std::move(profile);
    {
        std::lock_guard lock(m_lock);
        m_doc.load(configPath());
    }
    readStartupValues();
}

void settings_manager::clearBrowserCache()
{
    emit send_clearCache();
}

void settings_manager::forceRestartApp()
{
    emit do_action(UIActionEnum::close, 0, control_value(CONTROL_SET, RESTART_EXIT_CODE));
}

// ---- pages and window (GUI thread) ----

bool settings_manager::onGuiThread(const char* what) const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return true;
    qCCritical(lcStore) << what << "called off the GUI thread; ignored";
    return false;
}

QString settings_manager::currentAccent()
{
    return global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
}

SettingsWindowBase* settings_manager::settingsWindow()
{
    if (m_window || !onGuiThread("settingsWindow"))
        return m_window;
    WindowFactory factory;
    {
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    if (!factory)
        return nullptr;
    m_window = factory();
    if (m_window) {
        m_window->setMinimumSize(1, 1);
        connect(m_window, &SettingsWindowBase::hidden, this, &settings_manager::settings_window_closed);
    }
    return m_window;
}

void settings_manager::register_settings_panel(int category, SettingsPageBase* page)
{
    if (category < 0 || category >= kPageSlots || !onGuiThread("register_settings_panel"))
        return;
    SettingsPageBase* old = m_pages[size_t(category)];
    if (old == page)
        return;
    if (old) {
        if (m_window)
            m_window->removePanel(old);
        delete old;
    }
    m_pages[size_t(category)] = page;
    if (page && m_filled && m_window)
        m_window->add_panel(page, QCoreApplication::translate("settings_manager", qPrintable(categoryName(category))),
            category != SETTINGS_AUDIO);
}

void settings_manager::unregister_settings_panel(int category)
{
    if (category < 0 || category >= kPageSlots || !onGuiThread("unregister_settings_panel"))
        return;
    SettingsPageBase* old = m_pages[size_t(category)];
    m_pages[size_t(category)] = nullptr;
    if (old && m_window)
        m_window->removePanel(old);
    delete old;
}

SettingsPageBase* settings_manager::getSettingsPannel(int category) const
{
    if (category < 0 || category >= kPageSlots)
        return nullptr;
    return m_pages[size_t(category)];
}

void settings_manager::set_main_window_with_layout(QWidget* mainWindow, QStackedLayout* layout)
{
    if (!onGuiThread("set_main_window_with_layout"))
        return;
    SettingsWindowBase* window = settingsWindow();
    if (!mainWindow) {
        if (window)
            window->setParent(nullptr);
        m_mainWindow = nullptr;
        m_layout = nullptr;
        return;
    }
    m_mainWindow = mainWindow;
    m_layout = layout;
    if (window && layout) {
        layout->addWidget(window);
        window->hide();
        layout->setCurrentIndex(0);
    }
}

void settings_manager::set_main_window(QWidget* oldWindow, QWidget* newWindow)
{
    if (!onGuiThread("set_main_window"))
        return;
    if (m_mainWindow && m_mainWindow != oldWindow)
        return;
    m_mainWindow = newWindow;
    if (SettingsWindowBase* window = settingsWindow())
        window->setParent(newWindow);
}

void settings_manager::show_settings_window(bool fill)
{
    if (!onGuiThread("show_settings_window"))
        return;
    emit hideBar();
    SettingsWindowBase* window = settingsWindow();
    if (!window)
        return;
    if (m_mainWindow)
        window->setGeometry(0, 0, m_mainWindow->width(), m_mainWindow->height());
    if (!fill) {
        window->show();
        if (m_layout)
            m_layout->setCurrentWidget(window);
        return;
    }
    if (!m_filled) {
        window->remove_all_panels();
        for (int category = 0; category < kPageSlots; ++category) {
            if (SettingsPageBase* page = m_pages[size_t(category)])
                window->add_panel(page,
                    QCoreApplication::translate("settings_manager", qPrintable(categoryName(category))),
                    category != SETTINGS_AUDIO);
        }
        m_filled = true;
    }
    window->show_settings(true);
    if (!m_styled) {
        window->applyStyles();
        m_styled = true;
    }
    window->show();
    window->activateWindow();
    window->raise();
    if (m_layout)
        m_layout->setCurrentWidget(window);
    SettingsPageBase* first = m_pages[SETTINGS_AUDIO];
    for (int category = 0; !first && category < kPageSlots; ++category)
        first = m_pages[size_t(category)];
    if (first)
        window->enableWindow(first);
}

void settings_manager::show_settings_panel(int category)
{
    if (!onGuiThread("show_settings_panel"))
        return;
    SettingsPageBase* page = getSettingsPannel(category);
    if (page && settingsWindow())
        m_window->enableWindow(page);
}

void settings_manager::hide_settings_window(bool close)
{
    if (onGuiThread("hide_settings_window") && settingsWindow())
        m_window->hide_settings(close);
}

void settings_manager::translateSettingsWindow()
{
    if (onGuiThread("translateSettingsWindow") && settingsWindow())
        m_window->translateWidget();
}

void settings_manager::settings_window_closed()
{
    if (m_layout)
        m_layout->setCurrentIndex(0);
    emit settings_closed();
}

void settings_manager::updateColors()
{
    if (!onGuiThread("updateColors"))
        return;
    const QString accent = currentAccent();
    if (accent == m_accent)
        return;
    if (SettingsWindowBase* window = settingsWindow())
        window->setColor(accent);
    for (const QPointer<SettingsPageBase>& page : m_pages) {
        if (!page)
            continue;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            QString sheet = child->styleSheet();
            if (sheet.contains(m_accent)) {
                sheet.replace(m_accent, accent);
                child->setStyleSheet(sheet);
            }
        }
        page->updateColors();
    }
    m_accent = accent;
}

void settings_manager::updateTheme()
{
    if (!onGuiThread("updateTheme"))
        return;
    for (const QPointer<SettingsPageBase>& page : m_pages) {
        if (page)
            page->updateTheme();
    }
    if (SettingsWindowBase* window = settingsWindow())
        window->updateTheme();
}

void settings_manager::received_audio_property_changed(AUDIOEnum property, int deck, const QVariant& value)
{
    for (const QPointer<SettingsPageBase>& page : m_pages) {
        if (page)
            page->received_audio_property_changed(property, deck, value);
    }
}

} // namespace dj
