#pragma once

// What a skin control sends: the action, the channel and the value of one of its records
// (no mouse button, left press, right press, left double click).
#include "core/UIActionEnum.h"
#include "core/control_value.h"

namespace dj::view {

struct SkinActionRecord
{
    UIActionEnum action = UIActionEnum::nothing;
    int channel = 0;
    control_value value;
};

} // namespace dj::view
