/*
 * Puts popups through a shared queue that shows one at a time, inside a scrim that is a direct
 * child of the host window. The tests take the shared instance, give it a host, add popups and
 * read back visibility, parentage and the waiting count. Closing is part of the flow: it posts a
 * deferred delete, and the next popup is expected only once that delete has been delivered.
 * Because the queue is shared, the fixture releases it after every test, before it destroys the
 * host.
 */
#include "view/widgets/ModalDialogManager.h"

#include "view/widgets/ModalScrim.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A popup with a fixed-size layout, as the program's dialogs have.
QWidget* makePopup(const QSize& size, const QString& name)
{
    // Created without a parent, so it starts as a hidden top-level widget. Once shown, its parent
    // is the scrim.
    auto* popup = new QWidget;
    popup->setObjectName(name);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setFixedSize(size);
    layout->addWidget(body);
    return popup;
}

// Closing a popup destroys it (delete-on-close), which frees the queue.
void closePopup(QWidget* popup)
{
    popup->close();
    // No event loop runs in the test, so deferred deletes have to be delivered by hand. The null
    // receiver covers pending deletes of all objects, not just this popup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ModalScrim* scrimOf(QWidget* host)
{
    // Looks at direct children only and returns null when the host has no scrim, so callers assert
    // before they dereference it.
    return host->findChild<ModalScrim*>(QString(), Qt::FindDirectChildrenOnly);
}

class ModalDialogManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->show();
    }
    void TearDown() override
    {
        // The queue goes while its host still exists, and the final flush keeps pending deletes
        // from running in the middle of the next test.
        ModalDialogManager::release();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<QWidget> host;
};

} // namespace

TEST_F(ModalDialogManagerTest, PopupsAppearOneAfterAnotherInOrder)
{
    auto queue = ModalDialogManager::instance();
    queue->setHostWindow(host.get());
    // A null dialog is ignored and leaves the queue idle.
    queue->addDialog(nullptr);
    EXPECT_FALSE(queue->isShowing());

    QPointer<QWidget> first = makePopup({200, 100}, "first");
    QPointer<QWidget> second = makePopup({200, 100}, "second");
    QSignalSpy firstGone(first.data(), &QObject::destroyed);
    queue->addDialog(first);
    queue->addDialog(second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // The count covers waiting popups only: two were added, one is on screen, so 1 remains.
    EXPECT_EQ(1, queue->queuedCount());
    EXPECT_EQ(first->parentWidget(), scrimOf(host.get()));

    closePopup(first); // delete-on-close set by the queue
    EXPECT_EQ(1, firstGone.count());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(0, queue->queuedCount());
    closePopup(second);
    EXPECT_FALSE(queue->isShowing());
}

TEST_F(ModalDialogManagerTest, PopupQueuedBeforeAnyHostWaitsHiddenUntilOneIsSet)
{
    // The waiting state needs a moment with no host and no active window, so the fixture's host is
    // dropped first.
    host.reset();
    QCoreApplication::processEvents();
    if (QApplication::activeWindow())
        GTEST_SKIP() << "a window is active on this platform";
    auto queue = ModalDialogManager::instance();
    QPointer<QWidget> popup = makePopup({100, 50}, "waiting");
    queue->addDialog(popup);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(nullptr, popup->parentWidget());
    EXPECT_EQ(1, queue->queuedCount());

    host = std::make_unique<QWidget>();
    host->resize(800, 600);
    host->show();
    // Setting a host shows the waiting popup within the call itself; no event processing is needed
    // before the checks.
    queue->setHostWindow(host.get());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(0, queue->queuedCount());
}

// A popup that queues another while it is being shown must not hang the program.
class ChainingPopup : public QWidget
{
public:
    QPointer<QWidget> next;
protected:
    void showEvent(QShowEvent*) override
    {
        // Runs while the addDialog call that shows this popup is still on the stack, so the queue
        // is entered a second time on the same thread. A non-recursive lock held across the show
        // would block here forever.
        if (next)
            ModalDialogManager::instance()->addDialog(next);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Qt holds back the resize event of a hidden widget until it is shown, so this query also
        // lands inside the outer addDialog call.
        ModalDialogManager::instance()->isShowing();
    }
};

TEST_F(ModalDialogManagerTest, PopupQueuingAnotherFromItsShowDoesNotDeadlock)
{
    auto queue = ModalDialogManager::instance();
    queue->setHostWindow(host.get());
    auto* chaining = new ChainingPopup;
    chaining->resize(100, 100);
    QPointer<QWidget> next = makePopup({50, 50}, "next");
    chaining->next = next;
    queue->addDialog(chaining);
    EXPECT_TRUE(chaining->isVisible());
    // The nested request joins the queue like any other and waits until the chaining popup is
    // closed.
    EXPECT_FALSE(next->isVisible());
    closePopup(chaining);
    EXPECT_TRUE(next->isVisible());
}

TEST_F(ModalDialogManagerTest, ScrimFollowsTheHostAndCentresThePopup)
{
    auto queue = ModalDialogManager::instance();
    queue->setHostWindow(host.get());
    QPointer<QWidget> popup = makePopup({200, 100}, "centred");
    queue->addDialog(popup);
    ModalScrim* scrim = scrimOf(host.get());
    ASSERT_NE(nullptr, scrim);
    EXPECT_EQ(QRect(0, 0, 800, 600), scrim->geometry());
    // Centred on both axes: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_EQ(QPoint(300, 250), popup->pos());

    host->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(QRect(0, 0, 1000, 700), scrim->geometry());
    // After the resize: (1000 - 200) / 2 = 400 and (700 - 100) / 2 = 300.
    EXPECT_EQ(QPoint(400, 300), popup->pos());

    // Larger than the host: pinned at 0 on that axis, not shrunk.
    host->resize(150, 700);
    QCoreApplication::processEvents();
    // Centring would give x = (150 - 200) / 2 = -25, which is raised to 0. The y value still
    // centres at (700 - 100) / 2 = 300.
    EXPECT_EQ(QPoint(0, 300), popup->pos());
    EXPECT_EQ(200, popup->width());
}

TEST_F(ModalDialogManagerTest, ClickOnTheDimmedAreaDoesNothing)
{
    auto queue = ModalDialogManager::instance();
    queue->setHostWindow(host.get());
    QPointer<QWidget> popup = makePopup({200, 100}, "kept");
    queue->addDialog(popup);
    ModalScrim* scrim = scrimOf(host.get());
    ASSERT_NE(nullptr, scrim);
    // The popup starts at (300, 250), so (5, 5) falls on the bare scrim.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(queue->isShowing());
}

TEST_F(ModalDialogManagerTest, DestroyingTheHostFreesTheQueue)
{
    auto queue = ModalDialogManager::instance();
    queue->setHostWindow(host.get());
    QPointer<QWidget> popup = makePopup({200, 100}, "with host");
    queue->addDialog(popup);
    ASSERT_TRUE(queue->isShowing());
    host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The popup lives under the host by way of the scrim, so it dies with the host and the
    // QPointer turns null.
    EXPECT_FALSE(popup);
    EXPECT_FALSE(queue->isShowing());
}
