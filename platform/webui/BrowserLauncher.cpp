/*
 * Finds a browser command, runs it as a child process and ends it again. show builds the command
 * afresh on each call and hands its first part to QProcess as the program and the rest as
 * arguments. One QProcess serves every launch, so a browser still running is closed before the
 * next one starts.
 */
#include "platform/webui/BrowserLauncher.h"

#include <QDir>
#include <QStandardPaths>

namespace quvara::webui {

BrowserLauncher::BrowserLauncher(QString profileFolder, QObject* parent)
    : QObject(parent)
    , m_profile(std::move(profileFolder))
{
    connect(&m_process, &QProcess::finished, this, &BrowserLauncher::finished);
}

BrowserLauncher::~BrowserLauncher()
{
    close();
}

QStringList BrowserLauncher::command(const QString& url, const QString& profileFolder)
{
    const QString configured = qEnvironmentVariable("QUVARA_LYRICS_BROWSER").trimmed();
    if (!configured.isEmpty()) {
        // Quotes are honoured here, so a program path with spaces stays one part; the address is
        // always the last argument.
        QStringList parts = QProcess::splitCommand(configured);
        if (parts.isEmpty())
            return {};
        return parts << url;
    }
    for (const char* name : {"google-chrome", "chromium"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // With its own profile folder Chrome stays a separate process; otherwise it could pass the
        // address to an instance already running and exit at once.
        if (!program.isEmpty())
            return {program, u"--user-data-dir="_qs + profileFolder, u"--no-first-run"_qs, u"--app="_qs + url};
    }
    for (const char* name : {"firefox-esr", "firefox"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty())
            return {program, u"--new-window"_qs, url};
    }
    return {};
}

bool BrowserLauncher::show(const QString& url)
{
    // When a browser is running, finished() is emitted from inside this call.
    close();
    const QStringList parts = command(url, m_profile);
    if (parts.isEmpty())
        return false;
    QDir().mkpath(m_profile);
    m_process.setProgram(parts.first());
    m_process.setArguments(parts.mid(1));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start();
    return m_process.waitForStarted(10000);
}

void BrowserLauncher::close()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Hiding or shutting down waits at most 2 s for a browser that ignores the request.
    m_process.terminate();
    if (!m_process.waitForFinished(1000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

} // namespace quvara::webui
