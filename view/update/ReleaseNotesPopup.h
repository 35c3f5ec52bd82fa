#pragma once

// The offer of this build's newest release: picture, "RELEASE NOTE - [number]", date, the
// release notes (fetched as HTML) and the choices UPDATE, Remind me later and Skip the
// release. The about page shows it with the choices hidden. The release record is copied at
// construction; the popup deletes itself when closed, dropping replies still on the way.
#include "services/update/updateChecker.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QToolButton;
class QVBoxLayout;

namespace dj::common {

class PopupLabel;
class ReleasePopupButton;

class ReleaseNotesPopup : public QWidget
{
    Q_OBJECT

public:
    enum ButtonStyle : int { PrimaryStyle = 0, TextStyle = 1 };
    static constexpr qint64 kMaxNotesBytes = 1 << 20;
    static constexpr qint64 kMaxPictureBytes = 4 << 20;

    ReleaseNotesPopup(QWidget* parent, updateChecker* checker);
    ~ReleaseNotesPopup() override;

    void setUpdateButtonVisibility(bool visible);
    void setRemindLaterButtonVisibility(bool visible);
    void setSkipReleaseButtonVisibility(bool visible);
    void setPopupSize(int width, int height);
    ReleasePopupButton* addButton(const QString& text, ButtonStyle style);

    // "<h1>" and the other two levels become paragraphs of their class.
    static QString textBrowserPageAdjustment(QString html);

    const Version& release() const { return m_release; }
    PopupLabel* titleLabel() const { return m_title; }
    PopupLabel* dateLabel() const { return m_date; }
    QLabel* pictureLabel() const { return m_picture; }
    QTextBrowser* notesBrowser() const { return m_browser; }
    QToolButton* closeButton() const { return m_close; }
    ReleasePopupButton* updateButton() const { return m_update; }
    ReleasePopupButton* remindButton() const { return m_remind; }
    ReleasePopupButton* skipButton() const { return m_skip; }

signals:
    void triggerUpdate();

public slots:
    void downloadUpdate();
    void skipRelease();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupReleaseNotesLayout();
    void insertImageIntoPopup();
    void insertReleaseNotesIntoPopup();
    void closeButtonWorkflow();
    QNetworkReply* fetch(QNetworkAccessManager* manager, const QString& address, qint64 limit);

    QPointer<updateChecker> m_checker;
    Version m_release;
    QHBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_buttonGroup = nullptr;
    QLabel* m_picture = nullptr;
    PopupLabel* m_title = nullptr;
    PopupLabel* m_date = nullptr;
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_close = nullptr;
    ReleasePopupButton* m_update = nullptr;
    ReleasePopupButton* m_remind = nullptr;
    ReleasePopupButton* m_skip = nullptr;
    QNetworkAccessManager* m_pictureManager = nullptr;
    QNetworkAccessManager* m_notesManager = nullptr;
};

} // namespace dj::common
