#pragma once

// The recording options' persistence, without widgets: the recording page uses these, and
// the start-up runs them before the engine so the recorder and the decks read stored values
// even when no page exists.
#include "core/cfg_records.h"

namespace dj {
class settings_manager;
}

namespace dj::audio {

// The page defaults; creates the default records folder when missing.
cfg_record recordDefaults();
// Reads the stored keys onto the defaults; values that do not read (or lie out of range) are
// replaced by the default, which is written back.
cfg_record readRecordSettings(settings_manager& store, const cfg_record& defaults);
// Writes every key of the record but "encoding-quality".
void storeRecordSettings(settings_manager& store, const cfg_record& record);
// The split size as stored: an unlimited size is stored as cfg_record::kUnlimitedSplitText.
QString splitSizeText(double splitSizeKb);
// Start-up: read, copy into the global record and store every key once.
void fillRecordSettingsAtStart();

} // namespace dj::audio
