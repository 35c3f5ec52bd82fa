#pragma once

#include <QByteArray>

namespace dj::common {

// 32 bytes that identify this machine to the program: an HMAC-SHA-256 of the system's
// machine id under a constant of the program, so the raw id never leaves this function.
// Empty when the system has no machine id.
QByteArray machineIdentity();

} // namespace dj::common
