/*
 * Shows one track's tags and analysis values in two nested tables and writes the edited ones back
 * to the library record. The constructor builds the tables once. After that, setCurrentTrack
 * decides whether a track has to be loaded again, and updateTables copies its values into the
 * cells and fits the column. The OK button runs applyChanges, which reads the texts back from the
 * same cells, stores them through the playlist database and emits the base class's signal with the
 * track's path. The date and tag version noted while filling let a later setCurrentTrack tell
 * untouched data from changed data, so unsaved typing survives only as long as the record stays
 * the same.
 */
#include "tools/dialogs/SongInfoWidget.h"

#include "browser/SidePanelTools.h"
#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/global_settings.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/settings_panel.h"
#include "tools/dialogs/ToolStyle.h"

#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace dj {

using namespace dj::dbase;
using namespace dj::toolstyle;

namespace {

// Reads the file date under the track's own mutex, the same one applyChanges holds when it writes
// that entry. The as_const picks the read-only operator[], so a lookup cannot modify m_dates.
QDateTime fileDateOf(const TrackPtr& track)
{
    QMutexLocker lock(&track->m_mutex);
    return std::as_const(track->m_dates)[ColFileDate];
}

} // namespace

// The order matters here: fillTables places items and editors by row and column, so both tables
// need their sizes first. The event filter goes in last, once the layout it reacts to exists.
SongInfoWidget::SongInfoWidget(QWidget* parent)
    : SongInfoTool(parent)
{
    m_summary = new QTableWidget(this);
    m_summary->setObjectName(QStringLiteral("summaryTable"));
    m_summary->setStyleSheet(lightIfNeeded(QStringLiteral(
        "QTableWidget {border: 1px solid #000000; background-color: #262626; alternate-background-color: #191919;"
        " color: #ffffff; font: bold 11px \"roboto\";}"
        "QHeaderView::section {height: 25px; background-color: #3f3f3f; color: #b3b3b3; padding-left: 15px;"
        " border: none;}"
        "QTableWidget::item {border-bottom: 1px solid #000000;}"
        "QLineEdit {color: #b3b3b3; font: 600 12px \"Open Sans\"; selection-background-color: #3f3f3f;}"
        "QScrollBar {background: #000000; width: 11px; height: 11px;} QScrollBar::handle {background: #262626;}")));
    initTable(m_summary);
    m_summary->setColumnCount(2);
    m_summary->setRowCount(13);

    m_cover = new QLabel(m_summary);
    m_cover->setObjectName(QStringLiteral("coverLabel"));
    m_cover->setStyleSheet(QStringLiteral("background: transparent;"));
    m_cover->setFixedSize(144, 144);
    m_cover->setScaledContents(true);
    m_summary->setCellWidget(0, 0, m_cover);
    // Runs after the cover has been put in its cell, so that row 0 takes its height from the 144
    // pixel label. The rows below it get their fixed 24 pixels further down.
    m_summary->resizeRowsToContents();
    m_summary->setColumnWidth(0, 144);

    m_titleTable = new QTableWidget(m_summary);
    m_titleTable->setObjectName(QStringLiteral("titleTable"));
    initTable(m_titleTable);
    m_titleTable->setColumnCount(1);
    m_titleTable->setRowCount(6);
    m_titleTable->horizontalHeader()->hide();
    // Six rows of 24 pixels make 144, the height of the cover beside them. The nested table
    // therefore needs no scrolling, and its scroll bars are switched off. A change to the row
    // count or height has to keep this sum.
    for (int row = 0; row < 6; ++row)
        m_titleTable->setRowHeight(row, 24);
    for (int row = 1; row < 13; ++row)
        m_summary->setRowHeight(row, 24);
    m_titleTable->setStyleSheet(lightIfNeeded(QStringLiteral(
        "QTableWidget {border: none; background-color: #191919; alternate-background-color: #262626;}"
        "QTableWidget::item {background: transparent;}")));
    m_titleTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_titleTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_titleTable->horizontalScrollBar()->setEnabled(false);
    m_titleTable->verticalScrollBar()->setEnabled(false);
    m_summary->setCellWidget(0, 1, m_titleTable);

    fillTables();

    m_summary->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_summary->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->addWidget(m_summary, 0, 0, 1, 2);
    auto* corner = new QWidget(this);
    corner->setFixedSize(25, 25);
    corner->setStyleSheet(QStringLiteral("background: transparent;"));
    grid->addWidget(corner, 0, 1, Qt::AlignTop | Qt::AlignRight);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setFixedSize(90, 30);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFixedSize(90, 30);
    m_ok->setStyleSheet(buttonSheet());
    cancel->setStyleSheet(buttonSheet());
    grid->addWidget(m_ok, 1, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(cancel, 1, 1, Qt::AlignTop | Qt::AlignLeft);
    // The empty qOverload picks the slot without arguments, because the base class has a signal of
    // the same name that takes a control_value.
    connect(m_ok, &QPushButton::clicked, this, qOverload<>(&SongInfoWidget::applyChanges));
    connect(cancel, &QPushButton::clicked, this, &SongInfoTool::cancelChanges);

    m_summary->setAutoScroll(false);
    m_titleTable->setAutoScroll(false);
    m_summary->viewport()->installEventFilter(this);
}

SongInfoWidget::~SongInfoWidget() = default;

// Stores a factory in the browser's registry, so the browser can create the panel without knowing
// this class. The font it passes is ignored, since the panel uses its own, and the parent widget
// owns the result.
void SongInfoWidget::registerWithBrowser()
{
    dj::view::SidePanelTools::registry().songInfo = [](QWidget* parent, const QFont&) {
        return new SongInfoWidget(parent);
    };
}

void SongInfoWidget::initTable(QTableWidget* table)
{
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
}

// An invalid colour gives an empty brush, which leaves the text in the table's default colour.
void SongInfoWidget::initItem(QTableWidgetItem* item, QColor colour, QFont font, Qt::ItemFlags flags, const QString& text)
{
    item->setText(text);
    item->setForeground(colour.isValid() ? QBrush(colour, Qt::SolidPattern) : QBrush());
    item->setFont(font);
    item->setFlags(flags);
}

// Creates the items and editors and keeps pointers to those that updateTables fills and
// applyChanges reads. It allocates new ones on each run and is called once, from the constructor.
void SongInfoWidget::fillTables()
{
    const QFont header = headerFont();
    const QFont value = valueFont();
    m_summary->horizontalHeader()->setFont(header);
    // A temporary item supplies Qt's default flags. Labels and read-only values lose the
    // selectable, editable and enabled bits, while editable values keep the defaults.
    const Qt::ItemFlags defaults = QTableWidgetItem().flags();
    const Qt::ItemFlags labelFlags = defaults & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    const QColor light = themed(QColor(0xb3, 0xb3, 0xb3));
    const QColor grey = themed(QColor(0x80, 0x80, 0x80));

    auto* summary = new QTableWidgetItem;
    initItem(summary, light, header, labelFlags, tr("SUMMARY"));
    m_summary->setHorizontalHeaderItem(0, summary);
    auto* empty = new QTableWidgetItem;
    initItem(empty, light, header, labelFlags, QString());
    m_summary->setHorizontalHeaderItem(1, empty);

    auto label = [&](QTableWidget* table, int row, const QString& text) {
        auto* item = new QTableWidgetItem;
        initItem(item, grey, header, labelFlags, text);
        table->setItem(row, 0, item);
    };
    auto valueItem = [&](QTableWidget* table, int row, int column, bool editable) {
        auto* item = new QTableWidgetItem;
        initItem(item, light, value, editable ? defaults : labelFlags, QString());
        table->setItem(row, column, item);
        return item;
    };
    label(m_titleTable, 0, tr("TRACK'S TITLE"));
    m_title = valueItem(m_titleTable, 1, 0, true);
    label(m_titleTable, 2, tr("ARTIST"));
    m_artist = valueItem(m_titleTable, 3, 0, true);
    label(m_titleTable, 4, tr("ALBUM"));
    m_album = valueItem(m_titleTable, 5, 0, true);

    const QStringList labels = {tr("KEY"), tr("TIME"), tr("BPM"), tr("YEAR"), tr("ENERGY"), tr("GENRE"),
        tr("FILE TYPE"), tr("SIZE"), tr("SAMPLE RATE"), tr("BITRATE"), tr("LOCATION"), tr("COMMENT")};
    // Row 0 holds the cover and the title table, so the label index is one behind the row: row 1
    // is KEY and row 12 is COMMENT. Inserting a label means moving the row numbers of the value
    // items and cell widgets below as well.
    for (int row = 1; row <= 12; ++row)
        label(m_summary, row, labels[row - 1]);
    m_time = valueItem(m_summary, 2, 1, false);
    m_genre = valueItem(m_summary, 6, 1, true);
    m_fileType = valueItem(m_summary, 7, 1, false);
    m_size = valueItem(m_summary, 8, 1, false);
    m_sampleRate = valueItem(m_summary, 9, 1, false);
    m_bitrate = valueItem(m_summary, 10, 1, false);
    m_location = valueItem(m_summary, 11, 1, false);
    m_comment = valueItem(m_summary, 12, 1, true);

    m_key = new SuperViewComboBox(this);
    m_key->setObjectName(QStringLiteral("keyCombo"));
    // Starting from the opposite of the current setting makes the first addKeyNameItems call see a
    // change and fill the list. With the same value it would return early and leave the combo box
    // empty.
    m_keyListStandard = !global_settings.general.get().tonalityStandardNotation;
    addKeyNameItems();
    m_summary->setCellWidget(1, 1, m_key);

    // The validator becomes a child of its editor and is deleted with it. It limits what the user
    // types; texts put in with setText do not pass through it.
    auto field = [&](const char* name, QValidator* validator) {
        auto* edit = new QLineEdit(m_summary);
        edit->setObjectName(QLatin1String(name));
        edit->setFont(value);
        validator->setParent(edit);
        edit->setValidator(validator);
        edit->setStyleSheet(QStringLiteral("QLineEdit {background-color: transparent;}"));
        return edit;
    };
    auto* bpmValidator = new QDoubleValidator(40.0, 300.0, 6);
    bpmValidator->setNotation(QDoubleValidator::StandardNotation);
    bpmValidator->setLocale(QLocale::c());
    m_bpm = field("bpmField", bpmValidator);
    m_year = field("yearField", new QIntValidator(-3000, 3000));
    m_energy = field("energyField", new QIntValidator(1, 6));
    m_summary->setCellWidget(3, 1, m_bpm);
    m_summary->setCellWidget(4, 1, m_year);
    m_summary->setCellWidget(5, 1, m_energy);
    // textEdited fires for the user's typing but not for setText, so showing a track's tempo does
    // not count as an edit.
    connect(m_bpm, &QLineEdit::textEdited, this, [this] { m_bpmEdited = true; });

    m_titleTable->resizeColumnsToContents();
    m_titleTable->horizontalHeader()->setStretchLastSection(true);
    m_summary->horizontalHeader()->setStretchLastSection(true);
    if (m_summary->columnWidth(1) < m_titleTable->columnWidth(0) + 10)
        m_summary->setColumnWidth(1, m_titleTable->columnWidth(0) + 10);
}

// Rebuilds the key list when the notation setting has changed since the last fill. The item data
// is the key's index, which is the same in both notations, so updateTables can find the key again
// whatever it is called.
void SongInfoWidget::addKeyNameItems()
{
    const bool standard = global_settings.general.get().tonalityStandardNotation;
    if (m_keyListStandard == standard)
        return;
    m_keyListStandard = standard;
    m_key->clear();
    for (int i = 0; i < KEY_COUNT; ++i)
        m_key->addItem(QString::fromLatin1(standard ? key_name[size_t(i)] : open_key_name[size_t(i)]), i);
    // A combo box selects its first item when it is filled from empty. Without this reset, a track
    // without a key would appear to have the first one, and OK would store it.
    m_key->setCurrentIndex(-1);
}

// A null track is ignored and the panel keeps showing the previous one.
void SongInfoWidget::setCurrentTrack(TrackPtr track)
{
    if (!track)
        return;
    const QDateTime fileDate = fileDateOf(track);
    const qint64 shown = fileDate.isValid() ? fileDate.toMSecsSinceEpoch() : 0;
    // The same track keeps what was typed only while its record is as it was shown: a tempo
    // set elsewhere (the Manual Edit dialog) is shown, not overwritten by the old text on OK.
    const quint32 version = track->m_tagsVersion.load(std::memory_order_relaxed);
    // File dates less than a second apart count as equal: 5000 and 5999 ms match, 5000 and 6000 do
    // not. An invalid date counts as 0. Returning here is what keeps text that has been typed but
    // not yet stored.
    if (track == m_track && std::abs(shown - m_shownFileDate) < 1000 && version == m_shownTagsVersion)
        return;
    m_track = track;
    m_shownFileDate = shown;
    updateTables();
}

QString SongInfoWidget::getCurrentTrackPath() const
{
    return m_track ? m_track->getTag(ColAbsolutePath) : QString();
}

// Puts the tempo in its field and returns the same text so that updateTables can measure it. A
// track whose stored tempo is 0 shows 90 as a placeholder. The caller must make sure a track is
// set.
QString SongInfoWidget::getBpm()
{
    const float stored = m_track->getFloatBpm();
    const double bpm = stored > 0.0f ? stored : 90.0;
    const bool high = global_settings.general.get().bpmHighPrecision;
    const QString text = high ? getValueToPrecision(bpm, 2, false, 3) : getValueToPrecision(bpm, 1, true, 2);
    m_bpm->setText(text);
    return text;
}

// Level 0 means there is nothing to show, so the field is left blank. applyChanges in turn skips a
// blank field and leaves the track's energy as it was. Needs a track, like getBpm.
QString SongInfoWidget::getEnergy()
{
    QString text = QString::number(m_track->getEnergyLevel());
    if (text == QLatin1String("0"))
        text.clear();
    m_energy->setText(text);
    return text;
}

// Fills the fields from the current track, replacing whatever was typed. Without a track, it just
// brings the key names up to date with the notation setting.
void SongInfoWidget::updateTables()
{
    addKeyNameItems();
    if (!m_track)
        return;
    // Differing minimum and maximum widths mean the combo box has not been fixed yet. This happens
    // once and has to come before the column is collapsed on the next step, or the box would be
    // fixed at that collapsed width.
    if (m_key->minimumWidth() != m_key->maximumWidth())
        m_key->setFixedWidth(m_summary->columnWidth(1));
    // Collapsing the column first lets it shrink for a track with shorter values, because one
    // branch of setWidth can only widen it.
    m_summary->setColumnWidth(1, 0);

    // The version is noted before the tags are read. If a tag changes while the fields are being
    // filled, the recorded version is the older one and the next setCurrentTrack fills them again.
    m_shownTagsVersion = m_track->m_tagsVersion.load(std::memory_order_relaxed);
    m_title->setText(m_track->getTitle());
    m_artist->setText(m_track->getArtist());
    m_album->setText(m_track->getAlbum());
    m_titleTable->resizeColumnsToContents();

    const QFontMetrics metrics(m_time->font());
    int widest = m_titleTable->columnWidth(0);
    // Hands its argument back so that a value can be measured and set in one expression. Title,
    // artist and album are covered by the title table's own column width instead.
    auto measure = [&](const QString& text) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
        return text;
    };
    m_time->setText(measure(m_track->getLength()));
    measure(getBpm());
    // Has to follow getBpm: from here on, the flag stands for edits to this track's tempo and not
    // to the previous one's.
    m_bpmEdited = false;
    m_year->setText(measure(m_track->getYear()));
    measure(getEnergy());
    m_genre->setText(measure(m_track->getGenre()));
    m_fileType->setText(measure(m_track->getType().toUpper()));
    m_size->setText(measure(m_track->getSize()));
    m_sampleRate->setText(measure(m_track->getRate()));
    m_bitrate->setText(measure(m_track->getBitrate()));
    const QString path = m_track->getTag(ColAbsolutePath);
    QString location = path;
    if (path.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive))
        location = tr("Beatport");
    else if (path.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive))
        location = tr("SoundCloud");
    else if (path.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive))
        location = tr("Tidal");
    m_location->setText(measure(location));
    m_comment->setText(measure(m_track->getComment()));

    bool ok = false;
    // A missing, non-numeric or negative tag fails the conversion, and numbers above 23 are
    // rejected. In these cases no key is selected, and applyChanges then leaves the key tag alone.
    const uint key = m_track->getTag(ColKey).toUInt(&ok);
    if (!ok || key > 23)
        m_key->setCurrentIndex(-1);
    else
        m_key->setCurrentIndex(m_key->findData(int(key)));

    const QSize size = m_cover->size();
    const QImage image = CoverImageManager::getInstance()->getImage(m_track->coverimage_2_db(false), path, size);
    // Without an image, the label is cleared so that the previous track's cover does not stay. A
    // cover is then requested, unless the manager already knows that this path has none.
    if (!image.isNull()) {
        m_cover->setPixmap(QPixmap::fromImage(image));
    } else {
        m_cover->clear();
        if (!CoverImageManager::getInstance()->hasNoCover(path))
            FPlaylistDatabase::getInstance()->ProcessTracksCover(m_track, size, QVariant());
    }
    setWidth(widest);
}

// Sizes the value column and remembers the measured width so that eventFilter can repeat the
// calculation. For example, a width of 200 with a title column of 180 asks for 210; a 334 pixel
// viewport less the 144 pixel label column leaves 190, so the column becomes 190. With no room
// yet, the column is only widened.
void SongInfoWidget::setWidth(int width)
{
    m_widestValue = width;
    const int wanted = std::max(width, m_titleTable->columnWidth(0)) + 10;
    // The values share the panel's width with the labels: a long one (a file's location) is
    // elided rather than pushing the column past the panel's edge.
    const int room = m_summary->viewport()->width() - m_summary->columnWidth(0);
    if (room > 0)
        m_summary->setColumnWidth(1, std::min(wanted, room));
    else if (m_summary->columnWidth(1) < wanted)
        m_summary->setColumnWidth(1, wanted);
}

// The event is passed on to the base class after the resize has been handled, so the table still
// receives it.
bool SongInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The table takes its width from the panel after the values were measured.
    if (watched == m_summary->viewport() && event->type() == QEvent::Resize && m_track)
        setWidth(m_widestValue);
    return SongInfoTool::eventFilter(watched, event);
}

// Writes the fields into the shared track record and then queues it for saving. Without a track,
// OK behaves like Cancel.
void SongInfoWidget::applyChanges()
{
    if (!m_track) {
        emit cancelChanges();
        return;
    }
    bool stored = false;
    // Has to be read before the tempo tag is overwritten below. The conversion runs first and sets
    // stored, which the right-hand side then checks; a missing or unreadable tag gives false.
    const bool hadBpm = m_track->getTag(ColBpm).toDouble(&stored) > 0.0 && stored;
    m_track->setTag(ColTitle, m_title->text());
    m_track->setTag(ColYear, m_year->text());
    if (!m_energy->text().isEmpty())
        m_track->setDanceabilityFromEnergy(m_energy->text().toInt());
    m_track->setTag(ColArtist, m_artist->text());
    m_track->setTag(ColAlbum, m_album->text());
    m_track->setTag(ColGenre, m_genre->text());
    // The placeholder BPM of a track without one is not a tempo: only an edit or a real one
    // is kept, and only then is a grid built from it.
    const bool writeBpm = m_bpmEdited || hadBpm;
    if (writeBpm)
        m_track->setTag(ColBpm, m_bpm->text());
    m_track->setTag(ColComment, m_comment->text());
    if (m_key->currentIndex() >= 0)
        m_track->setTag(ColKey, QString::number(m_key->currentData().toInt()));
    m_track->m_modified = true;
    // Follows the writing of the tempo tag, so that the beats are updated with the new value in
    // place.
    if (writeBpm)
        m_track->UpdateBeats(0.0);
    const QString path = m_track->getTag(ColAbsolutePath);
    const QFileInfo file(path);
    // Streaming tracks have no file on disk, so they keep their date and are stored under their
    // path as it stands. For a real file, the mutex covers just the date and is released before
    // the database is called.
    if (file.exists()) {
        QMutexLocker lock(&m_track->m_mutex);
        m_track->m_dates[ColFileDate] = file.lastModified();
    }
    auto* db = FPlaylistDatabase::getInstance();
    db->m_allTracksInsert(file.exists() ? file.absoluteFilePath() : path, m_track);
    db->UpdateTracksToSave(m_track);

    control_value value(CONTROL_AUTO, 0.0);
    value.text = file.exists() ? file.absoluteFilePath() : path;
    value.extra = 1;
    // The qualified name is needed because this class's slot hides the base class's signal of the
    // same name.
    emit SongInfoTool::applyChanges(value);
}

} // namespace dj
