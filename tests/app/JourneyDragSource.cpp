/*
 * Runs a second copy of the test executable as a drag source and drags from it with xdotool mouse
 * events. The constructors pass the payload and window rectangle through environment variables.
 * The helper reports back only through its printed lines, which collect in m_output and are
 * searched for markers. Call waitReady before dropOn, so that the helper has announced itself
 * before the first press.
 */
#include "JourneyDragSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quvara::test {

DragSource::DragSource(JourneyProgram& program, const QStringList& files, QRect where)
    : m_program(program)
{
    launch("QUVARA_DRAG_FILE", files.join(u'\n'), where);
}

DragSource::DragSource(JourneyProgram& program, const QList<QUrl>& urls, QRect where)
    : m_program(program)
{
    // Encoded URLs hold no raw spaces, so a space can separate them; the file paths above are
    // joined by newlines instead.
    QByteArrayList encoded;
    for (const QUrl& url : urls)
        encoded << url.toEncoded();
    launch("QUVARA_DRAG_URLS", QString::fromLatin1(encoded.join(' ')), where);
}

void DragSource::launch(const QString& key, const QString& value, QRect where)
{
    QProcessEnvironment env = m_program.helperEnvironment();
    env.insert(key, value);
    env.insert("QUVARA_DRAG_AT", QString("%1,%2,%3,%4").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The filter picks one disabled test, which GoogleTest would skip without the first flag.
    m_process.start(QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=JourneyHelper.DISABLED_DragSource"});
}

DragSource::~DragSource()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool DragSource::waitReady()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < JourneyProgram::kWaitMs && !m_output.contains("drag source ready")) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
        m_output += m_process.readAll();
    }
    return m_output.contains("drag source ready");
}

QString DragSource::output()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

bool DragSource::dropOn(QPoint from, QPoint to)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // m_output keeps the whole history, so a marker counts for this attempt only if it raises
        // these totals.
        const int started = m_output.count("drag source started");
        const int finished = m_output.count("drag source finished");
        m_program.xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        if (!waitForOutput([&] { return m_output.count("drag source started") > started; })) {
            // Without this release the next attempt would press a button that is already down.
            m_program.xdotool({"mouseup", "1"});
            continue;
        }
        constexpr int kSteps = 12;
        for (int i = 1; i <= kSteps; ++i) {
            // Multiplying before dividing lands the last step exactly on the target: from x 100 to
            // 160, step 1 gives 105 and step 12 gives 160.
            const QPoint at = from + (to - from) * i / kSteps;
            m_program.xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.05"});
        }
        m_program.xdotool({"sleep", "0.3", "mouseup", "1"});
        if (!waitForOutput([&] { return m_output.count("drag source finished") > finished; }))
            continue;
        // A final result of 0 leads to another attempt; any other ends the drag as a success.
        if (!m_output.endsWith("drag source finished: 0\n"))
            return true;
    }
    return false;
}

bool DragSource::waitForOutput(const std::function<bool()>& seen)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < JourneyProgram::kWaitMs / 2 && m_process.state() != QProcess::NotRunning) {
        m_output += m_process.readAll();
        if (seen())
            return true;
        m_process.waitForReadyRead(100);
    }
    // One last read catches what arrived as the helper exited or the time ran out.
    m_output += m_process.readAll();
    return seen();
}

} // namespace quvara::test
