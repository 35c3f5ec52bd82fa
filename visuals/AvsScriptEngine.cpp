/*
 * Runs short script expressions on one engine with a second thread timing them, and turns preset
 * right-hand sides into text the engine can run. An evaluation goes through the gate, arms the
 * watchdog, runs without the lock, then disarms it. The two threads share the armed flag, the
 * generation count, the start time and the idle flag under one mutex. The rewriting resolves its
 * calls through the same evaluation path, so the engine's variables must be set before it.
 */
#include "visuals/AvsScriptEngine.h"

#include "core/sched.h"
#include "visuals/AvsAudio.h"

#include <QSet>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <cmath>
#include <limits>

namespace dj::visuals {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool identStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool identPart(QChar c)
{
    return identStart(c) || c.isDigit();
}

// Matched exactly against the member after "Math.", so Math.pow is refused although the engine has
// it.
const QSet<QString>& mathNames()
{
    static const QSet<QString> names {u"random"_qs, u"asin"_qs, u"acos"_qs, u"sin"_qs, u"cos"_qs, u"abs"_qs,
        u"min"_qs, u"max"_qs, u"PI"_qs};
    return names;
}

// Names that reach beyond an expression: statements, declarations and the global objects.
const QSet<QString>& refusedNames()
{
    static const QSet<QString> names {u"while"_qs, u"for"_qs, u"do"_qs, u"function"_qs, u"new"_qs, u"import"_qs,
        u"export"_qs, u"eval"_qs, u"this"_qs, u"return"_qs, u"var"_qs, u"let"_qs, u"const"_qs, u"class"_qs,
        u"if"_qs, u"else"_qs, u"typeof"_qs, u"delete"_qs, u"void"_qs, u"in"_qs, u"instanceof"_qs, u"yield"_qs,
        u"await"_qs, u"async"_qs, u"with"_qs, u"switch"_qs, u"case"_qs, u"default"_qs, u"throw"_qs, u"try"_qs,
        u"catch"_qs, u"finally"_qs, u"debugger"_qs, u"super"_qs, u"extends"_qs, u"arguments"_qs, u"break"_qs,
        u"continue"_qs, u"constructor"_qs, u"prototype"_qs, u"__proto__"_qs, u"globalThis"_qs, u"Function"_qs,
        u"Object"_qs, u"Array"_qs, u"String"_qs, u"Reflect"_qs, u"Proxy"_qs, u"Symbol"_qs, u"Promise"_qs,
        u"JSON"_qs, u"Math"_qs, u"Date"_qs, u"RegExp"_qs, u"Error"_qs, u"print"_qs, u"gc"_qs};
    return names;
}

} // namespace

// Walks the text token by token and checks characters and names, not grammar: "1 +" passes here
// and fails later as a script error.
bool AvsScriptEngine::passesGate(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c.isDigit() || (c == u'.' && i + 1 < n && text.at(i + 1).isDigit())) {
            while (i < n && (text.at(i).isDigit() || text.at(i) == u'.'))
                ++i;
            // The exponent is taken before the check below, else the "e" of "1e5" would count as a
            // name stuck to a number and be refused.
            if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
                ++i;
                if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
                    ++i;
                while (i < n && text.at(i).isDigit())
                    ++i;
            }
            // "1..x": member access on a number
            if (i < n && (text.at(i) == u'.' || identStart(text.at(i))))
                return false;
            continue;
        }
        if (identStart(c)) {
            const qsizetype start = i;
            while (i < n && identPart(text.at(i)))
                ++i;
            const QString name = text.mid(start, i - start);
            // Math alone may be followed by a dot, and the dot must touch it. A second one, as in
            // "Math.sin.call", reaches the refusal at the end of the loop.
            if (name == u"Math") {
                if (i >= n || text.at(i) != u'.')
                    return false;
                const qsizetype m = ++i;
                while (i < n && identPart(text.at(i)))
                    ++i;
                if (!mathNames().contains(text.mid(m, i - m)))
                    return false;
                continue;
            }
            if (refusedNames().contains(name))
                return false;
            if (i < n && text.at(i) == u'.')
                return false;
            continue;
        }
        if (c == u'=') {
            // Comparisons only: an assignment or an arrow is not an expression of ours.
            const bool paired = i + 1 < n && text.at(i + 1) == u'=';
            // In "a==b" the first sign passes by the one after it and the second by the one before
            // it; in "a=b" neither holds.
            const bool afterOperator = i > 0 && QStringView(u"=!<>").contains(text.at(i - 1));
            if (!paired && !afterOperator)
                return false;
            ++i;
            continue;
        }
        if (QStringView(u"+-*/%<>!&|^~?:(),").contains(c)) {
            ++i;
            continue;
        }
        return false; // quotes, brackets, braces, ';', '.', '`', '#', '@', '\\' …
    }
    return true;
}

// The thread starts in the body, once every member that watch() uses has been built.
AvsScriptEngine::AvsScriptEngine()
    : m_global(m_engine.globalObject())
{
    // No extension is installed: no console, no translation functions, no Qt object.
    m_watchdog = QThread::create([this] { watch(); });
    m_watchdog->setObjectName(u"quvara-avs-watchdog"_qs);
    quvara::sched::startThread(m_watchdog);
}

AvsScriptEngine::~AvsScriptEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    // The thread must have ended before it is deleted and before the mutex and the engine it uses
    // are destroyed.
    m_watchdog->wait();
    delete m_watchdog;
}

void AvsScriptEngine::watch()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_DEFAULT);
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            // Tells evaluate() that a notification is needed. It changes only under the lock, so a
            // new evaluation is either notified or seen by the check of m_armed.
            m_idle = true;
            m_wake.wait(lock);
            m_idle = false;
            continue;
        }
        // Each evaluation has its budget from its own start; one that ends before it is found
        // ended at the deadline, and the next one armed by then is watched from there.
        const uint64_t generation = m_generation;
        // With a budget of 4 ms, say one evaluation runs from 0 to 1 ms and another starts at 3
        // ms. The wait ends at 4 ms, finds the generation changed, and the next round waits until
        // 7 ms.
        const auto deadline = m_started + std::chrono::milliseconds(m_budgetMs.load());
        const bool ended = m_wake.wait_until(lock, deadline, [&] { return m_quit || m_generation != generation; });
        if (!ended && m_armed && m_generation == generation) {
            m_fired = true;
            m_engine.setInterrupted(true);
            // Holds until the interrupted evaluation has ended, so one evaluation is not
            // interrupted twice.
            m_wake.wait(lock, [&] { return m_quit || m_generation != generation; });
        }
    }
}

QJSValue AvsScriptEngine::evaluate(const QString& text, bool& ok)
{
    ok = false;
    // Reset before the gate, so a refused text does not report the timeout of an earlier one.
    m_lastInterrupted = false;
    if (m_gate && !passesGate(text))
        return {};
    // The watchdog is woken only when it waits for an evaluation, or waits for an
    // interrupted one to end: waking it twice for every statement cost more than most
    // statements.
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // Counted up at the start and again at the end, so a changed value means the watched
        // evaluation is over even if another is already armed.
        ++m_generation;
        m_armed = true;
        m_fired = false;
        m_started = std::chrono::steady_clock::now();
        wake = m_idle;
    }
    if (wake)
        m_wake.notify_all();
    // Runs without the lock, which the watchdog needs to interrupt it.
    QJSValue result = m_engine.evaluate(text, QString(), 1);
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_armed = false;
        // The watchdog sets the flag under the lock, so clearing it here cannot race it.
        m_engine.setInterrupted(false);
        wake = m_fired;
    }
    if (wake)
        m_wake.notify_all();
    // Stable without the lock, as the watchdog sets it only while armed. A result that arrives
    // just as the budget runs out is dropped too.
    m_lastInterrupted = m_fired;
    if (m_lastInterrupted || result.isError())
        return {};
    ok = true;
    return result;
}

double AvsScriptEngine::number(const QString& text)
{
    bool ok = false;
    const QJSValue value = evaluate(text, ok);
    return ok ? value.toNumber() : kNaN;
}

// The fallback is itself a name the gate accepts, so it can be pasted into code and evaluates to
// NaN there.
QString AvsScriptEngine::string(const QString& text)
{
    bool ok = false;
    const QJSValue value = evaluate(text, ok);
    return ok ? value.toString() : u"NaN"_qs;
}

void AvsScriptEngine::setVariable(const QString& name, double value)
{
    m_global.setProperty(name, value);
}

double AvsScriptEngine::variable(const QString& name) const
{
    const QJSValue v = m_global.property(name);
    return v.isUndefined() ? kNaN : v.toNumber();
}

namespace {

// Replaces every occurrence of from that is a whole name (not the tail of a longer one).
void replaceWhole(QString& code, const QString& from, const QString& to)
{
    // Looking for "sin(" in "asin(x)+sin(x)" skips the first, since a name character stands before
    // it. The search resumes after the inserted text, so "Math.sin(" is not matched again.
    qsizetype at = 0;
    while ((at = code.indexOf(from, at)) >= 0) {
        if (at > 0 && identPart(code.at(at - 1))) {
            at += from.size();
            continue;
        }
        code.replace(at, from.size(), to);
        at += to.size();
    }
}

// Reads a literal only: a variable or a sum counts as 0.
double plainNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

// Translate a text once: a second run would turn "Math.sin(" into "Math.Math.sin(", which the gate
// refuses.
void avsReplaceString(QString& code, AvsScriptEngine& engine, const AvsAudioBlock& audio)
{
    // The order matters, as the condition of an if must already be the word true.
    // "if(below(1,2),3,4)" becomes "if(true,3,4)", then "3".
    static const QString prefixes[] = {u"getosc("_qs, u"getspec("_qs, u"below("_qs, u"if("_qs};
    for (const QString& prefix : prefixes) {
        qsizetype f = 0;
        while ((f = code.indexOf(prefix)) >= 0) {
            const qsizetype close = code.indexOf(u')', f);
            const QString call = close < 0 ? code.mid(f) : code.mid(f, close - f + 1);
            QStringList parts = call.split(u',');
            const bool below = prefix == u"below(";
            QString replacement;
            if (parts.size() != (below ? 2 : 3)) {
                replacement = below ? u"false"_qs : u"0"_qs;
            } else {
                parts.first().remove(0, prefix.size());
                parts.last().remove(u')');
                if (below) {
                    const double a = engine.number(parts.at(0));
                    const double b = engine.number(parts.at(1));
                    // True when the second argument is the larger; a NaN on either side gives
                    // false.
                    replacement = b > a ? u"true"_qs : u"false"_qs;
                } else if (prefix == u"if(") {
                    // Both branches are evaluated, whichever is chosen.
                    const QString yes = engine.string(parts.at(1));
                    const QString no = engine.string(parts.at(2));
                    replacement = parts.at(0) == u"true" ? yes : no;
                } else {
                    const double value = audio.oscSpec(float(plainNumber(parts.at(0))),
                        float(plainNumber(parts.at(1))), int(plainNumber(parts.at(2))), prefix == u"getspec(");
                    // Six significant digits; a small value may come out with an exponent, which
                    // the gate accepts.
                    replacement = QString::number(value, 'g', 6);
                }
            }
            // A replacement that brings the call back would never end the loop.
            if (replacement.contains(prefix))
                replacement = below ? u"false"_qs : u"0"_qs;
            // Replaces every identical call in the text with this one value.
            code.replace(call, replacement);
        }
    }
    // The empty call goes first, else it would become "(Math.random() *)". With an argument,
    // "rand(5)" gives "(Math.random() *5)", closed by the call's own parenthesis.
    replaceWhole(code, u"rand()"_qs, u"Math.random()"_qs);
    replaceWhole(code, u"rand("_qs, u"(Math.random() *"_qs);
    static const char* const names[] = {"asin(", "acos(", "sin(", "cos(", "abs(", "min(", "max("};
    for (const char* name : names)
        replaceWhole(code, QString::fromLatin1(name), u"Math."_qs + QString::fromLatin1(name));
    replaceWhole(code, u"$pi"_qs, u"Math.PI"_qs);
}

} // namespace dj::visuals
