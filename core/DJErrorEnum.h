#pragma once

#include <QMetaType>
#include <cstdint>

namespace dj {

// Codes of the messages sent with send_error. A code is a display class: the alert text
// zone decides per code whether and how a message replaces the one shown; each sender
// keeps its own text and priority.
enum DJErrorEnum : int32_t {
    DJERROR_DEVICE = 0, // an output or input device could not be opened
    DJERROR_CRITICAL = 1, // replaces only a strictly less important alert, blinks
    DJERROR_CLASS_2 = 2, // ignored by the alert zone
    DJERROR_CLASS_3 = 3, // ignored by the alert zone
    DJERROR_ANALYSIS = 4, // analysis failed (travels inside the analysis message)
    DJERROR_FILE = 5, // a sample could not be opened, a file could not be written
    DJERROR_CLASS_6 = 6,
    DJERROR_RECORDING = 7, // the recorder stopped on an error
    DJERROR_NOTICE = 8, // unreadable track, refusals and notices
    DJERROR_NONE = 9, // no error; the default of a message record
    DJERROR_CLASS_10 = 10,
    DJERROR_ENCODING = 11, // encoding failed (travels inside the encoder message)
    DJERROR_ONLINE = 12, // downloads and streaming services
    DJERROR_STEMS = 13, // stem separation messages, shown for 5 s
    DJERROR_CLASS_14 = 14,
    DJERROR_LYRICS = 15,
};

inline constexpr int DJERROR_COUNT = 16;
// Priority of a message record that shows no alert.
inline constexpr int DJERROR_NO_ALERT_PRIORITY = 4096;
// The library's progress on the status line, less important than any alert: the texts of a
// load (and the program's other notices), the import's end, and an import's counts. The end
// of an import takes the line as a notice does and stands until the next notice, the next
// import's walk or an alert: the counts of the import it ends and the tables' loading texts
// neither cover nor clear it.
inline constexpr int DJERROR_LOADING_PRIORITY = 95;
inline constexpr int DJERROR_IMPORT_END_PRIORITY = 96;
inline constexpr int DJERROR_IMPORT_COUNT_PRIORITY = 100;

} // namespace dj

Q_DECLARE_METATYPE(dj::DJErrorEnum)
