#pragma once

// The about page: the program's version, whether a newer one exists (a Linux catalogue entry
// only carries a web page, which "Update available" opens), the release notes and the last
// news, the social links, the credits window, and three diagnostic resets that back up what
// they are going to remove first.
#include "settings/settings_panel.h"
#include "services/update/updateChecker.h"

#include <QMessageBox>
#include <QPointer>
#include <functional>

class Credits;
class QProgressBar;
class QPushButton;
class QUrl;

namespace dj {

class settings_about_message_box : public QMessageBox
{
    Q_OBJECT

public:
    // Kind 1: Yes and No; any other kind: Ok.
    settings_about_message_box(const QString& title, const QString& text, int kind);

signals:
    // 1 for Yes, 0 for No, Ok or no button.
    void userResult(int answer);

public slots:
    void handleButtonClick(QAbstractButton* button);

private:
    QAbstractButton* m_yes = nullptr;
};

class settings_about : public settings_panel
{
    Q_OBJECT

public:
    // Opens a link outside the program; true when it could. Tests install their own.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static UrlOpener& urlOpener();
    // "RESET AUDIO SETTINGS": installed by the audio settings page; absent, the button does
    // nothing.
    static std::function<void()>& resetAudioHook();
    // The release notes and news popups, made by the application; absent, the release-notes
    // link stays disabled and NEWS does nothing.
    using ReleaseNotesFactory = std::function<QWidget*(QWidget* parent, dj::common::updateChecker* checker)>;
    using NewsFactory = std::function<QWidget*(QWidget* parent, const QString& html, std::function<void(QString)> onLink)>;
    static ReleaseNotesFactory& releaseNotesFactory();
    static NewsFactory& newsFactory();

    explicit settings_about(dj::common::updateChecker* checker, QWidget* parent = nullptr);
    explicit settings_about(QWidget* parent = nullptr);
    ~settings_about() override;

    bool apply_settings() override;
    void cancel_settings() override;

    Credits* credits() const { return m_credits; }
    QString latestVersion() const { return m_latestVersion; }
    QString lastNews() const { return m_lastNews; }

    // Compares dotted versions segment by segment, numerically; a segment that is not a
    // number counts as 0. Negative, 0 or positive as a is older, equal or newer.
    static int compareVersions(const QString& a, const QString& b);

signals:
    void set_apply_button_enable(bool enabled);
    void newsLinkClicked(QString link);

public slots:
    void get_update();
    void handle_update(int answer);
    void update_progress_bar(qint64 received, qint64 total);
    void error_received(QString message);
    void receive_last_news(dj::common::News news);
    void handleUrl(const QString& link);
    void show_about_window();
    void setVersionNumberFromQUVARAUrl();
    void release_notes();
    void open_social_media();
    void thirdPartySoftware();
    void quvaraOnYoutube();
    void aboutQuvara(const QString& link);
    void resetAllSettings();
    void deleteMusicDatabase();
    void showNews();
    void resetAudio();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    QWidget* setupTop();
    void hideCredits();
    // Before any catalogue was read: "No update available", or, with no catalogue address
    // set, that nothing is checked at all.
    void showUncheckedState();
    // Opens the link stored under the key (http and https only); an empty one opens nothing.
    void openStoredLink(const char* key);
    // Says that the system browser did not start for `url`.
    void browserDidNotStart(const QUrl& url);
    // The YES/NO question; on YES runs the action, and when it succeeded asks RESTART NOW or
    // RESTART LATER.
    void resetQuestion(const QString& question, const QString& restartNotice, const std::function<bool()>& action);
    void tell(const QString& text);

    dj::common::updateChecker* m_checker = nullptr;
    QString m_latestVersion;
    QString m_lastNews;
    Credits* m_credits = nullptr;
    QPushButton* m_checkUpdate = nullptr;
    QPushButton* m_releaseNotes = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_news = nullptr;
    QList<QPushButton*> m_socialButtons;
};

} // namespace dj
