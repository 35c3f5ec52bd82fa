#pragma once

// The audio settings page: the sound card, its sample rate, the output buffer size, the
// routing of the program's audio elements to the card's channels (one row per element)
// and the second card that receives a copy of the master.
//
// The page owns the routing as the user edits it and as it is stored (category audio).
// It never opens a device: it hands element lists to the engine through
// settings_audio_changed, and the engine answers with outputsSettingsApplied.
//
// The device lists are process-wide and shared: an element or a row holds the very device
// object of the list, and a refresh keeps the objects of the devices still present.
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioElement.h"
#include "core/DJErrorEnum.h"
#include "settings/settings_panel.h"
#include "core/AudioRecords.h"
#include "core/cfg_records.h"

#include <QFont>
#include <QItemDelegate>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class QPushButton;
class SvgButton;
class SvgCheckBox;
class MasterOutComboBox;

namespace dj::audio {

class AudioElementWidget;
struct SoundCardInfo;

using AudioDevicePtr = QSharedPointer<AudioDevice>;
using AudioElements = std::vector<AudioElement>;

// Reports a change of the nominal rate of the watched sound card, from the audio layer's
// thread that made it; the page receives it queued on the GUI thread.
class SamplerateChanger : public QObject
{
    Q_OBJECT

signals:
    void samplerateChanged(int rate);
};

extern SamplerateChanger* sample_changer;
// The audio layer's number of the output whose rate the page shows; -1 when none.
extern std::atomic<int> watchedSampleRateDevice;
// The first output that reports itself as the system default; null when none does.
extern AudioDevicePtr g_built_audio;

// The sample-rate box's rows, all of one height.
class RowHeightDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;
    int rowHeight = 28;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, rowHeight}; }
};

class settings_audio : public dj::settings_panel
{
    Q_OBJECT

public:
    static constexpr int kElementCapacity = 100;
    // Groups read from config.xml at most; a corrupt count must not stall the start.
    static constexpr int kMaxStoredElements = 100;
    static constexpr int kLatencyNotches = 5;

    explicit settings_audio(QWidget* parent = nullptr);
    ~settings_audio() override;

    // Page cycle (the settings window drives it).
    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    // Routing (stored form, category audio).
    dj::UIDJError readAudioElements(AudioElements& elements, bool defaultsOnly);
    void saveAudioElements(AudioElements elements);
    AudioElements getElements(bool defaultsOnly, bool probe);
    void updateOutput(const QString& output, bool probe);
    AudioDevicePtr getCurrentOutputDevice();
    bool setCurrentOutputDevice(int index, bool mixOut);
    void addAudioElement(AudioElements& elements, int deviceIndex, AudioElementType type);
    static AudioElements removeDuplicates(AudioElements elements);
    void readAudioOutputParams(cfg_sound_params& params);
    void saveAudioOutputParams(cfg_sound_params params);
    // The name of the stored card that readAudioElements did not find (empty when it was
    // found or none was stored), and the card used in its place.
    QString missingOutputName() const { return m_missingOutput; }
    // What the last reading of the stored routing left out or moved, one line each.
    QStringList routingNotices() const { return m_routingNotices; }
    QString currentOutputName();

    // Devices.
    void GetDevices();
    static void clearDevices();
    QList<AudioDevicePtr> getOutputDevices();
    QList<AudioDevicePtr> getInputDevices();
    static int getNumASIODevices() { return 0; }
    void setBuiltInAudioDevice(const QString& displayName);
    AudioDevicePtr getBuiltInAudioDevice(bool force);
    void PopulateBuiltInSoundcard() { }
    void PopulateComboSoundcard();
    static bool are_devices_related(const QString& a, const QString& b);
    // The sample rates the device accepts (from the sound system), ascending.
    static QList<int> acceptedRates(const AudioDevice* device);
    void set_global_sampling_rate();
    // USB devices of the kernel's sysfs tree ("vvvv:pppp;..." hexadecimal ids).
    static bool isConsolePresent(const QString& ids);
    static void setUsbDeviceRoot(const QString& root);

    static QList<AudioDevicePtr> output_devices;
    static QList<AudioDevicePtr> input_devices;

    // Mono.
    void split_audio_elements(bool keepInputs);
    void merge_audio_elements(bool keepInputs);
    void AddAudioElementWidget(AudioElements* elements, AudioElement* element);
    void RemoveAudioElementWidget(AudioElementWidget* row);

    // Refresh of every control from the stored configuration.
    void UpdateUI();
    void PopulateComboSamplerate();

    // Latency slider.
    void createLatencyTickMarks();
    void setLatencyTickText(int index, int value);
    int latencySliderReferenceSamples() const { return m_pending.latency; }
    void PopulateLatencySlider();
    QList<int> latencyTickPositions() const { return m_tickPositions; }

    // What the controller-connected popup borrows.
    QComboBox* getAudioDeviceCombobox(bool refresh);
    MasterOutComboBox* getMasterCombobox() const;
    void setIsUpdatingUi(bool value);
    bool isUpdatingUi() const { return m_updatingUi; }
    void deleteBox();

    // State the wizard, the picker and tests read.
    int currentOutputIndex() const { return m_currentOutput; }
    bool isApplying() const { return m_applying; }
    const AudioElements& elements() const { return m_elements; }
    cfg_sound_params pendingParams() const { return m_pending; }
    QList<AudioElementWidget*> rows() const { return m_rows; }
    QString defaultOutputText() const { return m_defaultOutput; }

signals:
    void settings_audio_changed(std::vector<dj::audio::AudioElement> elements);
    void settings_audio_unplug();
    void settings_audio_plug();
    void populateFinished();

public slots:
    void onCheckbox_mono_outputs_changed(int state);
    void onCheckbox_mono_inputs_changed(int state);
    void onCombobox_samplerate_changed(int row);
    void onCombobox_latency_changed(int position);
    void onCombobox_audio_device_changed(int row);
    void onCombobox_master_out_changed(int row);
    void onAdd_audio_outputs_element();
    void onAdd_audio_inputs_element();
    void onRemove_audio_element(dj::audio::AudioElementWidget* row);
    void onApply_audio_settings();
    void onShow_control_panel() { }
    void onSamplerateChanged(int rate);
    void lockForeground() { }
    void applySettingsOverride();
    void onLatencySlider_released();
    void onAsioDriverReset();
    void onAsioResetTimeout();
    void onOutputsSettingsApplied();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void styleForm();
    void readAudioDevices();
    void findStoredOutput();
    void buildDefaultRouting(AudioElements& elements);
    AudioDevicePtr relatedInputOf(const AudioDevicePtr& output) const;
    void setGlobalSamplingRateLocked();
    void rebuildRows(const AudioElements& elements);
    void monoBoxChanged(const SvgCheckBox* box, bool keepInputs);
    void removeAllRows();
    AudioDevicePtr currentDeviceLocked() const;
    QString outputText(const AudioDevicePtr& device) const;
    int deviceRateToAccepted(const AudioDevicePtr& device, int rate) const;

    QWidget* m_scrollContent = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    int m_currentOutput = -1;
    int m_savedOutput = -1;
    std::mutex m_mutex;
    AudioDevicePtr m_builtIn;
    QString m_defaultOutput;
    QString m_missingOutput;
    QStringList m_routingNotices;
    int m_outputTitleWidth = 0;
    int m_inputTitleWidth = 0;
    QString m_outputGroupStyle;
    QString m_inputGroupStyle;
    AudioElements m_savedElements;
    AudioElements m_elements;
    QList<AudioElementWidget*> m_rows;
    QList<AudioElementWidget*> m_spareRows; // hidden, reused by the next rebuild
    bool m_updating = false;
    bool m_deviceRate = false;
    // What the engine was last sent, and at which rate: a saving apply re-sends only a
    // configuration the engine does not play yet.
    AudioElements m_sentElements;
    int m_sentRate = 0;
    void sendToEngine(AudioElements elements);
    bool m_updatingUi = false;
    QTimer m_resetTimer;
    bool m_applying = false;
    QList<QLabel*> m_tickLabels;
    QList<int> m_tickPositions;
    cfg_sound_params m_saved;
    cfg_sound_params m_pending;

    // The form.
    QLabel* m_audioDeviceLabel = nullptr;
    QComboBox* m_audioDeviceBox = nullptr;
    QLabel* m_samplerateLabel = nullptr;
    QComboBox* m_samplerateBox = nullptr;
    QLabel* m_latencyLabel = nullptr;
    QWidget* m_latencyWidget = nullptr;
    QVBoxLayout* m_latencyLayout = nullptr;
    QSlider* m_latencySlider = nullptr;
    QLabel* m_currentLatencyLabel = nullptr;
    QWidget* m_latencyPanel = nullptr;
    QPushButton* m_controlPanelButton = nullptr;
    QLabel* m_latencyHintLabel = nullptr;
    QGroupBox* m_outputsGroup = nullptr;
    SvgCheckBox* m_monoOutputs = nullptr;
    SvgButton* m_addOutputs = nullptr;
    QWidget* m_outputsList = nullptr;
    QLabel* m_computerMixOut = nullptr;
    QPointer<MasterOutComboBox> m_masterOut;
    QGroupBox* m_inputsGroup = nullptr;
    SvgCheckBox* m_monoInputs = nullptr;
    SvgButton* m_addInputs = nullptr;
    QWidget* m_inputsList = nullptr;
};

} // namespace dj::audio
