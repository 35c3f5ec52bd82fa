#pragma once

// The picker of the second card that receives a copy of the master: "Off" and one row per
// output device, each with a play button that plays a one-second test sound on that
// device while the list stays open.
#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QListView>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace dj::audio {
class AudioMixer;
class BassStream;
} // namespace dj::audio

using IconAndSize = std::pair<QIcon, QSize>;

// The popup list: remembers where the pointer is so a click on a play button does not
// close it.
class MasterOutListView : public QListView
{
public:
    explicit MasterOutListView(QWidget* parent = nullptr);
    bool buttonHovered(const QRect& rect) const { return rect.contains(m_pointer); }
    IconAndSize getIcon(const QString& path, bool invert) const;
    bool insideView() const { return m_inside; }
    void setPointer(const QPoint& at) { m_pointer = at; }
    void setInside(bool inside) { m_inside = inside; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static IconAndSize renderIcon(const QString& path, bool invert);

    QPoint m_pointer;
    bool m_inside = false;
    mutable QHash<QString, IconAndSize> m_icons;
};

// One row: its play/stop button and the test output opened on the row's device.
class MasterOutItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MasterOutItemDelegate(dj::audio::BassStream* stream, QWidget* parent);
    ~MasterOutItemDelegate() override;

    bool initStream(int deviceIndex);
    void play();
    void stop();
    void setVolume();
    void setIcons(const IconAndSize& play, const IconAndSize& stop);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool isShowingStop() const { return m_showingStop; }
    const QList<dj::audio::AudioMixer*>& testOutputs() const { return m_outputs; }

signals:
    void rectChanged(QRect rect);

private:
    void releaseOutputs();

    bool m_opened = false;
    std::unique_ptr<QStyleOptionButton> m_button;
    mutable QRect m_rect;
    IconAndSize m_play {QIcon(), QSize(-1, -1)};
    IconAndSize m_stop {QIcon(), QSize(-1, -1)};
    bool m_showingStop = false;
    dj::audio::BassStream* m_stream;
    QList<dj::audio::AudioMixer*> m_outputs;
    QList<float> m_savedVolumes;
};

class MasterOutComboBox : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int kTestMs = 1000;

    explicit MasterOutComboBox(QWidget* parent = nullptr);
    ~MasterOutComboBox() override;

    void populateBox(int excludedDevice);
    bool deleteDelegates(bool resetPrepared);
    void addDelegate(const QString& text, int deviceIndex, const IconAndSize& play, const IconAndSize& stop);
    void showPopup() override;
    void hidePopup() override;

    // The activation of a row as a click delivers it (tests drive it directly).
    void activateRow(int row);
    MasterOutListView* listView() const { return m_view; }
    MasterOutItemDelegate* rowObject(int row) const { return m_rows.value(row); }
    QRect buttonRect(int row) const { return m_rects.value(row); }
    int playingRow() const { return m_playing; }
    bool isPrepared() const { return m_prepared; }
    QStringList failedNames() const { return m_failed; }

private:
    void endRunningTest();

    MasterOutListView* m_view;
    QList<QRect> m_rects;
    QList<MasterOutItemDelegate*> m_rows;
    QTimer m_testTimer;
    QList<int> m_noRamp;
    dj::audio::BassStream* m_stream = nullptr;
    QStringList m_failed;
    int m_playing = -1;
    bool m_prepared = false;
    std::function<void()> m_finishTest; // ends the running test
};
