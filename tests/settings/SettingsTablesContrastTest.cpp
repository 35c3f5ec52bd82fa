// Every table and list of the settings pages reads against its rows in both themes and
// after the browser's button switched the theme back and forth: each is rendered offscreen
// with a few rows and the glyph and background pixels of its cells are measured.
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/MetaTypes.h"
#include "core/MidiMessageParser.h"
#include "core/SettingsWindowBase.h"
#include "core/TextContrast.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingData.h"
#include "midi/MidiController.h"
#include "midi/keyboard/KeyboardMap.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "settings/controllers/MappingTableDelegates.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "settings/controllers/midi_controller_edit.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/effects/settings_effects.h"
#include "settings/settings_keyboard_control.h"
#include "settings/vjing/SettingsVjing.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionView.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "support/GlyphContrast.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/invertWidget.h"

#include <QApplication>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace dj;
namespace layer = quvara::platform::midi;

// Fills the first two columns and replaces the row count. When second is shorter than first,
// value() gives an empty string, so passing {} leaves column 1 blank and lowestContrast skips it.
// The table owns the items.
void fillTable(QTableWidget* table, const QStringList& first, const QStringList& second)
{
    table->setRowCount(int(first.size()));
    for (int row = 0; row < first.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(first[row]));
        table->setItem(row, 1, new QTableWidgetItem(second.value(row)));
    }
}

// Appends to the rows already there. A view on another kind of model is left as it is; if it then
// shows no text, lowestContrast returns 0 and the test fails instead of passing unnoticed.
void fillList(QAbstractItemView* view, const QStringList& rows)
{
    auto* model = qobject_cast<QStandardItemModel*>(view->model());
    if (!model)
        return;
    for (const QString& text : rows)
        model->appendRow(new QStandardItem(text));
}

// The lowest contrast of the view's texts: every cell showing text in its first rows.
double lowestContrast(QAbstractItemView* view, QString* where)
{
    // Layout and repaints still pending after a show or a theme switch must finish before the
    // picture is taken.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    // Grabbing the viewport, not the whole view, puts the picture in the same coordinates as
    // visualRect.
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    double worst = 100.0;
    int texts = 0;
    QAbstractItemModel* model = view->model();
    const auto measure = [&](const QModelIndex& index) {
        // A number is drawn as a picture (the mapping editor's type column), not as text.
        const QVariant shown = index.data(Qt::DisplayRole);
        if (shown.typeId() != QMetaType::QString || shown.toString().trimmed().isEmpty())
            return;
        // The inset of 2 pixels keeps grid lines and cell borders out of the measurement, and the
        // intersection drops what is scrolled out of sight. A cell of 100 by 20 is measured as 96
        // by 16; one only 9 high shrinks to 5 and is skipped.
        const QRect cell = view->visualRect(index).adjusted(2, 2, -2, -2).intersected(view->viewport()->rect());
        if (cell.width() < 6 || cell.height() < 6) // a hidden row or column
            return;
        // Counted only after the text and size checks, so rows that exist but cannot be seen still
        // end in "no text on screen".
        ++texts;
        const double ratio = quvara::test::glyphContrast(image, cell, [](QRgb a, QRgb b) {
            return contrastRatio(QColor(a), QColor(b));
        }).ratio;
        if (ratio < worst) {
            worst = ratio;
            *where = "\"" + index.data().toString() + "\"";
        }
    };
    // A lambda cannot name itself, so it receives itself as self. The written return type is
    // needed because the recursive call comes before a type could be deduced.
    const auto walk = [&](const auto& self, const QModelIndex& parent) -> void {
        // Four rows per level are enough to meet normal and alternate rows while keeping large
        // trees quick.
        for (int row = 0; row < std::min(model->rowCount(parent), 4); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column)
                measure(model->index(row, column, parent));
            // Without this check a model that ignores the parent would recurse without end.
            // Children hang under column 0; those of a collapsed item have an empty rectangle and
            // are dropped by the size check.
            if (qobject_cast<QTreeView*>(view)) // flat models answer any parent with their rows
                self(self, model->index(row, 0, parent));
        }
    };
    walk(walk, QModelIndex());
    if (texts == 0)
        *where = QStringLiteral("no text on screen");
    // Zero lies below the bound of the test, so an empty or hidden view fails instead of counting
    // as perfectly readable.
    return texts == 0 ? 0.0 : worst;
}

// Holds what the pages are built on: a reference MIDI backend in place of real devices, the
// controller settings and the effect configuration. They outlive each page, which only borrows
// them through raw pointers.
class SettingsTablesContrast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCoreMetaTypes();
        // The backend goes in before ControllerSettings is made, so that no real MIDI device is
        // involved from the start.
        layer::installBackend(ref);
        ref->setVirtualClock(true);
        global_settings.controllers.set({});
        controllers = std::make_unique<midi::ControllerSettings>();
        effects = std::make_unique<audio::EffectConfig>();
    }
    void TearDown() override
    {
        // The theme, controllers and shortcuts are process-wide and would leak into later tests.
        // The owners go first and the backend last, because the controller objects are built on
        // top of it.
        global_settings.lightTheme = false;
        ModalDialogManager::release();
        effects.reset();
        controllers.reset();
        midi::MidiController::release();
        layer::installBackend(nullptr);
        global_settings.controllers.set({});
        global_settings.keyboard_shortcuts.set({});
    }

    // The fixture keeps its own reference, so the backend still exists after
    // installBackend(nullptr).
    std::shared_ptr<layer::ReferenceMidiBackend> ref = std::make_shared<layer::ReferenceMidiBackend>();
    std::unique_ptr<midi::ControllerSettings> controllers;
    std::unique_ptr<audio::EffectConfig> effects;
    // The mapping editor is given the address of this member, so it must live longer than the
    // page.
    MappingData mapping;
};

// One table of a page: the page built into the window standing for the main window, the
// view that shows the rows, filled with a few.
struct Case
{
    const char* what;
    // Makes the page as a child of host. The test deletes it at the end of each round.
    std::function<QWidget*(QWidget* host)> build;
    // Finds the view and, where the page has no rows of its own, fills it. It runs once per
    // starting theme, so data kept between rounds must be cleared first.
    std::function<QAbstractItemView*(QWidget* page)> view;
};

TEST_F(SettingsTablesContrast, EveryTableReadsInBothThemesAndAfterSwitchingBothWays)
{
    const QStringList names {QStringLiteral("Quvara Pad"), QStringLiteral("Second Deck Pad"), QStringLiteral("Mixer")};
    const QStringList notes {QStringLiteral("Factory mapping"), QStringLiteral("My own"), QStringLiteral("Jog wheels")};
    // The keyboard case below fills nothing itself, so its shortcuts have to be in place before
    // the page is built.
    global_settings.keyboard_shortcuts.set({{UIActionEnum::play_pause, 1, control_value(CONTROL_SET, 0), QKeySequence(Qt::Key_Q)},
        {UIActionEnum::sync, 1, control_value(CONTROL_SET, 0), QKeySequence(Qt::Key_W)}});
    ASSERT_TRUE(keyboard::save(QString()));
    // The video-mixing page's listing or selection, filled with these rows.
    const auto vjingList = [](bool selection, const QStringList& rows) {
        // Both values are captured by copy because the returned function runs long after this call
        // has ended.
        return [selection, rows](QWidget* page) {
            Ui_settingsVjing* form = static_cast<SettingsVjing*>(page)->form();
            QAbstractItemView* view = selection ? static_cast<QAbstractItemView*>(form->selectionView) : form->listingView;
            fillList(view, rows);
            return view;
        };
    };
    const Case cases[] = {
        {"keyboard: shortcuts",
            [&](QWidget* host) { return new settings_keyboard_control(host); },
            [&](QWidget* page) { return static_cast<settings_keyboard_control*>(page)->table(); }},
        {"controllers: devices",
            [&](QWidget* host) { return new settings_mapping(controllers.get(), host); },
            [&](QWidget* page) {
                auto* table = static_cast<settings_mapping*>(page)->deviceTable();
                fillTable(table, names, {});
                QList<console_id> consoles;
                for (const QString& name : names) {
                    console_id id;
                    id.portNames = {name};
                    consoles << id;
                }
                // The delegate gets one console per row, in the order of the names, to go with the
                // items put in the table.
                static_cast<device_table_item_delegate*>(table->itemDelegate())->setConsoles(consoles);
                return table;
            }},
        {"controllers: mappings",
            [&](QWidget* host) { return new settings_mapping(controllers.get(), host); },
            [&](QWidget* page) {
                auto* table = static_cast<settings_mapping*>(page)->mappingTable();
                fillTable(table, names, notes);
                // The first is the file in use (drawn in the accent colour), the second the
                // user's own (its path under the description).
                QList<ConsoleMapping> mappings;
                // Built in the same order as the table rows, so that row i and mapping i describe
                // the same file.
                for (int i = 0; i < names.size(); ++i) {
                    ConsoleMapping mapping;
                    mapping.mapName = names[i];
                    mapping.description = notes[i];
                    mappings << mapping;
                }
                static_cast<mapping_table_item_delegate*>(table->itemDelegate())
                    ->setMappings(mappings, {false, true, false}, 0);
                return table;
            }},
        {"controller edit: commands",
            [&](QWidget* host) { return new midi_controller_edit(controllers.get(), 0, host); },
            [&](QWidget* page) {
                auto* table = static_cast<midi_controller_edit*>(page)->table();
                fillTable(table, {QStringLiteral("PLAY"), QStringLiteral("CUE")}, {QStringLiteral("Play / Pause"), QStringLiteral("Cue")});
                return table;
            }},
        {"mapping editor: commands",
            [&](QWidget* host) { return new midi_mapping_widget2(host); },
            [&](QWidget* page) {
                mapping.console.portNames = {names[0]};
                // The member still holds the actions of the previous theme's round; without
                // clearing it the second round would list six commands instead of three.
                mapping.actions.clear();
                for (int i = 0; i < names.size(); ++i) {
                    ConsoleAction action;
                    action.control.name = names[i];
                    InputConsoleMessage input;
                    // Adding i gives each command its own input: 0x7F2490, 0x7F2491 and 0x7F2492
                    // before the bytes are reversed.
                    input.message = int(midi_endian_reverse(uint32_t(0x7F2490 + i)));
                    action.control.input.append(input);
                    action.action = UIActionEnum::play_pause;
                    action.channel = 1;
                    mapping.actions << action;
                }
                auto* editor = static_cast<midi_mapping_widget2*>(page);
                editor->startMapping(&mapping);
                return static_cast<QAbstractItemView*>(editor->form()->commandList);
            }},
        {"mapping editor: actions",
            [&](QWidget* host) { return new midi_mapping_widget2(host); },
            [&](QWidget* page) {
                QListWidget* list = static_cast<midi_mapping_widget2*>(page)->form()->actionsListWidget;
                list->clear();
                list->addItems(notes);
                return list;
            }},
        {"effects: custom effects",
            [&](QWidget* host) { return new audio::settings_effects(effects.get(), host); },
            [&](QWidget* page) { return static_cast<audio::settings_effects*>(page)->tree(); }},
        {"video mixing: loops", [&](QWidget* host) { return new SettingsVjing(host); }, vjingList(false, names)},
        {"video mixing: selection", [&](QWidget* host) { return new SettingsVjing(host); }, vjingList(true, notes)},
    };
    // Nine cases, two starting themes and three steps make 54 measurements.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Colours chosen while building and colours converted by a later switch come about in
        // different ways, so each theme is tried as the starting one.
        for (const bool startLight : {false, true}) {
            // Set before the page is built, since a page takes its first colours from this flag.
            global_settings.lightTheme = startLight;
            QWidget host;
            // The manager must know the host before a page is built into it.
            ModalDialogManager::instance()->setHostWindow(&host);
            auto* layout = new QVBoxLayout(&host);
            QWidget* page = c.build(&host);
            // Changing the window flags hides a widget, which is why the page is shown again
            // explicitly below.
            page->setWindowFlags(Qt::Widget); // a dialog shown inside the host, as on a page
            layout->addWidget(page);
            host.resize(1000, 800);
            host.show();
            page->show();
            QAbstractItemView* view = c.view(page);
            // The part of the page holding the view is on screen, as once a person has a
            // controller plugged in or chose video loops.
            for (QWidget* w = view; w && w != page; w = w->parentWidget())
                w->show();
            // The browser's button: the main window converts its style sheets (the settings
            // window is one of its children), then every page follows.
            const auto switchTheme = [&] {
                // The flag changes before the conversion and the page update, so that both work
                // towards the new theme.
                global_settings.lightTheme = !global_settings.lightTheme;
                dj::view::invertWidget(&host);
                // A page of another type gets only the style sheet conversion.
                if (auto* settingsPage = qobject_cast<SettingsPageBase*>(page))
                    settingsPage->updateTheme();
            };
            const char* const steps[] = {startLight ? "built light" : "built dark",
                startLight ? "switched to dark" : "switched to light",
                startLight ? "switched back to light" : "switched back to dark"};
            for (int step = 0; step < 3; ++step) {
                // Step 0 measures the page as built, step 1 the other theme and step 2 the return,
                // which shows colours that do not survive the round trip.
                if (step > 0)
                    switchTheme();
                QString where;
                const double ratio = lowestContrast(view, &where);
                std::printf("[settings tables] %s, %s: lowest contrast %.2f (%s), bound >= 4.5\n", c.what,
                    steps[step], ratio, qPrintable(where));
                // A failed expectation does not end the test, so the remaining steps and cases are
                // still measured and the cleanup below still runs.
                EXPECT_GE(ratio, 4.5) << c.what << ", " << steps[step] << ": " << where.toStdString();
            }
            host.hide();
            // The page goes while its host and the fixture's settings still exist. Deleting it
            // also takes it out of the host's children, so the host does not delete it again. The
            // manager is released before the host it points to leaves scope.
            delete page;
            ModalDialogManager::release();
        }
    }
}

} // namespace
