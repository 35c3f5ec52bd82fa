/*
 * Tests the keyboard shortcut page through its table, key capture, learning, factory reset, typed
 * actions, files and drawing. The list in global_settings.keyboard_shortcuts is the state they
 * share: the fixture fills it, saves it as the user's file and builds a page that loads it, and
 * the tests read the list back after driving the page. Message and file dialogs are answered by a
 * scripted prompt installed for the length of each test. The last two tests show real widgets and
 * measure grabbed pixels, so they wait briefly for painting before each grab.
 */
#include "settings/settings_keyboard_control.h"

#include "core/TextContrast.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "midi/keyboard/KeyboardMap.h"
#include "settings/KeyboardShortcutItemDelegate.h"
#include "settings/KeyboardShortcutWidget.h"
#include "support/Gallery.h"
#include "support/GlyphContrast.h"
#include "support/TestHome.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/invertWidget.h"

#include <QAbstractButton>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace dj;

// Answers the page's dialogs as a test scripts them.
class ScriptedPrompt : public view::SkinPrompt
{
public:
    // Returns the box's button of the scripted kind without running the box; Qt gives null if the
    // box has no such button.
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        return box.button(answer);
    }
    // Opening and saving share one path. Left empty, it looks like a cancelled Qt file dialog.
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return file; }

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString file;
};

// Builds an entry for a single key with the value 0, which is why the table test expects value="0"
// in the action text.
KeyboardShorcut shortcut(int key, UIActionEnum action, int channel = 1)
{
    return {action, channel, control_value(CONTROL_SET, 0), QKeySequence(key)};
}

class KeyboardPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resource root has to point into the test home before a page is built, so that a
        // factory map installed on the machine cannot influence what is loaded.
        qputenv("QUVARA_RESOURCE_ROOT", (quvara::test::testHome() + "/factory").toUtf8());
        view::SkinPrompt::install(&prompt);
        // Learning state is global, so a learn left pending by one test would otherwise reach the
        // next.
        global_settings.learnMode = 0;
    }
    void TearDown() override
    {
        // The prompt is a member of the fixture and is installed by address, so it is taken out
        // before the fixture is destroyed.
        view::SkinPrompt::install(nullptr);
        // A test's value dialog captures its local variables by reference and must not outlive
        // that test.
        KeyboardShortcutItemDelegate::setValueDialog({});
        global_settings.keyboard_shortcuts.set({});
        qunsetenv("QUVARA_RESOURCE_ROOT");
    }

    // A user keyboard.xml with these entries, then the page built on it.
    std::unique_ptr<settings_keyboard_control> pageWith(const QList<KeyboardShorcut>& entries)
    {
        // The entries take a round trip through the file: they are saved from the shared list, and
        // the page's constructor loads them. An Undo entry joins them on the way, so three entries
        // give a list of four.
        global_settings.keyboard_shortcuts.set(entries);
        // An ASSERT macro cannot be used here because it returns without a value, and this
        // function returns the page.
        EXPECT_TRUE(keyboard::save(QString()));
        auto page = std::make_unique<settings_keyboard_control>();
        // A fixed size gives the table a definite area, which the tests that grab cells depend on.
        page->resize(700, 600);
        return page;
    }
    static QList<KeyboardShorcut> list() { return global_settings.keyboard_shortcuts.get(); }

    ScriptedPrompt prompt;
};

TEST_F(KeyboardPage, TableShowsTheEntriesAndHidesUndo)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause), shortcut(Qt::Key_W, UIActionEnum::sync),
        shortcut(Qt::Key_E, UIActionEnum::cue_stop)});
    QTableWidget* table = page->table();
    EXPECT_EQ(list().size(), 4); // and Undo
    // The table has at least 15 rows; the ones after the entries have no items.
    EXPECT_EQ(table->rowCount(), 15);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Q"));
    // The page writes two spaces between the channel and the action, and the comparison is exact.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("chann=1  action=sync value=\"0\""));
    // Undo was added after the three given entries, so its hidden row is the fourth.
    EXPECT_TRUE(table->isRowHidden(3));
    for (int row = 4; row < 15; ++row)
        EXPECT_EQ(table->item(row, 0), nullptr) << row;
    // Rows beyond the entries take no editor.
    table->edit(table->model()->index(8, 1));
    // A line edit inside the table would mean that an editor had opened on the empty row 8.
    EXPECT_EQ(table->findChild<QLineEdit*>(), nullptr);

    QList<KeyboardShorcut> many;
    // Consecutive key codes give F1 to F20. The list is set directly, without passing through a
    // file, so no Undo is added and 20 entries need exactly 20 rows, more than the minimum of 15.
    for (int i = 0; i < 20; ++i)
        many.append(shortcut(Qt::Key_F1 + i, UIActionEnum::sync));
    global_settings.keyboard_shortcuts.set(many);
    page->update_keyboard_table();
    EXPECT_EQ(table->rowCount(), 20);
}

TEST_F(KeyboardPage, KeyCellsRecordTheKeysPressed)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString stored; // portable text, empty: nothing recorded
    };
    // A plain letter is stored as the two-step sequence "S, S", while one with a modifier, or a
    // key such as CapsLock, is stored as a single step. Meta is dropped, so Ctrl+Meta+F5 becomes
    // Ctrl+F5. Keypad Enter and a modifier on its own record nothing.
    const Case cases[] = {
        {Qt::Key_S, Qt::NoModifier, QStringLiteral("S, S")},
        {Qt::Key_S, Qt::ShiftModifier, QStringLiteral("Shift+S")},
        {Qt::Key_CapsLock, Qt::NoModifier, QStringLiteral("CapsLock")},
        {Qt::Key_F5, Qt::ControlModifier | Qt::MetaModifier, QStringLiteral("Ctrl+F5")},
        {Qt::Key_Enter, Qt::KeypadModifier, QString()},
        {Qt::Key_Shift, Qt::ShiftModifier, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Every case starts from Q again, so that a case that records nothing can be recognised by
        // Q still being there.
        global_settings.keyboard_shortcuts.update([](auto& entries) { entries[0].key = QKeySequence(Qt::Key_Q); });
        // The editor is built directly for row 0, without opening it through the table, and a new
        // one per case keeps state from carrying over.
        KeyboardShortcutWidget editor(0, page.get());
        QSignalSpy finished(&editor, &KeyboardShortcutWidget::editingFinished);
        QTest::keyPress(&editor, c.key, c.modifiers);
        QTest::keyRelease(&editor, c.key, c.modifiers);
        const QString expected = c.stored.isEmpty() ? QStringLiteral("Q") : c.stored;
        EXPECT_EQ(list()[0].key.toString(QKeySequence::PortableText), expected);
        // The doubled sequence is only the stored form; the editor must not show it to the user.
        if (!c.stored.isEmpty()) {
            EXPECT_FALSE(editor.text().contains(QStringLiteral("S, S")));
        }
        // Each released key or modifier ends the editing; keypad Enter does not.
        if (c.key == Qt::Key_Enter) {
            EXPECT_EQ(finished.count(), 0);
        } else {
            EXPECT_GE(finished.count(), 1);
        }
    }
    // With the key pressed and not yet released, the text already names the key once.
    KeyboardShortcutWidget editor(0, page.get());
    QTest::keyPress(&editor, Qt::Key_S);
    EXPECT_EQ(editor.text(), QStringLiteral("S"));
}

TEST_F(KeyboardPage, LearnTakesTheNextControl)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    page->on__learnKeyboardMapPushButton_clicked();
    EXPECT_EQ(global_settings.learnMode.load(), 3);
    // Emitting the signal takes the place of operating a control. No row has been chosen, so the
    // control becomes a new last entry without a key: Q and Undo make two, the learned one makes
    // three.
    emit global_settings.control_learned(UIActionEnum::sync, 2, control_value(CONTROL_SET, 1));
    EXPECT_EQ(global_settings.learnMode.load(), 0);
    ASSERT_EQ(list().size(), 3);
    EXPECT_EQ(list().last().action, UIActionEnum::sync);
    EXPECT_TRUE(list().last().key.isEmpty());
    // Only one learn per press.
    emit global_settings.control_learned(UIActionEnum::stop, 2, control_value());
    EXPECT_EQ(list().size(), 3);

    // With a current row, learning replaces the action of that entry and keeps its key, instead of
    // adding an entry.
    page->table()->setCurrentCell(0, 0);
    page->on__learnKeyboardMapPushButton_clicked();
    emit global_settings.control_learned(UIActionEnum::cue_stop, 1, control_value(CONTROL_AUTO, 0, true));
    EXPECT_EQ(list()[0].action, UIActionEnum::cue_stop);
    EXPECT_EQ(list()[0].key, QKeySequence(Qt::Key_Q));
    // The table text is compared with the text made from the entry, which shows that the row was
    // refreshed after learning.
    EXPECT_EQ(page->table()->item(0, 1)->text(), get_keyboard_action_string(0));
}

TEST_F(KeyboardPage, FactoryResetAddDeleteAndCancel)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    page->open_settings();
    // This is the state that cancelling has to restore at the end, after a factory reset, an added
    // row and a deleted one.
    const QList<KeyboardShorcut> opened = list();

    prompt.answer = QMessageBox::No;
    page->on__factoryKeyboardMapPushButton_clicked();
    EXPECT_EQ(list(), opened);
    prompt.answer = QMessageBox::Yes;
    page->on__factoryKeyboardMapPushButton_clicked();
    // The factory map has 11 entries with Undo in front, so here the hidden row is the first, not
    // the last.
    EXPECT_EQ(list().size(), 11);
    EXPECT_EQ(list().first().action, UIActionEnum::Undo);

    page->on__addKeyboardMapPushButton_clicked();
    EXPECT_EQ(list().size(), 12);
    // The added row becomes the current one, and deleting acts on the current row: 11 entries
    // become 12 and then 11 again.
    EXPECT_EQ(page->table()->currentRow(), 11);
    page->on__delKeyboardMapPushButton_clicked();
    EXPECT_EQ(list().size(), 11);

    page->cancel_settings();
    EXPECT_EQ(list(), opened);
    // The table has to follow the restored list as well, not only the shared settings.
    EXPECT_EQ(page->table()->item(0, 0)->text(), QStringLiteral("Q"));
}

TEST_F(KeyboardPage, TypedActionTextsParseOrGoToTheValueDialog)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    QSignalSpy info(page.get(), &settings_panel::updateInfo);
    QTableWidget* table = page->table();
    // What the table's line editor hands over when editing ends.
    const auto type = [&](const QString& text) {
        QLineEdit editor(table);
        editor.setText(text);
        // Handing the text to the delegate directly tests the parsing without opening an editor.
        // Index (0, 1) is the action cell of the first entry.
        table->itemDelegate()->setModelData(&editor, table->model(), table->model()->index(0, 1));
    };

    // A single space between the fields is accepted too, although the table itself writes two
    // after the channel.
    type(QStringLiteral("chann=2 action=sync value=\"1\""));
    EXPECT_EQ(list()[0].action, UIActionEnum::sync);
    EXPECT_EQ(list()[0].channel, 2);

    // No dialog installed: the entry stays and the page says why.
    type(QStringLiteral("action=stop"));
    EXPECT_EQ(list()[0].action, UIActionEnum::sync);
    // The rejected text must not stay in the cell; it shows the kept entry again.
    EXPECT_EQ(table->item(0, 1)->text(), get_keyboard_action_string(0));
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info.last().first().toString(), QStringLiteral("Invalid action string"));

    // "action=stop" has no channel or value and so does not parse as a whole, but its action name
    // is recognised and handed to the dialog as the starting action. The dialog returns its result
    // through the references, and true means that the entry takes it.
    QStringList seen;
    KeyboardShortcutItemDelegate::setValueDialog(
        [&](QWidget*, const QString& title, UIActionEnum& action, int& channel, control_value& value) {
            seen << title << get_action_name(action);
            channel = 3;
            value = control_value(CONTROL_SET, 2);
            return true;
        });
    type(QStringLiteral("action=stop"));
    EXPECT_EQ(seen, (QStringList {QStringLiteral("Invalid action string"), QStringLiteral("stop")}));
    EXPECT_EQ(list()[0].action, UIActionEnum::stop);
    EXPECT_EQ(list()[0].channel, 3);
}

TEST_F(KeyboardPage, ApplyWritesTheFileAndAnnouncesTheMap)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    const QString user = get_keyboard_map_path(true);
    // The key is changed in the shared list and not through the table, so finding W in the file
    // shows that applying writes that list.
    global_settings.keyboard_shortcuts.update([](auto& entries) { entries[0].key = QKeySequence(Qt::Key_W); });
    // The spy starts after the change, so the count covers only what applying announces.
    QSignalSpy changed(&global_settings, &app_settings::settings_changed);
    EXPECT_TRUE(page->apply_settings());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<SettingsCategory_enum>(), SETTINGS_KEYBOARD);
    QFile file(user);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("name=\"W\""));

    // Without a user file (or factory file) the defaults load, and apply creates the file.
    QFile::remove(user);
    // The constructor loads the map, so this page has to be built after the file is removed.
    settings_keyboard_control fresh;
    EXPECT_EQ(list().size(), 11);
    EXPECT_TRUE(fresh.apply_settings());
    EXPECT_TRUE(QFile::exists(user));
}

TEST_F(KeyboardPage, FilesThatFailKeepTheMap)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause)});
    const QList<KeyboardShorcut> before = list();

    // The text breaks off inside a tag, so the XML parser must fail. The import then has to leave
    // the list untouched and name the file in its message.
    QFile bad(quvara::test::testHome() + "/bad.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<keyboard><map");
    bad.close();
    prompt.file = bad.fileName();
    page->on__ImportKeyboardMapPushButton_clicked();
    EXPECT_EQ(list(), before);
    EXPECT_TRUE(page->lastFileMessage().contains(QStringLiteral("bad.xml")));

    // A target that cannot be written: apply keeps the map in force and says so.
    const QString user = get_keyboard_map_path(true);
    // The file has to go first, as a folder cannot be created where a file of the same name
    // exists. A folder in its place makes writing fail whatever permissions the test runs with.
    QFile::remove(user);
    QDir().mkpath(user); // a folder where the file should be
    QSignalSpy changed(&global_settings, &app_settings::settings_changed);
    // A failed write does not fail the apply: it returns true and still announces the map once,
    // because the map stays in use for the session.
    EXPECT_TRUE(page->apply_settings());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(page->lastFileMessage().contains(QStringLiteral("keyboard.xml")));
    EXPECT_EQ(list(), before);
    // The failed save must not have replaced or removed what was at the target path.
    EXPECT_TRUE(QFileInfo(user).isDir());
}

// The table's action texts read in both themes, also when the theme is switched while the
// page exists (the browser's button switches the pages with the window).
TEST_F(KeyboardPage, TheTableReadsInBothThemesAcrossSwitches)
{
    auto page = pageWith({shortcut(Qt::Key_Q, UIActionEnum::play_pause), shortcut(Qt::Key_W, UIActionEnum::sync)});
    // The page inside a window, as the settings window inside the main window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page.get());
    window.resize(700, 600);
    window.show();
    // Processing events for a moment lets the window be laid out and painted before it is
    // measured.
    QTest::qWait(20);
    QTableWidget* table = page->table();
    // Measures the action cells of both entries and returns the worse contrast, so one unreadable
    // row is enough to fail. Each cell is shrunk by 2 pixels per side to keep its borders out of
    // the measurement.
    const auto lowest = [&] {
        QTest::qWait(20);
        const QImage image = table->viewport()->grab().toImage();
        double worst = 100.0;
        for (int row = 0; row < 2; ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, 1)).adjusted(2, 2, -2, -2);
            worst = std::min(worst, quvara::test::glyphContrast(image, cell, [](QRgb x, QRgb y) {
                return contrastRatio(QColor(x), QColor(y));
            }).ratio);
        }
        return worst;
    };
    const bool before = global_settings.lightTheme;
    for (const char* when : {"dark", "switched to light", "switched back to dark"}) {
        // The first pass measures the page as built; each later pass flips the theme first. The
        // labels presume that the test starts with the dark theme.
        if (std::string(when) != "dark") {
            // The browser's button: the main window converts the style sheets of everything
            // it holds, then each page turns what its sheets do not say.
            global_settings.lightTheme = !global_settings.lightTheme;
            dj::view::invertWidget(&window);
            page->updateTheme();
        }
        const double ratio = lowest();
        std::printf("[keyboard table] %s: lowest contrast %.2f, bound >= 4.5\n", when, ratio);
        EXPECT_GE(ratio, 4.5) << when;
    }
    global_settings.lightTheme = before;
    // Adding the page to the layout made the window its parent. The window is destroyed before the
    // unique_ptr, so the page would be deleted twice if it stayed a child. Removing it from the
    // layout does not change the parent, hence the second step. The checks above are EXPECTs,
    // which carry on after a failure, so this point is still reached.
    layout->removeWidget(page.get());
    page->setParent(nullptr);
}

TEST_F(KeyboardPage, RenderGallery)
{
    global_settings.keyboard_shortcuts.set({});
    const QString factory = quvara::test::testHome() + "/none";
    qputenv("QUVARA_RESOURCE_ROOT", factory.toUtf8());
    // Indexed by the light flag: 0 holds the dark page, 1 the light one.
    double meanGray[2] = {0, 0};
    for (const bool light : {false, true}) {
        // The theme is set before the page is built, so this covers the colours chosen at
        // construction, where the previous test covers switching.
        global_settings.lightTheme = light;
        settings_keyboard_control page;
        page.resize(640, 560);
        page.show();
        QTest::qWait(20);
        const QImage image = page.grab().toImage();
        EXPECT_FALSE(image.isNull());
        quvara::test::saveToGallery(image, light ? "settings_keyboard_light" : "settings_keyboard_dark");
        meanGray[light] = quvara::test::meanGreyLevel(image);
        // Every picture the page's style sheets name exists in this theme (the light theme
        // names the "_light" copies).
        static const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
        QStringList missing;
        QList<QWidget*> styled = page.findChildren<QWidget*>();
        // findChildren() leaves out the widget it is called on, so the page's own style sheet has
        // to be added.
        styled << &page;
        // The pattern captures what stands between the brackets, so "url(/a/b.png)" is checked as
        // the path /a/b.png. The paths must therefore exist as plain files or Qt resources.
        for (QWidget* w : std::as_const(styled))
            for (auto m = url.globalMatch(w->styleSheet()); m.hasNext();)
                if (const QString path = m.next().captured(1).trimmed(); !QFile::exists(path))
                    missing << path;
        EXPECT_TRUE(missing.isEmpty()) << (light ? "light: " : "dark: ") << missing.join(", ").toStdString();

        // The arrow rows draw their pictures in the key column.
        QTableWidget* table = page.table();
        int upRow = -1;
        const QList<KeyboardShorcut> entries = list();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].key == QKeySequence(Qt::Key_Up))
                upRow = i;
        // Without an entry for the Up key the row stays -1, and the test stops here before using
        // it as an index.
        ASSERT_GE(upRow, 0);
        const QRect cell = table->visualRect(table->model()->index(upRow, 0));
        const QImage cellImage = table->viewport()->grab(cell).toImage();
        // Counts pixels that stand out from the background: darker than 60 in the light theme,
        // brighter than 200 in the dark one. More than 10 of them are needed, so an empty cell or
        // a few stray pixels fail.
        int inked = 0;
        for (int y = 0; y < cellImage.height(); ++y)
            for (int x = 0; x < cellImage.width(); ++x)
                if (light ? qGray(cellImage.pixel(x, y)) < 60 : qGray(cellImage.pixel(x, y)) > 200)
                    ++inked;
        EXPECT_GT(inked, 10) << "arrow pixels: " << inked;

        // A row under the pointer takes the hover gradient: its cells differ from the same
        // cells unhovered.
        const QModelIndex hovered = table->model()->index(2, 1);
        const QRect hoverCell = table->visualRect(hovered);
        // The pointer first rests on another row, then comes to the cell.
        QTest::mouseMove(table->viewport(), hoverCell.center() + QPoint(0, 2 * hoverCell.height()));
        QTest::qWait(20);
        const QImage before = table->viewport()->grab(hoverCell).toImage();
        QTest::mouseMove(table->viewport(), hoverCell.center());
        QTest::qWait(20);
        const QImage after = table->viewport()->grab(hoverCell).toImage();
        int changed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y);
        std::printf("%s theme: %d of %lld pixels of a hovered cell changed (bound > a quarter)\n",
            light ? "light" : "dark", changed, static_cast<long long>(after.width()) * after.height());
        // A quarter of the cell has to change, which a redrawn outline or slightly altered text
        // would not reach.
        EXPECT_GT(changed, after.width() * after.height() / 4);
        quvara::test::saveToGallery(
            page.grab().toImage(), light ? "settings_keyboard_hover_light" : "settings_keyboard_hover_dark");

        // A key cell in capture shows "Press key" on its own colour (dark blue, or yellow in the
        // light theme).
        int firstShown = 0;
        // With the factory order Undo is in row 0, so the search normally ends at row 1.
        while (table->isRowHidden(firstShown))
            ++firstShown; // Undo has a row of its own, never shown
        const QRect keyCell = table->visualRect(table->model()->index(firstShown, 0));
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, keyCell.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, keyCell.center());
        // The double click opens the capture editor on the key cell.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, keyCell.center());
        // The pointer is parked near the bottom of the viewport, so that the hover gradient does
        // not mix with the colour of the capture cell.
        QTest::mouseMove(table->viewport(), QPoint(keyCell.left() + 1, table->viewport()->height() - 2));
        QTest::qWait(20);
        auto* capture = table->findChild<KeyboardShortcutWidget*>();
        ASSERT_NE(capture, nullptr);
        EXPECT_TRUE(capture->isVisible());
        const QImage captured = table->viewport()->grab(keyCell).toImage();
        // Samples 4 pixels from the left edge at half height to read the cell's own colour. Blue
        // must exceed red by more than 60 in the dark theme and the reverse in the light one; a
        // pure yellow of 255, 255, 0 passes the light check with 255 against 60.
        const QRgb centre = captured.pixel(4, captured.height() / 2);
        if (light)
            EXPECT_GT(qRed(centre), qBlue(centre) + 60) << "capture cell " << std::hex << centre;
        else
            EXPECT_GT(qBlue(centre), qRed(centre) + 60) << "capture cell " << std::hex << centre;
        quvara::test::saveToGallery(
            page.grab().toImage(), light ? "settings_keyboard_capture_light" : "settings_keyboard_capture_dark");
    }
    // The flag is global, so it is left on the dark theme for whatever runs next.
    global_settings.lightTheme = false;
    std::printf("mean grey of the page: dark %.1f, light %.1f (bound: light above dark)\n", meanGray[0], meanGray[1]);
    // Comparing the two averages catches a page that ignores the theme or has the two swapped.
    EXPECT_GT(meanGray[1], meanGray[0]);
}

} // namespace
