#include "core/display_scale.h"

#include "core/FileUtils.h"
#include "core/paths.h"

#include <QFile>
#include <QString>
#include <cmath>

namespace dj {
namespace {

constexpr float kMinimumRatio = 0.5f;
constexpr float kMaximumRatio = 4.0f;

QString scaleFilePath()
{
    return get_user_directory() + "/scale.txt";
}

} // namespace

float getCustomRatio(bool* marked)
{
    if (marked)
        *marked = false;
    QFile file(scaleFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1.0f;
    // Only the first line counts; a runaway file is not read in full.
    QString line = QString::fromUtf8(file.readLine(256)).trimmed();
    if (marked)
        *marked = line.contains('#');
    line.remove('#');
    bool ok = false;
    const float ratio = line.toFloat(&ok);
    if (!ok || !std::isfinite(ratio) || ratio < kMinimumRatio || ratio > kMaximumRatio)
        return 1.0f;
    return ratio;
}

void setCustomRatio(float factor, bool marked)
{
    const QString line = (marked ? QStringLiteral("#") : QString()) + QString::number(factor, 'g', 6);
    FileUtils::writeFileAtomically(scaleFilePath(), line.toUtf8() + '\n');
}

} // namespace dj
