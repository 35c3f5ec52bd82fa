#pragma once

// Charge of the machine's battery, 0 ... 1, from the power-supply class of sysfs; 1 when
// the machine has none. Read at most once a second, whatever the call rate.
namespace quvara::platform {

float batteryLevel();

// The level of the first battery under that folder (for tests); 1 when there is none.
float readBatteryLevel(const char* powerSupplyFolder);

} // namespace quvara::platform
