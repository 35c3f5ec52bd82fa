#pragma once

// What a scope record says: its point code (spliced into the vertex shader), its frame and
// beat statements, colours, mode and point count. Pure data, read without OpenGL.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace dj::visuals {

class AvsScriptEngine;
struct AvsAudioBlock;

inline constexpr int kMaxScopePoints = 16384;
inline constexpr int kMaxScopeColors = 16;

struct AvsScopeConfig {
    QString shaderCode; // declarations, then the rewritten point code
    QStringList frameStatements;
    QStringList beatStatements;
    QStringList uniforms; // frame variables, in first-use order
    std::vector<int32_t> colors {0xFF0000, 0x00FF00, 0x0000FF};
    bool drawLines = true;
    int pointCount = 80;
    float sizeInPixels = 2.0f;
    // How the scope's dots and lines are shaded; fixed for every scope.
    float miterLimit = 0.75f; // a joint turning further than this (as -cos) is bevelled
    float alphaCutoffThreshold = 0.666f; // coverage below it is not drawn
    float smoothAlphaRange = 0.111f;
    float zeroAlphaDiscard = 0.001f;
    float sampleV = 0.75f;
    bool initState = false;
    bool avsPixelParticles = false;
    bool lineModeAllowAlpha = false;
    // Dynamic Movement: sample with linear filtering, mix the moved and the unmoved place,
    // repeat the picture past its edges.
    bool subpixel = false;
    bool blend = false;
    bool wrap = false;
};

// Collapses white space, drops blanks and zero characters, splits at ";" (empty parts kept).
QStringList avsNormalise(const QString& code);
// A statement's name: its text before the first "=".
QString avsStatementName(const QString& statement);
// "a%b" inside brackets or commas as GLSL's mod(a,b).
QString avsRewriteModulo(const QString& code);

// Reads the four code strings of a scope or dynamic-movement payload in its string form,
// each bounded by the level end (text up to the first zero byte).
bool avsReadCodeStrings(const QByteArray& data, int end, int& position, QString (&texts)[4]);

AvsScopeConfig avsReadSuperScope(const QByteArray& data, int end, int start, int lineWidth);

// A movement record (id 15 or 43): its code as shader text, frame and beat statements and
// uniforms; rectangular is set from the payload.
AvsScopeConfig avsReadMovement(const QByteArray& data, int end, int start, int id, bool& rectangular);

// Runs statements "name=expression" on the engine, each right-hand side translated afresh.
// Returns false when a statement ran out of its time budget.
bool avsRunStatements(const QStringList& statements, AvsScriptEngine& engine, const AvsAudioBlock& audio);

} // namespace dj::visuals
