// Program entry: the video child, a second start handing its command line over, or the
// application with its splash screen, start-up sequence, event loop and restart.
#include "app/MainController.h"
#include "app/ProgramEntry.h"
#include "visuals/video_child/Video.h"
#include "app/SessionSignals.h"
#include "app/WidgetDump.h"
#include "core/Allocator.h"
#include "core/Constants.h"
#include "core/FileUtils.h"
#include "core/QtGenericApplication.h"
#include "core/SplashScreen.h"
#include "core/display_scale.h"
#include "core/sched.h"
#include "platform/crash/CrashHandler.h"
#include "services/usage/googleAnalytics.h"

#include <QDir>
#include <QHashSeed>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QSvgRenderer>
#include <memory>

namespace {

// The splash picture; drawn from the program's icon when the picture is not there.
QPixmap splashPixmap()
{
    QPixmap pixmap(":/main/res/splashscreen.png");
    if (!pixmap.isNull())
        return pixmap;
    pixmap = QPixmap(600, 360);
    pixmap.fill(QColor(0x12, 0x12, 0x12));
    QPainter painter(&pixmap);
    QSvgRenderer(QStringLiteral(":/main/res/quvara.svg")).render(&painter, QRectF(236, 90, 128, 128));
    painter.setPen(QColor(0xb3, 0xb3, 0xb3));
    painter.setFont(QFont("Roboto", 20, QFont::Bold));
    painter.drawText(QRect(0, 230, 600, 40), Qt::AlignCenter, "Quvara");
    return pixmap;
}

} // namespace

int main(int argc, char** argv)
{
    dj::tuneAllocator();
    QHashSeed::setDeterministicGlobalSeed();
    QLoggingCategory::setFilterRules("*.debug=false\n");

    const QString scale = dj::main::scaleFactorText(dj::getCustomRatio());
    if (!scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale.toUtf8());

    startBugsplat();

    QSurfaceFormat format;
    format.setDepthBufferSize(16);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);

    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    if (dj::main::videoArgumentIndex(rawArguments) >= 0) {
        // Only the video child needs this first object, so it takes no single-instance lock.
        QApplication probe(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        const int video = dj::main::videoArgumentIndex(arguments);
        if (video >= 0) {
            quvara::sched::setThreadRole(2);
            const QString value = arguments.value(video + 1);
            if (dj::video::Video::isValidArgument(value)) {
                dj::video::Video child(value);
                child.run();
            }
            return 0;
        }
    }
    // The visuals' OpenGL format is probed when their window is first made: two OpenGL
    // contexts made at start would hold up the first frame for a window most starts never open.
    QSurfaceFormat avsFormat;

    auto app = std::make_unique<QtGenericApplication>(argc, argv, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
    QApplication::setStyle(new QProxyStyle("windows"));
    dj::main::MainController::loadLanguage();
    dj::main::addBundlePluginPath();

    const QStringList arguments = QCoreApplication::arguments();
    if (app->isRunning()) {
        app->sendMessage(dj::main::instanceMessage(arguments, QDir::currentPath()), dj::main::kHandOverTimeoutMs);
        return 0;
    }
    // Taken now: the restart needs it after the application object is gone.
    const QString program = QCoreApplication::applicationFilePath();

    QCoreApplication::setApplicationName("Quvara");
    QCoreApplication::setApplicationVersion(dj::main::kApplicationVersion);
    QApplication::setWindowIcon(QIcon(":/main/res/quvara.svg"));
    dj::main::registerFonts(FileUtils::getResourceRoot() + "/font");

    auto* splash = new dj::common::SplashScreen(nullptr, splashPixmap());
    splash->show();
    QCoreApplication::processEvents();
    QCoreApplication::setAttribute(Qt::AA_NativeWindows, false);

    const bool vulkan = dj::main::hasVulkanArgument(argc, argv);
    auto* controller = new dj::main::MainController(splash, vulkan, avsFormat, nullptr);
    controller->setAvsFormatProbe(&dj::main::getAvsFormat);
    QObject::connect(app.get(), &QtSingleApplication::messageReceived, controller,
        &dj::main::MainController::receivedMessageFromAnotherQuvaraInstance);
    auto* session = new SessionSignals([controller] { controller->requestSessionClose(); });
    dj::main::WidgetDump::installFromEnvironment(session);

    const QString fileOpen = app->lastFileOpenMessage();
    controller->receivedMessageFromAnotherQuvaraInstance(
        !fileOpen.isEmpty() ? fileOpen : dj::main::instanceMessage(arguments, QDir::currentPath()));

    int exitCode = 0;
    if (controller->show()) {
        QApplication::setEffectEnabled(Qt::UI_FadeMenu, true);
        QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus, false);
        qCDebug(lcStartup) << "event loop";
        exitCode = QApplication::exec();
    }
    qCDebug(lcStartup) << "event loop ended with" << exitCode;

    delete splash;
    delete controller;
    delete session;
    app.reset(); // the new process must find the single-instance lock free
    dj::googleAnalytics::destroyInstance();

    if (exitCode == dj::RESTART_EXIT_CODE && !arguments.isEmpty())
        dj::main::restartProgram(program, arguments.mid(1));
    return exitCode;
}
