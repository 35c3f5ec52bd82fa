#include "core/global_settings.h"
#include "core/settings_manager.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using dj::settings_manager;

namespace {

QStringList g_log;

class FakePage : public dj::SettingsPageBase
{
public:
    explicit FakePage(QString name)
        : m_name(std::move(name))
    { }
    void open_settings() override { g_log << "open " + m_name; }
    void close_settings() override { g_log << "close " + m_name; }
    void updateColors() override { g_log << "colors " + m_name; }
    void updateTheme() override { g_log << "theme " + m_name; }
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant&) override
    {
        g_log << QString("property %1 %2 %3").arg(m_name).arg(int(property)).arg(deck);
    }

private:
    QString m_name;
};

class FakeWindow : public dj::SettingsWindowBase
{
public:
    void add_panel(dj::SettingsPageBase* page, const QString& title, bool lazy) override
    {
        m_pages << page;
        g_log << QString("add %1 %2").arg(title).arg(lazy ? "lazy" : "now");
    }
    void remove_all_panels() override
    {
        for (auto* page : m_pages)
            page->setParent(nullptr);
        m_pages.clear();
        g_log << "remove all";
    }
    void removePanel(dj::SettingsPageBase* page) override
    {
        m_pages.removeAll(page);
        g_log << "remove one";
    }
    void show_settings(bool open) override
    {
        g_log << "show_settings";
        for (auto* page : m_pages)
            if (open)
                page->open_settings();
    }
    void hide_settings(bool close) override { g_log << QString("hide_settings %1").arg(close); }
    void enableWindow(dj::SettingsPageBase* page) override { g_log << "select " + page->objectName(); }
    void setColor(const QString& accent) override { g_log << "setColor " + accent; }
    void updateTheme() override { g_log << "window theme"; }
    void translateWidget() override { g_log << "translate"; }
    void applyStyles() override { g_log << "styles"; }
    ~FakeWindow() override { g_log << "window deleted"; }

    QList<dj::SettingsPageBase*> m_pages;
};

// Counts style-sheet changes of one widget.
class StyleCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

class SettingsWindowHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        settings_manager::release();
        settings_manager::setWindowFactory([] { return new FakeWindow; });
    }
    void TearDown() override
    {
        settings_manager::release();
        settings_manager::setWindowFactory({});
        dj::global_settings.alternatePalette = true;
    }

    FakePage* page(const QString& name)
    {
        auto* p = new FakePage(name);
        p->setObjectName(name);
        return p;
    }
};

} // namespace

TEST_F(SettingsWindowHostTest, FirstShowingAddsPagesInCategoryOrderOnce)
{
    settings_manager* store = settings_manager::instance();
    store->register_settings_panel(dj::SETTINGS_MIXER, page("mixer"));
    store->register_settings_panel(dj::SETTINGS_AUDIO, page("audio"));
    store->register_settings_panel(dj::SETTINGS_CONNECT, page("connect"));
    QSignalSpy hideBar(store, &settings_manager::hideBar);
    QObject::connect(store, &settings_manager::hideBar, [] { g_log << "hideBar"; });

    store->show_settings_window(true);
    EXPECT_EQ(g_log,
        (QStringList {"hideBar", "remove all", "add audio now", "add connect lazy", "add mixer lazy", "show_settings",
            "open audio", "open connect", "open mixer", "styles", "select audio"}));
    g_log.clear();
    store->show_settings_window(true);
    EXPECT_EQ(
        g_log, (QStringList {"hideBar", "show_settings", "open audio", "open connect", "open mixer", "select audio"}));
    EXPECT_EQ(hideBar.count(), 2);

    g_log.clear();
    store->show_settings_panel(dj::SETTINGS_CONNECT);
    store->show_settings_panel(dj::SETTINGS_BROWSER); // nothing registered there
    store->hide_settings_window(true);
    EXPECT_EQ(g_log, (QStringList {"select connect", "hide_settings 1"}));
}

TEST_F(SettingsWindowHostTest, ReRegisteringReplacesAndDeletesTheOldPage)
{
    settings_manager* store = settings_manager::instance();
    QPointer<FakePage> old = page("old");
    store->register_settings_panel(dj::SETTINGS_CONNECT, old);
    store->show_settings_window(true);
    g_log.clear();
    FakePage* replacement = page("new");
    store->register_settings_panel(dj::SETTINGS_CONNECT, replacement);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(store->getSettingsPannel(dj::SETTINGS_CONNECT), replacement);
    EXPECT_EQ(g_log, (QStringList {"remove one", "add connect lazy"}));
    // Out of range: not kept, so it stays the caller's.
    const std::unique_ptr<FakePage> ignored(page("ignored"));
    store->register_settings_panel(22, ignored.get());
    EXPECT_EQ(store->getSettingsPannel(22), nullptr);
}

TEST_F(SettingsWindowHostTest, AccentChangeRewritesPageStyleSheetsOnce)
{
    // A store that starts with the default palette.
    settings_manager::instance()->set_property(dj::SETTINGS_GENERAL, "interface-color-theme", "0");
    settings_manager::release();
    settings_manager* store = settings_manager::instance();
    EXPECT_EQ(store->accentColor(), "#00a4ff");
    FakePage* p = page("mixer");
    auto* withAccent = new QLabel(p);
    withAccent->setStyleSheet("border:#00a4ff;");
    auto* without = new QLabel(p);
    without->setStyleSheet("border:#123456;");
    StyleCounter counter;
    without->installEventFilter(&counter);
    store->register_settings_panel(dj::SETTINGS_MIXER, p);

    dj::global_settings.alternatePalette = true;
    g_log.clear();
    store->updateColors();
    EXPECT_EQ(withAccent->styleSheet(), "border:#5632ed;");
    EXPECT_EQ(without->styleSheet(), "border:#123456;");
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(g_log, (QStringList {"setColor #5632ed", "colors mixer"}));
    g_log.clear();
    store->updateColors();
    EXPECT_TRUE(g_log.isEmpty());
}

TEST_F(SettingsWindowHostTest, RestartThemeAndPropertiesReachEveryPage)
{
    qRegisterMetaType<dj::control_value>();
    settings_manager* store = settings_manager::instance();
    store->register_settings_panel(dj::SETTINGS_BROWSER, page("browser"));
    store->register_settings_panel(dj::SETTINGS_AUDIO, page("audio"));
    QSignalSpy actions(store, &settings_manager::do_action);
    store->forceRestartApp();
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::close);
    EXPECT_EQ(actions.at(0).at(1).toInt(), 0);
    const auto value = actions.at(0).at(2).value<dj::control_value>();
    EXPECT_EQ(value.kind, dj::CONTROL_SET);
    EXPECT_EQ(value.number, 221133.0);

    g_log.clear();
    store->received_audio_property_changed(dj::AUDIOEnum(10), 2, QVariant(1));
    store->updateTheme();
    store->translateSettingsWindow();
    EXPECT_EQ(g_log,
        (QStringList {"property audio 10 2", "property browser 10 2", "theme audio", "theme browser", "window theme",
            "translate"}));
}

TEST_F(SettingsWindowHostTest, ClosingReturnsToTheMainViewAndReleaseTearsDown)
{
    settings_manager* store = settings_manager::instance();
    QWidget main;
    main.resize(640, 480);
    auto* layout = new QStackedLayout(&main);
    auto* mainView = new QWidget;
    layout->addWidget(mainView);
    store->set_main_window_with_layout(&main, layout);
    QPointer<FakePage> p = page("audio");
    store->register_settings_panel(dj::SETTINGS_AUDIO, p);

    store->show_settings_window(true);
    EXPECT_EQ(layout->currentWidget(), store->settingsWindow());
    EXPECT_EQ(store->settingsWindow()->size(), QSize(640, 480));
    QSignalSpy closed(store, &settings_manager::settings_closed);
    emit store->settingsWindow()->hidden();
    EXPECT_EQ(layout->currentIndex(), 0);
    EXPECT_EQ(closed.count(), 1);

    store->set_main_window_with_layout(nullptr, nullptr); // the window leaves the layout's widget
    g_log.clear();
    settings_manager::release();
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(g_log, (QStringList {"remove all", "window deleted"}));
}

TEST_F(SettingsWindowHostTest, WindowCallsOffTheGuiThreadAreRefused)
{
    settings_manager* store = settings_manager::instance();
    store->register_settings_panel(dj::SETTINGS_AUDIO, page("audio"));
    QSignalSpy hideBar(store, &settings_manager::hideBar);
    std::unique_ptr<QThread> worker(QThread::create([store] {
        store->show_settings_window(true);
        store->register_settings_panel(dj::SETTINGS_MIXER, nullptr);
        store->set_property(dj::SETTINGS_GENERAL, "from-worker", "ok");
    }));
    worker->start();
    worker->wait();
    EXPECT_EQ(hideBar.count(), 0);
    EXPECT_TRUE(g_log.isEmpty());
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, "from-worker"), "ok");
}
