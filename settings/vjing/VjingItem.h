#pragma once

// A card of the video-mixing page. A video card (id not 0) shows a loop's thumbnail with a
// download progress bar over it; a choice card (id 0) shows a title, an optional second line,
// an optional picture and a check box. Picture cards built one after another share one
// exclusive group.
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QGridLayout;
class QLabel;
class SvgCheckBox;

namespace dj {

class VjingItem : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kNotDownloadedIcon = ":/settings/res/settings/ic_notif_download_video.svg";
    static constexpr const char* kDownloadingIcon = ":/settings/res/settings/ic_notif_downloading_video.svg";
    static constexpr const char* kDownloadedIcon = ":/settings/res/settings/ic_notif_downloaded_video.svg";

    VjingItem(const QString& first, const QFont& font, QWidget* parent, const QString& second, int id);
    ~VjingItem() override;

    // The user's loops folder: the user directory's "Videos".
    static QString loopsFolder();
    // A video's file there: <id>.mp4 (the loop) or <id>.png (its preview). Finding the
    // folder reads the user's folder settings: callers naming many files pass it in.
    static QString loopFile(int id, const char* suffix, const QString& folder = loopsFolder());
    static QString loopName(int id, const char* suffix);
    // Where a video card without a picture takes its thumbnail from: the second frame of the
    // file, a null image when it cannot be read (tests put another reader in).
    using FrameReader = std::function<QImage(const QString& path)>;
    static FrameReader& frameReader();

    void setTexts(const QString& title, const QString& second);
    void setProgress(qint64 percent);
    void load();
    void setSheet();
    void loadSvg(const QString& icon);

    int getId() const { return m_id; }
    QString getItem() const { return m_path; }
    bool getChecked() const;
    void setChecked();

    QString stateIcon() const { return m_icon; }
    QLabel* thumbnail() const { return m_thumbnail; }
    QLabel* progressBar() const { return m_progress; }
    QLabel* secondLine() const { return m_second; }
    SvgCheckBox* checkBox() const { return m_check; }

signals:
    void download(int id);
    void notify();

private:
    void buildVideoCard(const QString& first);
    void buildChoiceCard(const QString& first, const QString& second);
    QLabel* makeThumbnail(const QImage& image);

    QString m_path;
    QLabel* m_thumbnail = nullptr;
    QLabel* m_progress = nullptr;
    qint64 m_percent = 0;
    SvgCheckBox* m_check = nullptr;
    int m_id = 0;
    QLabel* m_title = nullptr;
    QLabel* m_second = nullptr;
    QFont m_font;
    QGridLayout* m_grid = nullptr;
    QWidget* m_panel = nullptr;
    QString m_icon;

    static QPointer<QButtonGroup> _group;
};

} // namespace dj
