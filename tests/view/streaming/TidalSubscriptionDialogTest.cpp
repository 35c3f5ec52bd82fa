/*
 * Checks that the TIDAL subscription notice is a single message box that is shown without
 * blocking, links the configured page and deletes itself when closed. The whole cycle runs once
 * per theme.
 */
#include "view/streaming/TidalSubscriptionDialog.h"

#include "core/SettingsCategory_enum.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/Gallery.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(TidalSubscriptionDialogTest, ShowsOnceWithoutAModalLoopAndLinksTheSubscriptionPage)
{
    dj::settings_manager::instance()->set_property(
        dj::SETTINGS_CONNECT, QStringLiteral("tidal-subscription-page"), QStringLiteral("https://account.example/sub"));
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        // Returns at once: the caller's reply handling is not re-entered by a nested loop.
        QMessageBox* box = dj::view::showTidalSubscriptionDialog();
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(dj::view::showTidalSubscriptionDialog(), box); // once while it is shown
        EXPECT_EQ(box->parent(), nullptr);
        EXPECT_TRUE(box->text().contains("DJ playback is not available with your current subscription."));
        EXPECT_TRUE(box->informativeText().contains("href=\"https://account.example/sub\""));
        quvara::test::saveToGallery(box->grab().toImage(), light ? "tidal_subscription_light" : "tidal_subscription_dark");
        // QPointer turns null when the box is deleted, so the wait below proves deletion and not
        // mere hiding.
        const QPointer<QMessageBox> shown = box;
        box->accept();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 5000)); // gone once closed
        // With the old box gone, this call creates a new one. The next call returns that same box,
        // which is how it gets deleted.
        EXPECT_NE(dj::view::showTidalSubscriptionDialog(), nullptr);
        dj::view::showTidalSubscriptionDialog()->deleteLater();
        // Runs the deferred delete now, so the next theme starts without a box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    dj::global_settings.lightTheme = false;
}
