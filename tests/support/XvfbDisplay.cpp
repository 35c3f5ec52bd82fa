/*
 * Runs a throwaway X server as a child process, with openbox on it when asked, and turns xwd dumps
 * into images. start() comes first: it learns the display number from the server's output, and
 * startManager() hands that number to openbox and xprop through DISPLAY. A failed start leaves its
 * reason in the log and returns false. grab() is a one-off xwd run in the caller's environment,
 * and fromXwd() decodes the bytes without touching a process.
 */
#include "support/XvfbDisplay.h"

#include "support/EndWithTheTest.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace quvara::test {

XvfbDisplay::~XvfbDisplay()
{
    // The manager goes first because it is a client of the server. Each is waited for after the
    // kill, so that no QProcess is destroyed while its child still runs.
    for (QProcess* process : {&m_manager, &m_process}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

XvfbDisplay::Manager XvfbDisplay::managerFromEnvironment()
{
    return qEnvironmentVariable("QUVARA_TEST_WINDOW_MANAGER") == QLatin1String("openbox") ? Manager::Openbox
                                                                                       : Manager::None;
}

bool XvfbDisplay::start(int waitMs, Manager manager)
{
    // Settled before anything starts, so the last line of start() has just None and Openbox to
    // tell apart.
    if (manager == Manager::FromEnvironment)
        manager = managerFromEnvironment();
    // Xvfb picks a free display and tells its number on the descriptor named.
    endWithTheTest(m_process);
    // Descriptor 1 is the server's standard output, which the loop below reads.
    m_process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    QElapsedTimer timer;
    timer.start();
    QByteArray number;
    while (timer.elapsed() < waitMs && !number.contains('\n')) {
        if (m_process.state() == QProcess::NotRunning && !m_process.waitForStarted(0))
            break;
        m_process.waitForReadyRead(100);
        // The number may come in pieces, so the newline marks its end: "9" followed by "9\n" gives
        // ":99", not ":9".
        number += m_process.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_log += "Xvfb did not start: " + QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_display = ":" + QString::fromLatin1(number.trimmed());
    // When the manager fails, start() returns false but the server keeps running, and display()
    // stays set, until the destructor.
    return manager == Manager::None || startManager(waitMs);
}

bool XvfbDisplay::startManager(int waitMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display);
    m_manager.setProcessEnvironment(environment);
    // Merged so that the log line below also gets what openbox wrote to its error output.
    m_manager.setProcessChannelMode(QProcess::MergedChannels);
    endWithTheTest(m_manager);
    m_manager.start("openbox", {"--sm-disable"});
    // Ready once it has put its check window on the root: windows mapped before that would
    // stay unmanaged.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs && m_manager.state() != QProcess::NotRunning) {
        QProcess look;
        look.setProcessEnvironment(environment);
        look.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        if (look.waitForFinished(waitMs) && look.readAllStandardOutput().contains("window id"))
            return true;
        // Serves as the pause between two looks, and ends early if openbox quits.
        m_manager.waitForFinished(100);
    }
    m_log += "openbox did not start: " + QString::fromLocal8Bit(m_manager.readAll());
    return false;
}

QImage XvfbDisplay::grab(const QProcessEnvironment& environment, int waitMs, const QString& window) const
{
    QProcess grab;
    grab.setProcessEnvironment(environment);
    grab.start("xwd", window.isEmpty() ? QStringList {"-root", "-silent"} : QStringList {"-id", window, "-silent"});
    if (!grab.waitForFinished(waitMs))
        return {};
    // An xwd that failed leaves too few bytes for a header, which fromXwd() turns into a null
    // image.
    return fromXwd(grab.readAllStandardOutput());
}

QImage XvfbDisplay::fromXwd(const QByteArray& bytes)
{
    if (bytes.size() < 100)
        return {};
    // The header is a run of big-endian 32-bit words, whatever the pixels' own byte order. The
    // highest one read here, word 19, ends at byte 80, within the 100 bytes checked above.
    auto field = [&](int i) { return qFromBigEndian<quint32>(bytes.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    // The pixels are the file's tail: where they start does not hang on the header's own
    // sizes, which xwd does not always count as it writes them.
    const qint64 offset = qint64(bytes.size()) - qint64(bytesPerLine) * height;
    // Once a client has drawn, xwd may write packed 24-bit pixels in 32-bit lines.
    const quint32 pixelBytes = bitsPerPixel / 8;
    // A cut-off file makes the offset small or negative and is refused here. At 1920 × 1080 with
    // 7680 bytes a line the tail is 8294400 bytes, and the header and 12 bytes for each colour
    // must fit before it, give or take 16.
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) || bytesPerLine < pixelBytes * width
        || offset < qint64(headerSize) + qint64(colours) * 12 - 16)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uchar*>(bytes.constData() + offset + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = line + pixelBytes * x;
            // Byte order 0 puts the lowest byte first, so blue, green and red are bytes 0, 1 and 2
            // with either pixel size.
            out[x] = byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[1], p[2], p[3]);
        }
    }
    return image;
}

} // namespace quvara::test
