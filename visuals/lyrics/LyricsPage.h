#pragma once

// The lyrics page's texts: the document with its style and scripts, and the script that
// hands timed lines over (each line fitted into at most three spans by measuring it).
// Every line reaches the page as HTML text inside a JavaScript string literal, so no text
// can end the string, the script or the element it sits in.
#include "visuals/lyrics/LyricsText.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace dj::lyrics {

struct LyricsHandOver
{
    QString titleCss;
    QString arrayScript;
};

// `pageSize` (−1, −1: unknown) wraps the measured lines; `font` 0 or 1.
LyricsHandOver handOverScript(const TimedLines& lines, QSize pageSize);

// The page's styles: font faces, reset sheet, the text style of `font` with its animation
// state and the title CSS, and the body style of `background`.
QString pageStyle(int font, int background, bool running, const QString& titleCss);

// The page script of `background` (ends the document); %1 wheel, %2 rate factor,
// %3 quality, %4 position.
QString pageScriptTemplate(int background);

// The whole document.
QString pageDocument(const QString& style, const QString& script);

// A file the page refers to, served beside it: its name below the page's folder, the
// program resource it comes from and its MIME type.
struct PageFile
{
    QString name;
    QString resource;
    QByteArray mimeType;
};

// The two font faces and the window icon.
const QList<PageFile>& pageFiles();

// The rate factor the page multiplies time by: (pitch + 100) / 100, six significant digits.
QString rateFactor(float pitch);

// A text as a single-quoted JavaScript string literal, safe inside a script element.
QString scriptString(const QString& text);

} // namespace dj::lyrics
