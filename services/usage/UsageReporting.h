#pragma once

// The front over the two usage reporters: the usage id, the endpoint rules and the
// installation of both reporters behind the usage hook (core/UsageEvents.h).
#include <QString>
#include <QUrl>

namespace dj::usage {

// Creates the tracker and analytics on the calling (GUI) thread, installs their receivers
// in the hook and opens each channel that is switched on and configured.
void installReporters();
// Removes the receivers, then releases the tracker (what close() did not store is dropped).
// Analytics stays until googleAnalytics::destroyInstance at the end of the program.
void uninstallReporters();

// The usage id ("party-uid", general): made when the first channel is switched on, removed
// when both are off, so that an opt-out and a new opt-in are not linked.
QString usageId();
void updateUsageId();

// The configured value of a general setting, trimmed.
QString generalSetting(const char* key);
// Stores a general setting and writes config.xml at once.
void storeGeneralSetting(const char* key, const QString& value);

// Operating-system texts of the reports.
QString systemName(); // "debian"
QString systemVersion(); // "12.0": major.minor
QString applicationVersion(); // "6.8.1 build …"

} // namespace dj::usage
