/*
 * Builds the pad columns, gives their controls channel numbers and translates between pads, engine
 * messages and drops. addSamplerWidgets has to run before initConnections, which wires up just the
 * widgets that exist by then. Paths and the loaded row of each slot come in with AUDIO_SAMPLES and
 * lengths with AUDIO_PROPERTY_1; position updates join them by path to work out a pad's progress.
 * Drops enter through the application-wide event filter, are matched to a visible pad and leave as
 * do_action. Slots and rows count from 1 in the public accessors but from 0 in the arrays.
 */
#include "view/main/sampler/performance_deck_samplers.h"

#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/TrackFileTypes.h"
#include "view/main/sampler/performance_sampler_cell.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/dropzone_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

namespace dj::view {

namespace {

constexpr int kPackSuffixFirst = 9; // "djs", then "djz"

QHBoxLayout* hbox(QWidget* owner, const char* name, int spacing, QMargins margins)
{
    auto* box = new QHBoxLayout(owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setSpacing(spacing);
    box->setContentsMargins(margins);
    return box;
}

bool isPackFile(const QString& path)
{
    const QStringList kinds = dbase::getTrackStringList();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The empty check matters because value() returns an empty string past the end of a short
    // list, which would otherwise match a file without a suffix. Lower-casing lets "MIX.DJS" count
    // as "djs".
    return !suffix.isEmpty()
        && (suffix == kinds.value(kPackSuffixFirst) || suffix == kinds.value(kPackSuffixFirst + 1));
}

} // namespace

sample_play_button::sample_play_button(QWidget* parent)
    : skin_buttons(parent, QStringLiteral(";4001;sample_load_play;1 temporary;;;;;;;;;"))
{
    setRecordAction(DoubleClickRecord, UIActionEnum::sample_stop);
    setRecordAction(RightRecord, UIActionEnum::sample_edit);
}

performance_deck_samplers::performance_deck_samplers(int deck, QWidget* parent)
    : DJWidget(parent)
    , m_deck(deck)
{ }

performance_deck_samplers::~performance_deck_samplers()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

// The returned pointers own nothing: each widget has a chain of Qt parents leading up to this
// grid, which deletes them. Placing the column in the layout and in m_columns is left to
// addSamplerWidgets.
performance_deck_samplers::Column performance_deck_samplers::buildColumn()
{
    Column column;
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("samplerWidget"));
    column.widget = widget;
    auto* outer = hbox(widget, "horizontalLayout", 1, QMargins(0, 0, 0, 0));
    auto* vertical = new QVBoxLayout;
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(1);
    vertical->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(vertical);

    auto* volumeRow = new QHBoxLayout;
    volumeRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    volumeRow->setSpacing(0);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    column.border = new QWidget(widget);
    column.border->setObjectName(QStringLiteral("sample_volume_border"));
    column.border->setAttribute(Qt::WA_StyledBackground, true);
    column.border->setStyleSheet(QStringLiteral("background-color: #212121;"));
    auto* volumeBox = hbox(column.border, "horizontalLayout_16", 0, QMargins(0, 1, 1, 0));
    auto* caption = new textzone_sample_vol(column.border);
    caption->setObjectName(QStringLiteral("text_vol"));
    caption->setFixedSize(30, 12);
    column.volumeCaption = caption;
    volumeBox->addWidget(caption);
    auto* volume = new deck_sample_volume(column.border);
    volume->setObjectName(QStringLiteral("sample_volume"));
    volume->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    volume->setMaximumSize(1024, 8);
    column.volume = volume;
    volumeBox->addWidget(volume);
    volumeRow->addWidget(column.border);
    volumeRow->setStretch(0, 3);
    vertical->addLayout(volumeRow);

    auto* pads = new QWidget(widget);
    pads->setObjectName(QStringLiteral("_sampleWidgetBorder"));
    auto* padBox = new QVBoxLayout(pads);
    padBox->setObjectName(QStringLiteral("verticalLayout_10"));
    padBox->setSpacing(1);
    padBox->setContentsMargins(0, 0, 0, 0);
    // Both name tables are indexed by row, so they need at least kRows entries; raising kRows
    // alone would read past their ends.
    static constexpr const char* kCellLayouts[]
        = {"horizontalLayout_26", "horizontalLayout_29", "horizontalLayout_31", "horizontalLayout_33"};
    static constexpr const char* kButtonLayouts[]
        = {"horizontalLayout_7", "horizontalLayout_8", "horizontalLayout_9", "horizontalLayout_10"};
    for (int row = 0; row < kRows; ++row) {
        const QString n = QString::number(row + 1);
        auto* cell = new performance_sampler_cell(pads);
        cell->setObjectName(QStringLiteral("sample") + n + QStringLiteral("Visual"));
        auto* cellBox = hbox(cell, kCellLayouts[row], 0, QMargins(0, 0, 0, 0));
        auto* button = new sample_play_button(cell);
        button->setObjectName(QStringLiteral("sample") + n + QStringLiteral("_play_button"));
        // The pad paints itself; the button on top stays see-through.
        button->setStyleSheet(QStringLiteral("background-color: rgb(26, 26, 26);"));
        cellBox->addWidget(button);
        auto* buttonBox = hbox(button, kButtonLayouts[row], 4, QMargins(0, 0, 9, 0));
        buttonBox->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* loopMode = new sampler_loop_mode(button);
        loopMode->setObjectName(QStringLiteral("sample") + n + QStringLiteral("_loop_button"));
        loopMode->setFixedSize(14, 12);
        // Clicks go to the pad under the indicator.
        loopMode->setAttribute(Qt::WA_TransparentForMouseEvents);
        buttonBox->addWidget(loopMode);
        padBox->addWidget(cell);
        column.cells[size_t(row)] = cell;
        column.buttons[size_t(row)] = button;
        column.loopModes[size_t(row)] = loopMode;
    }
    vertical->addWidget(pads, 1);
    return column;
}

// Can run again: an existing box layout is reused and slots that already have a column are
// skipped, so pointers handed out earlier stay valid.
void performance_deck_samplers::addSamplerWidgets()
{
    auto* box = qobject_cast<QBoxLayout*>(layout());
    if (!box) {
        box = new QHBoxLayout(this);
        box->setSpacing(1);
        box->setContentsMargins(1, 1, 1, 1);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if (m_columns[size_t(slot)].widget)
            continue;
        Column column = buildColumn();
        if (global_settings.isLightTheme()) {
            global_settings.convertWidgetToLightTheme(column.border);
            for (QWidget* button : column.buttons)
                global_settings.convertWidgetToLightTheme(button);
        }
        box->addWidget(column.widget);
        m_columns[size_t(slot)] = column;
    }
    applyPage();
}

performance_sampler_cell* performance_deck_samplers::cell(int slot, int row) const
{
    if (slot < 1 || slot > kSlots || row < 1 || row > kRows)
        return nullptr;
    return m_columns[size_t(slot - 1)].cells[size_t(row - 1)];
}

QWidget* performance_deck_samplers::playButton(int slot, int row) const
{
    if (slot < 1 || slot > kSlots || row < 1 || row > kRows)
        return nullptr;
    return m_columns[size_t(slot - 1)].buttons[size_t(row - 1)];
}

void performance_deck_samplers::setChannel(int channel)
{
    // Only stores the number. Message handlers and drops use it from their next call on, but the
    // channels of buttons, sliders and indicators were set in initConnections, which has to run
    // again to move them.
    m_deck = channel;
}

void performance_deck_samplers::initConnections(GUIView* hub)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        // Each slot has its own channel: deck 2's third slot gets 2 * CHANNEL_SAMPLER_FACTOR + 3.
        // dropEvent builds its targets the same way, so the two have to change together.
        const int channel = m_deck * CHANNEL_SAMPLER_FACTOR + slot + 1;
        Column& column = m_columns[size_t(slot)];
        for (int row = 0; row < kRows; ++row) {
            if (auto* button = static_cast<button_view*>(column.buttons[size_t(row)]))
                button->setChannelAndValueForPerformanceSampler(channel, row + 1, true);
            if (auto* loopMode = static_cast<visual_view*>(column.loopModes[size_t(row)])) {
                loopMode->setChannel(channel);
                loopMode->setKind(QStringLiteral("sample_mode%1").arg(row + 1));
            }
            if (auto* cell = column.cells[size_t(row)])
                connect(hub, &GUIView::vsyncUpdate, cell, &performance_sampler_cell::repaint_if_needed,
                    Qt::UniqueConnection);
        }
        if (auto* volume = static_cast<slider_view*>(column.volume))
            volume->setChannel(channel);
    }
    connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
        &performance_deck_samplers::received_audio_position_changed, Qt::UniqueConnection);
    connect(hub, &GUIView::send_audio_property_changed, this,
        &performance_deck_samplers::received_audio_property_changed, Qt::UniqueConnection);
    connect(this, &performance_deck_samplers::do_action, hub, &GUIView::receive_action, Qt::UniqueConnection);
    m_loaded.fill(0);
    setAcceptDrops(true);
    if (qApp) {
        // Drag events go to the widget under the pointer, often a child, so the filter sits on the
        // application object. Removing it first keeps a single registration when this method runs
        // again.
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    }
}

void performance_deck_samplers::setSamplerPageNumber(int page, int pages)
{
    // The bound keeps kRows / m_pages between 1 and 4, so neither division in applyPage can be by
    // zero.
    m_pages = qBound(1, pages, 4);
    m_page = page;
    applyPage();
}

void performance_deck_samplers::applyPage()
{
    // Page numbers start at 0. With 2 pages there are 2 rows per page, so rows 0 and 1 show on
    // page 0 and rows 2 and 3 on page 1. With 1 page, row / 4 is 0 throughout and page 0 shows the
    // whole column.
    const int rowsPerPage = kRows / m_pages;
    for (const Column& column : m_columns)
        for (int row = 0; row < kRows; ++row)
            if (auto* cell = column.cells[size_t(row)])
                cell->setVisible(m_page == row / rowsPerPage);
}

void performance_deck_samplers::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (property == AUDIO_SAMPLES) {
        // This property arrives on the plain deck number, while the lengths below arrive on a
        // slot's channel.
        if (channel != m_deck || value.metaType() != QMetaType::fromType<AUDIODeckSamplersInfo>())
            return;
        const auto info = value.value<AUDIODeckSamplersInfo>();
        const int entries = int(qMin<qsizetype>(info.entries.size(), kSlots));
        for (int s = 0; s < entries; ++s) {
            const AUDIOSamplerSlotInfo& entry = info.entries[s];
            m_paths[size_t(s)] = entry.paths;
            m_loaded[size_t(s)] = entry.current >= 0 ? entry.current : -1;
            for (int row = 0; row < kRows; ++row) {
                performance_sampler_cell* pad = m_columns[size_t(s)].cells[size_t(row)];
                if (!pad)
                    continue;
                // Lists may be short: a pad past the end of colors or titles keeps what it showed
                // before.
                if (row < entry.colors.size())
                    pad->set_cell_color(entry.colors[row]);
                if (row < entry.titles.size())
                    pad->set_sample_name(entry.titles[row]);
            }
        }
        return;
    }
    if (property == AUDIO_PROPERTY_1) {
        const int first = m_deck * CHANNEL_SAMPLER_FACTOR;
        if (channel < first || channel >= first + CHANNEL_SAMPLER_FACTOR || channel % 1000 < 1 || channel % 1000 > 4)
            return;
        if (value.metaType() != QMetaType::fromType<AUDIOLength>())
            return;
        const auto length = value.value<AUDIOLength>();
        // Keyed by path rather than by pad, so a length may arrive before or after the sample list
        // and serves all pads that hold the same file.
        m_lengths.insert(length.path, float(length.length));
    }
}

void performance_deck_samplers::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    // m_deck - 1 indexes the per-deck arrays below, so an invalid deck has to be turned away
    // first.
    if (!AudioSongPos::validDeck(m_deck))
        return;
    const AudioSongPos pos
        = value.metaType() == QMetaType::fromType<AudioSongPos>() ? value.value<AudioSongPos>() : AudioSongPos();
    const size_t d = size_t(m_deck - 1);
    for (int s = 0; s < kSlots; ++s) {
        const double position = pos.slotPositions[d][size_t(s)];
        const int current = pos.slotSampleIndexes[d][size_t(s)];
        const double quantization = pos.slotQuantizeProgress[d][size_t(s)];
        const int loaded = m_loaded[size_t(s)];
        const QStringList& paths = m_paths[size_t(s)];
        for (int row = 0; row < kRows; ++row) {
            performance_sampler_cell* pad = m_columns[size_t(s)].cells[size_t(row)];
            if (!pad)
                continue;
            double length = 0.0;
            // Only the row reported as current can get a length, and only once that length is
            // known. The other rows pass 0, which makes a pad inactive unless force is set.
            if (row < paths.size() && row == current && loaded >= 0) {
                const auto known = m_lengths.constFind(paths[row]);
                if (known != m_lengths.cend())
                    length = double(*known);
            }
            // With loaded 1 and current 2, row 1 is forced and shows as active without a progress
            // bar, while row 2 shows its own progress. Once both are 1, the length alone keeps row
            // 1 active.
            const bool force = loaded != current && loaded == row;
            pad->set_progress_in_seconds(position, length, force);
            // -1 stands for no beat progress; the pad's strip colour reacts to values from 0 up.
            pad->set_quantization_beat_progress(loaded == row ? quantization : -1.0);
        }
    }
}

// Returning true keeps the event from the widget under the pointer, returning false lets it
// through untouched. The type test comes first because an application filter sees far more than
// drags.
bool performance_deck_samplers::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return false;
    // Window objects see a drag before the widgets do. They are passed over so that the position
    // can be mapped from a widget.
    if (watched->isWindowType() || !isVisible())
        return false;
    // A leave event has no position and is not a QDropEvent, so it has to be dealt with before the
    // cast below.
    if (type == QEvent::DragLeave) {
        if (watched != this)
            return false;
        DJWidget::dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // Enter and move events derive from QDropEvent, so one cast serves all three. The position is
    // relative to the watched widget and goes through global coordinates to be compared with this
    // grid's rect.
    auto* drop = static_cast<QDropEvent*>(event);
    const QPoint global = widget->mapToGlobal(drop->position().toPoint());
    if (!rect().contains(mapFromGlobal(global)))
        return false;
    if (type == QEvent::DragEnter) {
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
    } else if (type == QEvent::DragMove) {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (dropzone_view::isDataSupported(move->mimeData()))
            move->acceptProposedAction();
        else
            move->ignore();
    } else {
        dropEvent(drop, global);
    }
    return true;
}

void performance_deck_samplers::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropzone_view::isDataSupported(event->mimeData()))
        event->acceptProposedAction();
}

// Finds the pad first, then handles files or, if there are no URLs, a loop dragged from a deck.
// hitSlot stays 0 when the drop misses the pads, for example in a gap; a pack still loads then,
// since it is sent to the deck and not to a pad.
void performance_deck_samplers::dropEvent(QDropEvent* event, QPoint globalPosition)
{
    const QMimeData* mime = event->mimeData();
    if (!mime)
        return;
    // Pads the current page hides take no drops.
    int hitSlot = 0;
    int hitRow = 0;
    for (int slot = 1; slot <= kSlots && !hitSlot; ++slot) {
        for (int row = 1; row <= kRows; ++row) {
            performance_sampler_cell* pad = cell(slot, row);
            if (pad && pad->isVisible() && pad->rect().contains(pad->mapFromGlobal(globalPosition))) {
                hitSlot = slot;
                hitRow = row;
                break;
            }
        }
    }
    if (mime->hasUrls()) {
        event->acceptProposedAction();
        for (const QUrl& url : mime->urls()) {
            // toLocalFile is empty for a URL that is not local; those and missing files go through
            // getGoodURLString instead.
            QString path = url.toLocalFile();
            if (path.isEmpty() || !QFileInfo::exists(path))
                path = getGoodURLString(url);
            path = toUniversalSeparators(path);
            if (path.isEmpty() || path.size() > kDndMaxPathLength)
                continue;
            // The first pack ends the drop: files after it in the list are ignored.
            if (isPackFile(path)) {
                if (QFileInfo::exists(path)) {
                    control_value value = control_value::string(path);
                    value.number = 89 + m_deck;
                    emit do_action(UIActionEnum::load, m_deck, value);
                } else {
                    control_value value(CONTROL_AUTO);
                    value.text = tr("File %1 does not exist. Please relocate.").arg(path);
                    emit do_action(UIActionEnum::browser_error, m_deck, value);
                }
                return;
            }
            // Moves on instead of returning, so that a pack later in the list is still found when
            // no pad was hit.
            if (!hitSlot)
                continue;
            // Here the row counts from 1 and the slot is part of the channel: a file dropped on
            // the third pad of slot 2 goes out with row 3 on the channel ending in slot 2.
            control_value value(CONTROL_STRING, hitRow);
            value.pressed = true;
            value.extra = path;
            emit do_action(UIActionEnum::sample_load, m_deck * CHANNEL_SAMPLER_FACTOR + hitSlot, value);
        }
        return;
    }
    if (!hitSlot || !mime->hasFormat(QLatin1String(kDndMimeType)))
        return;
    event->acceptProposedAction();
    DragAndDropData data;
    getDNDDataFromMime(data, mime);
    const int target = m_deck * CHANNEL_SAMPLER_FACTOR + hitSlot;
    // Any application can offer the payload: only a deck's loop becomes a sample.
    if (data.source < 1 || data.source > 4 || target < 1001 || target > 9999)
        return;
    // The roles differ from sample_load: the action goes out on the source deck's channel, the
    // target slot travels in the value, and extra holds the row counting from 0, so the first pad
    // is sent as 0.
    control_value value(CONTROL_AUTO, target);
    value.extra = hitRow - 1;
    emit do_action(UIActionEnum::drag2sample, data.source, value);
}

void performance_deck_samplers::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Shows through the 1 pixel margins and spacings of the layouts as lines between the pads.
    painter.fillRect(rect(), global_settings.isLightTheme() ? Qt::white : Qt::black);
}

} // namespace dj::view
