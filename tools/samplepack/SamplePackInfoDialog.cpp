/*
 * Runs the window-modal editor for the sample pack of one deck: tags, cover, quantization and
 * default play type in a table, with the slot grid below. The constructor creates the widgets,
 * then fills them from m_pack. Typed values stay in the widgets, and a chosen cover in m_pack,
 * until apply_info writes them to the pack's track in the library, sends the default type to the
 * deck and applies the slot changes. storeEditedTrack passes the edited track on to the database.
 * new_samplePack leaves the current pack alone: it writes an empty one to disk and asks the deck
 * to load it.
 */
#include "tools/samplepack/SamplePackInfoDialog.h"

#include "core/ConstantsTables.h"
#include "core/SamplePackDescription.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "settings/settings_panel.h"
#include "tools/dialogs/SongInfoWidget.h"
#include "tools/dialogs/ToolStyle.h"
#include "tools/samplepack/SampleInfoDialog.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

using dj::SongInfoWidget;
using dj::global_settings;
using namespace dj::toolstyle;

namespace {

const char* const kNoCover = ":/ResSkin/res/res_skin/vectorial/misc/library_no_cover40px.svg";

// One row of the quantization list: the text shown and the size kept as item data.
struct Quantization
{
    const char* text;
    float beats;
};
// These sizes are powers of two and therefore exact in a float, which is what lets the constructor
// find the pack's size with a plain comparison. A size such as 0.1 would not be a good addition.
constexpr Quantization kQuantizations[] = {{"1/ 4", 0.25f}, {"1/ 2", 0.5f}, {"1", 1.0f}, {"2", 2.0f},
    {"4", 4.0f}, {"8", 8.0f}, {"16", 16.0f}, {"32", 32.0f}};

// Callers pass the editor's parent rather than the editor. apply_info closes the editor straight
// after the message, and a box that is its child would share its fate.
void tellUser(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QObject::tr("Error"), text, QMessageBox::Ok, parent);
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}")));
    ModalDialogManager::instance()->addDialog(box);
}

} // namespace

SamplePackInfoDialog::SamplePackInfoDialog(
    const dj::AUDIOPackInfo& pack, const dj::AUDIODeckSamplersInfo& samplers, int deck, QWidget* parent)
    : QDialog(parent)
    , m_pack(pack)
{
    setObjectName(QStringLiteral("samplePackInfoDialog"));
    resize(640, 640);
    setMinimumWidth(640);
    setMaximumWidth(640);
    setContentsMargins(20, 20, 20, 20);
    setWindowTitle(tr("Edit Sample Pack"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(35);
    layout->setContentsMargins(11, 11, 11, 11);
    m_songInfo = new QTableWidget(this);
    m_songInfo->setObjectName(QStringLiteral("songInfo"));
    m_songInfo->setFixedHeight(316);
    layout->addWidget(m_songInfo);
    layout->addStretch();
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("horizontalLayout_4"));
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    buildSlotGrid(grid);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_16"));
    buttons->setSpacing(10);
    m_newPack = new QPushButton(tr("New Sample Pack"), this);
    m_newPack->setObjectName(QStringLiteral("butonNewEmpty"));
    m_newPack->setMinimumSize(90, 30);
    m_newPack->setFixedHeight(30);
    m_apply = new QPushButton(tr("Ok"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setFixedSize(90, 30);
    m_apply->setAutoDefault(false);
    m_apply->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFixedSize(90, 30);
    buttons->addWidget(m_newPack);
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // Every event of the program passes the grid's filter while the editor exists.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    setStyleSheet(lightIfNeeded(QStringLiteral(
        "QDialog {background-color: #000000;} QLabel {font-weight: bold; color: #E6E6E6;}"
        "QComboBox {background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121,"
        " stop:1 #121212); border: 1px solid #363636; color: #E6E6E6;}"
        "QComboBox::down-arrow {image: url(:/settings/res/settings/arrow_open.svg);}"
        "QLineEdit {background-color: #666666; color: #E6E6E6;}")));
    // Creates the edits, lists and table items that the rest of the constructor fills, so it has
    // to run before any of them is touched.
    initTables();
    // The deck number is the address for the actions sent by apply_info and new_samplePack.
    m_deck = deck;
    m_samplers = samplers;
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    connect(m_apply, &QPushButton::pressed, this, &SamplePackInfoDialog::apply_info);
    connect(m_cancel, &QPushButton::pressed, this, &SamplePackInfoDialog::close_info);

    // OFF takes row 0 with size 0, so the sizes follow from row 1.
    m_quantization->addItem(tr("OFF"), 0);
    for (const Quantization& q : kQuantizations) {
        m_quantization->addItem(QLatin1String(q.text), q.beats);
        // The row just added is the last one: size 1 is the third size, the list then counts 4 and
        // row 3 is selected. A size that is not in the table changes no selection.
        if (q.beats == m_pack.quantizationSize)
            m_quantization->setCurrentIndex(m_quantization->count() - 1);
    }
    // Comes after the loop because a pack can carry a size while its quantization is switched off,
    // and the switch must win.
    if (!m_pack.quantization)
        m_quantization->setCurrentIndex(0);

    SampleInfoDialog::fillPlayTypes(m_defaultType);
    // Row and type number agree, as fillPlayTypes numbers them. An unknown type selects nothing
    // and is read as 0 later.
    m_defaultType->setCurrentIndex(m_pack.defaultType >= 0 && m_pack.defaultType <= 5 ? int(m_pack.defaultType) : -1);

    // The setting changes only the names shown. The item data is the key number in either
    // notation, so the stored key does not depend on it.
    const bool standard = global_settings.general.get().tonalityStandardNotation;
    // None stands first with data -1 and moves the keys down by one row.
    m_key->addItem(tr("None"), -1);
    for (int i = 0; i < dj::KEY_COUNT; ++i)
        m_key->addItem(QString::fromLatin1(standard ? dj::key_name[size_t(i)] : dj::open_key_name[size_t(i)]), i);
    const int key = m_pack.pack.key;
    // Key 5 is therefore in row 6, and a key outside the table shows None.
    m_key->setCurrentIndex(key >= 0 && key < dj::KEY_COUNT ? key + 1 : 0);

    for (QPushButton* button : {m_apply, m_cancel, m_newPack})
        button->setStyleSheet(buttonSheet());
    connect(m_newPack, &QPushButton::pressed, this, &SamplePackInfoDialog::new_samplePack);

    m_title->setText(m_pack.pack.title);
    m_artist->setText(m_pack.pack.artist);
    m_album->setText(m_pack.pack.album);
    m_year->setText(m_pack.pack.year);
    // A validator limits what is typed but not setText, so a stored year outside the range is
    // still shown. The edit is its parent and deletes it.
    m_year->setValidator(new QIntValidator(-3000, 3000, m_year));
    // A pack without a tempo (a new one) shows none: 0 is no tempo the field would take.
    m_bpm->setText(m_pack.pack.bpm > 0.0f ? QString::number(m_pack.pack.bpm, 'g', 6) : QString());
    auto* bpmValidator = new QDoubleValidator(40.0, 300.0, 6, m_bpm);
    // Keeps exponents such as 1e2 out of the field.
    bpmValidator->setNotation(QDoubleValidator::StandardNotation);
    // isSampleTempo reads the text in the C locale. With the user's locale the field could ask for
    // a decimal comma, and apply_info would then refuse the tempo.
    bpmValidator->setLocale(QLocale::c());
    m_bpm->setValidator(bpmValidator);
    m_genre->setText(m_pack.pack.genre);
    showCover();
    m_coverButton->setIconSize(QSize(144, 144));
    connect(m_coverButton, &QPushButton::pressed, this, &SamplePackInfoDialog::change_cover);
    // Comes last, when the samplers, the deck and the fields above are in place.
    fillSlotGrid();
}

SamplePackInfoDialog::~SamplePackInfoDialog()
{
    // Ends the watch set up in the constructor before the widget is torn down, so that events sent
    // during the destruction no longer come to this object.
    qApp->removeEventFilter(this);
}

void SamplePackInfoDialog::initTables()
{
    m_songInfo->setStyleSheet(lightIfNeeded(QStringLiteral(
        "QTableWidget {border: 1px solid #000000; background-color: #262626; alternate-background-color: #191919;"
        " color: #ffffff; font: bold 11px \"roboto\";}"
        "QHeaderView::section {height: 25px; background-color: #3f3f3f; color: #b3b3b3; padding-left: 15px;"
        " border: none; border-bottom: 1px solid #000000;}"
        "QLineEdit {color: #b3b3b3; font: 600 12px \"Open Sans\";}")));
    SongInfoWidget::initTable(m_songInfo);
    m_songInfo->setColumnCount(2);
    // Row 0 holds the cover and the inner table side by side; rows 1 to 6 each hold a label and
    // its value.
    m_songInfo->setRowCount(7);
    m_coverButton = new QPushButton(m_songInfo);
    m_coverButton->setObjectName(QStringLiteral("coverButton"));
    // The table's face shows through ("none" is no colour: it left the button's white face).
    m_coverButton->setStyleSheet(QStringLiteral("background-color: transparent; border: none;"));
    m_coverButton->setFixedSize(144, 144);
    m_songInfo->setCellWidget(0, 0, m_coverButton);
    // Follows setCellWidget so that the fixed size of the cover button counts for the height of
    // row 0.
    m_songInfo->resizeRowsToContents();
    m_songInfo->setColumnWidth(0, 144);
    m_inner = new QTableWidget(m_songInfo);
    m_inner->setObjectName(QStringLiteral("innerTable"));
    SongInfoWidget::initTable(m_inner);
    m_inner->setColumnCount(1);
    // Three labels, each with its value in the row below. Six rows of 24 make 144, the height of
    // the cover beside them.
    m_inner->setRowCount(6);
    m_inner->horizontalHeader()->hide();
    for (int row = 0; row < 6; ++row)
        m_inner->setRowHeight(row, 24);
    // Row 0 keeps the 144 of the cover. With six rows of 24 and a header of 25 this makes 313,
    // which fits the table's fixed height of 316; a further row would need a taller table.
    for (int row = 1; row < 7; ++row)
        m_songInfo->setRowHeight(row, 24);
    m_inner->setStyleSheet(lightIfNeeded(QStringLiteral(
        "QTableWidget {border: none; background-color: #191919; alternate-background-color: #262626;"
        " color: #ffffff; font: bold 11px \"roboto\";}")));
    // The scroll bars are off in both tables, so whatever does not fit is cut off. Heights and
    // widths have to be right from the start.
    for (QTableWidget* table : {m_songInfo, m_inner}) {
        table->horizontalScrollBar()->setEnabled(false);
        table->verticalScrollBar()->setEnabled(false);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_songInfo->setCellWidget(0, 1, m_inner);
    // Needs both tables with their rows and columns set, since it places items and widgets by
    // fixed positions.
    fillTables();
    m_songInfo->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_songInfo->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void SamplePackInfoDialog::fillTables()
{
    const QFont header = headerFont();
    const QFont value = valueFont();
    m_songInfo->horizontalHeader()->setFont(header);
    const Qt::ItemFlags defaults = QTableWidgetItem().flags();
    // Labels lose selection, editing and dragging, while value items keep the defaults and are
    // edited in place.
    const Qt::ItemFlags labelFlags = defaults & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    const QColor light = themed(QColor(0xb3, 0xb3, 0xb3));
    const QColor grey = themed(QColor(0x80, 0x80, 0x80));
    // Makes an item without an owner; setItem and setHorizontalHeaderItem hand it to the table,
    // which deletes it. The member pointers to such items are valid as long as the table keeps
    // them.
    auto item = [](const QColor& colour, const QFont& font, Qt::ItemFlags flags, const QString& text) {
        auto* made = new QTableWidgetItem;
        SongInfoWidget::initItem(made, colour, font, flags, text);
        return made;
    };
    m_songInfo->setHorizontalHeaderItem(0, item(light, header, labelFlags, tr("SUMMARY")));
    m_songInfo->setHorizontalHeaderItem(1, item(light, header, labelFlags, QString()));
    m_inner->setItem(0, 0, item(grey, header, labelFlags, tr("TRACK'S TITLE")));
    m_title = item(light, value, defaults, QString());
    m_inner->setItem(1, 0, m_title);
    m_inner->setItem(2, 0, item(grey, header, labelFlags, tr("ARTIST")));
    m_artist = item(light, value, defaults, QString());
    m_inner->setItem(3, 0, m_artist);
    m_inner->setItem(4, 0, item(grey, header, labelFlags, tr("ALBUM")));
    m_album = item(light, value, defaults, QString());
    m_inner->setItem(5, 0, m_album);
    // The order is tied to the rows below: label 0 goes to row 1, and the matching value must sit
    // in the same row of column 1. Genre is a plain item in row 4; the other five are widgets.
    const QStringList labels = {tr("KEY"), tr("BPM"), tr("YEAR"), tr("GENRE"), tr("QUANTIFICATION"), tr("Default Drop")};
    for (int row = 1; row <= 6; ++row)
        m_songInfo->setItem(row, 0, item(grey, header, labelFlags, labels[row - 1]));
    m_genre = item(light, value, defaults, QString());
    m_songInfo->setItem(4, 1, m_genre);

    auto combo = [this](const char* name) {
        auto* box = new SuperViewComboBox(this);
        box->setObjectName(QLatin1String(name));
        // Appended to the sheet the box already has, so its own rules stay in force.
        box->setStyleSheet(box->styleSheet() + QStringLiteral("QComboBox{padding-left: 1px;}QAbstractItemView::item{padding-left: 0px;}"));
        return box;
    };
    m_key = combo("keyList");
    m_quantization = combo("quantizationList");
    m_defaultType = combo("defaultTypeList");
    auto edit = [&](const char* name) {
        auto* line = new QLineEdit(m_songInfo);
        line->setObjectName(QLatin1String(name));
        line->setFont(value);
        line->setStyleSheet(QStringLiteral("QLineEdit {background-color: transparent;}"));
        return line;
    };
    m_bpm = edit("bpmEdit");
    m_year = edit("yearEdit");
    // setCellWidget moves the widget into the table and gives it to the table, whatever parent it
    // was created with.
    m_songInfo->setCellWidget(1, 1, m_key);
    m_songInfo->setCellWidget(2, 1, m_bpm);
    m_songInfo->setCellWidget(3, 1, m_year);
    m_songInfo->setCellWidget(5, 1, m_quantization);
    m_songInfo->setCellWidget(6, 1, m_defaultType);
    m_inner->resizeColumnsToContents();
    m_inner->horizontalHeader()->setStretchLastSection(true);
    m_songInfo->horizontalHeader()->setStretchLastSection(true);
    // The outer column must be at least as wide as the inner table's column plus 10, because a
    // clipped inner table could not be scrolled.
    if (m_songInfo->columnWidth(1) < m_inner->columnWidth(0) + 10)
        m_songInfo->setColumnWidth(1, m_inner->columnWidth(0) + 10);
}

float SamplePackInfoDialog::getQuantizationSize() const
{
    // The item data is the size in the list, so 1/ 2 gives 0.5 and OFF gives 0.
    return m_quantization->currentData().toFloat();
}

void SamplePackInfoDialog::moveDialog(QPoint point)
{
    move(point);
}

void SamplePackInfoDialog::close_info()
{
    reject();
}

void SamplePackInfoDialog::change_cover()
{
    // The chooser opens in the folder of the present cover.
    const QString chosen = dj::view::SkinPrompt::instance().getOpenFileName(
        this, tr("Select new cover"), QFileInfo(m_pack.coverPath).absolutePath(), tr("Images (*.png *.jpg)"));
    // An empty answer means the user cancelled, and the present cover stays.
    if (chosen.isEmpty())
        return;
    // Changes only this dialog's copy. The library learns of it when apply_info stores the path,
    // so Cancel discards the choice.
    m_pack.coverPath = chosen;
    showCover();
}

void SamplePackInfoDialog::showCover()
{
    // Without a picture of its own the pack shows the library's no-cover picture.
    QPixmap cover(m_pack.coverPath);
    // An empty path, a missing file and an unreadable picture all end here, as each gives a null
    // pixmap.
    if (cover.isNull()) {
        QSvgRenderer picture(QString::fromLatin1(kNoCover));
        if (picture.isValid()) {
            // The pixmap is made in device pixels and then told its ratio, so the painter can work
            // in a 144 by 144 square. At a ratio of 2 it has 288 by 288 pixels and the drawing
            // stays sharp.
            cover = QPixmap(QSize(144, 144) * devicePixelRatio());
            cover.setDevicePixelRatio(devicePixelRatio());
            // A new pixmap has undefined contents, so it is cleared before the picture is drawn
            // over it.
            cover.fill(Qt::transparent);
            // The painter's scope ends before the pixmap becomes an icon; a pixmap should not be
            // used while it is still being painted on.
            QPainter painter(&cover);
            picture.render(&painter, QRectF(0, 0, 144, 144));
        }
    }
    m_coverButton->setIcon(cover);
}

void SamplePackInfoDialog::storeEditedTrack(const dj::dbase::TrackPtr& track)
{
    using namespace dj::dbase;
    track->m_modified = true;
    // The beats are updated only for a tempo between 40 and 300. The tag is read back from the
    // track, so it may be an older BPM that apply_info left in place.
    if (dj::isSampleTempo(track->getTag(ColBpm)))
        track->UpdateBeats(0.0);
    const QString path = track->getTag(ColAbsolutePath);
    if (QFileInfo::exists(path)) {
        // The dates are changed under the track's mutex, and the lock is released before the
        // database is called. If the file does not exist, the stored date stays.
        QMutexLocker lock(&track->m_mutex);
        track->m_dates[ColFileDate] = QFileInfo(path).lastModified();
    }
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // The track is entered under its path first and then listed for saving.
    db->m_allTracksInsert(path, track);
    db->UpdateTracksToSave(track);
}

void SamplePackInfoDialog::apply_info()
{
    using namespace dj::dbase;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // The pack's path is the key into the library. A null track means the pack is unknown there,
    // and then no tag is written.
    if (const TrackPtr track = db->m_allTracksValue(m_pack.pack.path)) {
        track->setTag(ColTitle, m_title->text());
        track->setTag(ColYear, m_year->text());
        track->setTag(ColArtist, m_artist->text());
        track->setTag(ColAlbum, m_album->text());
        track->setTag(ColGenre, m_genre->text());
        // An unfinished entry such as "4" is not a tempo: the stored BPM stays.
        if (dj::isSampleTempo(m_bpm->text()))
            track->setTag(ColBpm, m_bpm->text());
        // Stored as the key's number in text form, with -1 for None, and not as the name shown in
        // the list.
        track->setTag(ColKey, QString::number(m_key->currentData().toInt()));
        track->setTag(ColCoverImage, m_pack.coverPath);
        storeEditedTrack(track);
    } else if (!m_pack.pack.path.isEmpty() || tagsEdited()) {
        // Samples put on the pads one by one make no pack: only what was typed here is lost.
        tellUser(parentWidget(),
            tr("The sample pack is not in the library: its title, tags and cover were not saved."));
    }
    // From here on the steps run whether or not the library knows the pack, so the deck receives
    // its default type and slot changes in either case.
    dj::control_value type;
    // Without a selected row the type sent is 0, the first in the list.
    type.extra = m_defaultType->currentIndex() >= 0 ? m_defaultType->currentData().toInt() : 0;
    emit send_ui_action(dj::UIActionEnum::sampler_default_type, m_deck, type);
    // Has to happen before accept, while the dialog is still open with its edits.
    apply_samples_changes();
    accept();
}

bool SamplePackInfoDialog::tagsEdited() const
{
    const dj::AudioMediaInfo& pack = m_pack.pack;
    // Compares with the values the constructor put into the fields. Untouched fields of a pack
    // without tags are empty on both sides, so no message appears for them.
    return m_title->text() != pack.title || m_artist->text() != pack.artist || m_album->text() != pack.album
        || m_year->text() != pack.year || m_genre->text() != pack.genre;
}

void SamplePackInfoDialog::new_samplePack()
{
    const QString packs = dj::get_sample_pack_directory();
    QString name = tr("New sample pack");
    // Looks for the first free name. If New sample pack and New sample pack_1 exist, the new one
    // is New sample pack_2.
    for (int n = 1; QFileInfo::exists(packs + QLatin1Char('/') + name); ++n)
        name = tr("New sample pack_%1").arg(n);
    const QString folder = packs + QLatin1Char('/') + name + QLatin1Char('/');
    dj::AudioMediaInfo media;
    media.title = name;
    // Four pages without any samples.
    const QList<QList<dj::SampleInfo>> empty(4);
    const QString description = folder + QStringLiteral("default.djs");
    // Size and default type come from the current state of the lists in this dialog, including
    // choices not yet confirmed with Ok.
    const float size = m_quantization->currentData().toFloat();
    const auto type = dj::SampleType(m_defaultType->currentIndex() >= 0 ? m_defaultType->currentData().toInt() : 0);
    // The order matters: the description is not attempted when its folder could not be made. On
    // failure the dialog stays open and the deck keeps its pack.
    if (!QDir().mkpath(folder) || !dj::saveDJSSamplePackToXML(description, media, empty, QString(), size, true, type)) {
        tellUser(parentWidget(), tr("The new sample pack could not be written to %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The deck is given the path of the description file, not of the folder, and only after that
    // file has been written.
    emit send_ui_action(dj::UIActionEnum::load, m_deck, dj::control_value::string(description));
    // Leaves by the Cancel route, so edits made to the previous pack's tags are not stored.
    reject();
}
