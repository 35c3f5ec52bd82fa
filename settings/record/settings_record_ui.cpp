/*
 * Builds the recording page and keeps one cfg_record in step between the settings store, the
 * controls and global_settings.record, the copy in force. Reading goes from the store into
 * m_record and on to the controls. Some controls change the record in force at once through
 * live(), while others are read when the page closes. Confirming takes two calls in order:
 * apply_settings checks the folder text and sets m_applied, then close_settings gathers the
 * controls and stores them. Without that flag, close_settings reads the store again. m_live holds
 * back the change signal while code, not the user, fills the controls.
 */
#include "settings/record/settings_record_ui.h"

#include "audio/record/RecordSettings.h"
#include "core/ConstantsTables.h"
#include "core/FileUtils.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/SettingsStyles.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace dj::audio {

namespace {

// Form and the free functions have no tr() of their own, so the context is spelled out. It has to
// match the context in the QT_TRANSLATE_NOOP entries below, or lookups fall back to the source
// text.
QString recordTr(const char* text)
{
    return QCoreApplication::translate("dj::audio::settings_record_ui", text);
}

// Takes the sheet by value because both conversions edit it in place. The palette step runs for
// either theme, after the light theme step when that one applies.
QString themed(QString sheet)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

// Indexed in parallel with the bitrate combo box: entry 0 goes with "Variable" and entry 3 with
// "256 kbps". showRecord and close_settings both convert through the position, so a new rate has
// to go into the same place in both lists.
constexpr uint32_t kBitrates[] = {0, 128, 192, 256, 320};

bool hasAnyOf(const QString& text, QStringView characters)
{
    for (QChar c : characters) {
        if (text.contains(c))
            return true;
    }
    return false;
}

} // namespace

// Plain pointers to the page's widgets. Qt parents own the widgets and m_ui owns only this struct,
// so nothing here is deleted by hand. The pointers are null until build has run, and those of the
// text file output until initTextFileOutput has run.
struct settings_record_ui::Form
{
    QWidget* container = nullptr;
    QVBoxLayout* layout = nullptr;
    QLineEdit* folder = nullptr;
    SvgButton* browse = nullptr;
    QComboBox* split = nullptr;
    QLabel* formatLabel = nullptr;
    SvgCheckBox* wav = nullptr;
    SvgCheckBox* mp3 = nullptr;
    QLabel* encoderLabel = nullptr;
    QLineEdit* encoder = nullptr;
    QPushButton* encoderBrowse = nullptr;
    QLabel* bitrateLabel = nullptr;
    QComboBox* bitrate = nullptr;
    QWidget* modeGroup = nullptr;
    QRadioButton* full = nullptr;
    QRadioButton* direct = nullptr;
    QWidget* sizeRow = nullptr;
    QComboBox* sizeLimit = nullptr;
    // The text file output.
    SvgCheckBox* output = nullptr;
    QPushButton* formatButton = nullptr;
    QPushButton* fileButton = nullptr;
    QLineEdit* formatEditor = nullptr;

    // Returns the same pointer with its type kept, so a widget can be created, named and assigned
    // in one expression. The names matter: the help table in the constructor finds widgets by
    // them.
    template<typename W> static W* named(W* w, const char* name)
    {
        w->setObjectName(QLatin1String(name));
        return w;
    }
    QLabel* label(const char* name, const char* text, QSize size)
    {
        auto* l = named(new QLabel(recordTr(text).toUpper(), container), name);
        l->setFixedSize(size);
        l->setStyleSheet(themed(QStringLiteral("QLabel {color: #b3b3b3;}")));
        return l;
    }
    SvgCheckBox* formatBox(const char* name, const char* text)
    {
        auto* box = named(new SvgCheckBox(container), name);
        box->setFixedSize(186, 30);
        box->setText(recordTr(text));
        box->load(settings_styles::kCheckBoxImage, true, 0, 0);
        box->setDefaultText(box->text(), box->text(), 30);
        return box;
    }

    // Creates the controls down to the record size row. No handler is connected yet, so the
    // initial selections made here change no record. The layout stays open at the end, because
    // initTextFileOutput appends its own section.
    void build(QWidget* parent)
    {
        container = parent;
        container->setObjectName("settings_record");
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(30, 0, 0, 0);

        auto* directoryLabel = label("recordDirectoryLabel", "Recording directory:", QSize(659, 40));
        directoryLabel->setStyleSheet(themed(QStringLiteral("QLabel {color: #b3b3b3; margin-top: 20px;}")));
        layout->addWidget(directoryLabel);

        auto* folderRow = named(new QWidget(container), "hRecordDirectory");
        auto* folderLayout = new QHBoxLayout(folderRow);
        folderLayout->setContentsMargins(0, 0, 0, 0);
        folder = named(new QLineEdit(folderRow), "recordDirectoryEdit");
        folder->setFixedSize(659, 34);
        folder->setStyleSheet(themed(QStringLiteral(
            "QLineEdit {color: #b3b3b3; background: #191919; border: 1px solid #333333; font-weight: 400; "
            "font-size: 13px; padding-left: 6px;}")));
        browse = named(new SvgButton(folderRow), "recordDirectoryBrowse");
        browse->setFixedSize(22, 22);
        browse->load(QStringLiteral(":/settings/res/settings/more_sett.svg"), true, false, 1.0f, true, false, false);
        folderLayout->addWidget(folder);
        folderLayout->addWidget(browse);
        folderLayout->addStretch(1);
        layout->addWidget(folderRow);

        auto* splitRow = named(new QWidget(container), "hSplitFile");
        auto* splitLayout = new QHBoxLayout(splitRow);
        splitLayout->setContentsMargins(0, 0, 0, 0);
        splitLayout->addWidget(label("splitFileLabel", "Split file at size:", QSize(376, 30)));
        auto* splitBox = new SuperViewComboBox(splitRow);
        split = named(static_cast<QComboBox*>(splitBox), "splitFileCombo");
        split->setFixedHeight(26);
        split->setStyleSheet(themed(settingsComboStyleSheet()));
        // Sizes are in KB: 650 MB is 650 * 1024 = 665600. The 4 GB entry is 4194303, one below 4 *
        // 1024 * 1024.
        const std::pair<const char*, int> sizes[] = {
            {"650 MB", 665600}, {"700 MB", 716800}, {"1 GB", 1048576}, {"2 GB", 2097152}, {"4 GB", 4194303}};
        for (const auto& [text, kb] : sizes)
            split->addItem(QString::fromLatin1(text), kb);
        // No splitting is stored as an infinite size. Infinity compares equal to itself, so
        // showRecord can find this entry with the same == test as the finite sizes.
        split->addItem(recordTr("None"), std::numeric_limits<double>::infinity());
        split->setCurrentIndex(split->count() - 1);
        splitLayout->addWidget(split);
        splitLayout->addStretch(1);
        layout->addWidget(splitRow);

        auto* formatGrid = new QGridLayout;
        formatLabel = label("format_label", "FORMAT:", QSize(190, 30));
        wav = formatBox("WAV_Radio", "WAVE");
        mp3 = formatBox("MP3_Radio", "MP3");
        formatGrid->addWidget(formatLabel, 0, 0);
        formatGrid->addWidget(wav, 0, 1);
        formatGrid->addWidget(mp3, 0, 2);

        encoderLabel = new QLabel(QStringLiteral("Encoder:"), container);
        encoder = named(new QLineEdit(container), "encoderEdit");
        encoderBrowse = named(new QPushButton(container), "encoderBrowse");
        formatGrid->addWidget(encoderLabel, 1, 0);
        formatGrid->addWidget(encoder, 1, 1);
        formatGrid->addWidget(encoderBrowse, 1, 2);

        bitrateLabel = label("bitrateLabel", "BITRATE:", QSize(190, 30));
        auto* bitrateBox = new SuperViewComboBox(container);
        bitrate = named(static_cast<QComboBox*>(bitrateBox), "bitrate_combo");
        bitrate->setFixedSize(186, 26);
        bitrate->setStyleSheet(themed(settingsComboStyleSheet()));
        // The items follow the order of kBitrates, with "Variable" standing for its leading 0.
        bitrate->addItem(recordTr("Variable"));
        for (uint32_t kbps : {128, 192, 256, 320})
            bitrate->addItem(recordTr("%1 kbps").arg(kbps));
        formatGrid->addWidget(bitrateLabel, 2, 0);
        formatGrid->addWidget(bitrate, 2, 1);
        formatGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
        layout->addLayout(formatGrid);

        // Built, wired and read, never shown.
        modeGroup = named(new QWidget(container), "recordModeGroup");
        auto* modeLayout = new QHBoxLayout(modeGroup);
        modeLayout->addWidget(new QLabel(recordTr("Record Mode"), modeGroup));
        full = named(new QRadioButton(recordTr("Full"), modeGroup), "fullRadio");
        direct = named(new QRadioButton(recordTr("Direct"), modeGroup), "directRadio");
        modeLayout->addWidget(full);
        modeLayout->addWidget(direct);
        layout->addWidget(modeGroup);
        sizeRow = named(new QWidget(container), "recordSizeLimitRow");
        auto* sizeLayout = new QHBoxLayout(sizeRow);
        sizeLayout->addWidget(new QLabel(recordTr("Record size limit:"), sizeRow));
        sizeLimit = named(new QComboBox(sizeRow), "recordSizeLimitCombo");
        for (int mb : {50, 100, 200, 500})
            sizeLimit->addItem(QStringLiteral("%1 MB").arg(mb), mb);
        // Index 2 is 200 MB, the same entry showRecord falls back to for a size that is not in the
        // list.
        sizeLimit->setCurrentIndex(2);
        sizeLayout->addWidget(sizeLimit);
        layout->addWidget(sizeRow);
        modeGroup->hide();
        sizeRow->hide();
        for (QWidget* w : std::initializer_list<QWidget*> {encoderLabel, encoder, encoderBrowse})
            w->hide();
        // The bitrate row starts hidden and is shown by showFormat once the MP3 box is switched
        // on.
        bitrateLabel->hide();
        bitrate->hide();

        layout->addSpacing(85);
    }
};

// The order matters: both form parts must exist before signals are connected, and the signals must
// be connected before the settings are read, because showing the record relies on handlers such as
// showFormat to set visibility and enabled states.
settings_record_ui::settings_record_ui(QWidget* parent)
    : settings_panel(SETTINGS_RECORD, parent)
    , m_ui(std::make_unique<Form>())
{
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(settings_styles::scrollArea());
    auto* formWidget = new QWidget;
    m_ui->build(formWidget);
    initTextFileOutput();
    m_ui->layout->addStretch(1);
    Form& ui = *m_ui;

    for (SvgCheckBox* box : {ui.wav, ui.mp3})
        connectIconButon(box->getIcon(), {ui.wav, ui.mp3});
    connect(ui.folder, &QLineEdit::textChanged, this, &settings_record_ui::lineEditTextChanged);
    connect(ui.browse, &SvgButton::clicked, this, &settings_record_ui::clickedBrowseButton);
    // A new split size takes effect at once, without waiting for confirmation. The item data is
    // read as a double so that "None" arrives as infinity.
    connect(ui.split, &QComboBox::currentIndexChanged, this, [this](int index) {
        const double kb = m_ui->split->itemData(index).toDouble();
        live([kb](cfg_record& r) { r.splitSizeKb = kb; });
    });
    connect(ui.wav, &QCheckBox::toggled, this, &settings_record_ui::toggledRadioButton1);
    connect(ui.mp3, &QCheckBox::toggled, this, &settings_record_ui::toggledRadioButton2);
    connect(ui.encoder, &QLineEdit::textChanged, this, &settings_record_ui::lineEditTextChangedEnc);
    connect(ui.encoderBrowse, &QPushButton::clicked, this, &settings_record_ui::clickedBrowseButtonEnc);
    connect(ui.bitrate, &QComboBox::currentIndexChanged, this, &settings_record_ui::bitrateChanged);
    connect(ui.full, &QRadioButton::toggled, this, &settings_record_ui::toggledRadioFull);
    connect(ui.direct, &QRadioButton::toggled, this, &settings_record_ui::toggledRadioDirect);

    // Defaults come first because reading the store falls back on them. open_settings leaves the
    // record in force as it found it, so the record just read has to be set explicitly. Raising
    // m_live and m_applied then makes close_settings take its storing branch and announce the
    // result, so the page starts with store, controls and record in force aligned. m_applied is
    // lowered again so that a later close needs its own confirmation.
    SetDefaultSettings();
    open_settings();
    global_settings.record.set(m_record);
    m_live = true;
    m_applied = true;
    close_settings();
    m_applied = false;

    for (QLabel* label : formWidget->findChildren<QLabel*>())
        label->setFont(titleFont());
    scroll->setWidgetResizable(true);
    scroll->setWidget(formWidget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Each entry ties object names to the pieces of one help text. QT_TRANSLATE_NOOP only marks a
    // string for extraction and leaves it untranslated, so these remain source texts here.
    const std::pair<QStringList, QList<const char*>> infos[] = {
        {{"hRecordDirectory", "recordDirectoryLabel"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui",
                "Choose the destination folder for the recorded audio files")}},
        {{"hSplitFile"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui",
                "With a file size selected, your audio recordings will be split each time the file size is "
                "reached.")}},
        {{"format_label", "WAV_Radio", "MP3_Radio"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui", "Select record format: WAV or MP3.")}},
        {{"bitrate_combo", "bitrateLabel"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui", "Choose the bitrate for the record encoding.")}},
        {{"lineEdit", "formatPushButton"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui", "Set the information format."), "<br>",
                QT_TRANSLATE_NOOP("dj::audio::settings_record_ui",
                    "Predefined fields are %TI%(Title), %AR%(Artist), %AL%(Album), %DE%(Deck), %CT%(Time) and "
                    "%FL%(File Location)."),
                "<br>", QT_TRANSLATE_NOOP("dj::audio::settings_record_ui", "Press ENTER to close edition window.")}},
        {{"hTextFileOutput"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui",
                "Write a text file in Documents/Quvara containing song information for live streaming.")}},
        {{"filePushButton"},
            {QT_TRANSLATE_NOOP("dj::audio::settings_record_ui", "Select the text file location.")}},
    };
    // A name that matches no widget is passed over silently, since findChildren then returns an
    // empty list. Renaming a widget therefore means changing the table too.
    for (const auto& [names, texts] : infos) {
        for (const QString& name : names) {
            addInfo(name, texts);
            for (QWidget* widget : formWidget->findChildren<QWidget*>(name))
                widget->installEventFilter(this);
        }
    }
}

settings_record_ui::~settings_record_ui() = default;

// Appends the text file section to the layout made by Form::build, which has to run first. Its
// handlers are connected before the constructor reads the settings, but m_live is still false
// then, so filling these controls sends no signal.
void settings_record_ui::initTextFileOutput()
{
    Form& ui = *m_ui;
    QWidget* c = ui.container;
    auto* line = Form::named(new QFrame(c), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(settings_styles::separatorLine());
    ui.layout->addWidget(line);

    auto* grid = new QGridLayout;
    grid->setObjectName("gridLayout");
    grid->setHorizontalSpacing(30);
    grid->setContentsMargins(30, 6, 0, 0);
    auto* title = Form::named(new QWidget(c), "hTextFileOutput");
    auto* titleLayout = new QHBoxLayout(title);
    titleLayout->setSpacing(30);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* heading = Form::named(new QLabel(recordTr("TEXT FILE OUTPUT").toUpper(), title), "textFileOutput");
    heading->setFixedHeight(23);
    heading->setStyleSheet(themed(QStringLiteral("QLabel {color: #b3b3b3;}")));
    ui.output = Form::named(new SvgCheckBox(title), "checkBoxOutput");
    ui.output->setMinimumSize(60, 23);
    ui.output->setFixedHeight(23);
    ui.output->setFocusPolicy(Qt::NoFocus);
    ui.output->load(settings_styles::kCheckBoxImage, true, 0, 0);
    titleLayout->addWidget(heading);
    titleLayout->addWidget(ui.output);
    grid->addWidget(title, 0, 0);

    const QString buttonSheet = themed(pushButtonStyleSheet());
    auto button = [&](const char* name, const char* text) {
        auto* b = Form::named(new QPushButton(recordTr(text), c), name);
        b->setFixedSize(153, 29);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(buttonSheet);
        return b;
    };
    ui.formatButton = button("formatPushButton", "Format");
    ui.formatButton->setCheckable(true);
    ui.fileButton = button("filePushButton", "File");
    grid->addWidget(ui.formatButton, 0, 1);
    grid->addWidget(ui.fileButton, 1, 1);

    ui.formatEditor = Form::named(new QLineEdit(c), "lineEdit");
    ui.formatEditor->setFixedSize(512, 64);
    ui.formatEditor->setPlaceholderText(
        recordTr("%TI%(Title) %AR%(Artist) %AL%(Album) %DE%(Deck) %CT%(Time) %FL% (File Location)"));
    ui.formatEditor->setStyleSheet(themed(QStringLiteral(
        "QLineEdit {color: #ffffff; background: #000000; border: 1px solid #60b1d6; font-family: \"Open Sans\"; "
        "font-weight: 600; font-size: 12px; selection-color: #b3b3b3; selection-background-color: #3f3f3f; "
        "padding: 20px 15px 25px 15px;}")));
    ui.formatEditor->hide();
    // Spans both button rows in its own column, so the editor opens beside Format and File.
    grid->addWidget(ui.formatEditor, 0, 2, 2, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    ui.layout->addLayout(grid);

    connect(ui.output->getIcon(), &SvgButton::toggled, this,
        [this](bool on) { live([on](cfg_record& r) { r.outputEnabled = on; }); });
    // Both buttons stay disabled while the editor is open; editingFinished or close_settings
    // enables them again. The text present at opening goes live here, and close_settings reads the
    // final text from the editor.
    connect(ui.formatButton, &QPushButton::clicked, this, [this] {
        m_ui->formatButton->setEnabled(false);
        m_ui->fileButton->setEnabled(false);
        m_ui->formatEditor->show();
        m_ui->formatEditor->setFocus();
        const QString format = m_ui->formatEditor->text();
        live([format](cfg_record& r) { r.outputFormat = format; });
    });
    connect(ui.formatEditor, &QLineEdit::editingFinished, this, &settings_record_ui::editingFinished);
    connect(ui.fileButton, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an empty path and the current file is kept. No control shows
        // the path, so m_record is where the page keeps it until it is stored.
        const QString path = view::SkinPrompt::instance().getSaveFileName(
            this, recordTr("Select the file name and location"), m_record.outputFile, recordTr("TXT files (*.txt)"));
        if (!path.isEmpty())
            live([path](cfg_record& r) { r.outputFile = path; });
    });
}

// Emits only while m_live is set. Code that fills many controls clears the flag first and, where
// listeners need to know, calls this once at the end.
void settings_record_ui::announce()
{
    if (m_live)
        emit global_settings.settings_changed(SETTINGS_RECORD);
}

// Applies one edit to the page's record and to the record in force, then announces it. The edit
// runs twice, once on each record, so it should set values outright: an edit that added to a field
// or moved out of a capture would leave the two different. The record in force changes even while
// m_live is false; only the signal is held back.
template<typename F> void settings_record_ui::live(F&& edit)
{
    edit(m_record);
    global_settings.record.update(edit);
    announce();
}

void settings_record_ui::SetDefaultSettings()
{
    m_defaults = recordDefaults();
}

// Needs m_defaults, so SetDefaultSettings has to have run before the first call. Replaces the
// whole of m_record, including live changes that were not stored.
void settings_record_ui::GetSettings()
{
    m_record = readRecordSettings(*settings_manager::instance(), m_defaults);
}

// Sets the folder against which a relative encoder name is looked up. "enc.exe" gives the
// application folder, while "C:/tools/enc.exe" gives "C:/tools".
void settings_record_ui::resolveEncoderFolder()
{
    const QFileInfo encoder(m_record.encoderPath);
    m_encoderFolder = encoder.isRelative() ? FileUtils::getAppDir() : encoder.absolutePath();
}

// Copies m_record into the controls. Setting a control runs its handler, which may write to
// m_record and to the record in force, so the work is done from a copy. Callers must put the
// record in force right afterwards, as open_settings and default_settings do.
void settings_record_ui::showRecord()
{
    Form& ui = *m_ui;
    const cfg_record shown = m_record;
    ui.encoder->setText(shown.encoderPath);
    ui.folder->setText(shown.directory);
    if (shown.format == 0)
        ui.wav->getIcon()->setChecked(true);
    else if (shown.format == 1)
        ui.mp3->getIcon()->setChecked(true);
    // A rate that is not in the table leaves the combo box on its present entry.
    for (int i = 0; i < int(std::size(kBitrates)); ++i) {
        if (kBitrates[i] == shown.bitrate)
            ui.bitrate->setCurrentIndex(i);
    }
    for (int i = 0; i < ui.split->count(); ++i) {
        if (ui.split->itemData(i).toDouble() == shown.splitSizeKb) {
            ui.split->setCurrentIndex(i);
            break;
        }
    }
    resolveEncoderFolder();
    (shown.directMode ? ui.direct : ui.full)->setChecked(true);
    // findData returns -1 for a size not offered, and index 2, 200 MB, is then selected.
    const int size = ui.sizeLimit->findData(int(shown.bufferSizeMb));
    ui.sizeLimit->setCurrentIndex(size >= 0 ? size : 2);
    ui.output->getIcon()->setChecked(shown.outputEnabled);
    ui.formatEditor->setText(shown.outputFormat);
    // The controls' handlers above edit the record as they are set: what was read stands.
    m_record = shown;
}

// Reloads the page from the store, dropping unconfirmed edits held in m_record and the controls.
void settings_record_ui::open_settings()
{
    GetSettings();
    // Reading does not touch the record in force: only the live controls and storing do.
    const bool wasLive = m_live;
    // The old value is saved instead of assuming true, because the constructor calls this before
    // the page goes live.
    m_live = false;
    // showRecord sets controls whose handlers go through live(), which writes to the record in
    // force whatever m_live says. This snapshot is put back to undo those writes.
    const cfg_record inForce = global_settings.record.get();
    showRecord();
    global_settings.record.set(inForce);
    m_live = wasLive;
}

// Ends an editing session. The format editor is folded away on both paths; after that m_applied
// decides between storing the controls and reading the store again.
void settings_record_ui::close_settings()
{
    Form& ui = *m_ui;
    ui.formatEditor->hide();
    ui.formatButton->setChecked(false);
    ui.formatButton->setEnabled(true);
    ui.fileButton->setEnabled(true);
    if (!m_applied) {
        open_settings();
        return;
    }
    auto* store = settings_manager::instance();
    const QString typed = ui.folder->text();
    // An empty folder text resets the split size along with the directory, whatever the combo box
    // shows.
    m_record.splitSizeKb = typed.isEmpty() ? m_defaults.splitSizeKb : ui.split->currentData().toDouble();
    // Only an existing folder with an absolute path replaces the directory. Other text leaves
    // m_record.directory as it was.
    const QFileInfo folder(typed);
    if (typed.isEmpty())
        m_record.directory = m_defaults.directory;
    else if (folder.isAbsolute() && folder.isDir())
        m_record.directory = typed;
    // The flag is only ever raised here; going back to the default directory does not clear it.
    if (m_record.directory != m_defaults.directory)
        m_record.directoryChanged = true;
    m_record.format = ui.wav->isChecked() ? 0 : 1;
    m_record.encoderPath = ui.encoder->text();
    // The clamp keeps the lookup inside the table: with nothing selected the index is -1, which
    // becomes 0, the variable rate.
    m_record.bitrate = kBitrates[std::clamp(ui.bitrate->currentIndex(), 0, int(std::size(kBitrates)) - 1)];
    m_record.directMode = ui.direct->isChecked();
    m_record.bufferSizeMb = uint32_t(ui.sizeLimit->currentData().toInt());
    m_record.outputFormat = ui.formatEditor->text();
    storeRecordSettings(*store, m_record);
    store->modifyWhileActive();
    // Set after storing, so listeners woken by announce() find the new values both in the store
    // and in the record in force.
    global_settings.record.set(m_record);
    announce();
    m_applied = false;
}

// Checks the form of the typed path, not whether the folder exists; only the root must be there.
// For "C:/Music/sets" the parent parts are "C:" and "Music", "C:/" has to be a directory, and
// "sets" is checked as the last name.
bool settings_record_ui::isValidFolderText(const QString& text)
{
    const QFileInfo info(text);
    const QStringList parentParts = info.absolutePath().split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // Starts at 1 because part 0 is the root, such as "C:", whose colon would fail the character
    // test.
    for (int i = 1; i < parentParts.size(); ++i) {
        if (hasAnyOf(parentParts[i], u"*?:<>\"|"))
            return false;
    }
    if (!QFileInfo(parentParts.value(0) + QLatin1Char('/')).isDir())
        return false;
    // Takes what follows the last slash, so empty text and text ending in a slash are refused. A
    // path typed with backslashes alone has no slash to cut at and fails on the backslash.
    const QString last = text.section(QLatin1Char('/'), -1);
    if (last.isEmpty() || hasAnyOf(last, u"/\\*?:<>\"|") || last.contains(QLatin1String("..")))
        return false;
    // A last name may have no dot at all, or end in exactly ".wav"; the comparison is
    // case-sensitive. "sets" and "mix.wav" pass, "mix.txt" does not.
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || last.mid(dot + 1) == QLatin1String("wav");
}

// Only validates and raises m_applied; the values are gathered and stored by the close_settings
// call that follows. On refusal the flag is left alone, a warning is queued and the folder field
// returns to the record's directory.
bool settings_record_ui::apply_settings()
{
    if (isValidFolderText(m_ui->folder->text())) {
        m_applied = true;
        return true;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString(),
        QStringLiteral("<p align=\"center\" style=\"font-weight: bold; color: #E6E6E6;\">%1</p>")
            .arg(recordTr("Not a valid path or file.")),
        QMessageBox::Ok);
    box->setObjectName("recordFolderWarning");
    box->setTextFormat(Qt::RichText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setStyleSheet(themed(QStringLiteral("QMessageBox {background-color: #000000;}"
                                             "QLabel {color: #E6E6E6; font-weight: bold;}")
        + pushButtonStyleSheet() + QStringLiteral("QPushButton {min-width: 75px; min-height: 23px;}")));
    // The box has no parent, so it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    ModalDialogManager::instance()->addDialog(box);
    m_ui->folder->setText(m_record.directory);
    return false;
}

// Rereads the store first, so that m_record holds the stored values when it is put in force.
void settings_record_ui::cancel_settings()
{
    open_settings();
    m_applied = false;
    // What the live controls changed without a confirmation leaves force as well.
    global_settings.record.set(m_record);
    announce();
}

// Shows the defaults and puts them in force at once, without calling storeRecordSettings. A cancel
// can therefore still bring back the stored record.
void settings_record_ui::default_settings()
{
    SetDefaultSettings();
    m_record = m_defaults;
    // Silences the handlers while the controls change, so listeners get one signal for the
    // complete record instead of one for each control.
    const bool wasLive = m_live;
    m_live = false;
    showRecord();
    m_live = wasLive;
    global_settings.record.set(m_record);
    announce();
}

void settings_record_ui::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_record"));
}

// The chosen folder goes live at once, unlike a typed one, which waits for confirmation. A
// cancelled dialog returns an empty path and changes nothing.
void settings_record_ui::clickedBrowseButton()
{
    const QString chosen = view::SkinPrompt::instance().getExistingDirectory(
        this, recordTr("Record Directory..."), m_record.directory + QLatin1Char('/'));
    if (chosen.isEmpty())
        return;
    m_ui->folder->setText(chosen);
    live([chosen](cfg_record& r) { r.directory = chosen; });
    if (chosen != m_defaults.directory)
        live([](cfg_record& r) { r.directoryChanged = true; });
}

void settings_record_ui::lineEditTextChanged(const QString&)
{
    // The typed folder is taken when the window is confirmed.
}

// Reacts only to being switched on. The box that goes off is ignored, so changing format runs
// showFormat once, from the newly checked box.
void settings_record_ui::toggledRadioButton1(bool checked)
{
    if (checked)
        showFormat(false);
}

void settings_record_ui::toggledRadioButton2(bool checked)
{
    if (checked)
        showFormat(true);
}

// Adapts the page to the format: the bitrate row appears for MP3 only, and the encoder controls
// are enabled or disabled but not shown. It also rewrites the extension in the folder field. The
// format itself is not recorded here; close_settings reads it from the WAV box.
void settings_record_ui::showFormat(bool mp3)
{
    Form& ui = *m_ui;
    ui.bitrateLabel->setVisible(mp3);
    ui.bitrate->setVisible(mp3);
    for (QWidget* w : std::initializer_list<QWidget*> {ui.encoder, ui.encoderBrowse, ui.bitrate})
        w->setEnabled(mp3);
    updateExtension(mp3 ? 1 : 0);
}

// Changes m_record alone, not the record in force. Switching off is ignored because the other
// radio button reports being switched on.
void settings_record_ui::toggledRadioFull(bool checked)
{
    if (!checked)
        return;
    m_record.directMode = false;
    m_ui->sizeLimit->setEnabled(false);
}

void settings_record_ui::toggledRadioDirect(bool checked)
{
    if (!checked)
        return;
    m_record.directMode = true;
    m_ui->sizeLimit->setEnabled(true);
}

// The dialog opens in the folder of the stored encoder, or in the application folder when none is
// stored.
void settings_record_ui::clickedBrowseButtonEnc()
{
    const QString stored = settings_manager::instance()->get_property(SETTINGS_AUDIO, "record-encoder");
    const QString folder = stored.isEmpty() ? FileUtils::getAppDir() : QFileInfo(stored).absolutePath();
    const QString chosen =
        view::SkinPrompt::instance().getOpenFileName(this, recordTr("Recorder"), folder, recordTr("Recorder (*.exe)"));
    if (chosen.isEmpty())
        return;
    // Setting the text runs lineEditTextChangedEnc, which resolves the chosen file and stores it.
    // The folder is remembered afterwards, so that a bare file name typed later is looked up
    // beside this encoder.
    m_ui->encoder->setText(chosen);
    m_encoderFolder = QFileInfo(chosen).absolutePath();
}

// Runs on each change of the text and writes the result straight to the store, without waiting for
// confirmation. With m_encoderFolder at "C:/tools", typing "enc.exe" gives "C:/tools/enc.exe" if
// that exists. An absolute path is taken when it names a file.
void settings_record_ui::lineEditTextChangedEnc(const QString& text)
{
    auto* store = settings_manager::instance();
    const QFileInfo typed(text);
    // Stays in effect when neither test below matches, for example while a name is only half
    // typed.
    QString path = m_defaults.encoderPath;
    if (typed.isRelative() && QFileInfo::exists(m_encoderFolder + QLatin1Char('/') + text))
        path = m_encoderFolder + QLatin1Char('/') + text;
    else if (typed.isAbsolute() && typed.isFile())
        path = text;
    m_record.encoderPath = path;
    store->set_property(SETTINGS_AUDIO, QStringLiteral("record-encoder"), path);
}

void settings_record_ui::bitrateChanged(int)
{
    // The bit rate is taken when the window is confirmed.
}

// Rewrites the extension of the last path part. "D:/sets/mix.wav" becomes "D:/sets/mix.mp3" for
// MP3 and "D:/sets/mix" otherwise, where the extension is dropped, not replaced.
QString settings_record_ui::withFormatExtension(const QString& text, bool mp3)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    // With no slash, lastIndexOf gives -1 and the whole text counts as the last part. Dots in
    // parent folders are never touched.
    const QString last = text.mid(slash + 1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, or with nothing after its last dot, has no extension to change.
    if (dot < 0 || dot == last.size() - 1)
        return text;
    const QString suffix = last.mid(dot + 1);
    QString result = text;
    // The text ends with the suffix, so the last match is always the extension, even if the same
    // letters occur earlier. Removal starts at at - 1 to take the dot as well.
    const int at = result.lastIndexOf(suffix);
    if (mp3)
        result.replace(at, suffix.size(), QStringLiteral("mp3"));
    else
        result.remove(at - 1, suffix.size() + 1);
    return result;
}

void settings_record_ui::updateExtension(int mp3)
{
    m_ui->folder->setText(withFormatExtension(m_ui->folder->text(), mp3 != 0));
}

// Closes the format editor and undoes what the Format button did. Hiding a focused line edit may
// emit the signal again; a second run sets the same states, so that does no harm.
void settings_record_ui::editingFinished()
{
    m_ui->formatEditor->hide();
    m_ui->formatButton->setChecked(false);
    m_ui->formatButton->setEnabled(true);
    m_ui->fileButton->setEnabled(true);
}

} // namespace dj::audio
