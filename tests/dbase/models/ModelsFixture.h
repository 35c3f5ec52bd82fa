#pragma once

// A library in the test's private HOME with hand-made track records, and a model tester
// whose complaints become test failures.
#include "core/global_settings.h"
#include "dbase/LibraryFixture.h"
#include "dbase/models/SearchTableModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>
#include <gtest/gtest.h>

namespace quvara::test {

// Collects the model tester's reports while alive.
class ModelTesterFailures
{
public:
    ModelTesterFailures() { s_previous = qInstallMessageHandler(&ModelTesterFailures::handler); }
    ~ModelTesterFailures()
    {
        qInstallMessageHandler(s_previous);
        for (const QString& message : std::as_const(s_messages))
            ADD_FAILURE() << message.toStdString();
        s_messages.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "qt.modeltest" && type != QtDebugMsg)
            s_messages.append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_messages;
};

class ModelsFixture : public LibraryFixture
{
protected:
    // Tags in this order: Title, Artist, Bpm, Key, Length, Rating.
    static dj::dbase::TrackPtr track(const QString& path, const QStringList& tags = {})
    {
        using namespace dj::dbase;
        static constexpr Column kColumns[] = {ColTitle, ColArtist, ColBpm, ColKey, ColLength, ColRating};
        auto t = TrackPtr::create(false);
        t->setTag(ColAbsolutePath, path);
        for (qsizetype i = 0; i < tags.size() && i < 6; ++i)
            t->setTag(kColumns[i], tags[i]);
        return t;
    }

    // Makes the record count as analysed (tempo, key, grid, energy and overview).
    static dj::dbase::TrackPtr analysed(dj::dbase::TrackPtr t)
    {
        using namespace dj::dbase;
        if (t->getTag(ColBpm).isEmpty())
            t->setTag(ColBpm, "120");
        if (t->getTag(ColKey).isEmpty())
            t->setTag(ColKey, "3");
        t->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
        t->setDanceabilityFromEnergy(3);
        QMutexLocker lock(&t->m_mutex);
        t->m_waveform = {1, 2, 3};
        return t;
    }

    static QStringList titles(const QList<dj::dbase::TrackPtr>& list)
    {
        QStringList out;
        for (const auto& t : list)
            out << t->getTag(dj::dbase::ColTitle);
        return out;
    }
};

// A track list model over the test's library.
class ModelFixture : public ModelsFixture
{
protected:
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db();
        model = std::make_unique<dj::dbase::SearchTableModel>();
    }
    void TearDown() override
    {
        model.reset();
        auto& settings = dj::app_settings::instance();
        settings.lightTheme = false;
        auto browser = settings.browser.get();
        browser.globalSearch = false;
        settings.browser.set(browser);
        ModelsFixture::TearDown();
    }

    // The titles the model shows, in row order.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, dj::dbase::ColTitle)).toString();
        return out;
    }

    std::unique_ptr<dj::dbase::SearchTableModel> model;
};

} // namespace quvara::test
