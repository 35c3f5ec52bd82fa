#pragma once

// Shows a page in a browser window of its own: the command in QUVARA_LYRICS_BROWSER when
// set (tests: a headless browser), else Chrome or Chromium as an application window with a
// profile of ours, else Firefox in a new window. Closing ends only the process it started.
#include <QObject>
#include <QProcess>
#include <QStringList>

namespace quvara::webui {

class BrowserLauncher : public QObject {
    Q_OBJECT
public:
    explicit BrowserLauncher(QString profileFolder, QObject* parent = nullptr);
    ~BrowserLauncher() override;

    // The program and arguments that open `url`; empty when no browser is found.
    static QStringList command(const QString& url, const QString& profileFolder);
    // False when no browser is found or it could not start.
    bool show(const QString& url);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void close();

signals:
    void finished();

private:
    QString m_profile;
    QProcess m_process;
};

} // namespace quvara::webui
