/*
 * Builds catalogue XML from short arguments and gives each test a known application version, a
 * recording URL opener and a local server. Tests put release() strings into catalogue(), route the
 * bytes on the server and call pointAt() before the checker fetches. The opener captures the
 * fixture, so TearDown has to unset it before the fixture goes away.
 */
#pragma once

// A small hand-written catalogue and a checker pointed at a local mock server.
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"
#include "services/update/updateChecker.h"
#include "support/MockHttpServer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

namespace quvara::test {

inline QByteArray catalogue(const QString& versions, const QString& rest = {})
{
    return QStringLiteral("<?xml version=\"1.0\"?><catalogue><versions>%1</versions>%2</catalogue>")
        .arg(versions, rest)
        .toUtf8();
}

inline QString release(const QString& os, const QString& number, const QString& url = "https://example.org/r",
    const QString& file = {})
{
    // The spaces around the number mean that expected values such as "7.0" hold only if the parser
    // trims.
    return QStringLiteral("<version soft=\"quvara\" os=\"%1\"><number> %2 </number><file>%3</file><url>%4</url>"
                          "<changelogUrl>https://example.org/notes</changelogUrl><date>1 May</date></version>")
        .arg(os, number, file, url);
}

class CheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::settings_manager::release();
        // The build suffix must not take part in comparisons; the tests expect 6.8.1.
        QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
        dj::common::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        dj::common::setUrlOpener({});
        dj::settings_manager::release();
    }
    static dj::settings_manager& settings() { return *dj::settings_manager::instance(); }
    void pointAt(const QString& path) { settings().set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", server.url(path)); }
    // Runs the event loop until the checker's reply arrived.
    static bool waitFor(QSignalSpy& spy, int count = 1)
    {
        // The count is cumulative, so a second reply needs count 2. Gives up after 200 waits of
        // 100 ms, about 20 seconds.
        for (int i = 0; i < 200 && spy.count() < count; ++i)
            spy.wait(100);
        return spy.count() >= count;
    }

    MockHttpServer server;
    QList<QUrl> opened;
};

} // namespace quvara::test
