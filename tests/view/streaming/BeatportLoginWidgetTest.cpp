/*
 * Runs two login panels against one BeatportManager whose client is scripted, so sign-in and
 * sign-out happen without a network or a browser. The scripted client raises session events, the
 * manager passes them on, and both panels must end up showing the same state. The browser opener
 * and the usage sink are process-wide hooks, set during the test and cleared at its end.
 */
#include "view/streaming/BeatportLoginWidget.h"

#include "core/UsageEvents.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "tests/services/beatport/ScriptedBeatportClient.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Panel : public BeatportLoginWidget
{
public:
    explicit Panel(BeatportManager* manager)
        : BeatportLoginWidget(nullptr, true)
        , m_manager(manager)
    {
        // Called from this constructor and not the base one: only here is m_manager set and does
        // the virtual activeInstance() resolve to the override below.
        runDelayedConnects();
    }
    BeatportManager* activeInstance() override { return m_manager; }

private:
    BeatportManager* m_manager;
};

TEST(BeatportLoginWidgetTest, BothPanelsFollowTheSessionAndReportTheSignIn)
{
    auto* client = new quvara::test::ScriptedBeatportClient(quvara::test::ScriptedBeatportClient::Mode::Synchronous);
    dj::beatport::kit::AccountSummary account;
    account.maxDecks = 4;
    client->setAccount(account);
    // The manager takes ownership, while the raw pointer stays valid for scripting as long as the
    // manager lives. The panels are declared later and so are destroyed before it.
    BeatportManager manager {std::unique_ptr<dj::beatport::kit::Client>(client)};
    Panel accounts(&manager);
    Panel browser(&manager);
    QList<QUrl> opened;
    dj::auth::NativeAppAuthorization::setBrowserOpener([&opened](const QUrl& url) { opened << url; });
    EXPECT_FALSE(browser.authenticateToBeatport()) << "no session event yet";
    EXPECT_TRUE(opened.isEmpty());

    int logins = 0;
    dj::setUsageEventSink([&logins](unsigned code, unsigned char, unsigned, const QString&, const QString&) {
        // Only events with code 82 are counted, since the comparison adds 1 or 0.
        logins += code == 82;
    });
    client->state = 2;
    client->partner(0, QString());
    // Waits with the event loop running, because the panels need not have changed by the time
    // partner() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accounts.isSignedInShown() && browser.isSignedInShown(); }, 20000));
    EXPECT_TRUE(accounts.connectionInfo().contains("Maximum decks: 4"));
    EXPECT_EQ(logins, 2) << "each panel reports the sign-in";

    client->partner(1, QString()); // a sign-in needed elsewhere leaves the panels as they are
    // Lets queued events arrive first, otherwise the next check could pass before a panel had
    // reacted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(accounts.isSignedInShown());

    // The button is found by its object name, so renaming it breaks this lookup. The clicked panel
    // changes at once, the other one through the manager's signal.
    accounts.findChild<QPushButton*>("_disconnectButton")->click();
    EXPECT_FALSE(accounts.isSignedInShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isSignedInShown(); }, 20000)) << "loggedOut reaches both";
    // Both hooks refer to locals of this test, so they are removed before those go out of scope.
    dj::setUsageEventSink(nullptr);
    dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
}

TEST(BeatportLoginWidgetTest, PaintsItsDarkBackgroundAtBothPixelRatios)
{
    BeatportManager manager {
        std::make_unique<quvara::test::ScriptedBeatportClient>(quvara::test::ScriptedBeatportClient::Mode::Synchronous)};
    Panel panel(&manager);
    panel.resize(527, 356);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(panel.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Red stands for unpainted, so the check fails if the panel does not draw its own
        // background.
        image.fill(Qt::red);
        panel.render(&image);
        EXPECT_EQ(image.pixelColor(int(10 * ratio), int(10 * ratio)), QColor("#262626"));
    }
}

} // namespace
