#pragma once

// The browser page: which categories the library browser shows, the pre-listen time, the
// Apple Music and rekordbox library files, the Beatport switch, and the library database
// file. The page is where the stored library paths take effect: every opening hands them to
// the library, the iTunes importer and a rekordbox import job. Its database tools (Import,
// Export, Check, Clean) and the rekordbox import and export back up what they change first.
#include "core/DJErrorEnum.h"
#include "core/cfg_records.h"
#include "dbase/import/RekordboxThread.h"
#include "settings/settings_panel.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <memory>

namespace dj {

class settings_browser : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_browser(QWidget* parent = nullptr);
    ~settings_browser() override;

    // Builds the form, shows the stored values and stores every key once. Once, before
    // the page is shown.
    void init();
    void setDefaultSettings();

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    const cfg_browser& record() const { return m_current; }
    bool isInitialised() const { return m_initialised; }

    // The rekordbox import and export, asked through the file dialogs.
    void importRb();
    void exportRb();
    // Copies source onto a target that does not exist yet; true without touching a file when
    // both name the same file.
    bool copyFile(const QString& source, const QString& target);

    // The alert about stored library files that were missing at start (empty when none);
    // later openings send theirs through send_error.
    QString takeStartAlert();

    dj::dbase::RekordboxThread* importJob() const { return m_importJob; }
    dj::dbase::RekordboxThread* exportJob() const { return m_exportJob; }

signals:
    void updateBrowserMode();
    void send_error(dj::DJErrorEnum property, int channel, QVariant value);

public slots:
    void ImportDatabase();
    void ExportDatabase();
    void CheckDatabase();
    void CleanDatabase();
    void default_settings() override;
    void BeatportEnable();
    void BeatportDisable();
    void browserModeChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void publish();
    void announce();
    void startImportJob(const QString& path);
    void showFlags();
    // A stored path that names no file: falls back for this run, alerting once per path.
    void missingPath(const QString& path);
    void tell(const QString& text);

    std::unique_ptr<Form> m_ui;
    cfg_browser m_current;
    cfg_browser m_defaults;
    QPointer<dj::dbase::RekordboxThread> m_exportJob;
    QPointer<dj::dbase::RekordboxThread> m_importJob;
    QSet<QString> m_alertedPaths;
    // Path keys whose stored file is missing this run, with the fallback in force.
    QHash<QString, QString> m_heldKeys;
    QStringList m_startAlert;
    bool m_ready = false;
    bool m_initialised = false;
    bool m_notify = false;
    bool m_applyPending = false;
};

} // namespace dj
