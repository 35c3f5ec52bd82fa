#pragma once

// A loaded library in the test's private HOME with the import layer's workers installed and
// the readers' limits at their defaults.
#include "dbase/LibraryFixture.h"
#include "dbase/import/ImportLimits.h"
#include "dbase/import/ImportWorkers.h"

namespace quvara::test {

class ImportLibraryFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        dj::dbase::ImportLimits::reset();
        dj::dbase::ImportWorkers::install();
        db()->LoadDatabase(mainFile());
        db()->LoadTracksFromDb(nullptr, nullptr);
        qRegisterMetaType<QList<dj::dbase::TrackPtr>>();
        qRegisterMetaType<QList<dj::dbase::InternalPlaylistPtr>>();
    }
    void TearDown() override
    {
        dj::dbase::ImportLimits::reset();
        LibraryFixture::TearDown();
        dj::dbase::LibraryServices::setWorkers(nullptr);
    }
};

} // namespace quvara::test
