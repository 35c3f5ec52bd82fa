#include "core/global_settings.h"

#include "core/paths.h"

#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dj {

QList<int> cfg_vjing::defaultEffects()
{
    return {-2, -1, 3, 6, 15, 18, 36, 37, 40, 43};
}

QList<int> cfg_vjing::defaultAnimations()
{
    return {0, 1, 2};
}

namespace {

// Accents that keep their colour in the light theme.
constexpr std::array<const char*, 7> kKeptAccents {
    "#60b1d6", "#66e2ff", "#408096", "#5632ed", "#6380ff", "#374a9e", "#00a4ff"};

template<typename Char> bool isHexDigit(Char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template<typename Text> bool hexRun(const Text& text, qsizetype from, int count)
{
    if (from + count > text.size())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!isHexDigit(text.at(from + i)))
            return false;
    }
    return true;
}

QString toQString(const QString& s)
{
    return s;
}

QString toQString(const QByteArray& s)
{
    return QString::fromLatin1(s);
}

template<typename Text> Text fromQString(const QString& s);

template<> QString fromQString<QString>(const QString& s)
{
    return s;
}

template<> QByteArray fromQString<QByteArray>(const QString& s)
{
    return s.toLatin1();
}

// Every #rrggbb and #rgb of the text, mapped for the light theme and written as #rrggbb.
template<typename Text> void convertHexColors(const app_settings& settings, Text& text)
{
    qsizetype i = 0;
    while ((i = text.indexOf('#', i)) >= 0) {
        int digits = hexRun(text, i + 1, 6) ? 6 : (hexRun(text, i + 1, 3) ? 3 : 0);
        if (digits == 0) {
            i += 4;
            continue;
        }
        QColor color = QColor::fromString(toQString(text.mid(i, digits + 1)));
        settings.convertColorToLightTheme(color);
        text.replace(i, digits + 1, fromQString<Text>(color.name(QColor::HexRgb)));
        i += 7;
    }
}

const std::array<const char*, 4> kColourKeys {"color:", "background:", "stop:0", "stop:1"};

qsizetype valueEnd(const QString& text, const QString& key, qsizetype from)
{
    if (key == QLatin1String("stop:0"))
        return text.indexOf(',', from);
    const qsizetype semicolon = text.indexOf(';', from);
    const qsizetype brace = text.indexOf('}', from);
    if (semicolon < 0)
        return brace;
    if (brace < 0)
        return semicolon;
    return std::min(semicolon, brace);
}

} // namespace

app_settings& app_settings::instance()
{
    static app_settings* settings = new app_settings; // lives to the end of the process
    return *settings;
}

app_settings& global_settings = app_settings::instance();

app_settings::app_settings() = default;

int app_settings::stemThreadCount() const
{
    if (stemThreadsSet.load())
        return std::max(1, int(stemThreads.load()));
    return std::max(1, QThread::idealThreadCount() / 2);
}

DeviceState app_settings::deviceState(const console_id& id)
{
    std::lock_guard lock(m_devicesLock);
    for (const DeviceState& state : m_devices) {
        if (state.id == id)
            return state;
    }
    m_devices.append(DeviceState {id, 0, 0});
    return m_devices.last();
}

void app_settings::setDeviceDecks(const console_id& id, int deck1, int deck2)
{
    std::lock_guard lock(m_devicesLock);
    for (DeviceState& state : m_devices) {
        if (state.id == id) {
            state.deck1 = deck1;
            state.deck2 = deck2;
            return;
        }
    }
    m_devices.append(DeviceState {id, deck1, deck2});
}

void app_settings::setDeviceMotorJog(const console_id& id, bool motorJog)
{
    std::lock_guard lock(m_devicesLock);
    for (DeviceState& state : m_devices) {
        if (state.id == id) {
            state.motorJog = motorJog;
            return;
        }
    }
    m_devices.append(DeviceState {id, 0, 0, motorJog});
}

bool app_settings::learn_control(UIActionEnum action, int channel, const control_value& value)
{
    if (!isLearnMode(LEARN_MODE_CONTROL))
        return false;
    emit control_learned(action, channel, value);
    return true;
}

void app_settings::convertColorToLightTheme(QColor& color) const
{
    const QString name = color.name(QColor::HexRgb).toLower();
    for (const char* accent : kKeptAccents) {
        if (name == QLatin1String(accent))
            return;
    }
    color.setRgb(255 - color.red(), 255 - color.green(), 255 - color.blue(), color.alpha());
}

void app_settings::convertStyleSheetPalette(QString& text) const
{
    if (isAlternatePalette()) {
        text.replace("#60b1d6", "#5632ed");
        text.replace("#66e2ff", "#6380ff");
        text.replace("#408096", "#374a9e");
    } else {
        text.replace("#60b1d6", "#00a4ff");
    }
}

void app_settings::convertHexColorsToLightTheme(QByteArray& text) const
{
    convertHexColors(*this, text);
}

void app_settings::convertStyleSheetToLightTheme(QString& text) const
{
    if (text.isEmpty())
        return;
    convertHexColors(*this, text);

    for (const char* keyText : kColourKeys) {
        const QString key = QLatin1String(keyText);
        qsizetype pos = 0;
        while (true) {
            const qsizetype at = text.indexOf(key, pos);
            if (at < 0)
                break;
            const qsizetype start = at + key.size();
            const qsizetype end = valueEnd(text, key, start);
            if (end < 0)
                break;
            QString value = text.mid(start, end - start);
            value.remove(' ');
            if (value.contains("none") || value.contains("transparent") || value.contains("gradient")
                || !value.contains("rgb")) {
                pos = end;
                continue;
            }
            const bool rgba = value.contains("rgba");
            value.remove("rgba");
            value.remove("rgb");
            value.remove('(');
            value.remove(')');
            value.remove('%');
            const QStringList parts = value.split(',');
            if (parts.size() != (rgba ? 4 : 3))
                break;
            QColor color(std::clamp(parts[0].toInt(), 0, 255), std::clamp(parts[1].toInt(), 0, 255),
                std::clamp(parts[2].toInt(), 0, 255));
            convertColorToLightTheme(color);
            double alpha = 1.0;
            if (rgba) {
                alpha = std::clamp(parts[3].toDouble() / 100.0, 0.0, 1.0);
                color.setAlphaF(float(alpha));
            }
            const QString replacement = color.alpha() == 255 ? color.name(QColor::HexRgb)
                                                             : QStringLiteral("rgba(%1,%2,%3,%4)")
                                                                   .arg(color.red())
                                                                   .arg(color.green())
                                                                   .arg(color.blue())
                                                                   .arg(int(std::trunc(alpha * 100.0)));
            text.replace(start, end - start, replacement);
            pos = start + 1;
        }
    }

    if (isLightTheme()) {
        text.replace("_settings.png", "_settings_light.png");
        text.replace(".svg", "_light.svg");
    } else {
        text.replace("_settings_light.png", "_settings.png");
        text.replace("_light.svg", ".svg");
    }
}

QString app_settings::convertStyleSheetIfLightTheme(QString text) const
{
    if (isLightTheme())
        convertStyleSheetToLightTheme(text);
    return text;
}

void app_settings::convertWidgetToLightTheme(QWidget* widget) const
{
    if (!widget)
        return;
    QString sheet = widget->styleSheet();
    convertStyleSheetToLightTheme(sheet);
    widget->setStyleSheet(sheet);
}

bool LoadConfigFromFile()
{
    return global_settings.loadConfigFromFile.load() && global_settings.internalFeatures.load();
}

bool isLearnMode(int bits)
{
    return global_settings.isLearnMode(bits);
}

int cfg_sound_params::snapLatency(int frames)
{
    // In 64 bits: a stored INT_MIN or INT_MAX must not overflow the distance.
    int best = kLatencies.front();
    for (int candidate : kLatencies) {
        if (std::llabs(int64_t(candidate) - frames) < std::llabs(int64_t(best) - frames))
            best = candidate;
    }
    return best;
}

QString cfg_browser::defaultDatabasePath()
{
    return get_user_directory() + "/Quvara.db";
}

cfg_record cfg_record::withDefaults()
{
    cfg_record r;
    r.directory = get_records_directory() + "/Mix";
    r.encoderPath = get_user_directory() + "/lame.exe";
    r.outputFile = get_user_directory() + "/playing.txt";
    return r;
}

void ControllerLists::removeMappedActions(const console_id& id)
{
    mappedActions.removeIf([&](const auto& entry) { return entry.first == id; });
}

} // namespace dj
