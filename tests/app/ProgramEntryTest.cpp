/*
 * Checks the helpers behind the program's entry one by one: the scale factor text, the recognition
 * of arguments, the choice of a surface format, the message built from a launch's arguments, and
 * the restart. Four tests walk a table of cases; the message and restart tests work with real
 * files below the test home. The format and restart tests also change process-wide state, the
 * default surface format and QT_SCALE_FACTOR, which later tests in the same process inherit.
 */
#include "app/ProgramEntry.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>

using namespace dj::main;

TEST(ProgramEntryTest, ScaleFactorTextLeavesOneAndUnusableRatiosAlone)
{
    struct Case
    {
        float ratio;
        const char* text;
    };
    // NaN needs its own row because it fails every ordered comparison, so a check that only
    // rejects values too small or too large would let it through.
    const Case cases[] = {
        {1.0f, ""},
        {1.000001f, ""}, // within the fuzzy tolerance
        {1.5f, "1.5"},
        {2.0f, "2"},
        {0.0f, ""},
        {-1.5f, ""},
        {9.0f, ""},
        {std::numeric_limits<float>::infinity(), ""},
        {std::numeric_limits<float>::quiet_NaN(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        // QString compares a null and an empty string as equal, so either one passes for "".
        EXPECT_EQ(QString(c.text), scaleFactorText(c.ratio));
    }
}

TEST(ProgramEntryTest, VideoArgumentIsFoundOnlyWithAValueAfterIt)
{
    struct Case
    {
        QStringList arguments;
        int index;
    };
    // The index counts the program name as 0, and the first match wins: the last row gives 2, with
    // the second "-video" serving as its value.
    const Case cases[] = {
        {{"quvara"}, -1},
        {{"quvara", "-video"}, -1}, // the last argument is never compared
        {{"quvara", "-video", "x"}, 1},
        {{"quvara", "-Video", "x"}, -1},
        {{"quvara", "a", "-video", "-video"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(c.index, videoArgumentIndex(c.arguments));
    }
    // Exactly 16 tabs pass; 15 and 17 pin the length from both sides.
    EXPECT_TRUE(isVideoChildValue(QString("\t").repeated(16)));
    EXPECT_FALSE(isVideoChildValue(QString("\t").repeated(15)));
    EXPECT_FALSE(isVideoChildValue(QString("\t").repeated(17)));
}

TEST(ProgramEntryTest, VulkanFlagNeedsTheExactWord)
{
    struct Case
    {
        std::vector<const char*> argv;
        bool flag;
    };
    const Case cases[] = {
        {{"vulkan"}, false}, // the program path is not an argument
        {{"quvara", "x", "vulkan"}, true},
        {{"quvara", "Vulkan"}, false},
        {{"quvara", "--vulkan"}, false},
    };
    for (const Case& c : cases) {
        // The cast only fits main's parameter type. The strings are literals and no null pointer
        // ends the list, so the function must not write to them and must stop at the count.
        std::vector<char*> argv;
        for (const char* a : c.argv)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(c.flag, hasVulkanArgument(int(argv.size()), argv.data())) << c.argv.back();
    }
}

TEST(ProgramEntryTest, AvsFormatTakesTheNewerContextAndCoreOnTies)
{
    // No row offers 3.3 as a driver version, so a result of 3.3 can only be the remembered format.
    QSurfaceFormat remembered;
    remembered.setVersion(3, 3);
    struct Case
    {
        const char* core;
        const char* compatibility;
        int major;
        int minor;
        QSurfaceFormat::OpenGLContextProfile profile;
    };
    const Case cases[] = {
        {"4.1 Mesa", "2.1 Mesa", 4, 1, QSurfaceFormat::CoreProfile},
        {"2.1 Mesa", "4.1 Mesa", 4, 1, QSurfaceFormat::CompatibilityProfile},
        {"4.5", "4.6", 4, 6, QSurfaceFormat::CompatibilityProfile},
        {"4.6", "4.6", 4, 6, QSurfaceFormat::CoreProfile},
        {"", "", 3, 3, QSurfaceFormat::CoreProfile}, // no context answered (offscreen)
        {"4.", "x.y", 3, 3, QSurfaceFormat::CoreProfile}, // too short, and letters: both 0.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.core) + " / " + c.compatibility);
        const QSurfaceFormat format = chooseAvsFormat(c.core, c.compatibility, remembered);
        EXPECT_EQ(c.major, format.majorVersion());
        EXPECT_EQ(c.minor, format.minorVersion());
        EXPECT_EQ(c.profile, format.profile());
        // The remembered format sets neither buffer size, and Qt's default for both is -1, so 24
        // and 8 come from the function even when it falls back.
        EXPECT_EQ(24, format.depthBufferSize());
        EXPECT_EQ(8, format.stencilBufferSize());
    }
    // The driver's sample limit travels in the format; unknown leaves it unset.
    EXPECT_EQ(4, chooseAvsFormat("4.6", "", remembered, 4).samples());
    // -1 is what QSurfaceFormat reports when no sample count was set.
    EXPECT_EQ(-1, chooseAvsFormat("4.6", "", remembered, 0).samples());
    // The probe leaves the default format as it found it.
    QSurfaceFormat before;
    // 16 differs from the 24 expected above, so a probe format left behind as the default would
    // show.
    before.setDepthBufferSize(16);
    QSurfaceFormat::setDefaultFormat(before);
    getAvsFormat();
    EXPECT_EQ(16, QSurfaceFormat::defaultFormat().depthBufferSize());
}

TEST(ProgramEntryTest, MessageMakesExistingRelativePathsAbsolute)
{
    const QString folder = quvara::test::testHome() + "/work";
    QDir().mkpath(folder + "/packs");
    QFile file(folder + "/packs/x.djz");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Only an argument that names an existing file below the given folder is rewritten. The
    // program path stays as typed, and the empty argument keeps its field, hence the two bars in a
    // row.
    const QString message =
        instanceMessage({"./quvara", "packs/x.djz", "missing.djz", "quvaratidal://cb?code=1", "", "/abs"}, folder);
    EXPECT_EQ("./quvara|" + folder + "/packs/x.djz|missing.djz|quvaratidal://cb?code=1||/abs", message);
}

TEST(ProgramEntryTest, RestartStartsTheProgramAgainWithoutTheScaleFactor)
{
    const QString out = quvara::test::testHome() + "/restarted.txt";
    qputenv("QT_SCALE_FACTOR", "1.5");
    // After -c and the script, sh assigns the remaining arguments to $0, $1 and $2. "a b" must
    // arrive as one argument, and the empty brackets in the output show that the new process did
    // not inherit 1.5.
    ASSERT_TRUE(restartProgram("/bin/sh", {"-c", "echo \"[$QT_SCALE_FACTOR] $0 $1\" > \"$2\"", "a b", "c", out}));
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"));
    QString text;
    // The new process writes on its own time, so the file is polled for about two seconds; a
    // missing or still empty file just means another round.
    for (int i = 0; i < 200 && text.isEmpty(); ++i) {
        QThread::msleep(10);
        QFile file(out);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    EXPECT_EQ("[] a b c\n", text);
}
