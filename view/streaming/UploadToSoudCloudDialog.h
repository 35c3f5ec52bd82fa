#pragma once

// Publishes one recorded mix on the signed-in SoundCloud account: title, tags, licence,
// public or private sharing and an optional cover, then the progress and the link of the
// new sound. Without an account it stays hidden and opens the accounts page; the page's
// setSoundCloudUploadDialogVisible(bool) shows it filled in once the user has signed in.
// GUI thread; the upload runs on its event loop through TrackUploader.
#include "services/upload/CommandLineInfo.h"
#include "services/upload/TrackUploader.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace dj::view {

class UploadToSoudCloudDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 565;
    static constexpr int kHeight = 300;
    static constexpr int kUploadingHeight = 220;
    static constexpr int kInfoWidth = 540;

    // The licences as shown, and the values sent, index for index.
    static const QStringList& displayValues();
    static const QStringList& dataValues();

    UploadToSoudCloudDialog(const QString& filePath, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~UploadToSoudCloudDialog() override;

    void setPath(const QString& path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    // Back to the state after construction: the form, the account or the accounts page.
    void reset();

    QString coverPath() const { return m_coverPath; }
    QString link() const { return m_link; }
    QString accessToken() const { return m_accessToken; }
    QLineEdit* titleEdit() const { return m_title; }
    QTextEdit* tagsEdit() const { return m_tags; }
    QComboBox* licenceBox() const { return m_licence; }
    QRadioButton* publicButton() const { return m_public; }
    QLabel* infoLabel() const { return m_info; }
    QLabel* linkLabel() const { return m_linkLabel; }
    QLabel* userLabel() const { return m_user; }
    QLabel* coverLabel() const { return m_cover; }
    QProgressBar* progressBar() const { return m_progress; }
    QFrame* progressFrame() const { return m_progressFrame; }
    QFrame* uploadFrame() const { return m_uploadFrame; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* copyLinkButton() const { return m_copyLink; }
    QPushButton* settingsButton() const { return m_settings; }
    dj::upload::TrackUploader* uploader() const { return m_uploader; }

signals:
    void updateProgress(int percent);
    void scLink(const QString& link);

public slots:
    void setAvatarLabel(const QPixmap& picture);
    void setConnToken(const QString& token) { m_accessToken = token; }
    void setUserLabel(const QString& name);
    void setAvatarAndVisible(bool visible);
    void uploadButtonSlot();
    void privatePublic();
    void getCoverFilePath();
    void setUpdatedProgress(int percent);
    void copyLinkToClipboard();
    void setLink(const QString& link);
    void updateUploadProgress(qint64 sent, qint64 total);
    void uploadFinished(bool ok, const QString& link);
    void onCancel();
    void onLogOut();

private:
    void SkinDialog();
    void fillAccount();
    // Hidden, with the settings window open on the accounts page.
    void waitForAccount();
    void openAccountsPage();
    void connectPage();
    void disconnectPage();

    QString m_coverPath;
    QString m_accessToken;
    QString m_filePath;
    QString m_link;
    QPointer<dj::upload::TrackUploader> m_uploader;
    QPointer<dj::upload::CommandLineInfo> m_properties;
    QPointer<QObject> m_page;
    bool m_pageConnected = false;

    QLabel* m_avatar = nullptr;
    QLabel* m_user = nullptr;
    QPushButton* m_settings = nullptr;
    QFrame* m_progressFrame = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_linkLabel = nullptr;
    QPushButton* m_copyLink = nullptr;
    QFrame* m_uploadFrame = nullptr;
    QLineEdit* m_title = nullptr;
    QTextEdit* m_tags = nullptr;
    QComboBox* m_licence = nullptr;
    QPushButton* m_hiddenButton = nullptr;
    QLabel* m_cover = nullptr;
    QPushButton* m_choose = nullptr;
    QRadioButton* m_public = nullptr;
    QRadioButton* m_private = nullptr;
    QLabel* m_privateNote = nullptr;
    QLabel* m_networkNote = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace dj::view
