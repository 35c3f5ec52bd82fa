#pragma once

// Reading of the binary visual preset format into a flat effect sequence. The walk knows the
// record structure only; what each effect makes of its payload is the effect's business, so
// the reader is testable without OpenGL.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace dj::visuals {

// Effect indexes as the renderer numbers them.
namespace avs_index {
inline constexpr int kColorMap = -1;
inline constexpr int kEffectList = -2;
inline constexpr int kEnd = -3;
inline constexpr int kRender = 0;
inline constexpr int kFadeout = 3;
inline constexpr int kBlur = 6;
inline constexpr int kMovement = 15;
inline constexpr int kDynamicMovement = 43;
inline constexpr int kBufferSave = 18;
inline constexpr int kSuperScope = 36;
inline constexpr int kInvert = 37;
inline constexpr int kSetRenderMode = 40;
} // namespace avs_index

// One effect of a flattened preset: its index and where its payload lies in the preset data
// (an effect reads from payloadPosition and never past levelEnd).
struct AvsRecord {
    int index = 0;
    int payloadPosition = 0;
    int levelEnd = 0;
    // EffectList: output blend mode and value, clear every frame.
    int blendMode = 0;
    float blendValue = 0.0f;
    bool clear = false;
    // SuperScope: the render-mode value (line width) in force where it was read.
    int renderMode = 2;
    // Blur: whether the compute passes are available (else the fragment fallback).
    bool computeBlur = true;
};

struct AvsPresetOptions {
    bool openGL43 = true;
};

struct AvsPreset {
    QByteArray data; // the preset without its header
    std::vector<AvsRecord> effects;
    bool truncated = false; // a record did not fit or a limit was reached
};

// Nested lists beyond this depth are skipped by their length; a slot holds at most this
// many effects.
inline constexpr int kMaxListDepth = 64;
inline constexpr int kMaxEffects = 1024;

// The 24 header bytes are removed when they are a valid header of version 1 or 2; anything
// else is read from byte 0. The result always ends with the root's End and a Render.
AvsPreset readAvsPreset(const QByteArray& file, const AvsPresetOptions& options = {});

// The word of a render-mode record as the line width later scopes use (2 when disabled or
// shorter than a word).
int avsRenderModeEdit(const QByteArray& data, int end, int start);

// Little-endian reads bounded by end; false when the value does not fit.
// A Set Render Mode's word: on (bit 31), alpha (bits 8-15), blend mode (bits 0-7) and the
// line width (bits 16-23) later SuperScopes of the preset take.
struct AvsRenderMode {
    bool enabled = false;
    float alpha = 0.0f;
    int blendMode = 0;
    int lineWidth = 2;

    static AvsRenderMode fromWord(uint32_t w)
    {
        return {(w >> 31) != 0, float((w >> 8) & 0xFF) / 255.0f, int(w & 0xFF), int((w >> 16) & 0xFF)};
    }
    // The line width in force after it: its own when on, else 2.
    int edit() const { return enabled ? lineWidth : 2; }
};

bool avsReadInt(const QByteArray& data, int end, int& position, int32_t& value);

} // namespace dj::visuals
