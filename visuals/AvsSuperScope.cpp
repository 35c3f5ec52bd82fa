/*
 * Turns the binary payload of a scope or movement record into an AvsScopeConfig, and later runs
 * the frame and beat statements stored in it. Reading moves one byte position forward through code
 * texts and integer settings, so the order of the reads must match the order of the payload.
 * readStatements then sorts the texts: frame names become uniforms, and point code becomes shader
 * text with its own declarations. avsRunStatements works through such lists on a script engine
 * that keeps the variables between calls.
 */
#include "visuals/AvsSuperScope.h"

#include "visuals/AvsPreset.h"
#include "visuals/AvsScriptEngine.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>

namespace dj::visuals {

// simplified() turns tabs and line breaks into blanks first, so removing the plain blank clears
// them too: "n = 80; x=1;" gives "n=80", "x=1" and an empty last part. Callers have to skip empty
// parts.
QStringList avsNormalise(const QString& code)
{
    QString text = code.simplified();
    text.remove(u' ');
    text.remove(QChar(0));
    return text.split(u';', Qt::KeepEmptyParts);
}

QString avsStatementName(const QString& statement)
{
    const qsizetype eq = statement.indexOf(u'=');
    return eq < 0 ? statement : statement.left(eq);
}

// Cuts the code at brackets and commas and wraps the pieces holding "%": "x=sin(i%2);" has the
// pieces "x=sin", "i%2" and ";" and becomes "x=sin(mod(i,2));". The replacement acts wherever the
// piece occurs, so meeting the same piece again changes nothing.
QString avsRewriteModulo(const QString& code)
{
    static const QRegularExpression delimiters(QStringLiteral("[(,)]"));
    QString out = code;
    const QStringList parts = code.split(delimiters);
    for (const QString& part : parts) {
        if (part.isEmpty() || !part.contains(u'%'))
            continue;
        QString rewritten = part;
        rewritten.replace(u'%', u',');
        out.replace(part, u"mod("_qs + rewritten + u")"_qs);
    }
    return out;
}

bool avsReadCodeStrings(const QByteArray& data, int end, int& position, QString (&texts)[4])
{
    for (QString& text : texts) {
        int32_t length = 0;
        if (!avsReadInt(data, end, position, length))
            return false;
        if (length == 0) {
            text.clear();
            continue;
        }
        // A length with its top bit (or past the level end) runs to the next zero byte, never
        // past the level end.
        qsizetype take = length;
        // At position 10 with end 50, a length of 100 exceeds the 40 bytes left. With a zero byte
        // at 30 the text takes 20 bytes and reading goes on at 31; without one it takes all 40 and
        // stops at 50.
        if (length < 0 || length > end - position) {
            const qsizetype zero = data.indexOf('\0', position);
            take = (zero < 0 || zero >= end) ? end - position : zero - position;
            text = QString::fromUtf8(data.constData() + position, take);
            position = int(std::min<qsizetype>(end, position + take + 1));
            continue;
        }
        QByteArray bytes = data.mid(position, take);
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        text = QString::fromUtf8(bytes);
        // Moves on by the stored length even when the text was cut at a zero byte, since the next
        // length follows the whole string.
        position += int(take);
    }
    return true;
}

namespace {

// Frame and beat statements (frame names become uniforms, in first-use order) and the point
// code with one declaration per new point variable.
void readStatements(AvsScopeConfig& config, const QString (&texts)[4], const QSet<QString>& builtins)
{
    QSet<QString> frameNames;
    for (const QString& s : avsNormalise(texts[2]))
        if (!avsStatementName(s).isEmpty())
            config.beatStatements << s;
    for (const QString& s : avsNormalise(texts[1])) {
        const QString name = avsStatementName(s);
        if (name.isEmpty())
            continue;
        config.frameStatements << s;
        if (!frameNames.contains(name)) {
            frameNames.insert(name);
            config.uniforms << name;
        }
    }
    // The frame pass must come first, as its names get no declaration here. Without frame code,
    // "t=i*2;x=t" becomes "float t = 0.0;t=i*2;x=t;": t is declared, the built-in x is not, and
    // the ";" lost in splitting is put back.
    const QStringList point = avsNormalise(texts[0]);
    QSet<QString> declared;
    QString declarations;
    QString code;
    for (const QString& s : point) {
        const QString name = avsStatementName(s);
        if (name.isEmpty())
            continue;
        code += s + u';';
        // Each point variable once, and never one that is already a uniform.
        if (builtins.contains(name) || declared.contains(name) || frameNames.contains(name))
            continue;
        declared.insert(name);
        declarations += u"float "_qs + name + u" = 0.0;"_qs;
    }
    config.shaderCode = declarations + code;
}

// The four code texts of the fixed-block form: 256-byte fields, each up to its zero byte.
void readCodeBlock(const QByteArray& data, int position, QString (&texts)[4], int fieldSize = 256)
{
    for (int f = 0; f < 4; ++f) {
        QByteArray field = data.mid(position + fieldSize * f, fieldSize);
        const qsizetype zero = field.indexOf('\0');
        if (zero >= 0)
            field.truncate(zero);
        texts[f] = QString::fromUtf8(field);
    }
}

// The four code texts in either form: marked strings, or the fixed block when it fits.
void readCodeTexts(const QByteArray& data, int end, int& pos, QString (&texts)[4])
{
    // A byte of 1 marks the string form; if a length is missing there, the position jumps to the
    // end so that no setting is read from the middle of the texts. The fixed block needs 4 times
    // 256 bytes; with fewer left, the texts stay empty and the position stays put.
    if (pos < end && data.at(pos) == 1) {
        ++pos;
        if (!avsReadCodeStrings(data, end, pos, texts))
            pos = end;
    } else if (end - pos > 1023) {
        readCodeBlock(data, pos, texts);
        pos += 1024;
    }
}

} // namespace

AvsScopeConfig avsReadSuperScope(const QByteArray& data, int end, int start, int lineWidth)
{
    AvsScopeConfig config;
    config.sizeInPixels = float(lineWidth);
    end = std::min(end, int(data.size()));
    int pos = start;
    QString texts[4]; // point, frame, beat, init
    readCodeTexts(data, end, pos, texts);
    int32_t channel = 0;
    int32_t count = 3;
    bool haveCount = false;
    if (avsReadInt(data, end, pos, channel))
        haveCount = avsReadInt(data, end, pos, count);
    // Without a count the three default colours stay. A count outside 0 to 16 becomes 0 and
    // empties the list; colours missing from a short payload stay 0.
    if (haveCount) {
        if (count > kMaxScopeColors || count < 0)
            count = 0;
        config.colors.assign(size_t(count), 0);
        for (int c = 0; c < count; ++c) {
            int32_t value = 0;
            if (!avsReadInt(data, end, pos, value))
                break;
            config.colors[size_t(c)] = value;
        }
    }
    int32_t lines = 1;
    if (avsReadInt(data, end, pos, lines))
        config.drawLines = lines != 0;

    // The first statement starting with "n=" decides, and it must be a plain decimal number:
    // "n=800" gives 800, "n=20000" is held to 16384, while "n=0" or "n=w/2" leaves the default of
    // 80.
    for (const QString& statement : avsNormalise(texts[3])) {
        if (!statement.startsWith(u"n="))
            continue;
        bool ok = false;
        const int n = statement.mid(2).toInt(&ok, 10);
        if (ok && n != 0)
            config.pointCount = std::min(n, kMaxScopePoints);
        break;
    }

    // The shader declares these itself: declared again, the scope would not compile.
    readStatements(config, texts,
        {u"x"_qs, u"y"_qs, u"red"_qs, u"green"_qs, u"blue"_qs, u"i"_qs, u"skip"_qs, u"linesize"_qs});
    if (!config.drawLines)
        config.sizeInPixels = 8.0f;
    config.shaderCode = avsRewriteModulo(config.shaderCode);
    return config;
}

AvsScopeConfig avsReadMovement(const QByteArray& data, int end, int start, int id, bool& rectangular)
{
    AvsScopeConfig config;
    end = std::min(end, int(data.size()));
    int pos = start;
    rectangular = false;
    if (id == 15) {
        int32_t effect = 0;
        if (!avsReadInt(data, end, pos, effect))
            return config;
        QString code;
        if (effect == 32767) {
            bool rect = false;
            if (end - pos >= 6 && data.mid(pos, 6) == "!rect ") {
                rect = true;
                pos += 6;
            }
            if (pos < end && data.at(pos) == 1) {
                int q = pos + 1;
                int32_t length = 0;
                // q runs ahead, so pos takes the new place only once the text is known to fit.
                // Otherwise, a length of 0 included, the marker and the four length bytes are
                // skipped.
                if (avsReadInt(data, end, q, length) && length > 0 && length <= end - q) {
                    code = QString::fromUtf8(data.mid(q, length));
                    pos = q + length;
                } else {
                    pos = std::min(end, pos + 5);
                }
            } else if (end - pos >= 256) {
                // The "!rect " prefix has already used 6 bytes of the 256-byte field, which leaves
                // 250.
                const int field = rect ? 250 : 256;
                QByteArray bytes = data.mid(pos, field);
                const qsizetype zero = bytes.indexOf('\0');
                if (zero >= 0)
                    bytes.truncate(zero);
                code = QString::fromUtf8(bytes);
                pos += field;
            }
            rectangular = rect;
        }
        int32_t fields[3] = {};
        for (int32_t& f : fields)
            if (!avsReadInt(data, end, pos, f))
                break;
        rectangular = rectangular || fields[2] != 0;
        // The marked form is not cut at its first zero byte, so zero characters inside it are
        // dropped here and the text behind them is kept.
        code.remove(QChar(0));
        config.shaderCode = code;
        return config;
    }
    QString texts[4];
    readCodeTexts(data, end, pos, texts);
    // subpixel, rectangular, grid width and height (the mesh is always radial), blend, wrap;
    // reading stops at the first field missing.
    std::array<int32_t, 6> fields {};
    for (int32_t& f : fields)
        if (!avsReadInt(data, end, pos, f))
            break;
    config.subpixel = (fields[0] & 0xFF) != 0;
    rectangular = fields[1] != 0;
    config.blend = (fields[4] & 0xFF) != 0;
    config.wrap = fields[5] != 0;
    readStatements(config, texts, {u"x"_qs, u"y"_qs, u"d"_qs, u"r"_qs, u"alpha"_qs});
    return config;
}

bool avsRunStatements(const QStringList& statements, AvsScriptEngine& engine, const AvsAudioBlock& audio)
{
    bool inBudget = true;
    // Each result is stored before the next statement runs, so "a=1;b=a+1" sets b to 2. An
    // interrupted statement does not stop those after it; it only makes the result false.
    for (const QString& statement : statements) {
        const qsizetype eq = statement.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = statement.left(eq);
        // Only plain names are variables of ours.
        if (!AvsScriptEngine::passesGate(name) || name.contains(u'('))
            continue;
        QString rhs = statement.mid(eq + 1);
        avsReplaceString(rhs, engine, audio);
        const double value = engine.number(rhs);
        // A statement cut off by the budget (possibly only because the thread was descheduled)
        // leaves its variable as it was, so an accumulator is not poisoned with NaN for good.
        if (engine.lastInterrupted()) {
            inBudget = false;
            continue;
        }
        engine.setVariable(name, value);
    }
    return inBudget;
}

} // namespace dj::visuals
