/*
 * Installs the import workers and three callbacks that open a file chooser or create a reader
 * thread; the callbacks run only when an import asks for them.
 */
#include "app/ImportReaders.h"

#include "browser/ExplorerTreeView.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/import/RekordboxThread.h"
#include "dbase/import/SeratoCrateThread.h"
#include "view/skin/SkinPrompt.h"

namespace dj::main {

void installImports()
{
    dj::dbase::ImportWorkers::install();
    // The album cover lookup's service and key are the browser settings page's.
    dj::dbase::ITunesImporter::setFileChooser([](const QString& caption, const QString& folder, const QString& filter) {
        // The prompt is looked up at call time, so installing the chooser does not create it.
        return dj::view::SkinPrompt::instance().getOpenFileName(nullptr, caption, folder, filter);
    });
    dj::view::ExplorerTreeView::crateThreadFactory() = [](QObject* parent, const QString& folders, bool exportMode) {
        // The cast makes the lambda return the base QThread pointer; the thread is created with
        // the caller's parent but not started here.
        return static_cast<QThread*>(new dj::dbase::SeratoCrateThread(parent, folders, exportMode));
    };
    dj::view::ExplorerTreeView::rekordboxThreadFactory() = [](QObject* parent, const QString& path, bool exportMode) {
        return static_cast<QThread*>(new dj::dbase::RekordboxThread(parent, path, exportMode));
    };
}

} // namespace dj::main
