// The page as a person uses it: device lists, sample rates, apply and cancel, mono boxes,
// the latency slider and the element rows.
#include "AudioPageFixture.h"
#include "audio/engine/AudioDevice.h"
#include "core/global_settings.h"
#include "settings/audio/AudioElementWidget.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/settings_window.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <tuple>

namespace quvara::settings::test {

using dj::audio::AudioDevicePtr;
using dj::audio::settings_audio;

namespace {

// The raw bytes of the settings file, so that a test can tell whether its content changed at all.
// A file that cannot be opened reads as empty.
QByteArray configBytes()
{
    auto* store = dj::settings_manager::instance();
    QFile file(store->configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList itemTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// What the rows on show say, in the form of describe(): rows are reused across rebuilds,
// so a stale one would show here.
QStringList describeShownRows(settings_audio* page)
{
    QStringList out;
    for (auto* list :
        {page->findChild<QWidget*>("Oscrollareawidget"), page->findChild<QWidget*>("Iscrollareawidget")}) {
        // Only direct children are rows of this list. Spare rows stay in it hidden, and isHidden()
        // tells them apart even while the page itself is not on screen.
        const auto rows = list->findChildren<dj::audio::AudioElementWidget*>(Qt::FindDirectChildrenOnly);
        QList<dj::audio::AudioElementWidget*> shown;
        for (auto* row : rows)
            if (!row->isHidden())
                shown << row;
        // findChildren() gives the order of the children, not that on the screen. Sorting by y
        // needs the layout to have run, so callers process events first.
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        for (auto* row : shown) {
            // The item data holds the numbers of type and channel, which do not depend on the
            // labels or their language.
            QString text = QString("%1:%2")
                               .arg(row->typeBox()->currentData().toInt())
                               .arg(row->channelBox()->currentData().toInt());
            // The mono box is hidden on a stereo row, so the "m" part appears only where the user
            // can see a mono type.
            if (!row->monoTypeBox()->isHidden())
                text += QString("m%1").arg(row->monoTypeBox()->currentData().toInt());
            if (row->isInputRow())
                text += "i";
            out << text;
        }
    }
    return out;
}

} // namespace

TEST_F(AudioPageTest, RefreshKeepsDeviceObjectsAndOrder)
{
    // The name check is exact and concerns outputs only: "Default" is left out as an output, while
    // "default" and the input called "Default" stay.
    auto source = installCards({{"A", "a", 2, 0}, {"B", "b", 2, 0}, {"C", "c", 2, 0}, {"D", "d", 2, 0},
        {"E", "e", 2, 0}, {"Default", "dflt", 2, 0}, {"default", "dflt2", 2, 0}, {"Default", "in", 0, 2}});
    settings_audio* page = makePage();
    const auto before = page->getOutputDevices();
    QStringList names;
    for (const auto& d : before)
        names << d->name();
    EXPECT_EQ(names, QStringList({"A", "B", "C", "D", "E", "default"})) << "an output named exactly Default is "
                                                                          "the system's, not a card";
    EXPECT_EQ(page->getInputDevices().size(), 1) << "an input named Default is listed";

    // The higher index goes first, so that removing D does not shift B away from index 1.
    source->cards.removeAt(3);
    source->cards.removeAt(1);
    source->cards.append({"F", "f", 2, 0});
    page->GetDevices();
    const auto after = page->getOutputDevices();
    ASSERT_EQ(after.size(), 5);
    // The pointers themselves are compared: a card that stays keeps its device object across a
    // refresh. A, C, E and default move up in their old order and F joins at the end.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[4]);
    EXPECT_EQ(after[3], before[5]);
    EXPECT_EQ(after[4]->name(), "F");
}

TEST_F(AudioPageTest, SystemDefaultOutputIsTheBuiltInDevice)
{
    // The second card carries the default flag, so taking simply the first output would fail here.
    installCards({{"First", "1", 2, 0}, {"Second", "2", 2, 0, "", true}});
    settings_audio* page = makePage();
    ASSERT_TRUE(dj::audio::g_built_audio);
    EXPECT_EQ(dj::audio::g_built_audio->name(), "Second");
    EXPECT_EQ(page->getBuiltInAudioDevice(true)->name(), "Second");
    // With true the built-in device is given regardless of the settings; with false only when the
    // internal mix is stored as exactly "yes".
    EXPECT_FALSE(page->getBuiltInAudioDevice(false));
    set("internal-soundcard-mix-out", "Yes");
    EXPECT_FALSE(page->getBuiltInAudioDevice(false)) << "the comparison is case-sensitive";
    set("internal-soundcard-mix-out", "yes");
    EXPECT_EQ(page->getBuiltInAudioDevice(false)->name(), "Second");
}

TEST_F(AudioPageTest, RelatedDevicesShareACard)
{
    installCards({{"Out", "hw:1,0", 2, 0, "1", true}, {"Mic", "hw:1,1", 0, 1, "1"}, {"Other", "hw:2,0", 0, 2, "2"}});
    settings_audio* page = makePage();
    EXPECT_TRUE(settings_audio::are_devices_related("hw:1,1", "hw:1,0"));
    EXPECT_FALSE(settings_audio::are_devices_related("hw:2,0", "hw:1,0"));
    // Mic shares card 1 with the output and joins as a mono Deck 1 input. Other has two channels
    // but sits on card 2, so the default routing leaves it out.
    EXPECT_EQ(describe(page->getElements(false, false)), QStringList({"0:0", "2:0m0i"}));
}

TEST_F(AudioPageTest, SampleRateBoxOffersTheCardsRates)
{
    auto source = installCards({{"Card", "c", 2, 0, "1", true}});
    // Set before the page is made, since the page reads the rates when it enumerates the card.
    source->cards[0].rates = {44100, 48000, 96000};
    settings_audio* page = makePage();
    page->open_settings();
    auto* box = page->findChild<QComboBox*>("combobox_samplerate");
    ASSERT_TRUE(box);
    EXPECT_EQ(itemTexts(box), QStringList({"44100", "48000", "96000"}));

    // Created after open_settings(), so the counts below cover only what follows the opening.
    QSignalSpy sent(page, &settings_audio::settings_audio_changed);
    box->setCurrentIndex(1);
    EXPECT_EQ(dj::global_settings.sound.get().sampleRate, 48000);
    EXPECT_EQ(sent.size(), 1);

    // The card's own rate change shows in the box and is applied once. The notice comes
    // from the audio layer's thread: the page takes it queued.
    ASSERT_TRUE(dj::audio::sample_changer);
    // Plays the card announcing a new rate. The page's slot is queued, so without processEvents()
    // the checks would run before the page has heard of it.
    const auto cardReports = [](int rate) {
        emit dj::audio::sample_changer->samplerateChanged(rate);
        QCoreApplication::processEvents();
    };
    cardReports(96000);
    EXPECT_EQ(box->currentText(), "96000");
    EXPECT_EQ(dj::global_settings.sound.get().sampleRate, 96000);
    // One send for the user's choice and one for the card's report. Setting the box from the
    // report must not count as another choice by the user.
    EXPECT_EQ(sent.size(), 2);
    cardReports(96000);
    EXPECT_EQ(sent.size(), 2) << "the rate in force already";
    // The card does not list 22050, so the box, the rate in force and the routing all stay as they
    // were.
    cardReports(22050);
    EXPECT_EQ(box->currentText(), "96000") << "a rate the card does not list is not shown";
    EXPECT_EQ(dj::global_settings.sound.get().sampleRate, 96000);
}

TEST_F(AudioPageTest, ApplyWithoutChangesWritesAndSendsNothing)
{
    installCards({{"Card", "c", 4, 2, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    ASSERT_TRUE(dj::settings_manager::instance()->modifyWhileActive());
    // Taken after the page was made and opened, so that anything written until then does not count
    // as a change made by apply.
    const QByteArray before = configBytes();
    QSignalSpy sent(page, &settings_audio::settings_audio_changed);
    EXPECT_TRUE(page->apply_settings());
    EXPECT_EQ(sent.size(), 0);
    EXPECT_EQ(configBytes(), before);
}

TEST_F(AudioPageTest, ApplyAfterAddingARowSavesAndSendsOnce)
{
    installCards({{"Card", "c", 4, 2, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    // The default routing of this card has three rows: 0:0, 1:2 and the input 2:0i.
    const size_t rowsBefore = page->rows().size();
    page->onAdd_audio_outputs_element();
    EXPECT_EQ(size_t(page->rows().size()), rowsBefore + 1);
    // The new row equals Master: changing its type changes the first equal element.
    page->rows().last()->typeBox()->setCurrentIndex(2);
    QSignalSpy sent(page, &settings_audio::settings_audio_changed);
    EXPECT_TRUE(page->apply_settings());
    ASSERT_EQ(sent.size(), 1) << "what the user confirmed is heard at once";
    // The signal's first argument carries the whole routing, so the receiver need not ask the page
    // for it.
    const auto elements = sent.front().front().value<std::vector<dj::audio::AudioElement>>();
    // The added element equals the first one, 0:0. The type change reaches the first match, so the
    // front becomes 2:0 and the new element at the end keeps 0:0.
    EXPECT_EQ(describe(elements), QStringList({"2:0", "1:2", "2:0i", "0:0"}));
    EXPECT_EQ(get("audio-elements-num"), "4") << "Master, Headphones, Deck 1 and the new row";
    // Apply writes latency and rate too, although the user touched only the rows.
    EXPECT_EQ(get("outputs-latency"), "128");
    EXPECT_FALSE(get("outputs-samplerate").isEmpty());
    EXPECT_EQ(get("internal-soundcard-mix-out"), "no");

    // And the next start reads what was saved.
    dj::settings_manager::instance()->modifyWhileActive();
    // Ends the manager together with its pages, so that the four elements below can only come from
    // the store.
    dj::settings_manager::release();
    settings_audio* again = makePage();
    EXPECT_EQ(again->getElements(false, false).size(), 4u);
}

// Runs add, cancel and apply through the settings window and not by calling the page directly,
// which shows that the window passes both on to its page.
TEST_F(AudioPageTest, TheSettingsWindowsOkAndCancelApplyAndRevertThePage)
{
    installCards({{"Card", "c", 4, 2, "1", true}});
    // The manager creates its window through this factory, so it has to be set before the first
    // show_settings_window().
    dj::settings_manager::setWindowFactory([] { return new dj::settings_window; });
    settings_audio* page = makePage();
    auto* store = dj::settings_manager::instance();
    store->show_settings_window(true);
    auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
    ASSERT_TRUE(window);
    ASSERT_EQ(window->pageAt(0), page) << "the audio tab is placed at once";
    QSignalSpy sent(page, &settings_audio::settings_audio_changed);

    // Taken after the window opened, as this is the state that cancelling has to bring back.
    const auto opened = describe(page->elements());
    page->onAdd_audio_outputs_element();
    window->cancel_settings();
    EXPECT_EQ(describe(page->elements()), opened);
    EXPECT_EQ(sent.size(), 0);

    // The window is opened again, which begins a new round of changes after the cancelled one.
    store->show_settings_window(true);
    page->onAdd_audio_outputs_element();
    page->rows().last()->typeBox()->setCurrentIndex(2);
    window->apply_settings();
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(get("audio-elements-num"), "4");
    dj::settings_manager::release();
    // The factory is static and would otherwise stay in force for later tests.
    dj::settings_manager::setWindowFactory(nullptr);
}

TEST_F(AudioPageTest, CancelRestoresTheStateOfOpen)
{
    // The second card gives the device box something to change to, so that cancelling has a
    // selected output to restore as well as the rows.
    installCards({{"Card", "c", 4, 2, "1", true}, {"Second", "s", 2, 0, "2"}});
    settings_audio* page = makePage();
    page->open_settings();
    const auto opened = describe(page->elements());
    const auto params = page->pendingParams();
    page->onAdd_audio_outputs_element();
    // rows() is asked again for each removal, because the list changes with it and a pointer to
    // the removed row must not be used.
    page->onRemove_audio_element(page->rows().front());
    page->onRemove_audio_element(page->rows().front());
    auto* devices = page->findChild<QComboBox*>("_audioDeviceComboBox");
    // Choosing a card takes effect on the page at once, before any apply, so cancel has to undo
    // the selected card and its text too.
    devices->setCurrentIndex(1);
    EXPECT_EQ(page->currentOutputIndex(), 1);
    page->cancel_settings();
    EXPECT_EQ(describe(page->elements()), opened);
    EXPECT_EQ(page->pendingParams(), params);
    EXPECT_EQ(page->currentOutputIndex(), 0);
    EXPECT_EQ(page->defaultOutputText(), "Card;c;0");
}

TEST_F(AudioPageTest, RemovingEveryRowThenApplyKeepsOneOutput)
{
    // The default card is second, so the check below tells the system default from the first card
    // in the list.
    installCards({{"Other", "o", 2, 0, "2"}, {"Speakers", "s", 2, 0, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    // Each removal shortens the list, so the loop takes the front row until none is left.
    while (!page->rows().isEmpty())
        page->onRemove_audio_element(page->rows().front());
    // An empty routing would be silent, so apply puts in one element on the system default output
    // and shows a row for it.
    EXPECT_TRUE(page->apply_settings());
    ASSERT_EQ(page->elements().size(), 1u);
    EXPECT_EQ(page->elements().front().device->name(), "Speakers");
    EXPECT_EQ(page->rows().size(), 1);
}

TEST_F(AudioPageTest, MonoSplitAndMerge)
{
    struct Case
    {
        const char* what;
        int outputs;
        int inputs;
        bool outputsBox; // the Output box's check box, else the Input box's
        QStringList split;
        QStringList merged;
    };
    // Splitting turns a pair into two mono elements of type 2: 0:0 becomes 0:0m2 and 0:1m2. The
    // Output box leaves the input 2:0i alone. An input with a single channel is mono already, so
    // neither splitting nor merging changes it.
    const Case cases[] = {
        {"four outputs", 4, 2, true, {"0:0m2", "0:1m2", "1:2m2", "1:3m2", "2:0i"}, {"0:0", "1:2", "2:0i"}},
        {"one-channel input", 2, 1, false, {"0:0", "2:0m0i"}, {"0:0", "2:0m0i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshStore();
        installCards({{"Card", "c", c.outputs, c.inputs, "1", true}});
        settings_audio* page = makePage();
        page->resize(900, 700);
        // The page has to be shown for the lists to lay out their rows, and describeShownRows()
        // sorts by the resulting positions.
        page->show();
        page->open_settings();
        auto* box = page->findChild<SvgCheckBox*>(c.outputsBox ? "_monoOutputsCheckBox" : "_monoInputsCheckBox");
        ASSERT_TRUE(box);
        box->setChecked(true);
        EXPECT_EQ(describe(page->elements()), c.split);
        QCoreApplication::processEvents(); // the lists lay their rows out
        EXPECT_EQ(describeShownRows(page), c.split);
        box->setChecked(false);
        // The halves join again into the pairs they came from, so splitting and merging ends at
        // the routing it started with.
        EXPECT_EQ(describe(page->elements()), c.merged);
        // Opening again rebuilds the rows after their number fell from five to three in the first
        // case. The two left over must be hidden and not show old values.
        page->open_settings();
        QCoreApplication::processEvents();
        EXPECT_EQ(describeShownRows(page), describe(page->elements())) << "a rebuild shows no spare row";
    }
}

TEST_F(AudioPageTest, MergeDropsLoneMonoOutputsAndKeepsOneOutput)
{
    installCards({{"Card", "c", 4, 0, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    auto* box = page->findChild<SvgCheckBox*>("_monoOutputsCheckBox");
    box->setChecked(true);
    // The two default pairs are now four rows: 0:0, 0:1, 1:2 and 1:3.
    ASSERT_EQ(page->rows().size(), 4);
    // Leave Master's left half only, and Headphones' right half only.
    page->onRemove_audio_element(page->rows()[1]);
    // Index 1 again: once 0:1 is gone, 1:2 has moved up into its place. What remains is 0:0 and
    // 1:3, two halves without a partner.
    page->onRemove_audio_element(page->rows()[1]);
    ASSERT_EQ(describe(page->elements()), QStringList({"0:0m2", "1:3m2"}));
    box->setChecked(false);
    EXPECT_EQ(describe(page->elements()), QStringList({"0:0"})) << "merging away every output adds one";
}

TEST_F(AudioPageTest, LatencySliderAppliesOnClickNotDuringADrag)
{
    installCards({{"Card", "c", 2, 0, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    // Five ticks, one for each latency step, evenly spaced 59 pixels apart.
    EXPECT_EQ(page->latencyTickPositions(), QList<int>({4, 63, 122, 181, 240}));
    auto* slider = page->findChild<QSlider*>("_latencyHorizontalSlider");
    ASSERT_TRUE(slider);
    // Slider positions count the steps from 0, so 1 stands for 128 and 2 for 256.
    EXPECT_EQ(slider->value(), 1);
    // Makes the latency in force agree with the slider, so that a return to position 1 really is
    // no change.
    dj::global_settings.sound.update([](dj::cfg_sound_params& p) { p.latency = 128; });

    QSignalSpy sent(page, &settings_audio::settings_audio_changed);
    // Plays a drag: while the slider is held down, setValue() must not apply anything, and the
    // release decides by the final value.
    slider->setSliderDown(true);
    slider->setValue(4);
    slider->setValue(1);
    slider->setSliderDown(false);
    EXPECT_EQ(sent.size(), 0) << "back where it started: nothing to apply";

    // The slider is not held down here, so the change is applied at once: stored, put into the
    // global parameters and sent.
    slider->setValue(2); // a groove click
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(get("outputs-latency"), "256");
    EXPECT_EQ(dj::global_settings.sound.get().latency, 256);
}

TEST_F(AudioPageTest, RowsOfferWhatTheDeviceHas)
{
    // Three outputs and one input give one row each for a stereo Master, a mono Headphones on the
    // third output and a mono Deck 1 input.
    installCards({{"Card", "c", 3, 1, "1", true}});
    settings_audio* page = makePage();
    page->open_settings();
    ASSERT_EQ(page->rows().size(), 3);
    dj::audio::AudioElementWidget* master = page->rows()[0];
    dj::audio::AudioElementWidget* deck = page->rows()[2];
    EXPECT_EQ(itemTexts(master->typeBox()),
        QStringList({"Master", "Headphones", "Deck 1", "Deck 2", "Deck 3", "Deck 4"}));
    // A pair at output 3 would need a fourth channel, so the stereo row has one choice. The mono
    // Headphones row can take any of the three outputs.
    EXPECT_EQ(itemTexts(master->channelBox()), QStringList({"Outputs 1&2"})) << "complete pairs only";
    EXPECT_EQ(itemTexts(page->rows()[1]->channelBox()), QStringList({"Output 1", "Output 2", "Output 3"}));
    // An input row offers decks and timecode, but not Master or Headphones, which exist only as
    // outputs.
    EXPECT_EQ(itemTexts(deck->typeBox()),
        QStringList({"Deck 1", "Deck 2", "Deck 3", "Deck 4", "Timecode 1", "Timecode 2"}));
    EXPECT_EQ(itemTexts(deck->channelBox()), QStringList({"Input 1"}));

    // Index 2 is Deck 1 in an output row's list, and the element behind the row changes with the
    // box.
    master->typeBox()->setCurrentIndex(2);
    EXPECT_EQ(page->elements().front().type, dj::audio::AUDIO_ELEMENT_DECK1);
    // Goes through the button's signal, as a click does, so the connection to the page is tested
    // too. The row and its element have to go together.
    emit master->deleteButton()->clickedSvg(nullptr);
    EXPECT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->elements().size(), 2u);
}

TEST_F(AudioPageTest, MasterPickerOffersOtherCardsAndStoresTheChoice)
{
    installCards({{"Card", "c", 2, 0, "1", true}, {"Laptop", "l", 2, 0, "2"}, {"Pad X MIDI out", "p", 2, 0, "3"},
        {"X", "x", 2, 0, "4"}, {"Synth MIDI out", "y", 2, 0, "5"}});
    // The picker leaves out outputs that belong to a controller, recognised by its port names. It
    // is set before the page fills the picker.
    dj::audio::setControllerProvider([] {
        dj::console_id pad;
        pad.portNames = {"X MIDI", QString()};
        dj::console_id odd;
        odd.portNames = {" MIDI"};
        return QList<dj::console_id>({pad, odd});
    });
    settings_audio* page = makePage();
    page->open_settings();
    MasterOutComboBox* picker = page->getMasterCombobox();
    ASSERT_TRUE(picker);
    // Card is missing as the current output, and "Pad X MIDI out" because its name contains the
    // port name "X MIDI". The card "X" stays although it is only a part of that port name, and the
    // port name " MIDI" does not remove "Synth MIDI out".
    EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Laptop", "X", "Synth MIDI out"}));
    // The argument is the index of the output to leave out, so Card returns and Laptop goes. The
    // next call restores the list that the choice below relies on.
    picker->populateBox(1);
    EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Card", "X", "Synth MIDI out"}));
    picker->populateBox(0);

    QSignalSpy sent(page, &settings_audio::settings_audio_changed);
    // Row 0 is Off, so row 1 is Laptop. Choosing it stores the switch and the card's name and
    // sends the routing once, with the copy of the master as the last element.
    picker->setCurrentIndex(1);
    EXPECT_EQ(get("internal-soundcard-mix-out"), "yes");
    EXPECT_EQ(get("default-master"), "Laptop");
    ASSERT_EQ(sent.size(), 1);
    const auto elements = sent.front().front().value<std::vector<dj::audio::AudioElement>>();
    EXPECT_EQ(elements.back().device->name(), "Laptop") << "the copy of the master";
    // Off turns the mix off in the store again.
    picker->setCurrentIndex(0);
    EXPECT_EQ(get("internal-soundcard-mix-out"), "no");
    dj::audio::setControllerProvider(nullptr);

    // From here the page has no picker, so getMasterCombobox() gives null and later calls have to
    // cope with that.
    page->deleteBox();
    EXPECT_FALSE(page->getMasterCombobox());
    EXPECT_TRUE(page->apply_settings()) << "an apply after the picker went does nothing with it";
}

TEST_F(AudioPageTest, PickerNeverOffersTheExcludedCard)
{
    installCards({{"Card", "c", 2, 0, "1", true}, {"Laptop", "l", 2, 0, "2"}, {"Dock", "d", 2, 0, "3"}});
    settings_audio* page = makePage();
    page->open_settings();
    MasterOutComboBox* picker = page->getMasterCombobox();
    ASSERT_TRUE(picker);
    // Index 2 is Dock, which is not the current output: the argument alone decides what is left
    // out.
    picker->populateBox(2);
    EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Card", "Laptop"}));
    // The item data holds the device index, so this checks what a choice would select and not just
    // the text shown.
    for (int row = 0; row < picker->count(); ++row)
        EXPECT_NE(picker->itemData(row).toInt(), 2) << "row " << row;
    // -1 matches no device, so all three cards are offered, the current output included.
    picker->populateBox(-1);
    EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Card", "Laptop", "Dock"}));
}

TEST_F(AudioPageTest, ADriverResetOfTheCurrentCardReappliesOnceAfterTheTimer)
{
    // The layer's own card, so that it counts as still active when the timer fires.
    installCards({{"Null output 1", "null:output1", 2, 0, "1", true}, {"Other", "o", 2, 0, "2"}});
    settings_audio* page = makePage();
    page->open_settings();
    // Kept so that the resets can be sent from this very object and compared with the device of
    // the routing sent later.
    const AudioDevicePtr current = page->getCurrentOutputDevice();
    ASSERT_TRUE(current);
    ASSERT_EQ(current->name(), "Null output 1");
    ASSERT_TRUE(current->isOutputDeviceActive());
    AudioDevicePtr other;
    for (const AudioDevicePtr& d : page->getOutputDevices())
        if (d != current)
            other = d;
    ASSERT_TRUE(other);
    // Nothing in the program reports a driver reset yet: the test plays the driver.
    for (const AudioDevicePtr& d : {current, other})
        QObject::connect(d.get(), &dj::audio::AudioDevice::asioDriverReset, page, &settings_audio::onAsioDriverReset);
    QSignalSpy sent(page, &settings_audio::settings_audio_changed);

    emit other->asioDriverReset();
    // Longer than the page waits before it applies again, so a send caused by the wrong card would
    // have shown up by now.
    QTest::qWait(600);
    EXPECT_EQ(sent.size(), 0) << "another card's reset is not ours";

    QElapsedTimer clock;
    clock.start();
    emit current->asioDriverReset();
    // Shorter than that wait, so the second reset arrives while the timer for the first is still
    // running.
    QTest::qWait(150);
    emit current->asioDriverReset(); // a second reset restarts the wait
    ASSERT_TRUE(sent.wait(5000));
    const qint64 waited = clock.elapsed();
    std::printf("re-applied %lld ms after the first of two resets 150 ms apart (at least 450 - timer slack)\n",
        static_cast<long long>(waited));
    // The resets come at 0 and 150 ms, and the wait of 300 ms counts from the second, which gives
    // about 450. A timer that was not restarted would fire near 300 and fail; 420 leaves 30 ms for
    // an early timer.
    EXPECT_GE(waited, 420);
    // Time enough for a second send, which would come if each reset had a timer of its own.
    QTest::qWait(600);
    EXPECT_EQ(sent.size(), 1);
    // The page counts as applying from the send until onOutputsSettingsApplied(), which this test
    // calls itself further down.
    EXPECT_TRUE(page->isApplying());
    const auto elements = sent.front().front().value<std::vector<dj::audio::AudioElement>>();
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.front().device, current);

    // Resets in this state are dropped and not kept for later: after the application ends it takes
    // a new reset to cause the second send.
    emit current->asioDriverReset();
    QTest::qWait(600);
    EXPECT_EQ(sent.size(), 1) << "no reset while an application is under way";
    page->onOutputsSettingsApplied();
    emit current->asioDriverReset();
    ASSERT_TRUE(sent.wait(5000));
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(AudioPageTest, ConsoleDetectionReadsTheUsbTree)
{
    QTemporaryDir root;
    // Builds a small copy of the system's USB tree: one directory for each device, with the vendor
    // and product ids in a file each.
    for (auto [dir, vendor, product] : {std::tuple {"1-1", "1234", "abcd"}, std::tuple {"1-2", "0f0f", "0001"}}) {
        QDir(root.path()).mkpath(dir);
        QFile v(root.filePath(QString(dir) + "/idVendor"));
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        // The system's own files end with a newline, so the reader has to strip it before
        // comparing. The files close at the end of each round, which writes them out before the
        // lookup.
        v.write(QByteArray(vendor) + "\n");
        QFile p(root.filePath(QString(dir) + "/idProduct"));
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.write(QByteArray(product) + "\n");
    }
    settings_audio::setUsbDeviceRoot(root.path());
    // The argument is a list of vendor:product pairs separated by semicolons. The first pair
    // matches no device and the second does, without regard to upper or lower case, so one match
    // is enough.
    EXPECT_TRUE(settings_audio::isConsolePresent("9999:1;1234:ABCD"));
    // The vendor matches but the product differs in its last digit, so both parts have to agree.
    EXPECT_FALSE(settings_audio::isConsolePresent("1234:abce"));
    EXPECT_FALSE(settings_audio::isConsolePresent(""));
    EXPECT_FALSE(settings_audio::isConsolePresent(";"));
    // The root is static and the temporary directory goes away with this test, so the real path is
    // put back.
    settings_audio::setUsbDeviceRoot("/sys/bus/usb/devices");
}

} // namespace quvara::settings::test
