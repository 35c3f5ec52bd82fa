#pragma once

// Uploads one finished recording to the signed-in Mixcloud account: title, picture,
// description, up to five tags and the tracks played (from the recording's track log). Shows
// the progress and, once done, the share link.
#include "audio/record/RecordingInfo.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
#include <QNetworkReply>
class QProgressBar;
class QPushButton;
class QTableWidget;
class QPlainTextEdit;

namespace dj::upload {
class UploadBody;
}

namespace dj::view {

class UploadToMixCloudDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kExtraRows = 100;
    static constexpr int kMaxDescription = 1000;
    static constexpr int kMaxTags = 5;

    UploadToMixCloudDialog(const QString& recordingPath, QWidget* parent = nullptr);
    ~UploadToMixCloudDialog() override;

    bool validateUpload();
    // The request body as sent (CR LF framing; the files' bytes unchanged).
    upload::UploadBody* buildBody(QObject* parent);
    void setShareLink(const QString& link);
    void showFinalMessage(bool ok, const QString& message, const QByteArray& body);
    void updatedProfileInfo();
    void updateAvatar();
    // Without an accounts page: the sign-in starts in the browser; the dialog shows again
    // when the profile arrives.
    void showSettingsWindow();
    void disconnectMixCloudManager();

    QString shareLink() const { return m_shareLink; }
    QString coverPath() const { return m_coverPath; }
    QLineEdit* titleEdit() const { return m_title; }
    QPlainTextEdit* descriptionEdit() const { return m_description; }
    QLineEdit* tagsEdit() const { return m_tags; }
    QTableWidget* sections() const { return m_table; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* infoLabel() const { return m_info; }
    QProgressBar* progressBar() const { return m_progress; }

public slots:
    void uploadPressed();
    void cancelPressed();
    void getCoverFilePath();

signals:
    void uploadEnded(bool ok);

private:
    void replyFinished(QNetworkReply* reply);

    QString m_path;
    RecordingInfo m_log;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QString m_coverPath;
    QString m_shareLink;
    QMetaObject::Connection m_profileConnection;
    QMetaObject::Connection m_avatarConnection;

    QLabel* m_avatar = nullptr;
    QLabel* m_userName = nullptr;
    QWidget* m_progressWidget = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_link = nullptr;
    QPushButton* m_copyLink = nullptr;
    QWidget* m_editWidget = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_cover = nullptr;
    QLineEdit* m_tags = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace dj::view
