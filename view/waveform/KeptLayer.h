#pragma once

// The waveform layer kept between frames. The waveform shader snaps every device column to
// a whole texture column, so the layer shows texture column x + offset at device column x
// and any scroll is a shift by whole columns. While nothing but the position changed, a
// frame shifts the last layer and draws only the columns that came into view; the
// softening is redone there and at the two edges. Both the OpenGL and the CPU drawing
// plan their frames with it, so they keep and redraw the same columns.
#include <QMatrix4x4>
#include <QSize>

#include <array>

namespace dj::view {

class KeptLayer
{
public:
    // What the layer was drawn from; any difference but the position redraws it all.
    struct Key
    {
        double chunkStart = 0.0, chunkEnd = 0.0, stretch = 0.0, acrossPx = 0.0;
        std::array<float, 4> stems {};
        float gain = 0.0f;
        bool light = false;
        QMatrix4x4 colorMatrix;
        QSize size; // the layer in device pixels: along × band
        bool operator==(const Key& other) const = default;
    };
    struct Span
    {
        int from = 0, to = 0;
    };
    struct Plan
    {
        bool partial = false; // shift the kept layer by `shift` columns (left when positive)
        long long shift = 0;
        // The chunk fraction at the view's centre to draw from: snapped to the column
        // offset where the layer can be kept, so a shifted and a fresh layer agree.
        double centre = 0.0;
        std::array<Span, 2> wave; // columns the waveform pass draws
        std::array<Span, 2> soft; // columns the softening redoes
        int columnsDrawn() const { return wave[0].to - wave[0].from + wave[1].to - wave[1].from; }
    };

    // keepable: the frame is one that can be kept (one pass, no stems fade, whole device
    // columns).
    Plan plan(const Key& key, double pos, bool keepable);

    // On by default; tests and benchmarks turn the reuse off to compare with full redraws
    // (every frame is then drawn in full, as a fresh layer would be).
    static void setEnabled(bool on);
    void invalidate() { m_valid = false; }

private:
    Key m_key;
    long long m_offset = 0;
    bool m_valid = false;
};

} // namespace dj::view
