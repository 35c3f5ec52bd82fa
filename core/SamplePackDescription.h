#pragma once

// Reading a sample pack's description file (".djs"): the pack's tags, its cover picture,
// its quantization and its default sample type.
#include "core/AudioRecords.h"
#include "core/Enums.h"

#include <QString>

namespace dj {

// Reads the "pack" element into the outputs and sets info's path to the file's canonical
// path. False, with the outputs untouched, when the file can't be read, is not XML or its
// root is not "pack". The quantization size reads -1.0 when absent or not a number.
bool getDJSFromXML(const QString& path, dj::AudioMediaInfo* info, QString* coverPath, float* quantSize,
    bool* quantEnabled, dj::SampleType* defaultSampleType);

} // namespace dj
