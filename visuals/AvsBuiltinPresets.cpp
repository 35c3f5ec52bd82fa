// The three compiled-in presets, written in the preset format by code so that their bytes
// are ours and their structure is fixed here.
#include "visuals/AvsPresetWriter.h"
#include "visuals/AvsWidget.h"

#include <iterator>
#include <utility>

namespace dj::visuals {

namespace {

using Writer = AvsPresetWriter;

// Wraps finished records into one effect list record. The records have to be complete before the
// call, because the enclosing record is built around their bytes; nested lists are therefore built
// from the inside out.
QByteArray list(bool clear, int blend, const QByteArray& records)
{
    return Writer().record(-2, Writer::extendedList(clear, blend, 0, records)).data();
}

// The parameter order is the stored order of the four code strings: point, frame, beat, init.
QByteArray scope(const QByteArray& point, const QByteArray& frame, const QByteArray& beat, const QByteArray& init,
    std::initializer_list<int32_t> colors, bool lines = true)
{
    Writer w;
    w.byte(1).text(point).text(frame).text(beat).text(init);
    // The colour count goes before the colours and is taken from the list, so a scope with two
    // colours writes 2 and then two values.
    w.int32(0).int32(int32_t(colors.size()));
    for (int32_t c : colors)
        w.int32(c);
    w.int32(lines ? 1 : 0);
    return Writer().record(36, w.data()).data();
}

// Writes the same kind of code in one of two layouts: id 15 has a single code string, and any
// other id gives a record 43 with four strings.
QByteArray movement(int id, const QByteArray& code)
{
    Writer w;
    if (id == 15) {
        // Here the code is stored as a length followed by the raw bytes, so the length has to be
        // that of exactly the bytes added on the next line.
        w.int32(32767).byte(1).int32(int32_t(code.size())).data();
        QByteArray payload = w.data() + code;
        Writer tail;
        tail.int32(1).int32(0).int32(0).int32(1).int32(0);
        return Writer().record(15, payload + tail.data()).data();
    }
    w.byte(1).text(code).text("t=t+0.02").text("s=1").text("");
    w.int32(1).int32(0).int32(16).int32(12).int32(0).int32(1).int32(0).int32(0);
    return Writer().record(43, w.data()).data();
}

// For records whose payload is nothing but a row of 32-bit values, written in the given order.
QByteArray simple(int id, std::initializer_list<int32_t> ints)
{
    Writer w;
    for (int32_t v : ints)
        w.int32(v);
    return Writer().record(id, w.data()).data();
}

// The layout must match avsReadColorMap: 16 bytes of settings, eight map headers of 60 bytes, then
// the colours at 12 bytes each. The positions have to rise strictly, as avsColorTable skips a
// colour that is not above the one before.
QByteArray colorMap()
{
    // The brightest channel through a night gradient (black, deep violet, rose, pale gold),
    // blended at about 60 % over the picture.
    const std::pair<int32_t, int32_t> colours[] = {{0, 0x000000}, {90, 0x1B0A5C}, {180, 0xE0407A}, {255, 0xFFE8A0}};
    Writer w;
    w.int32(4); // key: the largest of red, green, blue
    w.int32(9); // blend: by the blend value
    w.int32(0); // map cycling
    // The low byte comes first, so the reader gets 160 and turns it into 160 / 255, about 0.63.
    w.byte(160).byte(0).byte(0).byte(0); // blend value (16 bits), two option bytes
    for (int map = 0; map < 8; ++map) {
        // Two values and the 13 zeros below make 15 * 4 = 60 bytes. Only map 0 is enabled; the
        // other seven state a count of 0, so no colours are expected for them.
        w.int32(map == 0 ? 1 : 0).int32(map == 0 ? int32_t(std::size(colours)) : 0);
        for (int i = 0; i < 13; ++i)
            w.int32(0);
    }
    // The colours follow after all eight headers, not after their own header. The third value
    // fills the entry up to 12 bytes.
    for (const auto& [position, colour] : colours)
        w.int32(position).int32(colour).int32(0);
    return Writer().named("Color Map", w.data()).data();
}

// A named record with a zeroed payload. readAvsPreset steps over names it does not handle, so such
// a record holds a place in the preset without adding an effect.
QByteArray other(const QByteArray& name)
{
    return Writer().named(name, QByteArray(16, '\0')).data();
}

// 23 characters of text and the 0x1A byte make the 24 bytes that readAvsPreset checks and removes.
QByteArray header()
{
    return QByteArray("Nullsoft AVS Preset 0.2\x1A", 24);
}

// Slot 0, "Quvara Pulse Garden": rings that swell on each beat.
QByteArray pulseGarden()
{
    QByteArray scopes;
    const int32_t palettes[4][2] = {{0x40C0FF, 0xFF40A0}, {0xFFD040, 0x40FF80}, {0xA060FF, 0xFFFFFF},
        {0xFF6020, 0x2080FF}};
    for (int k = 0; k < 4; ++k) {
        // The four rings get base radii of 0.2, 0.35, 0.5 and 0.65, and below 96, 128, 160 and 192
        // points.
        const QByteArray rk = QByteArray::number(0.2 + 0.15 * k);
        scopes += scope("a=i*6.2832;d=" + rk + "+getosc(i,0.05,0)*0.4+bt*0.1;x=cos(a+t)*d*0.6;y=sin(a+t)*d",
            "t=t+0.01;bt=bt*0.92", "bt=1", "n=" + QByteArray::number(96 + 32 * k),
            {palettes[k][0], palettes[k][1]});
    }
    // The byte after the header is the top level's mode. Its high bit is clear, so the records
    // start right behind it with no extended list fields.
    return header()
        + Writer()
              .byte(1)
              .record(21, QByteArray(8, '\0'))
              .record(21, QByteArray(8, '\0'))
              .data()
        + list(false, 0, scopes + movement(43, "d=d*0.98") + simple(11, {0}) + other("Quvara Text"))
        + list(false, 0, {}) + other("Quvara Texer") + movement(15, "d=d*.98;")
        + list(true, 4, simple(44, {0}) + movement(15, "r=r+0.2;d=d*0.94;")) + simple(18, {0, 0, 0, 255}) + colorMap()
        + list(false, 5, simple(18, {1, 0, 0, 255}) + colorMap());
}

// Slot 1, "Quvara Gearwork": spokes and a waveform band.
QByteArray gearwork()
{
    QByteArray scopes = scope("x=i*2-1;y=getosc(i,0.01,1)*0.8-0.4", "", "", "n=200", {0xFFFFFF})
        + scope("a=i*6.2832*3;d=0.3+bt*0.2;x=cos(a+t)*d*0.6*(i*2-1);y=sin(a+t)*d*(i*2-1)", "t=t-0.015;bt=bt*0.9",
            "bt=1", "n=60", {0xFF8000, 0x00C0FF})
        + scope("x=i*2-1;y=0.4-getosc(i,0.01,2)*0.8", "", "", "n=200", {0x80FF40});
    // The constant is above the int32_t maximum, so without the cast the braced list would reject
    // it as a narrowing conversion.
    const QByteArray inner
        = list(true, 2, simple(40, {int32_t(0x80030001u)}) + scopes + movement(15, "d=d*1.01;"));
    return header()
        + Writer().byte(1).record(21, QByteArray(8, '\0')).data()
        + list(false, 0, simple(3, {3, 0}) + inner + simple(18, {0, 0, 0, 255})) + movement(43, "r=r+0.02*sin(t)")
        + movement(43, "d=d*0.99")
        + list(true, 5,
            scope("x=getosc(i,0.02,0)*1.6-0.8;y=i*2-1", "", "", "n=120", {0x4060FF}) + movement(15, "")
                + movement(43, "x=x*0.99"))
        + simple(6, {3}) + colorMap() + simple(18, {1, 0, 2, 255});
}

// Slot 2, "Quvara Signal Lines": six traces of the two decks' readers.
QByteArray signalLines()
{
    QByteArray scopes;
    const int32_t colors[6] = {0xFF3030, 0xFF9030, 0xFFFF30, 0x30FF60, 0x30A0FF, 0xB040FF};
    for (int k = 0; k < 6; ++k) {
        // The traces are spread evenly from -0.75 to 0.75 in steps of 0.3.
        const QByteArray yk = QByteArray::number(-0.75 + 0.3 * k);
        // The second getosc argument grows with k from 0.005 to 0.03, and the last scope argument
        // turns lines on for even k and off for odd k.
        scopes += scope("x=i*2-1;y=" + yk + "+(getosc(i," + QByteArray::number(0.005 + 0.005 * k)
                + ",0)-0.5)*0.5*(1+bt)",
            "bt=bt*0.9", "bt=1", "n=160", {colors[k]}, k % 2 == 0);
    }
    return header() + Writer().byte(0).data() + list(false, 0, scopes) + movement(43, "d=d*0.97") + colorMap()
        + movement(15, "d=d*.99;") + colorMap();
}

} // namespace

// The array position is the slot number, so the order here decides which preset a slot gets. The
// presets are built anew on each call.
std::array<QByteArray, AvsRenderer::kSlots> AvsWidget::builtinPresets()
{
    return {pulseGarden(), gearwork(), signalLines()};
}

} // namespace dj::visuals
