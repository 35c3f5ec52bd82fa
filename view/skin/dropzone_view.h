#pragma once

// An area of the main window that takes dropped tracks: files, library tracks, streaming
// tracks and a deck's loop dragged out of a song position. A deck's zone loads the track
// on its deck; a sampler pad's zone loads the file into the pad or samples the loop. The
// zone filters drag events application-wide, so it takes drops over widgets covering it.
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"

#include <QPoint>
#include <QSize>
#include <QVariant>
#include <functional>

class QMimeData;
class QUrl;

namespace dj::view {

class dropzone_view : public DJWidget
{
    Q_OBJECT

public:
    // Whether a drag carries something the library takes; the application installs the
    // library's check. Without one, file URLs and internal payloads are taken.
    using DataSupportedCheck = std::function<bool(const QMimeData* mime)>;
    static void setDataSupportedCheck(DataSupportedCheck check);
    static bool isDataSupported(const QMimeData* mime);
    // Why a dropped local file cannot be played (a name that is not UTF-8 or holds a line
    // break, a link that leads nowhere or back to itself, a folder, a file that cannot be
    // read), naming it; empty when nothing speaks against it.
    static QString dropRefusal(const QUrl& url);

    dropzone_view(QWidget* parent, const QString& descriptor);
    ~dropzone_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    int channel() const { return m_channel; }
    int number() const { return m_number; }
    void setBaseGeometry(const QPoint& pos, const QSize& size)
    {
        m_basePos = pos;
        m_baseSize = size;
    }

public slots:
    void resize_received(float fx, float fy);
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    control_value pathValue(const QString& path) const;

    int m_channel = 0;
    int m_number = 0;
    QPoint m_basePos {0, 0};
    QSize m_baseSize {-1, -1};
};

} // namespace dj::view
