#pragma once

// The priority of a notice of one step of a longer job (a file's tags saved): on the status
// line it leaves after the alert time, and it never covers another notice nor the end of an
// import, which stand (see DJErrorEnum.h for the ladder).
namespace dj {

inline constexpr int DJERROR_PASSING_NOTICE_PRIORITY = 97;

} // namespace dj
