#pragma once

// The popup queue as the name dialogs' tests read it.
#include "dbase/LoadedLibraryFixture.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QMessageBox>

namespace quvara::test {

// The titles and texts of the boxes the queue holds or shows (a shown one sits inside its
// host window); they are closed.
struct QueuedBox
{
    QString title;
    QString text;
    bool operator==(const QueuedBox&) const = default;
};
inline QList<QueuedBox> takeQueuedBoxes()
{
    QList<QueuedBox> boxes;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            boxes << QueuedBox {box->windowTitle(), box->text()};
            box->close();
            box->deleteLater();
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return boxes;
}

// A loaded library whose queued refusals are closed after each test.
class NameDialogFixture : public LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        takeQueuedBoxes();
        ModalDialogManager::release();
        LoadedLibraryFixture::TearDown();
    }
};

} // namespace quvara::test
