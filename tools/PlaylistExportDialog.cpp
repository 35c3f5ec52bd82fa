/*
 * Asks for a playlist's title, destination folder, format and whether to copy its tracks, then
 * hands the answers on as an export request. The dialog does not export anything itself:
 * requestExport checks the input and emits startExport, and the playlist database does the work.
 * The database's signals come back to exportStart, exportDone and exportFail, which switch the
 * dialog between waiting, finished and ready to retry. registerWithLibrary must run once
 * beforehand so that the library can open the dialog and these connections get made.
 */
#include "tools/PlaylistExportDialog.h"

#include "core/QFNameValidator.h"
#include "core/global_settings.h"
#include "dbase/LibraryServices.h"
#include "dbase/LoadingWheel.h"
#include "view/widgets/SvgCheckBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

PlaylistExportDialog::FolderChooser g_folderChooser;
PlaylistExportDialog::Warning g_warning;

// Written in dark colours. The constructor passes a copy through the theme conversions, so a
// colour changed here also has to suit those.
const char* const kStyle = R"(
QWidget { background-color: #262626; color: #b3b3b3; }
QLabel { font: 13px "roboto"; }
QComboBox { background-color: #191919; border: 1px solid black; padding-left: 10px; padding-right: 10px; }
QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_close.svg); width: 18px; height: 18px; }
QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_open.svg); }
QComboBox QAbstractItemView::item { min-height: 26px; }
QComboBox QAbstractItemView::item:hover { background-color: #2b2b2b; color: white; }
QPushButton { background-color: #191919; border: 1px solid #60b1d6; font: bold 12px "roboto"; color: #b3b3b3; }
QPushButton:hover { background-color: #2b2b2b; }
QPushButton:pressed { background-color: #141414; }
QPushButton:disabled { color: rgba(179, 179, 179, 128); border-color: rgba(96, 177, 214, 128); }
QLineEdit { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121, stop:1 #121212);
    border: 1px solid #333333; color: #b3b3b3; selection-background-color: #60b1d6; }
)";

const char* const kCheckBoxImage = ":/settings/res/settings/check_box.svg";

} // namespace

// Builds the widgets and layout, applies the theme, then connects the signals and fills in the
// fields. The connections come before the format entries are added, so formatSelected can already
// run while the list is being filled.
PlaylistExportDialog::PlaylistExportDialog(const QString& title, const QString& destination, bool jsonOnly,
    dj::dbase::InternalPlaylistPtr playlist, QWidget* parent)
    : QDialog(parent)
    , m_playlist(std::move(playlist))
{
    setObjectName(QStringLiteral("PlaylistExportDialogClass"));
    setFixedSize(670, 300);
    // These captions are looked up under the context "PlaylistExportDialogClass", while tr() uses
    // the class's own context. Moving a string from one to the other loses its existing
    // translation.
    const auto text = [](const char* source) { return QCoreApplication::translate("PlaylistExportDialogClass", source); };
    const auto label = [this](const QString& caption, const char* name) {
        auto* widget = new QLabel(caption, this);
        widget->setObjectName(QLatin1String(name));
        widget->setFixedHeight(20);
        return widget;
    };
    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setObjectName(QStringLiteral("titleEdit"));
    m_titleEdit->setFixedHeight(20);
    m_destinationEdit = new QLineEdit(this);
    m_destinationEdit->setObjectName(QStringLiteral("destinationEdit"));
    m_destinationEdit->setFixedHeight(20);
    m_destinationPicker = new QPushButton(QStringLiteral("..."), this);
    m_destinationPicker->setObjectName(QStringLiteral("destinationPicker"));
    m_destinationPicker->setFixedSize(22, 22);
    m_formatChooser = new QComboBox(this);
    m_formatChooser->setObjectName(QStringLiteral("formatChooser"));
    m_optionsLabel = label(text("Export Option:"), "optionsLabel");
    m_copyTracksLabel = label(text("Copy tracks to destination"), "copyTracksLabel");
    m_copyTracksCheckbox = new SvgCheckBox(this);
    m_copyTracksCheckbox->setObjectName(QStringLiteral("copyTracksCheckbox"));
    m_copyTracksCheckbox->setMinimumSize(20, 20);
    m_okButton = new QPushButton(text("Export"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setFixedHeight(30);
    m_cancelButton = new QPushButton(text("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedHeight(30);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    // Fixed 20 pixel spacers in columns 0 and 2 frame the content; the four blocks are stacked in
    // column 1.
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed), 0, 0);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed), 0, 2);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setContentsMargins(0, 10, 0, 0);
    titleBlock->addWidget(label(text("Playlist Title:"), "titleLabel"));
    titleBlock->addWidget(m_titleEdit);
    grid->addLayout(titleBlock, 0, 1);
    auto* destinationBlock = new QGridLayout;
    destinationBlock->addWidget(label(text("Destination:"), "destinationLabel"), 0, 0);
    destinationBlock->addWidget(m_destinationEdit, 1, 0);
    destinationBlock->addWidget(m_destinationPicker, 1, 1);
    grid->addLayout(destinationBlock, 1, 1);
    auto* options = new QGridLayout;
    options->setContentsMargins(0, 0, 0, 5);
    options->addWidget(label(text("Export Format:"), "formatLabel"), 0, 0);
    options->addWidget(m_optionsLabel, 0, 1);
    options->addWidget(m_formatChooser, 1, 0);
    options->addWidget(m_copyTracksLabel, 1, 1);
    options->addWidget(m_copyTracksCheckbox, 1, 2);
    grid->addLayout(options, 2, 1);
    auto* buttons = new QGridLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding), 0, 0);
    buttons->addWidget(m_okButton, 0, 1);
    buttons->addWidget(m_cancelButton, 0, 2);
    grid->addLayout(buttons, 3, 1);

    // The dialog deletes itself when closed, so it must be created with new and nobody else may
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    const dj::app_settings& settings = dj::global_settings;
    QString style = QLatin1String(kStyle);
    if (settings.isLightTheme())
        settings.convertStyleSheetToLightTheme(style);
    settings.convertStyleSheetPalette(style);
    setStyleSheet(style);
    setWindowTitle(tr("Exporting Track"));
    m_destinationPicker->setStyleSheet(QStringLiteral("border-color: #191919; font-size: 12px"));
    // The picker has a style sheet of its own, which the conversion of the dialog's sheet above
    // did not touch, so it is converted separately.
    if (settings.isLightTheme())
        settings.convertWidgetToLightTheme(m_destinationPicker);
    m_wheel = new LoadingWheel(this);
    m_wheel->hide();

    connect(m_okButton, &QPushButton::clicked, this, &PlaylistExportDialog::requestExport);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_formatChooser, &QComboBox::currentIndexChanged, this, &PlaylistExportDialog::formatSelected);
    connect(m_destinationPicker, &QPushButton::clicked, this, &PlaylistExportDialog::chooseFolder);
    // The title becomes a file name in the chosen folder: no separators, no "..".
    auto* validator = new dj::QFNameValidator(m_titleEdit);
    m_titleEdit->setValidator(validator);
    QString kept;
    // Tries the title one character at a time and drops each one the validator calls Invalid, so a
    // title with a forbidden character is shortened, not lost: if "/" is refused, "A/B" becomes
    // "AB". Intermediate results are kept, since a half-built name may not be acceptable yet.
    for (const QChar c : title) {
        QString candidate = kept + c;
        int position = int(candidate.size());
        if (validator->validate(candidate, position) != QValidator::Invalid)
            kept = candidate;
    }
    m_titleEdit->setText(kept);
    m_destinationEdit->setText(destination);
    // These widgets keep their space while hidden, so the rest of the layout does not jump when
    // the format changes or an export starts.
    for (QWidget* keep : {static_cast<QWidget*>(m_optionsLabel), static_cast<QWidget*>(m_copyTracksCheckbox),
             static_cast<QWidget*>(m_cancelButton)}) {
        QSizePolicy policy = keep->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        keep->setSizePolicy(policy);
    }
    // Loads the image only when the Qt resource is present in the program.
    if (QFile::exists(QLatin1String(kCheckBoxImage)))
        m_copyTracksCheckbox->load(QLatin1String(kCheckBoxImage), true, 0.0f, 0.0f);
    m_copyTracksCheckbox->setText(tr("Copy Tracks to Destination"));
    if (!jsonOnly)
        m_formatChooser->addItem(QStringLiteral("M3U"), 0);
    m_formatChooser->addItem(QStringLiteral("JSON"), 3);
    // Selects JSON by its data and not by its index, which is 1 after M3U but 0 when JSON is the
    // only entry.
    m_formatChooser->setCurrentIndex(m_formatChooser->findData(3));
    // Setting an index that is already current emits no signal, so the options are brought in line
    // with the format explicitly.
    formatSelected();

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, m_wheel, &LoadingWheel::updateTime);
    // Ticks 50 times a second from construction on, also while the wheel is hidden.
    m_timer->start(20);
}

PlaylistExportDialog::~PlaylistExportDialog() = default;

QString PlaylistExportDialog::getTitle() const
{
    return m_titleEdit->text();
}

QString PlaylistExportDialog::getDestination() const
{
    return m_destinationEdit->text();
}

// Returns the data stored with the entry, 0 for M3U or 3 for JSON, and not its position in the
// list. The same number goes into the export request.
int PlaylistExportDialog::getFormat() const
{
    return m_formatChooser->currentData().toInt();
}

// False for M3U, because formatSelected clears the box whenever that format is chosen.
bool PlaylistExportDialog::getCopyFiles() const
{
    return m_copyTracksCheckbox->isChecked();
}

// Applies to every dialog from its next folder choice on. An empty function brings Qt's own dialog
// back.
void PlaylistExportDialog::setFolderChooser(FolderChooser chooser)
{
    g_folderChooser = std::move(chooser);
}

// The function receives the title and the message in place of a message box, so nothing waits for
// a click. An empty one restores the box.
void PlaylistExportDialog::setWarning(Warning warning)
{
    g_warning = std::move(warning);
}

// Track copying is offered for JSON only. The box is set along with its visibility, so a hidden
// option cannot stay checked, and returning to JSON checks it again.
void PlaylistExportDialog::formatSelected()
{
    const bool json = getFormat() == 3;
    m_optionsLabel->setVisible(json);
    m_copyTracksLabel->setVisible(json);
    m_copyTracksCheckbox->setVisible(json);
    m_copyTracksCheckbox->setChecked(json);
}

void PlaylistExportDialog::chooseFolder()
{
    const QString start = m_destinationEdit->text();
    const QString chosen = g_folderChooser
        ? g_folderChooser(this, start)
        : QFileDialog::getExistingDirectory(this, tr("Destination directory"), start, QFileDialog::ShowDirsOnly);
    // An empty result means the choice was cancelled, and the old destination stays. Otherwise the
    // path gets a closing slash: "/music/sets" becomes "/music/sets/".
    if (chosen.isEmpty())
        return;
    m_destinationEdit->setText(chosen.endsWith(u'/') ? chosen : chosen + u'/');
}

// Checks the title first, then the folder. Either failure warns and returns with the dialog still
// open and nothing emitted, so the user can correct the field and try again.
void PlaylistExportDialog::requestExport()
{
    const QString destination = m_destinationEdit->text();
    const auto warn = [this](const QString& message) {
        const QString title = tr("Error!");
        if (g_warning)
            g_warning(title, message);
        else
            QMessageBox::warning(this, title, message);
    };
    if (m_titleEdit->text().trimmed().isEmpty()) {
        warn(tr("Enter a valid file name first!"));
        return;
    }
    // The destination can be typed by hand, so it is checked at the moment of the click. An empty
    // text or the path of a file fails as well.
    if (!QFileInfo(destination).isDir()) {
        warn(tr("The folder you are trying to export the playlist to does not exist. Please, "
                "change the destination into an existing one!"));
        return;
    }
    dj::dbase::export_information info;
    // Adds a slash only where one is missing, so "/music" and "/music/" both give "/music/Set" for
    // the title "Set". No file extension is added here.
    info.filePath = (destination.endsWith(u'/') ? destination : destination + u'/') + m_titleEdit->text();
    info.format = getFormat();
    info.copyFiles = getCopyFiles();
    info.playlist = m_playlist;
    // The dialog's look does not change here; that waits for exportStart.
    emit startExport(info);
}

// Disabling the whole dialog keeps a second click from requesting another export while this one
// runs. exportDone or exportFail must follow to enable it again.
void PlaylistExportDialog::exportStart()
{
    setEnabled(false);
    m_okButton->setText(tr("Wait"));
    m_cancelButton->hide();
    m_wheel->show();
}

void PlaylistExportDialog::exportDone()
{
    setEnabled(true);
    m_okButton->setText(tr("Close"));
    m_cancelButton->hide();
    m_wheel->hide();
    // Removes requestExport from the button before accept is connected. Without this, a click on
    // "Close" would request the export once more.
    m_okButton->disconnect();
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Undoes exportStart. The button is still connected to requestExport and the fields keep their
// contents, so another click tries again.
void PlaylistExportDialog::exportFail()
{
    setEnabled(true);
    m_okButton->setText(tr("Export"));
    m_cancelButton->show();
    m_wheel->hide();
}

// Installs the function the library calls to open this dialog. Each call creates a new one without
// a parent, wires it in both directions and returns at once, because show() does not wait for the
// user.
void PlaylistExportDialog::registerWithLibrary()
{
    dj::dbase::LibraryServices::setExportDialogOpener([](const QString& title, const QString& destination,
                                                          bool jsonOnly, const dj::dbase::InternalPlaylistPtr& playlist) {
        auto* dialog = new PlaylistExportDialog(title, destination, jsonOnly, playlist);
        dj::dbase::FPlaylistDatabase* db = dj::dbase::FPlaylistDatabase::getInstance();
        // The connections are in place before show(), so no click can come too early. Qt drops
        // them by itself when the dialog is deleted.
        connect(dialog, &PlaylistExportDialog::startExport, db, &dj::dbase::FPlaylistDatabase::ProcessExportPlaylist);
        connect(db, &dj::dbase::FPlaylistDatabase::exportStart, dialog, &PlaylistExportDialog::exportStart);
        connect(db, &dj::dbase::FPlaylistDatabase::exportDone, dialog, &PlaylistExportDialog::exportDone);
        connect(db, &dj::dbase::FPlaylistDatabase::exportFail, dialog, &PlaylistExportDialog::exportFail);
        dialog->show();
    });
}
