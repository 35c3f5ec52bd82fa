#pragma once

// The questions and outside programs of the browser panel, replaceable as a whole so tests
// answer them at once and record what would have opened. Menus, message boxes and modal
// dialogs go through the skin's SkinPrompt (the real warnings below as well); these are the
// questions it has no form for.
#include <QString>
#include <functional>

namespace dj::view {

struct BrowserPrompts
{
    // A folder chosen by the user, empty when cancelled.
    std::function<QString(const QString& caption, const QString& startFolder)> chooseFolder;
    // A line of text; false when cancelled. text holds the proposal on entry.
    std::function<bool(const QString& title, const QString& label, QString& text)> askText;
    // A warning with Yes and No; true for Yes.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // A warning with an OK button.
    std::function<void(const QString& title, const QString& text)> inform;
    // Shows the file in the desktop's file manager.
    std::function<void(const QString& path)> reveal;

    // The prompts in force (the real dialogs unless replaced).
    static BrowserPrompts& instance();
    // Puts the real dialogs back.
    static void reset();
};

} // namespace dj::view
