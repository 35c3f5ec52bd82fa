#pragma once

#include "visuals/AvsPresetWriter.h"

namespace avs_test {
using PresetBuilder = dj::visuals::AvsPresetWriter;
} // namespace avs_test
