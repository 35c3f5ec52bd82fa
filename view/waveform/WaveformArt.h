#pragma once

// The waveform's artwork at one device pixel ratio: cue flags, the main-cue arrow, the beat
// marks and the GUI atlas (playheads and the slice digits). Both widgets draw with it.
#include <QFont>
#include <QImage>

#include <array>

namespace dj::view {

struct WaveformArt
{
    static constexpr const char* kFolder = ":/ResSkin/res/res_skin/vectorial/waveform/";
    enum Mark { First, Measure, MeasureLight, Other, OtherLight, Half, HalfLight, MarkCount };
    static constexpr int kAtlasWidth = 512; // logical pixels
    static constexpr int kAtlasHeight = 256;
    static constexpr QRgb kDigitColour = 0xff39ff4a; // rgb(57, 255, 74)

    // Renders everything at ratio; a missing file leaves a null image (not drawn).
    void build(const QFont& font, double ratio);
    // An SVG of the folder at its default size × ratio, transparent; null when missing.
    static QImage render(const QString& name, double ratio);
    // The artwork of a beat mark kind (WaveformState::MarkKind) in the theme.
    static Mark markFor(int kind, bool light);
    // font with its pixel size scaled to the device pixels of ratio.
    static QFont scaledFont(const QFont& font, double ratio);
    // The file name of a pad colour's flag; colours outside 0-8 use the red flag's.
    static QString flagName(int padColour);

    double ratio = 0.0;
    std::array<QImage, 9> flags;
    QImage arrow;
    std::array<QImage, MarkCount> marks;
    QImage atlas; // (512 × ratio) × (256 × ratio); cells 3, 4 the playheads, 5-12 digits 1-8
    int cellWidth = 0; // device pixels
    int cellHeight = 0;
    QImage playhead; // the white and red playheads at their cell size
    QImage playheadRed;
};

} // namespace dj::view
