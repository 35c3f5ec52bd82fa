#include "core/MetaTypes.h"

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/ConsoleMapping.h"
#include "core/DecksConfig.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include <QMetaType>
#include <mutex>

namespace dj {

namespace {

template<typename... T> void registerAll()
{
    (qRegisterMetaType<T>(), ...);
}

} // namespace

void registerCoreMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerAll<UIActionEnum, AUDIOEnum, DJErrorEnum, SettingsCategory_enum, ControlValueType_enum, SampleType,
            AnalyzeType, control_value, DecksConfig, UIDJError, AudioCue, AudioCueMap, QList<AudioCue>, BeatInfo,
            QList<BeatInfo>, AUDIOKeyResults, AUDIOBPMResults, AudioMediaInfo, AUDIOTrackInfo, AUDIOLoop, AUDIOLength,
            AUDIOWaveformZoomLevel, AUDIOCircularBufferStatus, AudioProp, AUDIOEffects, AUDIODoubleEffects,
            AUDIOEffectBankActivationStatus, AUDIOEffectLimitInfo, SampleInfo, SampleCellInfo, SamplerPageInfo,
            AUDIODeckSamplersInfo, AUDIOPackInfo, AUDIOSlicer, AudioStem, InUseDualData, AudioRecord, AudioEncodeData,
            AutomixData, AudioAnalyzeData, AudioSongPos, FullPitchInfo, VisualsSource, DragAndDropData, console_id,
            RecordingDialogFlag, velocity_data, ConsoleAction, ConsoleMapping, QList<ConsoleMapping>>();
        // Bare names for connections made from signatures written without the namespace.
        qRegisterMetaType<UIActionEnum>("UIActionEnum");
        qRegisterMetaType<control_value>("control_value");
        qRegisterMetaType<console_id>("console_id");
        qRegisterMetaType<AUDIOEnum>("AUDIOEnum");
        qRegisterMetaType<SettingsCategory_enum>("SettingsCategory_enum");
    });
}

} // namespace dj
