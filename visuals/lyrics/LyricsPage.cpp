/*
 * Composes the lyrics page as strings, in functions that share no changing state. handOverScript()
 * measures each entry and yields two matching parts: CSS rules that pageStyle() appends to its
 * sheet, and a script that fills the page's `array`. pageDocument() joins style and script; it
 * leaves the body open, since pageScriptTemplate() supplies the closing tags. The file names used
 * in the style and the document have to agree with those in pageFiles().
 */
#include "visuals/lyrics/LyricsPage.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace dj::lyrics {

namespace {

QString htmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

// The laid-out lines of `html` at `pixelSize`.
QStringList layoutLines(const QString& html, int pixelSize, QSize pageSize)
{
    QTextDocument document;
    QFont font(QStringLiteral("Open Sans"));
    font.setPixelSize(pixelSize);
    document.setDefaultFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    // With an unknown size no width is set, so the text breaks at paragraphs alone and long lines
    // count as one.
    if (pageSize.width() > 0 && pageSize.height() > 0)
        document.setPageSize(pageSize);
    document.setHtml(html);
    document.documentLayout(); // lays the document out
    QStringList lines;
    // Each block is one paragraph, and textStart() counts from the start of that block's text.
    // Blank lines are dropped, so an empty paragraph adds nothing to the count the caller fits by.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString part = text.mid(line.textStart(), line.textLength()).trimmed();
            if (!part.isEmpty())
                lines << part;
        }
    }
    return lines;
}

} // namespace

// Works in one pass over the characters, so an added backslash is not escaped again: it's becomes
// 'it\'s', quotes included.
QString scriptString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += u"\\\\"_qs; break;
        case u'\'': out += u"\\'"_qs; break;
        case u'\n': out += u"\\n"_qs; break;
        case u'\r': out += u"\\r"_qs; break;
        case u'<': out += u"\\x3c"_qs; break; // no "</script>" inside a script element
        // Older JavaScript treats these two characters as line ends, which would break the
        // literal.
        case 0x2028: out += u"\\u2028"_qs; break;
        case 0x2029: out += u"\\u2029"_qs; break;
        default:
            // The remaining control characters take two hex digits, so a tab becomes \x09.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'\'';
    return out;
}

QString rateFactor(float pitch)
{
    // A pitch of 8 gives "1.08", -50 gives "0.5" and 0 gives "1". number() writes a decimal point
    // whatever the locale, as JavaScript needs.
    return QString::number((double(pitch) + 100.0) / 100.0, 'g', 6);
}

LyricsHandOver handOverScript(const TimedLines& lines, QSize pageSize)
{
    LyricsHandOver out;
    // Assigns the array the page script declares, so running this script again replaces the former
    // lines instead of adding to them.
    out.arrayScript = QStringLiteral("array = [];");
    // Span numbers run on through all entries, which keeps the line ids unique on the page. k
    // numbers the entries and ties each title class to its CSS rule.
    int span = 0;
    int k = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it, ++k) {
        const qint64 start = it.key();
        const qint64 duration = it.value().first;
        // Escaping comes first, or the paragraph tags added here would be escaped as well. A text
        // of two lines "a" and "b" becomes two paragraphs.
        const QString text = u"<p>"_qs + htmlText(it.value().second).replace(u'\n', u"</p><p>"_qs) + u"</p>"_qs;
        const int first = span;
        QString spans;
        int t = 6;
        // Tries sizes from 150 px down to 25 px and keeps the first that gives one to three lines.
        // A text needing five lines at 150 px, four at 125 and three at 100 stops at t = 4, which
        // the CSS turns into 8vw. At t = 1 the result is taken whatever its count, so an empty
        // text ends the loop too, with no spans. Each try sets span back to first, or discarded
        // tries would use up ids.
        for (; t >= 1; --t) {
            const QStringList laid = layoutLines(u"<html><body><h1>"_qs + text + u"</h1></body></html>"_qs, 25 * t, pageSize);
            spans.clear();
            span = first;
            // The measured lines are plain text again, because the document has decoded the
            // entities, so they need escaping a second time. The text is filled in last, so that a
            // "%1" inside a lyric is not taken for a placeholder.
            for (const QString& line : laid)
                spans += QStringLiteral("<span id=\"line%1\">%2</span>").arg(span++).arg(line.toHtmlEscaped());
            const int count = span - first;
            if (t == 1 || (count >= 1 && count < 4))
                break;
        }
        t = std::max(t, 1);
        // The spans of an entry start one after another: with a start of 5000, the first at 5000
        // ms, the middle one at 5100 and the last at 5200. A lone span matches both child rules,
        // and the later one applies, so it starts at 5200.
        out.titleCss += QStringLiteral(
            ".title%1 span { padding-top: 25px; padding-bottom: 25px; font-size: %2vw; animation-duration: %3ms; "
            "animation-delay: %4ms; &:first-child { animation-delay: %5ms; } &:last-child { animation-delay: %6ms; } }")
                            .arg(k)
                            .arg(2 * t)
                            .arg(duration)
                            .arg(start + 100)
                            .arg(start)
                            .arg(start + 200);
        QString h1 = QStringLiteral("<h1 class=\"title%1\" id=\"title%1\">%2</h1>").arg(k).arg(spans);
        // toHtmlEscaped() leaves apostrophes alone, and the attributes here use double quotes, so
        // just those of the lyrics change. Browsers show character 145 as a left curly quote.
        h1.replace(u'\'', u"&#145;"_qs);
        // min is the entry's first span number and max is one past its last: entries of three and
        // two spans get 0 to 3 and 3 to 5. scriptString() runs once the HTML is complete, so it
        // covers the markup as well as the text.
        out.arrayScript += QStringLiteral("array.push({id: %1, min: %2, max: %3, string: %4});")
                               .arg(start)
                               .arg(first)
                               .arg(span)
                               .arg(scriptString(u"<section id=\"headers\">"_qs + h1 + u"</section>"_qs));
    }
    return out;
}

namespace {

// The faces of fonts 0 and 1, with the weight each file is drawn at.
struct Face
{
    const char* file;
    int weight;
};
// The position in this table is the font number. pageStyle() indexes it with `font` and builds the
// family name from the same number, so reordering the rows changes which face a font number
// selects.
constexpr Face kFaces[] = {{"OpenSans-ExtraBold.ttf", 800}, {"Roboto-Black.ttf", 900}};

} // namespace

const QList<PageFile>& pageFiles()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The font names come from kFaces, as do the url() entries in pageStyle(), which keeps
    // the two in step.
    static const QList<PageFile> files = [] {
        QList<PageFile> out;
        for (const Face& face : kFaces)
            out.append({u"font/"_qs + QLatin1String(face.file), u":/lyrics/font/"_qs + QLatin1String(face.file), "font/ttf"});
        out.append({u"icon.svg"_qs, u":/lyrics/icon.svg"_qs, "image/svg+xml"});
        return out;
    }();
    return files;
}

QString pageStyle(int font, int background, bool running, const QString& titleCss)
{
    // Fonts come with the program (served from the page's own folder): no request leaves
    // the machine.
    QString style;
    // The check also guards the index into kFaces. Another font number gets no face, no text style
    // and no title CSS.
    if (font == 0 || font == 1)
        style += QStringLiteral("@font-face { font-family: 'Lyrics%1'; font-weight: %2; src: url('font/%3'); }")
                     .arg(font)
                     .arg(kFaces[font].weight)
                     .arg(QLatin1String(kFaces[font].file));
    style += QStringLiteral(
        "* { margin: 0; padding: 0; border: 0; user-select: none; } img { width: 100%; height: 100%; } "
        ".bottomright { position: absolute; bottom: 8px; right: 16px; font-size: 1.5vw; width: 12.5%; } ");
    const QString state = running ? QStringLiteral("running") : QStringLiteral("paused");
    if (font == 0 || font == 1) {
        // The two-string arg() fills %1 and %2 together and the next one fills %3, whatever their
        // order in the text. Spans have opacity 0 outside their animation, so a line stays hidden
        // until its delay has passed; "paused" holds the delay as well.
        style += QStringLiteral(
            "body { background: transparent; display: flex; align-items: center; justify-content: center; } "
            "h1 { text-transform: uppercase; text-align: center; position: absolute; top: 50%; width: 100%; "
            "transform: translateY(-50%); font-family: %1; font-weight: %3; } "
            "h1 span { display: block; color: #ffffff; opacity: 0; animation-name: titleAnimation; "
            "animation-timing-function: ease; animation-fill-mode: forwards; animation-play-state: %2; } "
            "h1 span:last-child { color: #ffe221; } ")
                     .arg(font == 0 ? u"'Lyrics0', sans-serif"_qs : u"'Lyrics1', sans-serif"_qs, state)
                     .arg(kFaces[font].weight);
        // The h1 span rule names titleAnimation for both fonts, so one set of keyframes must be
        // present. The blurred variant also relies on the "threshold" filter that pageDocument()
        // defines.
        style += font == 0
            ? QStringLiteral("@keyframes titleAnimation { 0% { opacity: 0; transform: translateY(-50px); } "
                             "20%, 80% { opacity: 1; transform: translateY(0); } "
                             "100% { opacity: 0; transform: translateY(50px); } } ")
            : QStringLiteral("#container { filter: url(#threshold) blur(0.6px); } "
                             "@keyframes titleAnimation { 0% { opacity: 0; filter: blur(100px); } "
                             "20%, 80% { opacity: 1; filter: blur(0); } 100% { opacity: 0; filter: blur(100px); } } ");
        style += titleCss;
    }
    static const char* bodies[] = {
        "body { overflow: hidden; background: #000000; }",
        "body { overflow: hidden; background: hsl(10, 70%, 55%); } #c { position: fixed; inset: 0; width: 100%; height: 100%; }",
        "body { overflow: hidden; background: hsl(230, 50%, 92%); } #c { position: fixed; inset: 0; width: 100%; height: 100%; }",
    };
    // Placed after the text style, so at equal specificity this background replaces the
    // transparent one set there. A number outside 0 to 2 leaves the body as it is.
    if (background >= 0 && background <= 2)
        style += QLatin1String(bodies[background]);
    return style;
}

// The canvas and the `headers` section have to come before this script in the document, as
// pageDocument() arranges. Times are in milliseconds: with pos 30000 and rate 1.5, songTime()
// gives 33000 when 2000 ms have passed since start. The body's onload calls setPos(), so that
// function has to stay defined.
QString pageScriptTemplate(int background)
{
    // The song time runs from `pos` at `start` by `rate`; the canvas backgrounds are drawn
    // at the window size divided by `quality`.
    QString script = QStringLiteral(
        "<script>function milliseconds(s){return s.endsWith('ms') ? parseFloat(s) : parseFloat(s) * 1000;}"
        "let current = 0;let wheel = %1;"
        "window.addEventListener('wheel', function(e){if (!wheel) return;"
        "current = Math.max(0, Math.min(array.length - 1, current + (e.deltaY > 0 ? 1 : -1)));"
        "document.getElementById('headers').innerHTML = array[current].string;"
        "for (const a of document.getAnimations()) a.currentTime = current * 1000 + 500;});"
        "window.addEventListener('keydown', function(e){e.preventDefault();"
        "if (e.key === 'F11') { if (document.fullscreenElement) document.exitFullscreen(); else document.documentElement.requestFullscreen(); }"
        "else if (e.key === 'Escape' && document.fullscreenElement) document.exitFullscreen();});"
        "window.addEventListener('dblclick', function(){if (document.fullscreenElement) document.exitFullscreen(); "
        "else document.documentElement.requestFullscreen();});</script>"
        "<script>var array = [];var rate = %2;var quality = %3;var pos = %4;var start = performance.now();"
        "var load = performance.now();var counter = 0;"
        "function songTime(){return pos + (performance.now() - start) * rate;}"
        "function setPos(){}");
    // The colours fill this part's own %1 before it is appended, so %1 to %4 of the first part
    // stay open. "i % 3" needs its blank, or arg() would see a placeholder. Frames less than 33 ms
    // after the last drawn one are skipped, and each drawn frame moves phase by 0.066 at rate 1.
    // With quality 2, a 1920 by 1080 window is drawn at 960 by 540.
    if (background == 1 || background == 2) {
        // Slow waves over the background colour, drawn on the canvas.
        script += QStringLiteral(
            "(function(){const c = document.getElementById('c');const g = c.getContext('2d');let last = 0;let phase = 0;"
            "function size(){c.width = Math.max(1, window.innerWidth / quality);c.height = Math.max(1, window.innerHeight / quality);}"
            "window.addEventListener('resize', size);size();"
            "const colours = %1;"
            "function draw(now){requestAnimationFrame(draw);if (now - last < 33) return;last = now;phase += 0.002 * rate * 33;"
            "g.clearRect(0, 0, c.width, c.height);"
            "for (let i = 0; i < colours.length; ++i){g.beginPath();g.strokeStyle = colours[i];g.lineWidth = c.height / 40;"
            "for (let x = 0; x <= c.width; x += 8){const y = c.height * (0.2 + 0.6 * i / colours.length) "
            "+ Math.sin(x / c.width * 6.283 * (1 + i % 3) + phase * (1 + i / 4)) * c.height / 12;"
            "if (x === 0) g.moveTo(x, y); else g.lineTo(x, y);}g.stroke();}}requestAnimationFrame(draw);})();")
                      .arg(background == 1
                              ? u"['hsl(40,40%,62%)','hsl(80,40%,62%)','hsl(160,40%,62%)','hsl(200,40%,62%)','hsl(280,40%,62%)','hsl(330,40%,62%)']"_qs
                              : u"['#5E9FA3','#DCD1B4','#FAB87F','#F87E7B','#B05574']"_qs);
    }
    // Closes the script element the first part left open, then the body and html elements that
    // pageDocument() opened.
    script += QStringLiteral("</script></body></html>");
    return script;
}

// Style and script go in unescaped and are joined with +, so placeholders still open in the script
// survive. The filter computes alpha as 255 * alpha - 140: below about 0.549 a pixel turns clear
// and above about 0.553 solid, which gives blurred letters a hard edge.
QString pageDocument(const QString& style, const QString& script)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><script src=\"webui.js\"></script><title>Quvara</title>"
                          "<link rel=\"icon\" type=\"image/svg+xml\" href=\"icon.svg\">"
                          "<style id=\"style\">")
        + style
        + QStringLiteral(
            "</style></head><body onload=\"setPos()\"><section class=\"container\" id=\"container\"><canvas id=\"c\"></canvas>"
            "<section id=\"headers\"></section>"
            "<div class=\"bottomright\" style=\"opacity: 0.1; color: #ffffff\">Lyrics Licensed by LyricFind</div></section>"
            "<svg width=\"0\" height=\"0\" style=\"position: absolute\"><filter id=\"threshold\"><feColorMatrix in=\"SourceGraphic\" "
            "type=\"matrix\" values=\"1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 255 -140\"/></filter></svg>")
        + script;
}

} // namespace dj::lyrics
