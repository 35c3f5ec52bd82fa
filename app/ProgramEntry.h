#pragma once

// What main decides before the controller exists: the scale factor, whether the process
// is the video child, the visuals' OpenGL format, the message handed to a running
// instance, and the restart.
#include <QLoggingCategory>
#include <QStringList>
#include <QSurfaceFormat>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace dj::main {

inline constexpr const char* kApplicationVersion = "6.8.1 build 7279384ac";
inline constexpr int kHandOverTimeoutMs = 5000;
inline constexpr int kVideoFieldCount = 17;

// The QT_SCALE_FACTOR text for a display ratio; empty when the variable is to stay
// untouched (a ratio of 1 within Qt's fuzzy comparison, or one that is no usable factor).
QString scaleFactorText(float ratio);

// The position of "-video" among all arguments but the last; -1 when there is none.
int videoArgumentIndex(const QStringList& arguments);
// Whether the value after "-video" is a video child's description (17 tab-separated fields).
bool isVideoChildValue(const QString& value);

// True when one of argv[1] ... argv[argc - 1] is exactly "vulkan".
bool hasVulkanArgument(int argc, char** argv);

// The visuals' format from the version texts of a core and a compatibility context
// ("4.6 ..." or empty when no context answered) and the default format found before. Its
// sample count is the most the driver offers (unset when maxSamples is 0: not known); the
// visuals window asks for at most that many.
QSurfaceFormat chooseAvsFormat(const QString& coreVersion, const QString& compatibilityVersion,
    const QSurfaceFormat& remembered, int maxSamples = 0);
// Probes OpenGL (needs a GUI application object) and returns the visuals' format.
QSurfaceFormat getAvsFormat();

// The arguments joined with "|", each argument that names an existing file or folder made
// absolute against folder first, so a running instance elsewhere finds it.
QString instanceMessage(const QStringList& arguments, const QString& folder);

// Registers every "*.ttf" of the folder with the application's font database.
void registerFonts(const QString& folder);

// Puts "<app dir>/../Plugins" in front of Qt's plug-in paths when that folder exists.
void addBundlePluginPath();

// Starts program with arguments, detached and without QT_SCALE_FACTOR in its environment.
bool restartProgram(const QString& program, const QStringList& arguments);

} // namespace dj::main
