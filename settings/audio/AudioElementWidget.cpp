/*
 * Shows one audio routing as a row of combo boxes and writes the user's choices straight into the
 * page's element vector. The row keeps a copy of its element and finds the original by equality,
 * so each edit has to change both alike. A choice goes through applyChange() into the vector, and
 * UpdateUI() then refills the boxes, because the channel choices depend on the mono setting. While
 * boxes are being filled, m_populating stops their signals from being taken for user choices.
 */
#include "settings/audio/AudioElementWidget.h"

#include "audio/engine/AudioDevice.h"
#include "core/global_settings.h"
#include "settings/audio/settings_audio.h"
#include "view/widgets/SvgButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

const QString kRowComboStyle = QStringLiteral(
    "QComboBox { padding-left: 10px; padding-right: 10px; color: #b3b3b3; background-color: #191919; border: 1px "
    "solid #000000; font-family: \"roboto\"; font-size: 13px;}"
    "QComboBox:hover { color: #ffffff; background-color: #2b2b2b;}"
    "QAbstractItemView { border: 1px solid #000000; outline: none; font-family: \"roboto\"; font-size: 13px;}"
    "QAbstractItemView::item { padding-left: 8px; color: #b3b3b3; background-color: #191919; height: 26px;}"
    "QAbstractItemView::item::disabled { color: #808080;}"
    "QComboBox::drop-down { border: 0px; padding-right: 10px;}"
    "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px;}"
    "QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_close.svg); width: 18px; height: "
    "18px;}");

// The position in this table is the value stored in monoType, so the order must not change.
const char* const kMonoTypes[] = {"left", "right", "mono"};

void listView(QComboBox& box)
{
    auto* view = new QListView(&box);
    view->setAlternatingRowColors(true);
    // The box takes ownership of the view.
    box.setView(view);
}

using Items = QList<std::pair<QString, int>>;

// Refills a box only when its items differ: a refill lays its list out again for nothing.
void setItems(QComboBox& box, const Items& items)
{
    // Both text and data are compared. On a match the current selection is left alone as well.
    bool same = box.count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box.itemText(i) == items[i].first && box.itemData(i).toInt() == items[i].second;
    if (same)
        return;
    // Clearing and adding items emit currentIndexChanged, so callers set m_populating first and
    // restore the selection afterwards.
    box.clear();
    for (const auto& [text, data] : items)
        box.addItem(text, data);
}

} // namespace

// The element is copied, but the vector is only pointed to: it must outlive the row or be replaced
// through rebind(). The combo boxes are members that also have this widget as parent; they are
// destroyed before the QWidget base and leave its child list then, so they are not deleted twice.
AudioElementWidget::AudioElementWidget(
    std::vector<AudioElement>* elements, AudioElement* element, bool input, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , m_copy(*element)
    , m_elements(elements)
    , m_type(this)
    , m_monoType(this)
    , m_channel(this)
    , m_input(input)
{
    m_line = new QFrame(this);
    m_delete = new SvgButton(":/settings/res/settings/remove_sett.svg", this, true, false);
    m_spacerLeft = new QSpacerItem(81, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spacerA = new QSpacerItem(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spacerB = new QSpacerItem(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spacerC = new QSpacerItem(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Uses the line, the delete button and the spacers, so they have to exist before this call.
    SetupUI();
    // These names are also the keys of the help texts registered below; change both together.
    m_type.setObjectName(input ? "hAudioInputType" : "hAudioOutputType");
    m_channel.setObjectName(input ? "hAudioInputs" : "hAudioOutputs");
    m_delete->setObjectName(input ? "hAudioRemoveInput" : "hAudioRemoveOutput");
    // With a page of another type, or none, the row works without help texts and event filter.
    if (auto* audioPage = qobject_cast<settings_audio*>(page)) {
        for (QObject* watched : {static_cast<QObject*>(&m_type), static_cast<QObject*>(&m_channel),
                 static_cast<QObject*>(m_delete)})
            watched->installEventFilter(audioPage);
        if (input) {
            audioPage->addInfo("hAudioInputType", {"Choose Quvara virtual decks' destination"});
            audioPage->addInfo(
                "hAudioInputs", {"Select the Input connection of your sound card that you want to route to a Deck"});
            audioPage->addInfo("hAudioRemoveInput", {"Remove input routing"});
        } else {
            audioPage->addInfo("hAudioOutputType",
                {"Choose Quvara audio element to route to the output.", "<br>", "Master = Sound to the speakers",
                    "<br>", "Headphones = Sound for the preview", "<br>",
                    "Deck = Use it for external hardware analog mixing"});
            audioPage->addInfo("hAudioOutputs",
                {"Select the output of your sound card where you want to ear the Master, the Headphones preview, or "
                 "an individual deck."});
            audioPage->addInfo("hAudioRemoveOutput", {"Remove output routing"});
        }
    }
}

AudioElementWidget::~AudioElementWidget()
{
    // Deleting a child removes it from its parent, so the base destructor does not delete it
    // again.
    delete m_delete;
}

// Points the row at another vector and element. The element should be one of that vector, since
// findElement() looks there for an equal one.
void AudioElementWidget::rebind(std::vector<AudioElement>* elements, AudioElement* element)
{
    m_elements = elements;
    m_copy = *element;
    UpdateUI();
}

void AudioElementWidget::SetupUI()
{
    QFont font = m_channel.font();
    font.setPointSize(10);
    for (QComboBox* box : {&m_channel, &m_type, &m_monoType}) {
        box->setFont(font);
        listView(*box);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_delete->setFixedSize(22, 22);
    connect(m_delete, &SvgButton::clickedSvg, this, &AudioElementWidget::on_btnDelete);
    // The connections are made before the first filling below; m_populating keeps the handlers
    // quiet during it.
    connect(&m_type, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboType_changed);
    connect(&m_monoType, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboMonoType_changed);
    connect(&m_channel, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboChannel_changed);
    m_monoType.setFixedWidth(100);
    const QString style = global_settings.convertStyleSheetIfLightTheme(kRowComboStyle);
    m_type.setStyleSheet(style + global_settings.convertStyleSheetIfLightTheme("QComboBox {width: 135px;}"));
    m_type.setFixedSize(135, 26);
    PopulateComboType();
    PopulateComboMonoType();
    PopulateComboChannel();
    m_monoType.setStyleSheet(style);
    m_monoType.setFixedHeight(26);
    m_channel.setStyleSheet(style + "QComboBox {width: 155px;}");
    m_channel.setFixedSize(135, 26);
    m_line->setFixedHeight(1);
    m_line->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
        "color: #000000;background-color: #000000;margin-left: 11px;margin-right: 11px;border-top: 1px solid "
        "#000000;border-bottom: 1px solid #000000;"));
    m_line->setFrameShadow(QFrame::Plain);
    m_line->setFrameShape(QFrame::HLine);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    line->setAlignment(Qt::AlignLeft);
    // The layout takes ownership of the spacers; the member pointers are kept so UpdateUI() can
    // resize them.
    line->addSpacerItem(m_spacerLeft);
    line->addWidget(&m_type);
    line->addSpacerItem(m_spacerA);
    line->addWidget(&m_monoType);
    line->addSpacerItem(m_spacerB);
    line->addWidget(&m_channel);
    line->addSpacerItem(m_spacerC);
    line->addWidget(m_delete);
    column->addLayout(line);
    column->addWidget(m_line, 64);
    // Runs once more now that the layout is in place, to set the spacers and the visibility of the
    // mono box.
    UpdateUI();
}

// Searches by value, so the row still finds its element after the vector has moved its contents.
// Among equal elements the first is returned, which means two identical rows share one target. The
// pointer holds only until the vector is next resized; null means no element equals the copy.
AudioElement* AudioElementWidget::findElement() const
{
    const auto it = std::find(m_elements->begin(), m_elements->end(), m_copy);
    return it == m_elements->end() ? nullptr : &*it;
}

// Brings the row in line with its element. If the element is no longer found, the spacers stay as
// they are and the type and channel boxes end up empty.
void AudioElementWidget::UpdateUI()
{
    if (findElement()) {
        if (m_copy.mono) {
            m_monoType.show();
            m_spacerA->changeSize(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_spacerB->changeSize(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_spacerC->changeSize(44, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        } else {
            m_monoType.hide();
            // The outer gaps grow to make up for the hidden 100px mono box: 44 + 100 + 44 + 44 =
            // 232px with it, 119 + 0 + 119 = 238px without, so the delete button stays in about
            // the same place.
            m_spacerA->changeSize(119, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_spacerB->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_spacerC->changeSize(119, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
        // Changing a spacer's size does not tell the layout; it must be invalidated to be worked
        // out again.
        if (layout())
            layout()->invalidate();
    }
    PopulateComboType();
    PopulateComboMonoType();
    PopulateComboChannel();
}

// Offers the types that suit the device's direction. The comparisons rely on the numeric order of
// the enum: inputs skip everything up to HEADPHONES, outputs everything from TIMECODE1 on.
void AudioElementWidget::PopulateComboType()
{
    m_populating = true;
    const AudioElement* e = findElement();
    Items items;
    if (e && e->device) {
        const bool input = e->device->isInput();
        for (int type = AUDIO_ELEMENT_MASTER; type <= AUDIO_ELEMENT_TIMECODE2; ++type) {
            if (input && type <= AUDIO_ELEMENT_HEADPHONES)
                continue;
            if (!input && type >= AUDIO_ELEMENT_TIMECODE1)
                continue;
            items.append({audioElementTypeName(type), type});
        }
    }
    setItems(m_type, items);
    if (e && e->device) {
        // Types are skipped above, so the row is found by its data and not by its number. An
        // unsuitable type shows the first row, but the element keeps its value.
        const int row = m_type.findData(int(e->type));
        m_type.setCurrentIndex(row >= 0 ? row : 0);
    }
    m_populating = false;
}

void AudioElementWidget::PopulateComboMonoType()
{
    m_populating = true;
    Items items;
    for (int i = 0; i < 3; ++i)
        items.append({kMonoTypes[i], i});
    setItems(m_monoType, items);
    // An out-of-range value is clamped for display only: 5 selects row 2, and the element still
    // holds 5.
    if (const AudioElement* e = findElement())
        m_monoType.setCurrentIndex(std::clamp(int(e->monoType), 0, 2));
    m_populating = false;
}

// Labels count channels from 1, while the stored data is the zero-based first channel. A stereo
// element on 4 outputs gets "Outputs 1&2" with 0 and "Outputs 3&4" with 2; a mono element gets
// four single entries with 0 to 3.
void AudioElementWidget::PopulateComboChannel()
{
    m_populating = true;
    AudioElement* e = findElement();
    Items items;
    if (e && e->device) {
        const bool input = e->device->isInput();
        const int n = input ? e->device->inputChannels() : e->device->outputChannels();
        if (n > 0) {
            if (e->mono) {
                for (int c = 1; c <= n; ++c)
                    items.append({QString(input ? "Input %1" : "Output %1").arg(c), c - 1});
            } else if (n == 1) {
                // A one-channel device has no pair to offer, so a stereo element gets its single
                // channel.
                items.append({QString(input ? "Input %1" : "Output %1").arg(1), 0});
            } else {
                // Complete pairs only: a pair whose second channel is missing is half silent.
                for (int j = 0; j + 1 < n; j += 2)
                    items.append({QString(input ? "Inputs %1&%2" : "Outputs %1&%2").arg(j + 1).arg(j + 2), j});
            }
        }
    }
    setItems(m_channel, items);
    if (e && e->device) {
        const int row = m_channel.findData(int(e->channel));
        // Unlike the type box, a channel the device does not offer is replaced in the element
        // itself. This happens, for example, when a mono element on channel 1 turns stereo, as
        // pairs start at even numbers.
        if (row >= 0) {
            m_channel.setCurrentIndex(row);
        } else if (m_channel.count() > 0) {
            m_channel.setCurrentIndex(0);
            // The handler is muted by m_populating, so the value is written here by hand, to the
            // copy as well, so that the two stay equal.
            e->channel = m_channel.itemData(0).toInt();
            m_copy.channel = e->channel;
        }
    }
    m_populating = false;
}

// Common path of the three combo handlers. The setter is a plain function pointer, so the lambdas
// passed in cannot capture anything.
void AudioElementWidget::applyChange(int row, const QComboBox& box, void (*set)(AudioElement&, int))
{
    // An emptied box reports row -1, which is no choice.
    if (row < 0 || m_populating)
        return;
    // The value comes from the item data, because row numbers differ from values: row 1 of a
    // stereo channel box stands for channel 2.
    const int value = box.itemData(row).toInt();
    // The list element and the copy change together, so the row keeps finding it.
    if (AudioElement* e = findElement()) {
        set(*e, value);
        set(m_copy, value);
    }
    // Switching the type may change what the other boxes should show, so the whole row is
    // refreshed.
    UpdateUI();
}

void AudioElementWidget::on_comboType_changed(int row)
{
    applyChange(row, m_type, [](AudioElement& e, int value) { e.type = AudioElementType(value); });
}

void AudioElementWidget::on_comboMonoType_changed(int row)
{
    applyChange(row, m_monoType, [](AudioElement& e, int value) { e.monoType = value; });
}

void AudioElementWidget::on_comboChannel_changed(int row)
{
    applyChange(row, m_channel, [](AudioElement& e, int value) { e.channel = value; });
}

// Only announces the request; neither the vector nor this widget is changed here.
void AudioElementWidget::on_btnDelete()
{
    emit signal_delete_audio_element_widget(this);
}

} // namespace dj::audio
