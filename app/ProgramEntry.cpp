/*
 * Holds helpers for the program's start: reading the arguments, choosing a surface format,
 * registering fonts and plug-in paths, and starting a program again. Most are independent of one
 * another. The format choice is the exception: getAvsFormat probes two contexts and passes their
 * version texts to chooseAvsFormat, which decides without touching OpenGL.
 */
#include "app/ProgramEntry.h"

#include "core/GLRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcStartup, "quvara.startup")

namespace dj::main {

namespace {

// The version text of a context of the format made default (empty when none answers) and
// the most samples it offers (0 when unknown).
QString probeVersion(const QSurfaceFormat& format, int& maxSamples)
{
    // Changes the default of the whole application; getAvsFormat puts the earlier one back after
    // its two probes.
    QSurfaceFormat::setDefaultFormat(format);
    const dj::GLRenderer found = dj::GLRenderer::probe(format);
    maxSamples = std::max(maxSamples, found.maxSamples);
    return found.versionText;
}

// Reads the characters at 0 and 2, so "4.6 ..." gives {4, 6}. Numbers are taken as single digits,
// and a text that is too short gives {0, 0}, the mark for no context.
QPair<int, int> versionNumbers(const QString& text)
{
    if (text.size() < 3)
        return {0, 0};
    const auto digit = [](QChar c) { return c.isDigit() ? c.digitValue() : 0; };
    return {digit(text.at(0)), digit(text.at(2))};
}

} // namespace

QString scaleFactorText(float ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0f || ratio > 8.0f || qFuzzyCompare(ratio, 1.0f))
        return {};
    // Six significant digits: 1.25 stays "1.25", and 1.3333334 becomes "1.33333".
    return QString::number(ratio, 'g', 6);
}

int videoArgumentIndex(const QStringList& arguments)
{
    // Stops before the last argument, so a value is sure to follow at the returned index + 1.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-video"))
            return i;
    }
    return -1;
}

bool isVideoChildValue(const QString& value)
{
    // Empty fields count too: a value with 16 tabs passes even when nothing stands between them.
    return value.split('\t', Qt::KeepEmptyParts).size() == kVideoFieldCount;
}

bool hasVulkanArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && qstrcmp(argv[i], "vulkan") == 0)
            return true;
    }
    return false;
}

QSurfaceFormat chooseAvsFormat(const QString& coreVersion, const QString& compatibilityVersion,
    const QSurfaceFormat& remembered, int maxSamples)
{
    QSurfaceFormat result;
    if (maxSamples > 0)
        result.setSamples(maxSamples);
    result.setDepthBufferSize(24);
    result.setStencilBufferSize(8);
    const auto [coreMajor, coreMinor] = versionNumbers(coreVersion);
    const auto [compatMajor, compatMinor] = versionNumbers(compatibilityVersion);
    // The higher version wins, and a tie goes to the core profile. Core 3.3 against compatibility
    // 4.6 gives compatibility 4.6, while 4.6 against 4.6 gives core 4.6. With both at 0, the
    // remembered version is used.
    if (coreMajor > compatMajor) {
        result.setVersion(coreMajor, coreMinor);
        result.setProfile(QSurfaceFormat::CoreProfile);
    } else if (coreMajor < compatMajor || coreMinor < compatMinor) {
        result.setVersion(compatMajor, compatMinor);
        result.setProfile(QSurfaceFormat::CompatibilityProfile);
    } else if (coreMajor == 0) {
        result.setVersion(remembered.majorVersion(), remembered.minorVersion());
        result.setProfile(QSurfaceFormat::CoreProfile);
    } else {
        result.setVersion(coreMajor, coreMinor);
        result.setProfile(QSurfaceFormat::CoreProfile);
    }
    return result;
}

QSurfaceFormat getAvsFormat()
{
    // Must be read before the first probe, which overwrites the default format.
    const QSurfaceFormat remembered = QSurfaceFormat::defaultFormat();
    QSurfaceFormat probe;
    probe.setDepthBufferSize(24);
    probe.setStencilBufferSize(8);
    probe.setVersion(4, 6);
    probe.setProfile(QSurfaceFormat::CoreProfile);
    // Both probes raise this one value, so it ends as the larger of their sample counts.
    int maxSamples = 0;
    const QString core = probeVersion(probe, maxSamples);
    probe.setProfile(QSurfaceFormat::CompatibilityProfile);
    const QString compatibility = probeVersion(probe, maxSamples);
    QSurfaceFormat::setDefaultFormat(remembered);
    return chooseAvsFormat(core, compatibility, remembered, maxSamples);
}

QString instanceMessage(const QStringList& arguments, const QString& folder)
{
    QStringList parts;
    parts.reserve(arguments.size());
    const QDir base(folder);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program's own path at index 0 stays as it is. An option such as "-video" also counts
        // as relative, but it is passed on unchanged unless the folder holds an entry of that
        // name.
        if (i > 0 && !argument.isEmpty() && QFileInfo(argument).isRelative()) {
            const QString absolute = QDir::cleanPath(base.absoluteFilePath(argument));
            if (QFileInfo::exists(absolute)) {
                parts.append(absolute);
                continue;
            }
        }
        parts.append(argument);
    }
    return parts.join('|');
}

void registerFonts(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Takes hidden files as well, leaves out symbolic links and goes through the names from Z to
    // A.
    const QFileInfoList fonts = dir.entryInfoList({"*.ttf"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
        QDir::Name | QDir::Reversed | QDir::IgnoreCase);
    for (const QFileInfo& font : fonts)
        QFontDatabase::addApplicationFont(font.canonicalFilePath());
}

void addBundlePluginPath()
{
    const QString plugins = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Plugins");
    if (QFileInfo(plugins).isDir())
        QCoreApplication::addLibraryPath(plugins);
}

bool restartProgram(const QString& program, const QStringList& arguments)
{
    // The new process inherits this environment, so the variable has to go before the start. It
    // stays removed here even if the start fails and false is returned.
    qunsetenv("QT_SCALE_FACTOR");
    return QProcess::startDetached(program, arguments, QString());
}

} // namespace dj::main
