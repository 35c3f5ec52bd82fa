/*
 * Lists the cards that can receive the master copy and plays one-second test sounds from inside
 * the open popup. populateBox builds one delegate per row, the first showPopup opens a test output
 * for each device row, and activateRow decides whether a click meant a row's play button or the
 * row itself. The rows share one BassStream owned by the box; a starting test points it at its own
 * row's mixers, and it has to leave them before they are deleted. A timer ends the test through a
 * stored closure, which endRunningTest also calls ahead of any teardown.
 */
#include "settings/audio/MasterOutComboBox.h"

#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AudioMixer.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/audio/AudioDeviceSource.h"
#include "settings/audio/settings_audio.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Device volumes from 0 up to but not including this are raised to it during a test; negative
// readings are left alone.
constexpr float kAudibleVolume = 0.025f;
constexpr int kTestSampleRate = 44100;

// The cast gives null when that panel is of another class, so callers check the result.
dj::audio::settings_audio* audioPage()
{
    return qobject_cast<dj::audio::settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(0));
}

} // namespace

MasterOutListView::MasterOutListView(QWidget* parent)
    : QListView(parent)
{
    // Without tracking, Qt delivers moves only while a mouse button is held, and m_pointer would
    // be stale when a click is compared with a button's rectangle.
    setMouseTracking(true);
}

IconAndSize MasterOutListView::getIcon(const QString& path, bool invert) const
{
    // Every refill of the list asks again: render each picture once per look.
    const QString key = path + (invert ? QStringLiteral("|inverted|") : QStringLiteral("|"))
        + QString::number(qApp->devicePixelRatio());
    if (const auto it = m_icons.constFind(key); it != m_icons.cend())
        return *it;
    const IconAndSize icon = renderIcon(path, invert);
    // Empty results are cached too, so a missing picture is not looked up again.
    m_icons.insert(key, icon);
    return icon;
}

// A missing file or an empty render gives a null icon of size 0x0. The returned size is that of
// the view box; the pixel ratio goes only into the rendering.
IconAndSize MasterOutListView::renderIcon(const QString& path, bool invert)
{
    if (!QFile::exists(path))
        return {QIcon(), QSize(0, 0)};
    QSvgRenderer renderer(path);
    const QRectF box = renderer.viewBoxF();
    QImage image = SvgButton::getImage("normal", box, qApp->devicePixelRatio(), renderer);
    if (image.isNull())
        return {QIcon(), QSize(0, 0)};
    // The default mode inverts the colours and leaves alpha alone, so the shape survives.
    if (invert)
        image.invertPixels();
    return {QIcon(QPixmap::fromImage(image)), QSize(qRound(box.width()), qRound(box.height()))};
}

void MasterOutListView::enterEvent(QEnterEvent* event)
{
    // While this is set, hidePopup refuses to close the list.
    m_inside = true;
    QListView::enterEvent(event);
}

void MasterOutListView::leaveEvent(QEvent* event)
{
    m_inside = false;
    QListView::leaveEvent(event);
}

void MasterOutListView::mouseMoveEvent(QMouseEvent* event)
{
    // Viewport coordinates, the same system as the row rectangles from which paint() derives the
    // button's place.
    m_pointer = event->position().toPoint();
    QListView::mouseMoveEvent(event);
}

// The stream is borrowed and shared with the other rows. The style option only describes what to
// draw: no button widget exists, so clicks are recognised by rectangle.
MasterOutItemDelegate::MasterOutItemDelegate(dj::audio::BassStream* stream, QWidget* parent)
    : QStyledItemDelegate(parent)
    , m_button(std::make_unique<QStyleOptionButton>())
    , m_stream(stream)
{
    m_button->features = QStyleOptionButton::DefaultButton;
    m_button->state = QStyle::State_Enabled;
}

MasterOutItemDelegate::~MasterOutItemDelegate()
{
    releaseOutputs();
}

// The address of m_outputs tells whether the shared stream points at this row; when another row
// has it, it is left alone.
void MasterOutItemDelegate::releaseOutputs()
{
    // The stream's splitters must leave these mixers before they go.
    if (m_stream && m_stream->outputMixers() == &m_outputs) {
        m_stream->unplugFromMixer();
        m_stream->setOutputMixers(nullptr);
    }
    qDeleteAll(m_outputs);
    m_outputs.clear();
}

bool MasterOutItemDelegate::initStream(int deviceIndex)
{
    auto* page = audioPage();
    auto* engine = dj::audio::BassControl::instanceIfCreated();
    if (!page || !engine)
        return false;
    const auto devices = page->getOutputDevices();
    if (deviceIndex < 0 || deviceIndex >= devices.size() || devices[deviceIndex]->outputChannels() <= 0)
        return false;
    std::vector<dj::audio::AudioElement> elements;
    page->addAudioElement(elements, deviceIndex, dj::audio::AUDIO_ELEMENT_MASTER);
    // From here on a failure leaves the row without outputs instead of with those of an earlier
    // device.
    releaseOutputs();
    if (elements.empty())
        return false;
    if (dj::audio::AudioMixer* mixer = engine->getOutputMixerForAudioElement(kTestSampleRate, elements.front()))
        m_outputs.append(mixer);
    return !m_outputs.isEmpty();
}

void MasterOutItemDelegate::play()
{
    if (!m_stream)
        return;
    m_stream->setOutputMixers(&m_outputs);
    // The flag is per row: a row's first test opens the sound, its repeats skip that.
    if (!m_opened) {
        m_opened = true;
        m_stream->OpenStream(":/settings/res/settings/master.wav", {}, false, 1, true);
    }
    m_stream->init(kTestSampleRate);
    m_stream->plugToMixer();
    setVolume();
    m_button->icon = m_stop.first;
    m_button->iconSize = m_stop.second;
    m_showingStop = true;
    m_stream->play(false, false, false);
}

void MasterOutItemDelegate::setVolume()
{
    m_savedVolumes.clear();
    for (dj::audio::AudioMixer* output : std::as_const(m_outputs)) {
        const auto& device = output->element().device;
        const float volume = device ? device->getDeviceVolume() : 1.0f;
        // Appended even for an output without a device, so that index i matches m_outputs[i] in
        // stop().
        m_savedVolumes.append(volume);
        // A muted card would make the test look broken.
        if (device && volume >= 0.0f && volume < kAudibleVolume)
            device->setDeviceVolume(kAudibleVolume);
    }
}

void MasterOutItemDelegate::stop()
{
    m_button->icon = m_play.first;
    m_button->iconSize = m_play.second;
    m_showingStop = false;
    if (!m_stream)
        return;
    m_stream->stop();
    // The shorter length is the bound because no volumes exist before the first play().
    for (int i = 0; i < std::min(m_outputs.size(), m_savedVolumes.size()); ++i) {
        const auto& device = m_outputs[i]->element().device;
        if (device && m_savedVolumes[i] >= 0.0f && m_savedVolumes[i] < kAudibleVolume)
            device->setDeviceVolume(m_savedVolumes[i]);
    }
    m_stream->unplugFromMixer();
}

void MasterOutItemDelegate::setIcons(const IconAndSize& play, const IconAndSize& stop)
{
    m_play = play;
    m_stop = stop;
    m_button->icon = play.first;
    m_button->iconSize = play.second;
}

// Draws the plain item, then the icon near its right end. In a row with top 0, right 199 and
// bottom 25, a 16x16 icon gets offset 5 and covers x 182 to 197 and y 5 to 20.
void MasterOutItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect row = option.rect;
    const QSize size = m_button->iconSize;
    const int offset = (row.height() - size.height()) / 2;
    QRect rect;
    rect.setRight(row.right() - 2);
    rect.setBottom(row.bottom() - offset);
    rect.setLeft(rect.right() - size.width() + 1);
    rect.setTop(rect.bottom() - size.height() + 1);
    // The button's place is known only while painting, so the box learns it from here, and only
    // when it has moved.
    if (rect != m_rect) {
        m_rect = rect;
        emit const_cast<MasterOutItemDelegate*>(this)->rectChanged(rect);
    }
    m_button->rect = rect;
    QApplication::style()->drawControl(QStyle::CE_PushButtonLabel, m_button.get(), painter, nullptr);
}

MasterOutComboBox::MasterOutComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_view(new MasterOutListView(this))
{
    setView(m_view);
    m_testTimer.setSingleShot(true);
    // A coarse timer may end a one-second test 50 ms early.
    m_testTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_testTimer, &QTimer::timeout, this, [this] {
        // The closure clears m_finishTest, the very object that stores it, so a copy is called to
        // keep it alive until it returns.
        if (m_finishTest)
            { auto finish = m_finishTest; finish(); }
    });
    m_stream = new dj::audio::BassStream(6, nullptr, m_noRamp, this);
    m_stream->setTimeShiftInput(false);
    m_stream->setDeckVolume(100);
    connect(this, &QComboBox::activated, this, &MasterOutComboBox::activateRow, Qt::DirectConnection);
}

// The order matters: the running test's closure uses its row, and each row's destructor still asks
// the stream about its mixers, so the stream goes last.
MasterOutComboBox::~MasterOutComboBox()
{
    endRunningTest();
    m_stream->setOutputMixers(nullptr);
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_stream;
}

void MasterOutComboBox::populateBox(int excludedDevice)
{
    const QStringList ports = dj::audio::controllerPortNames();
    // Otherwise each index change during the refill would reach the settings page, which saves and
    // re-sends the routing.
    const QSignalBlocker blocker(this);
    clear();
    m_rects.clear();
    deleteDelegates(false);
    const bool light = dj::global_settings.isLightTheme();
    const IconAndSize play = m_view->getIcon(":/ResSkin/res/res_skin/vectorial/deck/playMaster.svg", light);
    const IconAndSize stop = m_view->getIcon(":/ResSkin/res/res_skin/vectorial/deck/stopMaster.svg", light);
    auto* page = audioPage();
    const auto devices = page ? page->getOutputDevices() : QList<dj::audio::AudioDevicePtr>();
    addDelegate(tr("Off"), -1, play, stop);
    for (int i = 0; i < devices.size(); ++i) {
        const QString name = devices[i]->displayName();
        if (m_failed.contains(name) || i == excludedDevice || name.isEmpty())
            continue;
        // A controller's own card carries the main output already.
        if (std::any_of(ports.begin(), ports.end(), [&](const QString& port) { return name.contains(port); }))
            continue;
        // The device index is stored with the row because skipped cards make the two differ: if
        // device 1 of three is skipped, row 2 carries index 2.
        addDelegate(name, i, play, stop);
    }
    m_view->setParent(this);
    setView(m_view);
    const auto builtIn = page ? page->getBuiltInAudioDevice(false) : dj::audio::AudioDevicePtr();
    if (builtIn) {
        if (const auto forced = page->getBuiltInAudioDevice(true))
            setCurrentText(forced->displayName());
    } else {
        setCurrentIndex(0);
    }
}

// Returns whether test outputs had been prepared before the call, which tells the settings page to
// send the engine its routing again. The list items stay.
bool MasterOutComboBox::deleteDelegates(bool resetPrepared)
{
    const bool prepared = m_prepared;
    if (resetPrepared)
        m_prepared = false;
    m_stream->setOutputMixers(nullptr);
    // Has to precede the deletion below, since the closure holds a pointer to its row.
    endRunningTest();
    for (int row = 0; row < m_rows.size(); ++row)
        m_view->setItemDelegateForRow(row, nullptr);
    qDeleteAll(m_rows);
    m_rows.clear();
    return prepared;
}

void MasterOutComboBox::addDelegate(
    const QString& text, int deviceIndex, const IconAndSize& play, const IconAndSize& stop)
{
    auto* row = new MasterOutItemDelegate(m_stream, this);
    addItem(QIcon(), text, deviceIndex);
    const int index = count() - 1;
    m_rows.append(row);
    if (deviceIndex != -1)
        row->setIcons(play, stop);
    m_view->setItemDelegateForRow(index, row);
    m_rects.append(QRect());
    connect(row, &MasterOutItemDelegate::rectChanged, row, [this, index](QRect rect) {
        if (index < m_rects.size())
            m_rects[index] = rect;
    });
}

void MasterOutComboBox::showPopup()
{
    if (!m_prepared) {
        m_prepared = true;
        for (int r = 1; r < count(); ++r) {
            if (m_view->isRowHidden(r) || r >= m_rows.size())
                continue;
            // Each failure hides one more row, so the restarts come to an end. If row 2 of 3
            // fails, row 1 is prepared a second time, row 2 is skipped and row 3 follows.
            if (!m_rows[r]->initStream(itemData(r).toInt())) {
                m_failed.append(itemText(r));
                m_view->setRowHidden(r, true);
                r = 0; // prepare again from the top: the device list may have shifted
            }
        }
        m_view->viewport()->update();
    }
    QComboBox::showPopup();
}

// A click on a play button must leave the list open; activateRow closes it through the base class
// when the row itself was chosen.
void MasterOutComboBox::hidePopup()
{
    if (m_view->insideView())
        return;
    QComboBox::hidePopup();
}

void MasterOutComboBox::activateRow(int row)
{
    if (m_view->buttonHovered(m_rects.value(row))) {
        // With row 2 playing, its own button stops it, while the button of row 3 stops row 2 and
        // starts row 3.
        if (row != 0 && row != m_playing && row < m_rows.size()) {
            endRunningTest();
            m_playing = row;
            MasterOutItemDelegate* delegate = m_rows[row];
            delegate->play();
            m_view->viewport()->update();
            m_finishTest = [this, delegate] {
                m_finishTest = nullptr;
                m_playing = -1;
                m_testTimer.stop();
                delegate->stop();
                m_view->viewport()->update();
            };
            m_testTimer.start(kTestMs);
        } else {
            endRunningTest();
            m_playing = -1;
        }
        return;
    }
    QComboBox::hidePopup();
}

void MasterOutComboBox::endRunningTest()
{
    if (m_testTimer.isActive() && m_finishTest)
        { auto finish = m_finishTest; finish(); }
}
