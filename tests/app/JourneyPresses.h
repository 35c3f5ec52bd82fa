// Steps that several journeys take the same way: a fixed wait, the checks a suite on one
// shared program makes before each test, and the browser's All Songs and its Import Folder.
#pragma once

#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include <QPoint>
#include <QRegularExpression>
#include <QString>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace quvara::test {

// A fixed wait, where there is no event to wait for (the program settling after a press).
inline void pause(int ms)
{
    QThread::msleep(ulong(ms));
}

// Before each test of a suite that shares one program: its files were written, it started
// and still runs, and the first start's notice is answered, once, by the suite's first test.
inline void expectReady(JourneyProgram& program, bool written, const char* notWritten, bool started, bool& answered)
{
    ASSERT_TRUE(written) << notWritten;
    ASSERT_TRUE(started) << program.log().toStdString();
    ASSERT_TRUE(program.isRunning()) << program.log().right(6000).toStdString();
    if (!answered) {
        QString why;
        ASSERT_TRUE(program.answerFirstStartNotice(&why)) << why.toStdString();
        answered = true;
    }
}

// Clears a search an earlier journey left and clicks All Songs in the tree.
inline void clickAllSongs(JourneyProgram& program)
{
    if (const std::optional<JourneyWidget> clear
        = program.waitFor([](const JourneyWidget& w) { return w.tip == "Clear Search" && !w.rect.isEmpty(); }, 3000))
        program.click(*clear);
    const std::optional<JourneyWidget> row = program.waitFor(isAllSongsRow);
    ASSERT_TRUE(row) << "no All Songs in the tree";
    program.click(QPoint(row->rect.left() + 30, row->centre().y()));
}

// All Songs' button -> Import Folder -> the folder typed into the dialog's name field. All
// Songs is already shown.
inline void importFolderFromAllSongs(JourneyProgram& program, const QString& folder)
{
    const std::optional<JourneyWidget> row = program.waitFor(isAllSongsRow);
    ASSERT_TRUE(row);
    const auto importItem
        = [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Import Folder"; };
    // The button sits right of the name, where the name's width puts it.
    std::optional<JourneyWidget> item;
    for (int x = row->rect.left() + 60; x < row->rect.right() && !item; x += 6) {
        program.click(QPoint(x, row->centre().y()));
        item = program.waitFor(importItem, 1500);
    }
    ASSERT_TRUE(item) << "the All Songs button opened no menu with Import Folder";
    program.click(*item);

    // The folder dialog: its name field takes the folder, Return chooses it.
    const auto nameField = [](const JourneyWidget& w) { return w.name == "fileNameEdit"; };
    const std::optional<JourneyWidget> field = program.waitFor(nameField);
    ASSERT_TRUE(field) << "no folder dialog";
    program.click(*field);
    program.key("ctrl+a");
    program.type(folder);
    program.key("Return");
    ASSERT_TRUE(program.waitUntil([&](const JourneyWidgets& now) {
        return std::none_of(now.begin(), now.end(), nameField);
    })) << "the folder dialog stayed";
}

// The tempo the deck's header shows, once it shows one above 40 BPM; 0 when it does not.
inline double deckBpm(JourneyProgram& program, int deck)
{
    double bpm = 0.0;
    program.waitUntil([&](const JourneyWidgets& list) {
        static const QRegularExpression number("\\d+(?:\\.\\d+)?");
        const JourneyWidget* text = findIn(list, "bpm", deck);
        const QRegularExpressionMatch m = number.match(text ? text->text : QString());
        bpm = m.hasMatch() ? m.captured(0).toDouble() : 0.0;
        return bpm > 40.0;
    }, 10000);
    return bpm;
}

} // namespace quvara::test
