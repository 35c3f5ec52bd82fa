#pragma once

// The expression engine of the visual effects. Preset code is outside input, so every text
// passes a lexical gate before it reaches QJSEngine (numbers, names, expression operators and
// the Math names the translator emits; nothing else), and every evaluation runs under a time
// budget enforced by a watchdog thread.
#include <QJSEngine>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class QThread;

namespace dj::visuals {

struct AvsAudioBlock;

class AvsScriptEngine {
public:
    static constexpr int kBudgetMs = 4;

    AvsScriptEngine();
    ~AvsScriptEngine();
    AvsScriptEngine(const AvsScriptEngine&) = delete;
    AvsScriptEngine& operator=(const AvsScriptEngine&) = delete;

    // The value of an expression text; NaN for a refused text, a script error or a timeout.
    double number(const QString& text);
    // The string value (the number formatted by the engine, or "NaN").
    QString string(const QString& text);

    void setVariable(const QString& name, double value);
    double variable(const QString& name) const;

    // True when the last evaluation ran out of its budget.
    bool lastInterrupted() const { return m_lastInterrupted; }

    // Whether a text may reach the engine at all.
    static bool passesGate(const QString& text);

    // Tests only: evaluates without the gate, to show the budget alone stops a loop.
    void setGateEnabled(bool enabled) { m_gate = enabled; }
    // Tests only: a longer budget keeps a loaded test machine from interrupting plain
    // statements.
    void setBudgetMs(int ms) { m_budgetMs = ms; }
    // Tests only: the raw engine, to look at what the sandbox exposes.
    QJSEngine& engine() { return m_engine; }

private:
    QJSValue evaluate(const QString& text, bool& ok);
    void watch();

    QJSEngine m_engine;
    // Held once: each QJSEngine::globalObject() takes a persistent slot of the engine, and a
    // slot given back can return its page to the system, so a frame of variables would
    // allocate and unmap pages over and over.
    QJSValue m_global;
    bool m_gate = true;
    std::atomic<int> m_budgetMs {kBudgetMs};
    bool m_lastInterrupted = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_quit = false;
    uint64_t m_generation = 0;
    // When the armed evaluation started, and whether the watchdog waits for one to be armed
    // (else it sleeps to a deadline and finds the next evaluation there, without a wake).
    std::chrono::steady_clock::time_point m_started;
    bool m_idle = false;
    std::atomic<bool> m_fired {false};
    QThread* m_watchdog = nullptr;
};

// Rewrites one AVS right-hand side into engine text: getosc/getspec/below/if resolved by
// value (against the audio block and the engine's state), then function names onto Math.
void avsReplaceString(QString& code, AvsScriptEngine& engine, const AvsAudioBlock& audio);

} // namespace dj::visuals
