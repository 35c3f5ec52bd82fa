#pragma once

// A loaded, empty library whose workers record what is queued instead of writing it.
#include "dbase/LibraryDoubles.h"
#include "dbase/LibraryFixture.h"

namespace quvara::test {

class LoadedLibraryFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_workers = std::make_shared<RecordingWorkers>();
        dj::dbase::LibraryServices::setWorkers(m_workers);
        db()->LoadDatabase(mainFile());
        db()->LoadTracksFromDb(nullptr, nullptr);
    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        dj::dbase::LibraryServices::setWorkers(nullptr);
    }

    std::shared_ptr<RecordingWorkers> m_workers;
};

} // namespace quvara::test
