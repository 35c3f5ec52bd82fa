// The slot grid of the sample pack editor: the sixteen slots of a deck's four samplers,
// swapped by dragging one onto another, edited with the sample editor, and written and sent
// on Ok.
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/samplepack/SamplePackInfoDialog.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using dj::global_settings;

namespace {

// The format name is the whole message: startSlotDrag attaches no bytes to it, and the drop side
// reads the source slot from m_sourceSampler and m_sourceSlot.
const QString kMoveSampleFormat = QStringLiteral("application/quvara-move-sample");

// Both groups of rules use the same selectors, and in a style sheet the later one wins. The top,
// right and bottom borders therefore go to 0px, and the slot's colour shows only as the 2px left
// border.
QString slotSheet(const QColor& colour)
{
    QString sheet = QStringLiteral(
        "QPushButton {background-color: #000000; border-style: solid; border-width: 2px;"
        " border-color: rgb(%1,%2,%3); border-radius: 5px; min-width: 10em; padding: 6px; color: white;"
        " text-align: left;}"
        "QPushButton:hover {background-color: #142f33;}"
        "QPushButton:pressed {background-color: #369cad;}"
        "QPushButton {background: none; border-top: 0px; border-right: 0px; border-bottom: 0px;"
        " border-radius: 0px; color: #b3b3b3; font-family: \"Open Sans\"; font-weight: 600; font-size: 12px;}"
        "QPushButton:hover {background-color: #2b2b2b; color: #ffffff;}"
        "QPushButton:pressed {background-color: #141414; color: #4C4C4C;}")
                        .arg(colour.red())
                        .arg(colour.green())
                        .arg(colour.blue());
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

} // namespace

// One executor serves all dialogs. It is returned by reference, so assigning to it changes how
// later drags run.
SamplePackInfoDialog::DragExecutor& SamplePackInfoDialog::dragExecutor()
{
    static DragExecutor executor = [](QWidget* source, QMimeData* payload, const QPixmap& pixmap) {
        // Qt disposes of the QDrag itself, hence the plain new. exec returns only when the drag
        // ends, so the drop reaches eventFilter while this call is still running.
        auto* drag = new QDrag(source);
        drag->setMimeData(payload);
        drag->setPixmap(pixmap);
        drag->exec(Qt::MoveAction);
    };
    return executor;
}

QColor SamplePackInfoDialog::verifyColor(QColor colour)
{
    if (colour.isValid())
        return colour;
    const int grey = global_settings.isLightTheme() ? 178 : 77;
    return QColor(grey, grey, grey);
}

// Each sampler gets a column with its slots going down. Object names count from 1 but the arrays
// from 0: sampler 0, slot 2 is pushButtonSample1_3. This must run before fillSlotGrid and
// showSlot, which use the button pointers without a null check.
void SamplePackInfoDialog::buildSlotGrid(QGridLayout* grid)
{
    for (int s = 0; s < 4; ++s) {
        auto* column = new QVBoxLayout;
        column->setObjectName(QStringLiteral("verticalLayout_%1").arg(4 + s));
        column->setSpacing(1);
        for (int n = 0; n < 4; ++n) {
            const QString name = QStringLiteral("pushButtonSample%1_%2").arg(s + 1).arg(n + 1);
            auto* cell = new QWidget(this);
            cell->setObjectName(name + u'w');
            cell->setStyleSheet(QStringLiteral("QWidget {border: 1px solid #000000;}"));
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setObjectName(name + u'l');
            cellLayout->setSpacing(6);
            cellLayout->setContentsMargins(1, 1, 1, 1);
            auto* button = new QPushButton(cell);
            button->setObjectName(name);
            button->setFixedSize(150, 25);
            cellLayout->addWidget(button);
            column->addWidget(cell);
            if (global_settings.isLightTheme())
                global_settings.convertWidgetToLightTheme(cell);
            m_slotButtons[size_t(s)][size_t(n)] = button;
        }
        grid->addLayout(column, 0, s);
    }
}

// Needs m_pack and m_samplers in place. The number of stored colours decides how many slots of a
// sampler are filled; buttons past it get no text and accept no drops here.
void SamplePackInfoDialog::fillSlotGrid()
{
    auto* db = dj::dbase::FPlaylistDatabase::getInstance();
    for (int s = 0; s < 4 && s < m_samplers.entries.size(); ++s) {
        const dj::AUDIOSamplerSlotInfo& sampler = m_samplers.entries[s];
        for (int n = 0; n < 4 && n < sampler.colors.size(); ++n) {
            SamplesInfo& info = m_slots[size_t(s)][size_t(n)];
            info.cell.cell = n;
            info.cell.type = n < sampler.types.size() ? sampler.types[n] : dj::SAMPLE_TRIGGER_LOOP;
            info.changed = false;
            // The pack may have fewer samplers or slots than the deck. Such a slot still gets its
            // cell number and type, but no file, title or tempo.
            const bool held = s < m_pack.cells.size() && n < m_pack.cells[s].size();
            if (held) {
                const dj::SampleInfo& sample = m_pack.cells[s][n];
                info.file = sample.file;
                info.title = sample.title;
                // Six significant digits without trailing zeros: 128.0 becomes "128" and 93.33333
                // becomes "93.3333".
                info.bpm = QString::number(sample.bpm, 'g', 6);
                info.cell.color = sample.color;
                if (const dj::dbase::TrackPtr track = db->m_allTracksValue(sample.file))
                    info.length = track->getTag(dj::dbase::ColLength);
            }
            QPushButton* button = m_slotButtons[size_t(s)][size_t(n)];
            // Qt delivers drag and drop events only to widgets that accept drops, so without this
            // a slot could not be a target.
            button->setAcceptDrops(true);
            button->setText(info.title);
            button->setStyleSheet(slotSheet(verifyColor(QColor(sampler.colors[n]))));
        }
    }
}

// Draws from m_slots alone, so the slot's record has to be updated before the call.
void SamplePackInfoDialog::showSlot(int sampler, int slot)
{
    const SamplesInfo& info = m_slots[size_t(sampler)][size_t(slot)];
    QPushButton* button = m_slotButtons[size_t(sampler)][size_t(slot)];
    button->setText(info.title);
    button->setStyleSheet(slotSheet(verifyColor(QColor(info.cell.color))));
}

// On false the two outputs keep their old values, which is why callers start them at -1. The test
// for a null object keeps it from matching a button pointer that is still null.
bool SamplePackInfoDialog::findSlot(const QObject* object, int& sampler, int& slot) const
{
    for (int s = 0; s < 4; ++s)
        for (int n = 0; n < 4; ++n)
            if (object && m_slotButtons[size_t(s)][size_t(n)] == object) {
                sampler = s;
                slot = n;
                return true;
            }
    return false;
}

// The event filter calls this for a release on whatever object it watches, so anything but a slot
// button is quietly passed over, and so is a slot without a file.
void SamplePackInfoDialog::editSample(QObject* object)
{
    int s = -1;
    int n = -1;
    if (!qobject_cast<QPushButton*>(object) || !findSlot(object, s, n))
        return;
    SamplesInfo& info = m_slots[size_t(s)][size_t(n)];
    if (info.file.isEmpty())
        return;
    SampleInfoDialog editor(info, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    info = editor.getSampleInfo();
    // Set after the assignment, which replaces the whole record and this flag with it.
    info.changed = true;
    showSlot(s, n);
}

// A slot's press is remembered, a long enough move turns it into a drag, a release opens the
// editor and a drop swaps two slots. Returning true keeps the event from the widget; false lets it
// go on.
bool SamplePackInfoDialog::eventFilter(QObject* object, QEvent* event)
{
    // A window hands its drag events on to the widget under the pointer, and only a drag it
    // has handed on reaches a slot: taken here, a real drag would never get to one.
    if (object->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        int s = -1;
        int n = -1;
        if (mouse->button() != Qt::LeftButton || !findSlot(object, s, n))
            return false;
        m_pressed = true;
        m_sourceSampler = s;
        m_sourceSlot = n;
        // Kept in global coordinates, so it can be compared with later moves whichever widget
        // reports them.
        m_pressPosition = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of the horizontal and vertical parts. With a start distance of
        // 10, a move of 6 right and 4 down is enough, and 5 and 4 is not.
        const bool far = (mouse->globalPosition().toPoint() - m_pressPosition).manhattanLength()
            >= QApplication::startDragDistance();
        if (!m_pressed || !far || (m_sourceSampler < 0 && m_sourceSlot < 0))
            return false;
        startSlotDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        editSample(object);
        m_pressed = false;
        return false;
    case QEvent::Leave:
        // Forgets the press, so further moves start no drag until a slot is pressed again.
        m_pressed = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasFormat(kMoveSampleFormat)) {
            drag->accept();
            return true;
        }
        drag->ignore();
        return false;
    }
    case QEvent::DragLeave:
        event->accept();
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto* receiver = qobject_cast<QWidget*>(object);
        // The indexes are set together by a press on a slot. Both are -1 before the first one,
        // when a drop has no source to swap with.
        if ((m_sourceSampler < 0 && m_sourceSlot < 0) || !receiver)
            return false;
        return dropOnSlot(receiver, drop->position().toPoint());
    }
    default:
        return false;
    }
}

// Needs valid source indexes, which the event filter checks first. The picture under the pointer
// is the slot's title on a fill of 40% opacity (102 of 255), framed in the slot's colour.
void SamplePackInfoDialog::startSlotDrag()
{
    const SamplesInfo& source = m_slots[size_t(m_sourceSampler)][size_t(m_sourceSlot)];
    QColor fill(0, 0, 0, 102);
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(fill);
    QPixmap pixmap(150, 35);
    pixmap.fill(fill);
    {
        // The inner block ends the painter before the pixmap is handed to the executor.
        QPainter painter(&pixmap);
        painter.setPen(global_settings.isLightTheme() ? Qt::black : Qt::white);
        QFont font;
        font.fromString(QStringLiteral("Arial Condensed,12,-1,5,50,0,0,0,0,0"));
        painter.setFont(font);
        painter.setOpacity(1.0);
        painter.drawText(QRect(10, 0, 150, 35), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, source.title);
        painter.setPen(
            QPen(QBrush(verifyColor(QColor(source.cell.color))), 5.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRoundedRect(QRect(0, 0, 150, 35), 5, 5, Qt::AbsoluteSize);
    }
    auto* payload = new QMimeData;
    payload->setData(kMoveSampleFormat, QByteArray());
    dragExecutor()(this, payload, pixmap);
}

// The button's place on screen decides the slot, not the receiver, which may be another widget. A
// drop at (20, 10) in a receiver at (400, 300) is (420, 310) globally; a 150 by 25 button at (410,
// 300) contains it. A drop outside the buttons changes nothing and returns false.
bool SamplePackInfoDialog::dropOnSlot(QWidget* receiver, const QPoint& position)
{
    const QPoint global = receiver->mapToGlobal(position);
    for (int s = 0; s < 4; ++s)
        for (int n = 0; n < 4; ++n) {
            QPushButton* button = m_slotButtons[size_t(s)][size_t(n)];
            if (!QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
                continue;
            SamplesInfo& target = m_slots[size_t(s)][size_t(n)];
            SamplesInfo& source = m_slots[size_t(m_sourceSampler)][size_t(m_sourceSlot)];
            // The cell settings travel with the sample; both slots are sent on Ok.
            const SamplesInfo kept = target;
            // The copy in kept is needed because this line overwrites the target. Dropping a slot
            // on itself leaves its content alone but still marks it changed.
            target = source;
            target.changed = true;
            source = kept;
            source.changed = true;
            showSlot(s, n);
            showSlot(m_sourceSampler, m_sourceSlot);
            m_pressed = false;
            return true;
        }
    return false;
}

// Unchanged slots are skipped. For the others the library is updated first, then the cell settings
// are sent, and last the load if one is needed. The changed flags stay set here; fillSlotGrid
// clears them.
void SamplePackInfoDialog::apply_samples_changes()
{
    using namespace dj::dbase;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    for (int s = 0; s < 4; ++s)
        for (int n = 0; n < 4; ++n) {
            const SamplesInfo& info = m_slots[size_t(s)][size_t(n)];
            if (!info.changed)
                continue;
            // Deck and sampler share one number: deck 2 with sampler index 1 gives 2002.
            const int channel = m_deck * 1000 + s + 1;
            if (const TrackPtr track = db->m_allTracksValue(info.file)) {
                track->setTag(ColTitle, info.title);
                // A tempo text that fails the check leaves the track's stored BPM as it was, while
                // the title is written either way.
                if (dj::isSampleTempo(info.bpm))
                    track->setTag(ColBpm, info.bpm);
                storeEditedTrack(track);
            }
            dj::control_value stored;
            stored.text = info.file;
            stored.extra = 1;
            db->SendDatabaseAction(dj::UIActionEnum::database, channel, stored);

            // Slots are sent counting from 1, so index 0 goes out as 1.
            dj::control_value cell(dj::CONTROL_STRING, n + 1);
            cell.pressed = true;
            cell.extra = QVariant::fromValue(info.cell);
            emit send_ui_action(dj::UIActionEnum::sample_cell_config, channel, cell);

            const bool packHolds = s < m_pack.cells.size() && n < m_pack.cells[s].size();
            // A load is sent only when the slot's file differs from the pack's, or the pack has no
            // such slot. A new title alone sends the settings without a reload; swapping two
            // different files loads both.
            if (!packHolds || info.file != m_pack.cells[s][n].file) {
                dj::control_value load(dj::CONTROL_STRING, n + 1);
                load.pressed = true;
                load.extra = info.file;
                emit send_ui_action(dj::UIActionEnum::sample_load, channel, load);
            }
        }
}
