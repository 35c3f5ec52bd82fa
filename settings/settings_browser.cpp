/*
 * Builds the browser settings page and moves its values between the settings store, the page's
 * record m_current, the form's widgets and the shared record global_settings.browser.
 * open_settings() reads the store and writes defaults for unusable values; live handlers copy
 * widget changes into both records; close_settings() writes the widgets back to the store once an
 * apply is pending. The constructor loads the values before there are widgets, and init() builds
 * the form and loads them again, so code that touches widgets tests for them first. Importing or
 * cleaning a library starts with a backup, and Rekordbox files are read and written by separate
 * jobs.
 */
#include "settings/settings_browser.h"

#include "core/AudioRecords.h"
#include "core/ConstantsTables.h"
#include "core/FileUtils.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryFiles.h"
#include "dbase/LibraryServices.h"
#include "dbase/import/CoverImageFetcher.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ITunesLibrary.h"
#include "dbase/import/RekordboxThread.h"
#include "settings/SettingsStyles.h"
#include "settings/StoredValues.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/SvgCheckBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dj {

namespace {

// Seconds, in the order of the combo box: an entry's position there is its index here, and
// handlers convert between the two by index alone. default_settings() selects index 2, which is 10
// seconds, so inserting or reordering entries changes that default.
constexpr uint32_t kPreListenTimes[] = {2, 5, 10, 15};
// ExportDatabase() tests the chosen name for the same ".db" ending, so the two have to change
// together.
constexpr const char* kDatabaseFilter = "Quvara databases (*.db)";
constexpr const char* kXmlFilter = "XML files (*.xml)";
// The alert zone's priority of a notice the user should read but need not act on at once.
constexpr int32_t kNoticePriority = 95;

// For code outside the class, such as Form, which has no tr() of its own. The context has to equal
// the one in the QT_TRANSLATE_NOOP entries below, or the lookup falls back to the source text.
QString browserTr(const char* text)
{
    return QCoreApplication::translate("settings_browser", text);
}

// Ties one browser category together: its stored key, its member in cfg_browser and its two
// widgets. Loading, showing, saving and the live handlers loop over these rows, so a new category
// needs a row here, an entry in kFlagKeyOrder and a grid row in Form::build().
struct FlagRow
{
    // Has to be spelled exactly as in kFlagKeyOrder, since flagRow() matches the two by text.
    const char* key;
    // A pointer to member, so the same row can address the flag in m_current, in m_defaults or in
    // the shared record.
    bool cfg_browser::*field;
    // The object names double as keys for the help texts that init() registers with addInfo().
    const char* labelName;
    const char* boxName;
    // Untranslated source text; Form::label() translates it when the form is built.
    const char* text;
};

// In the order of the form, top to bottom.
const FlagRow kFlagRows[] = {
    {"show-playlists", &cfg_browser::showPlaylists, "labelShowPlaylist", "radioShowPlaylistYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Playlist")},
    {"show-sampler", &cfg_browser::showSampler, "labelShowSampler", "radioShowSamplerYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Sampler")},
    {"show-explorer", &cfg_browser::showExplorer, "labelShowExplorer", "radioShowExplorerYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Explorer")},
    {"show-itunes", &cfg_browser::showItunes, "labelShowItunes", "radioShowItunesYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Apple Music")},
    {"show-beatport", &cfg_browser::showBeatport, "labelShowBeatport", "radioShowBeatportYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Beatport")},
    {"show-soundcloud", &cfg_browser::showSoundcloud, "labelShowSoundCloud", "radioShowSoundcloudYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show SoundCloud")},
    {"show-tidal", &cfg_browser::showTidal, "labelShowTidal", "radioShowTidalYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Tidal")},
    {"show-rb", &cfg_browser::showRb, "labelShowRb", "radioShowRbYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Rekordbox Xml")},
    {"show-seratocrate", &cfg_browser::showSeratocrate, "labelShowSeratoCrate", "radioShowSeratoCrateYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Serato Crates")},
    {"show-recordings", &cfg_browser::showRecordings, "labelShowRecordings", "radioShowRecordYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Recordings")},
    {"show-history", &cfg_browser::showHistory, "labelShowHistory", "radioShowHistoryYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show History")},
    {"show-sound-lib", &cfg_browser::showSoundLib, "labelShowSoundLibraries", "radioShowSoundLbYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Favorites")},
    {"show-demos", &cfg_browser::showDemos, "labelShowDemos", "radioShowDemosYes",
        QT_TRANSLATE_NOOP("settings_browser", "Show Demos")},
};

// The order in which the keys are read and stored.
const char* const kFlagKeyOrder[] = {"show-explorer", "show-sound-lib", "show-playlists", "show-sampler",
    "show-recordings", "show-soundcloud", "show-tidal", "show-rb", "show-seratocrate", "show-demos", "show-itunes",
    "show-history", "show-beatport"};

// Linear search by text. A key that is in no row yields the first one, "show-playlists", so
// callers must pass keys from the table.
const FlagRow& flagRow(const char* key)
{
    for (const FlagRow& row : kFlagRows)
        if (qstrcmp(row.key, key) == 0)
            return row;
    return kFlagRows[0];
}

// Dereferenced without a test: the settings manager has to exist before the page is constructed,
// because the constructor already reads from it.
settings_manager& store()
{
    return *settings_manager::instance();
}

// For the path keys, open_settings() takes an empty result as "nothing stored" and writes the
// default.
QString stored(const char* key)
{
    return store().get_property(SETTINGS_BROWSER, QLatin1String(key));
}

void storeKey(const char* key, const QString& value)
{
    store().set_property(SETTINGS_BROWSER, QLatin1String(key), value);
}

// The written form of a flag. Reading is wider: any number other than 0 counts as on.
QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The playlist database must exist before the page does, since the constructor's open_settings()
// calls LoadDatabase() on it. The importer it hands out may be null, and callers test for that.
dbase::FPlaylistDatabase& library()
{
    return *dbase::FPlaylistDatabase::getInstance();
}

} // namespace

// The widgets of the page. The pointers stay null from construction until init() creates the
// scroll area and calls build(); from then on the widgets belong to their Qt parents, and the form
// merely refers to them.
struct settings_browser::Form
{
    QScrollArea* scroll = nullptr;
    QWidget* container = nullptr;
    // The row with the library tools and "Default". It is built inside the form, and init() moves
    // it below the scroll area.
    QWidget* defaultWidget = nullptr;
    // Same order as kFlagRows: boxes[i] shows the flag of row i, which box() and the loops over
    // both arrays depend on.
    SvgCheckBox* boxes[std::size(kFlagRows)] {};
    QComboBox* preListen = nullptr;
    QComboBox* displayMode = nullptr;
    QLabel* displayModeLabel = nullptr;
    QLabel* iTunesLabel = nullptr;
    QPushButton* iTunesButton = nullptr;
    QPushButton* rbButton = nullptr;
    QPushButton* dbClean = nullptr;
    QPushButton* dbCheck = nullptr;
    QPushButton* dbExport = nullptr;
    QPushButton* dbImport = nullptr;
    QPushButton* defaults = nullptr;
    QFrame* frame = nullptr;
    // The position is the stored "track-cover" value: 0 searches locally, 1 downloads, 2 does
    // nothing.
    QRadioButton* cover[3] {};
    // Also serves as the sign that the form is built: build() sets it after the boxes, combos and
    // cover buttons, so a non-null value means those can be used.
    QRadioButton* tagsYes = nullptr;
    QRadioButton* tagsNo = nullptr;

    // Gets the index by subtracting the table's start from the row's address, which works because
    // flagRow() returns a reference into the table, not a copy. "show-beatport" is the fifth row,
    // so the result is boxes[4].
    SvgCheckBox* box(const char* key) const
    {
        return boxes[&flagRow(key) - kFlagRows];
    }

    // Returns its argument, so a widget can be created, named and assigned in one expression. The
    // name has to be set before init() looks up help texts by object name.
    template<typename W> static W* named(W* w, const char* name)
    {
        w->setObjectName(QLatin1String(name));
        return w;
    }
    // Translates first and upper-cases afterwards, because the translation is looked up by the
    // source text in its original case.
    static QLabel* label(QWidget* parent, const char* name, const char* text, int margin)
    {
        auto* l = named(new QLabel(browserTr(text).toUpper(), parent), name);
        l->setStyleSheet(settings_styles::label(margin));
        return l;
    }
    static QFrame* line(QWidget* parent, const char* name)
    {
        auto* f = named(new QFrame(parent), name);
        f->setFrameShape(QFrame::HLine);
        f->setFixedHeight(4);
        f->setStyleSheet(settings_styles::separatorLine());
        return f;
    }
    static QPushButton* button(QWidget* parent, const char* name, const char* text)
    {
        return named(new QPushButton(browserTr(text), parent), name);
    }
    static QHBoxLayout* row(const char* name, QMargins margins, int spacing)
    {
        auto* r = new QHBoxLayout;
        r->setObjectName(QLatin1String(name));
        r->setContentsMargins(margins);
        r->setSpacing(spacing);
        return r;
    }

    // Fills `parent` with the form and sets the member pointers. It connects no signals and loads
    // no values; init() does both afterwards, so nothing reacts while the widgets are being made.
    void build(QWidget* parent, const QFont& titleFont)
    {
        container = parent;
        auto* layout = new QVBoxLayout(container);
        layout->setObjectName("verticalLayout_2");
        layout->setContentsMargins(0, 0, 0, 0);

        auto* top = new QGridLayout;
        top->setObjectName("gridLayout_2");
        auto* heading = named(new QLabel(browserTr("Browser Details :").toUpper(), container), "label_Browser_Details");
        heading->setMinimumSize(570, 50);
        heading->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
            QStringLiteral("QLabel {color: #b3b3b3; margin-left: 30px; margin-top: 20px;}")));
        heading->setFont(titleFont);
        top->addWidget(heading, 0, 0);
        top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
        auto* grid = new QGridLayout;
        grid->setObjectName("gridLayout");
        grid->setContentsMargins(45, 0, 0, 0);
        // Rows 0, 6 and 15 stay empty, as the categories are grouped.
        const int gridRows[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14};
        for (size_t i = 0; i < std::size(kFlagRows); ++i) {
            const FlagRow& flag = kFlagRows[i];
            auto* l = label(container, flag.labelName, flag.text, 0);
            l->setMinimumSize(285, 30);
            l->setFont(titleFont);
            auto* b = named(new SvgCheckBox(container), flag.boxName);
            b->setFixedSize(62, 30);
            b->setText(browserTr("YES"));
            b->load(settings_styles::kCheckBoxImage, true, 0, 0);
            boxes[i] = b;
            grid->addWidget(l, gridRows[i], 0, 1, 2);
            grid->addWidget(b, gridRows[i], 2);
        }
        grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 18, 0);
        top->addLayout(grid, 1, 0, 1, 2);
        layout->addLayout(top);

        layout->addWidget(line(container, "line_2"));
        auto* database = named(new QLabel(browserTr("Database :"), container), "labelDatabase");
        QFont bold = database->font();
        bold.setPointSize(10);
        bold.setWeight(QFont::Bold);
        database->setFont(bold);
        // A maximum size of zero keeps the caption from showing while it stays in the layout. Its
        // bold font is used again for the file info caption further down.
        database->setMaximumSize(0, 0);
        layout->addWidget(database);

        auto* preRow = row("horizontalLayout", QMargins(30, 5, 0, 0), 0);
        auto* preLabel = label(container, "labelPreListen", "Pre listening time ", 0);
        preLabel->setMinimumSize(150, 30);
        preLabel->setMaximumHeight(30);
        preLabel->setFont(titleFont);
        preListen = named(new SuperViewComboBox(container), "comboPreListenTime");
        preListen->setFixedSize(70, 26);
        preRow->addWidget(preLabel);
        preRow->addWidget(preListen);
        preRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        layout->addLayout(preRow);

        // Builds a label with a "Select" button and returns both, since the Apple Music row needs
        // its label later to hide it. The Rekordbox row keeps just the button.
        auto fileRow = [&](const char* rowName, const char* labelName, const char* text, const char* buttonName) {
            auto* r = row(rowName, QMargins(0, 5, 0, 0), 7);
            auto* l = label(container, labelName, text, 30);
            l->setMinimumSize(150, 70);
            l->setFont(titleFont);
            auto* b = button(container, buttonName, "Select");
            b->setFixedSize(90, 30);
            r->addWidget(l);
            r->addWidget(b);
            r->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
            layout->addLayout(r);
            return std::pair {l, b};
        };
        std::tie(iTunesLabel, iTunesButton) =
            fileRow("horizontalLayout_6", "labelITunes", "Apple Music Library:", "btnImportITunes");
        rbButton = fileRow("horizontalLayout_2", "importRbLabel", "Rekordbox Library Xml File", "importRbButton").second;

        auto* modeRow = row("horizontalLayout_10", QMargins(30, 1, 0, 0), 7);
        displayModeLabel = label(container, "browserDisplayModeLabel", " BROWSER DISPLAY MODE", 0);
        displayModeLabel->setMinimumSize(150, 30);
        displayModeLabel->setFont(titleFont);
        displayMode = named(new SuperViewComboBox(container), "comboBrowserDisplayMode");
        displayMode->setFixedSize(75, 26);
        modeRow->addWidget(displayModeLabel);
        modeRow->addWidget(displayMode);
        modeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        layout->addLayout(modeRow);

        layout->addWidget(line(container, "line_4"));
        layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        defaultWidget = named(new QWidget(container), "defaultWidget");
        auto* bottom = new QHBoxLayout(defaultWidget);
        bottom->setObjectName("defaultHorizontalLayout");
        bottom->setContentsMargins(0, 0, 0, 0);
        bottom->setSpacing(0);
        dbClean = button(defaultWidget, "btnDbClean", "Clean");
        dbCheck = button(defaultWidget, "btnDbCheck", "Check");
        dbExport = button(defaultWidget, "btnDbExport", "Export");
        dbImport = button(defaultWidget, "btnDbImport", "Import");
        // The library tools sit at the left of the row, narrow enough to leave room for
        // "Default" and the OK button the application appends.
        bottom->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        // The list fixes the order from left to right; a five pixel spacer follows each button.
        for (QPushButton* b : {dbClean, dbCheck, dbExport, dbImport}) {
            b->setFixedSize(75, 30);
            bottom->addWidget(b);
            bottom->addItem(new QSpacerItem(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        }
        bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        defaults = button(defaultWidget, "btnDefault", "Default");
        defaults->setFixedSize(90, 30);
        QFont spaced = defaults->font();
        spaced.setLetterSpacing(QFont::PercentageSpacing, 125);
        defaults->setFont(spaced);
        bottom->addWidget(defaults);
        layout->addWidget(defaultWidget);

        // The cover and tag options work but take no room.
        frame = named(new QFrame(container), "frame");
        // The widgets inside keep their state although nothing of them is seen: open_settings()
        // checks them from the store and close_settings() reads them back, so they cannot be
        // dropped without changing both.
        frame->setMaximumSize(0, 0);
        frame->setFrameShape(QFrame::NoFrame);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setObjectName("verticalLayout_4");
        frameLayout->setContentsMargins(0, 0, 0, 0);
        auto* fileInfo = named(new QLabel(browserTr("File Info :"), frame), "labelFileInfo");
        fileInfo->setFont(bold);
        fileInfo->setMaximumWidth(250);
        frameLayout->addWidget(fileInfo);
        auto* coverRow = row("horizontalLayout_7", QMargins(5, 5, 5, 5), -1);
        coverRow->addWidget(named(new QLabel(browserTr("Cover:"), frame), "labelCover"));
        coverRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        const char* coverNames[] = {"radioCoverSrchLocal", "radioCoverDownload", "radioCoverNothing"};
        const char* coverTexts[] = {QT_TRANSLATE_NOOP("settings_browser", "Search in local"),
            QT_TRANSLATE_NOOP("settings_browser", "Automatically download"),
            QT_TRANSLATE_NOOP("settings_browser", "Nothing")};
        // i is the value that ends up in "track-cover", so the names and texts above must stay in
        // that order.
        for (int i = 0; i < 3; ++i)
            coverRow->addWidget(cover[i] = named(new QRadioButton(browserTr(coverTexts[i]), frame), coverNames[i]));
        frameLayout->addLayout(coverRow);
        auto* tagRow = row("horizontalLayout_9", QMargins(5, 5, 5, 5), -1);
        tagRow->addWidget(named(new QLabel(browserTr("Write ID3 Tags"), frame), "labelWriteID3Tags"));
        tagRow->addItem(new QSpacerItem(20, 20));
        tagRow->addWidget(tagsYes = named(new QRadioButton(browserTr("Yes"), frame), "radioWriteTagsYes"));
        tagRow->addWidget(tagsNo = named(new QRadioButton(browserTr("No"), frame), "radioWriteTagsNo"));
        tagRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        frameLayout->addLayout(tagRow);
        layout->addWidget(frame);
    }
};

// Makes the settings usable before the page is ever shown: the values are read and published, the
// library is loaded and a stored Rekordbox file is imported, all without widgets. m_ready is set
// last, which makes open_settings() leave out its widget parts on this first pass.
settings_browser::settings_browser(QWidget* parent)
    : settings_panel(SETTINGS_BROWSER, parent)
    , m_ui(std::make_unique<Form>())
{
    setDefaultSettings();
    open_settings();
    publish();
    m_ready = true;
}

// Defined here because the unique_ptr needs the complete Form to delete it, and Form is complete
// only in this source file.
settings_browser::~settings_browser() = default;

// The database path is worked out at run time, so it is filled in after the defaults written in
// the struct itself.
void settings_browser::setDefaultSettings()
{
    m_defaults = cfg_browser {};
    m_defaults.databasePath = cfg_browser::defaultDatabasePath();
}

// Replaces the shared record with m_current, apart from four fields the page does not manage.
// m_current holds no up-to-date copy of those, so they are saved first and put back; without that,
// each publish would reset them.
void settings_browser::publish()
{
    global_settings.browser.update([this](cfg_browser& b) {
        // The browser's own search flag, Serato folders and selection colour stay as they are.
        const bool globalSearch = b.globalSearch;
        const QString serato = b.seratocratePath;
        const QString selection = b.selectionColor;
        const QString demoEndpoint = b.demoCatalogueEndpoint;
        // Copies the whole struct, so a new field of cfg_browser that something else maintains has
        // to join the saved ones around this line.
        b = m_current;
        b.globalSearch = globalSearch;
        b.seratocratePath = serato;
        b.selectionColor = selection;
        b.demoCatalogueEndpoint = demoEndpoint;
    });
}

// init() turns m_notify off while it fills the widgets, so that loading a dozen boxes does not
// send a settings_changed for each of them.
void settings_browser::announce()
{
    if (m_notify)
        emit global_settings.settings_changed(SETTINGS_BROWSER);
}

// Reports a path once in the life of the page. open_settings() runs in the constructor and again
// in init(), and without the set the same missing file would be reported by both.
void settings_browser::missingPath(const QString& path)
{
    if (m_alertedPaths.contains(path))
        return;
    m_alertedPaths.insert(path);
    const QString text = tr("%1 cannot be found (is its drive connected?). Quvara uses its own library until it is there again.")
                             .arg(QDir::toNativeSeparators(path));
    // Until init() is finished the text is collected for takeStartAlert(); after that it goes out
    // at once as a notice.
    if (!m_initialised) {
        m_startAlert << text;
        return;
    }
    emit send_error(DJERROR_NOTICE, 0, QVariant::fromValue(UIDJError(DJERROR_NOTICE, text, kNoticePriority, 0)));
}

// Hands over the collected notices, one per line, and forgets them: a second call returns an empty
// string unless more have been added.
QString settings_browser::takeStartAlert()
{
    const QString text = m_startAlert.join(QLatin1Char('\n'));
    m_startAlert.clear();
    return text;
}

// Reads each key into m_current, starting from the defaults, then loads the library and hands the
// paths to the importers. It runs twice, from the constructor and from init(), and the widget
// parts are reached only the second time. A key that is empty or unreadable is written back with
// its default, so the store is complete afterwards; a path whose file is missing is the exception.
void settings_browser::open_settings()
{
    m_current = m_defaults;

    // A stored file that is missing now (an unmounted drive) is used again once it is back:
    // the key is kept and the default serves this run only.
    const std::pair<const char*, QString cfg_browser::*> paths[] = {{"database-path", &cfg_browser::databasePath},
        {"library-path", &cfg_browser::libraryPath}, {"rb-path", &cfg_browser::rbPath}};
    for (const auto& [key, field] : paths) {
        const QString text = stored(key);
        // Nothing stored yet: the default is taken and written, even when that default is itself
        // empty.
        if (text.isEmpty()) {
            m_current.*field = m_defaults.*field;
            storeKey(key, m_current.*field);
            continue;
        }
        // Made absolute and given uniform separators, so the path no longer depends on the working
        // directory and compares equal to paths chosen in the dialogs, which get the same
        // treatment.
        const QString path = toUniversalSeparators(QFileInfo(text).absoluteFilePath());
        if (QFileInfo(path).isFile()) {
            m_current.*field = path;
            // The file is there, so a hold left by an earlier pass ends and close_settings() may
            // write the key again.
            m_heldKeys.remove(QLatin1String(key));
        } else {
            m_current.*field = m_defaults.*field;
            // Remembers which substitute is in use. close_settings() compares against it to tell
            // "still the substitute" from "the user chose another file".
            m_heldKeys.insert(QLatin1String(key), m_current.*field);
            missingPath(path);
        }
    }

    // Any number but 0 switches the flag on, so a stored "2" reads as on; text that is not a
    // number gives the default, which is then stored as "1" or "0".
    auto readFlag = [this](const char* key, bool cfg_browser::*field) {
        int value = 0;
        if (stored_values::readInt(stored(key), value)) {
            m_current.*field = value != 0;
        } else {
            m_current.*field = m_defaults.*field;
            storeKey(key, flagText(m_current.*field));
        }
    };
    for (const char* key : kFlagKeyOrder)
        readFlag(key, flagRow(key).field);

    int cover = 0;
    // Any integer is accepted at this point. The range is tested further down, where the value
    // picks a radio button.
    if (stored_values::readInt(stored("track-cover"), cover)) {
        m_current.trackCover = cover;
    } else {
        m_current.trackCover = m_defaults.trackCover;
        storeKey("track-cover", QString::number(m_current.trackCover));
    }
    readFlag("write-tags", &cfg_browser::writeTags);
    bool ok = false;
    // Surrounding blanks are ignored, so " 10 " reads as 10, while "-5" or "abc" fails and the
    // default is stored instead.
    const uint preListen = stored("pre-listen-time").trimmed().toUInt(&ok, 10);
    if (ok) {
        m_current.preListenTime = preListen;
    } else {
        m_current.preListenTime = m_defaults.preListenTime;
        storeKey("pre-listen-time", QString::number(m_current.preListenTime));
    }
    readFlag("list_cover_mode", &cfg_browser::listCoverMode);
    // Taken as stored, empty text included; unlike the other keys, no default is written for these
    // two.
    m_current.coverLookupRoot = stored("cover-lookup-root");
    m_current.coverLookupKey = stored("cover-lookup-key");
    CoverImageFetcher::setLookupService(m_current.coverLookupRoot, m_current.coverLookupKey);

    // Selecting an entry runs browserModeChanged() once init() has connected it, so the shared
    // record follows the combo box.
    if (m_ready && m_ui->displayMode)
        m_ui->displayMode->setCurrentText(m_current.listCoverMode ? tr("Cover") : tr("List"));
    if (m_ready && m_ui->preListen) {
        // Looks for the entry with the stored time: 15 selects index 3. A time that is not in the
        // list, such as 12, leaves the selection alone, and the next close_settings() then stores
        // the time the combo box shows.
        for (int i = 0; i < int(std::size(kPreListenTimes)); ++i)
            if (kPreListenTimes[i] == m_current.preListenTime)
                m_ui->preListen->setCurrentIndex(i);
    }

    // The three paths reach the shared record one at a time, each just before the library or
    // importer is given it; the full publish() comes from the caller afterwards.
    global_settings.browser.update([this](cfg_browser& b) { b.databasePath = m_current.databasePath; });
    library().LoadDatabase(m_current.databasePath);
    global_settings.browser.update([this](cfg_browser& b) { b.libraryPath = m_current.libraryPath; });
    if (auto* importer = library().getITunesImporter())
        importer->setPath(m_current.libraryPath);
    global_settings.browser.update([this](cfg_browser& b) { b.rbPath = m_current.rbPath; });
    // The job starts on each pass in which the file exists, so init() replaces the one begun by
    // the constructor.
    if (!m_current.rbPath.isEmpty() && QFileInfo(m_current.rbPath).isFile())
        startImportJob(m_current.rbPath);
    const QString serato = stored("seratocrate-path");
    // Written straight to the shared record and not to m_current. publish() preserves this field,
    // so the value outlives the publish that follows.
    global_settings.browser.update([&serato](cfg_browser& b) { b.seratocratePath = serato; });

    if (m_ready && m_ui->tagsYes) {
        showFlags();
        // The value comes unchecked from the store and is used as an array index, hence the range
        // test; outside 0 to 2 no button is selected here.
        if (m_current.trackCover >= 0 && m_current.trackCover <= 2)
            m_ui->cover[m_current.trackCover]->setChecked(true);
        (m_current.writeTags ? m_ui->tagsYes : m_ui->tagsNo)->setChecked(true);
    }
}

// setChecked() emits toggled only when the state changes, so boxes that are already right stay
// quiet and callers still need publish() to cover those flags.
void settings_browser::showFlags()
{
    // Checking a box runs its live change, so the published record follows.
    const cfg_browser shown = m_current;
    for (size_t i = 0; i < std::size(kFlagRows); ++i)
        m_ui->boxes[i]->setChecked(shown.*(kFlagRows[i].field));
}

// Just marks the changes as wanted; the writing happens in close_settings(). The result is always
// true, as nothing can fail at this point.
bool settings_browser::apply_settings()
{
    m_applyPending = true;
    return true;
}

// Withdraws the mark, so close_settings() returns without storing. Values the live handlers have
// already published are not rolled back here.
void settings_browser::cancel_settings()
{
    m_applyPending = false;
}

// Writes the form to the store, publishes the result and brings the Beatport account setting into
// line. Without a pending apply or without a built form it does nothing. init() also uses it once,
// to write the loaded values back.
void settings_browser::close_settings()
{
    if (!m_applyPending || !m_ui->tagsYes)
        return;
    // A stored file that is missing this run keeps its key unless another one was chosen.
    auto storePath = [this](const char* key, const QString& path) {
        const auto held = m_heldKeys.constFind(QLatin1String(key));
        if (held != m_heldKeys.constEnd() && *held == path)
            return;
        m_heldKeys.remove(QLatin1String(key));
        storeKey(key, path);
    };
    storePath("database-path", m_current.databasePath);
    // The "Select" button lets the importer change its own path without telling the page, so the
    // current one is fetched before it is stored.
    if (auto* importer = library().getITunesImporter())
        m_current.libraryPath = importer->getPath();
    storePath("library-path", m_current.libraryPath);
    for (const char* key : kFlagKeyOrder)
        storeKey(key, flagText(m_ui->box(key)->isChecked()));
    storeKey("write-tags", flagText(m_ui->tagsYes->isChecked()));
    const int index = m_ui->preListen->currentIndex();
    // With nothing selected the index is -1; the time in m_current is then kept and stored as it
    // is.
    if (index >= 0 && index < int(std::size(kPreListenTimes)))
        m_current.preListenTime = kPreListenTimes[index];
    storeKey("pre-listen-time", QString::number(m_current.preListenTime));
    // Has to be read before publish() overwrites the shared record, or the comparison below would
    // never find a difference. A change made through the combo box was published and signalled at
    // once, so it is not signalled again here.
    const bool oldCoverMode = global_settings.browser.get().listCoverMode;
    m_current.listCoverMode = m_ui->displayMode->currentText() == tr("Cover");
    storeKey("list_cover_mode", flagText(m_current.listCoverMode));
    // When no button is selected, as after an out-of-range stored value, neither the key nor
    // m_current changes.
    for (int i = 0; i < 3; ++i) {
        if (m_ui->cover[i]->isChecked()) {
            m_current.trackCover = i;
            storeKey("track-cover", QString::number(i));
        }
    }
    // The boxes decide: whatever the flags in m_current held is replaced by what the form shows.
    for (const FlagRow& row : kFlagRows)
        m_current.*(row.field) = m_ui->box(row.key)->isChecked();
    m_current.writeTags = m_ui->tagsYes->isChecked();
    publish();
    if (m_current.listCoverMode != oldCoverMode)
        emit updateBrowserMode();
    announce();

    // The Beatport category and the account switch on the connect page are kept in step. Showing
    // the category with the switch not "true", which includes an empty value, turns it on; hiding
    // it with the switch at "true" turns it off. If the two already agree, no login or logout is
    // attempted.
    const QString enabled = store().get_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled"));
    const auto beatport = dbase::LibraryServices::beatportService();
    const bool accountsPage = store().getSettingsPannel(SETTINGS_CONNECT) != nullptr;
    if (m_current.showBeatport && enabled != QLatin1String("true")) {
        store().set_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled"), QStringLiteral("true"));
        // m_initialised is still false while init() makes its own call, so opening the program
        // stores the switch but does not begin a login.
        if (accountsPage && m_initialised && beatport)
            beatport->login();
    } else if (!m_current.showBeatport && enabled == QLatin1String("true")) {
        store().set_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled"), QStringLiteral("false"));
        if (accountsPage && beatport && beatport->isConnected())
            beatport->logout();
    }
    store().modifyWhileActive();
    m_applyPending = false;
}

// Puts the defaults into m_current and the widgets and publishes them at once. Apart from the
// Beatport switch nothing is stored here; the rest reaches the store through close_settings()
// after an apply.
void settings_browser::default_settings()
{
    setDefaultSettings();
    m_current = m_defaults;
    // Boxes already at their default emit nothing, which is harmless because m_current was
    // replaced as a whole beforehand.
    if (m_ui->tagsYes)
        showFlags();
    store().set_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled"),
        m_current.showBeatport ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_ui->tagsYes) {
        // Used as an index without a range test, so the default for trackCover has to stay between
        // 0 and 2.
        m_ui->cover[m_defaults.trackCover]->setChecked(true);
        m_ui->tagsYes->setChecked(true);
        // Index 2 is 10 seconds and index 0 below is "List". Both selections run their live
        // handlers, which write the same values into m_current before publish().
        m_ui->preListen->setCurrentIndex(2);
        m_ui->displayMode->setCurrentIndex(0);
    }
    publish();
    announce();
}

void settings_browser::BeatportEnable()
{
    m_current.showBeatport = true;
}

void settings_browser::BeatportDisable()
{
    m_current.showBeatport = false;
}

// Index 0 is "List", the other entry is "Cover". The change takes effect at once through
// updateBrowserMode(), while the key is written by close_settings().
void settings_browser::browserModeChanged(int index)
{
    m_current.listCoverMode = index != 0;
    global_settings.browser.update([index](cfg_browser& b) { b.listCoverMode = index != 0; });
    emit updateBrowserMode();
}

void settings_browser::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_browser"));
}

// Keeps at most one import job: the previous one is deleted, which is a no-op when there is none,
// and its connections go with it. The new job has the page as its parent. The last argument
// selects reading; exportRb() passes true.
void settings_browser::startImportJob(const QString& path)
{
    delete m_importJob.data();
    auto* job = new dbase::RekordboxThread(this, path, false);
    m_importJob = job;
    job->start(QThread::InheritPriority);
}

// Builds the page, connects it and loads the values into it. The order matters: combo entries go
// in before their signals are connected, the signals are connected before open_settings() so that
// loading keeps the shared record in step, and m_initialised is set at the very end. It is meant
// to run once, since a second run would create another set of widgets.
void settings_browser::init()
{
    m_notify = false;
    m_ui->scroll = new QScrollArea(this);
    m_ui->scroll->setObjectName("scrollArea");
    m_ui->scroll->setStyleSheet(settings_styles::scrollArea(false)
        + global_settings.convertStyleSheetIfLightTheme(
            QStringLiteral(" QWidget {background-color: #262626; } QScrollArea {border: 0px solid #000000;}")));
    // Built in place: moved into the scroll area afterwards, the form would be polished twice.
    auto* content = new QWidget(m_ui->scroll->viewport());
    content->setObjectName("scrollAreaWidgetContents");
    auto* formWidget = new QWidget(content);
    formWidget->setObjectName("settings_browser");
    m_ui->build(formWidget, titleFont());
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(formWidget);

    QString buttons = global_settings.convertStyleSheetIfLightTheme(pushButtonStyleSheet());
    // Works on a copy of the common button sheet, because convertStyleSheetPalette() changes its
    // argument in place and each button group adds its own suffix.
    auto styled = [&buttons](const QString& suffix) {
        QString sheet = buttons + suffix;
        global_settings.convertStyleSheetPalette(sheet);
        return sheet;
    };
    const QString toolSheet = styled(QString());
    for (QPushButton* b : {m_ui->dbClean, m_ui->dbCheck, m_ui->dbExport, m_ui->dbImport})
        b->setStyleSheet(toolSheet);
    for (QPushButton* b : {m_ui->defaults, m_ui->iTunesButton, m_ui->rbButton})
        b->setStyleSheet(styled(QStringLiteral("QPushButton {min-width: 90px;}")));
    QString comboSheet = settingsComboStyleSheet();
    for (QComboBox* combo : {m_ui->preListen, m_ui->displayMode})
        combo->setStyleSheet(comboSheet);
    // The Apple Music file is needed only where the system library framework is missing.
    if (dbase::getSupportsItunesSDK()) {
        m_ui->iTunesButton->hide();
        m_ui->iTunesLabel->hide();
    }

    connect(m_ui->defaults, &QPushButton::clicked, this, &settings_browser::default_settings);
    connect(m_ui->dbImport, &QPushButton::clicked, this, &settings_browser::ImportDatabase);
    connect(m_ui->dbExport, &QPushButton::clicked, this, &settings_browser::ExportDatabase);
    connect(m_ui->dbCheck, &QPushButton::clicked, this, &settings_browser::CheckDatabase);
    connect(m_ui->dbClean, &QPushButton::clicked, this, &settings_browser::CleanDatabase);
    // The importer is looked up at the time of the click, not when connecting, and without one the
    // button has no effect.
    connect(m_ui->iTunesButton, &QPushButton::clicked, this, [] {
        if (auto* importer = library().getITunesImporter())
            importer->customImport();
    });
    connect(m_ui->rbButton, &QPushButton::clicked, this, &settings_browser::importRb);

    // Radio buttons with the same parent exclude one another by default. The five here share one
    // frame, so without two groups choosing a tag option would clear the cover option.
    auto* coverGroup = new QButtonGroup(this);
    for (QRadioButton* b : m_ui->cover)
        coverGroup->addButton(b);
    auto* tagGroup = new QButtonGroup(this);
    tagGroup->addButton(m_ui->tagsYes);
    tagGroup->addButton(m_ui->tagsNo);

    for (size_t i = 0; i < std::size(kFlagRows); ++i) {
        const FlagRow& row = kFlagRows[i];
        // Applies a box as soon as it is toggled, to m_current and to that single flag of the
        // shared record; the store is left to close_settings(). The row's values are captured by
        // copy, as the handler runs long after the loop variable is gone.
        connect(m_ui->boxes[i], &QAbstractButton::toggled, this, [this, field = row.field, key = row.key](bool on) {
            m_current.*field = on;
            global_settings.browser.update([field, on](cfg_browser& b) { b.*field = on; });
            announce();
            if (on && qstrcmp(key, "show-seratocrate") == 0)
                trackUsageEvent(TrackingEvents::serato_crates, 0, 0, QString(), QString());
        });
    }
    // Filled before the signal is connected: the first entry moves the index from -1 to 0, which
    // would otherwise run the handler and set 2 seconds.
    for (uint32_t seconds : kPreListenTimes)
        m_ui->preListen->addItem(QString::number(seconds) + QLatin1Char('S'));
    connect(m_ui->preListen, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index becomes -1 when nothing is selected, and it must not be used to read the
        // table.
        if (index < 0 || index >= int(std::size(kPreListenTimes)))
            return;
        m_current.preListenTime = kPreListenTimes[index];
        global_settings.browser.update([seconds = m_current.preListenTime](cfg_browser& b) { b.preListenTime = seconds; });
        announce();
    });
    setDefaultSettings();
    // Added before browserModeChanged() is connected, so that filling the list does not announce a
    // change of mode. The texts have to match those open_settings() selects by and
    // close_settings() compares with.
    m_ui->displayMode->addItem(tr("List"));
    m_ui->displayMode->addItem(tr("Cover"));
    connect(m_ui->displayMode, &QComboBox::currentIndexChanged, this, &settings_browser::browserModeChanged);

    // The second load, this time into the widgets. Notifications come back on only afterwards, so
    // listeners get one settings_changed, sent by close_settings(), in place of one per box.
    open_settings();
    publish();
    m_notify = true;
    // close_settings() returns at once without a pending apply, so one is set for this call.
    m_applyPending = true;
    close_settings();
    m_applyPending = false;

    if (store().get_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled")).isEmpty())
        store().set_property(SETTINGS_CONNECT, QStringLiteral("BPT-enabled"), QStringLiteral("true"));
    connect(m_ui->box("show-beatport"), &QCheckBox::stateChanged, this,
        [this](int state) { m_current.showBeatport = state != Qt::Unchecked; });

    const QList<const char*> categories {QT_TRANSLATE_NOOP("dj::view::GUIView", "Choose to display or hide some Browser categories.")};
    // The label and its box get the same help text, registered under their object names.
    for (const FlagRow& row : kFlagRows) {
        addInfo(QLatin1String(row.labelName), categories);
        addInfo(QLatin1String(row.boxName), categories);
    }
    const QList<const char*> preListenInfo {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the pre-listening time in seconds."),
        "<br>",
        QT_TRANSLATE_NOOP("settings_browser",
            "To pre-listen a track in the browser, right-click on the track and select &ldquo; pre-listening &rdquo;.")};
    addInfo(QStringLiteral("labelPreListen"), preListenInfo);
    addInfo(QStringLiteral("comboPreListenTime"), preListenInfo);
    addInfo(QStringLiteral("labelITunes"), {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the iTunes Library."), "<br>",
        QT_TRANSLATE_NOOP("dj::view::GUIView", "Remember to allow sharing the XML library file in iTunes settings.")});
    addInfo(QStringLiteral("btnImportITunes"),
        {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the location of the iTunes library sharing files.")});
    addInfo(QStringLiteral("importRbLabel"), {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the Rekordbox Music Library."),
        "<br>", QT_TRANSLATE_NOOP("dj::view::GUIView", "This library will be visible in the browser.")});
    addInfo(QStringLiteral("importRbButton"),
        {QT_TRANSLATE_NOOP("dj::view::GUIView", "Select the location of the Rekordbox Music library sharing files.")});
    addInfo(QStringLiteral("btnDbImport"), {QT_TRANSLATE_NOOP("settings_browser",
        "Use another library: choose its Quvara.db file. It is backed up first and used after OK.")});
    addInfo(QStringLiteral("btnDbExport"),
        {QT_TRANSLATE_NOOP("settings_browser", "Save a copy of the library database to a new file.")});
    addInfo(QStringLiteral("btnDbCheck"), {QT_TRANSLATE_NOOP("settings_browser",
        "Check the library database and repair its tables. A library that needs repair is backed up first.")});
    addInfo(QStringLiteral("btnDbClean"), {QT_TRANSLATE_NOOP("settings_browser",
        "Remove every track and its settings from the library. The library is backed up first.")});
    // Needs the help texts registered above, and must come before the button row is moved out at
    // the end: until then the row is a child of formWidget, so the library tool buttons are found
    // here too.
    for (QWidget* widget : formWidget->findChildren<QWidget*>())
        if (!infoText(widget->objectName()).isEmpty())
            widget->installEventFilter(this);

    // Hidden but still in use: the stored mode is loaded into this combo box, and close_settings()
    // reads it back from there.
    m_ui->displayModeLabel->hide();
    m_ui->displayMode->hide();

    m_ui->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ui->scroll->setWidgetResizable(true);
    m_ui->scroll->setWidget(content);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_ui->scroll);
    // The button row stays in view while the form scrolls.
    pageLayout->addWidget(m_ui->defaultWidget);
    // From here on missingPath() sends its notices directly and close_settings() may log in to
    // Beatport.
    m_initialised = true;
}

// ---- Database tools -------------------------------------------------------------------------

void settings_browser::tell(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quvara"), text, QMessageBox::Ok, this);
    QString sheet = global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet());
    global_settings.convertStyleSheetPalette(sheet);
    box.setStyleSheet(sheet);
    view::SkinPrompt::instance().execMessageBox(box);
}

// Checks and backs up the chosen file, then just notes its path in m_current. The key is written
// by close_settings() after an apply, and the loading itself is done by open_settings().
// Cancelling the dialog, an unusable file or a failed backup leaves the current path as it was.
void settings_browser::ImportDatabase()
{
    const QString file = view::SkinPrompt::instance().getOpenFileName(
        nullptr, QString(), get_user_directory(), QLatin1String(kDatabaseFilter));
    if (file.isEmpty())
        return;
    QString reason;
    if (!dbase::isUsableLibraryFile(file, &reason)) {
        tell(tr("This library cannot be used.") + QLatin1Char('\n') + reason);
        return;
    }
    // Opening a library may rebuild its beat table: keep the file as it was chosen.
    QString error;
    // An empty result means that no backup was made, with the reason in `error`; the other tools
    // test it in the same way.
    if (dbase::backupForTool(file, QStringLiteral("import"), &error).isEmpty()) {
        tell(tr("This library was not used, because it could not be backed up.") + QLatin1Char('\n') + error);
        return;
    }
    m_current.databasePath = toUniversalSeparators(QFileInfo(file).absoluteFilePath());
}

// Returns true without copying when both names are the same text. A SQLite source goes through the
// database backup, since a plain copy of a database that is open can miss changes still held in
// its journal or write-ahead log.
bool settings_browser::copyFile(const QString& source, const QString& target)
{
    if (source == target)
        return true;
    return dbase::isSqliteFile(source) ? dbase::backupDatabase(source, target) : dbase::copyFileComplete(source, target);
}

void settings_browser::ExportDatabase()
{
    const QString source = library().GetDatabasePath();
    if (source.isEmpty())
        return;
    const QString target = view::SkinPrompt::instance().getSaveFileName(
        this, QStringLiteral("Quvara"), get_user_directory(), QLatin1String(kDatabaseFilter));
    // Cancelling gives an empty name, which fails the ending test as well. The test is
    // case-sensitive, so "Quvara.DB" is not accepted either.
    if (!target.endsWith(QLatin1String(".db")) || source == target)
        return;
    // An existing file is refused and not replaced, so an export cannot overwrite another library.
    if (QFileInfo::exists(target)) {
        tell(tr("%1 already exists; the library was not exported.").arg(QDir::toNativeSeparators(target)));
        return;
    }
    if (!copyFile(source, target))
        tell(tr("The library could not be exported to %1.").arg(QDir::toNativeSeparators(target)));
}

// Tables that are already current are checked without a backup; otherwise a failed backup stops
// the check before it begins.
void settings_browser::CheckDatabase()
{
    // The check rebuilds out-of-date tables, and a rebuild of tracks keeps only the columns
    // the current layout knows: such a library is backed up first.
    if (!library().libraryTablesCurrent()) {
        QString error;
        if (dbase::backupForTool(library().GetDatabasePath(), QStringLiteral("check"), &error).isEmpty()) {
            tell(tr("The library was not checked, because it could not be backed up.") + QLatin1Char('\n') + error);
            return;
        }
    }
    library().CheckDatabase(QString());
}

// Asks, backs up, cleans and then refreshes, in that order: no track is removed before the user
// has agreed and a backup exists.
void settings_browser::CleanDatabase()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("Clean library"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Works only after the standard buttons are set, because it looks for an existing No button.
    // Escape then counts as No.
    box.setEscapeButton(QMessageBox::No);
    QString sheet = global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:transparent;color:#ffffff;}")
        + pushButtonStyleSheet() + QStringLiteral("QPushButton { height:23; width: 75;}"));
    global_settings.convertStyleSheetPalette(sheet);
    box.setStyleSheet(sheet);
    box.setText(tr("This action will clean all tracks and their settings."));
    box.setInformativeText(tr("Do you want to continue?"));
    // Anything other than the Yes button ends here, including a dialog closed without an answer.
    if (view::SkinPrompt::instance().execMessageBox(box) != box.button(QMessageBox::Yes))
        return;
    QString error;
    if (dbase::backupForTool(library().GetDatabasePath(), QStringLiteral("clean"), &error).isEmpty()) {
        tell(tr("Nothing was deleted, because the library could not be backed up.") + QLatin1Char('\n') + error);
        return;
    }
    if (!library().CleanDatabase()) {
        tell(tr("The library could not be cleaned; nothing was deleted."));
        return;
    }
    // Tracks still held in memory would show, and be saved back.
    library().LoadTracksFromDb(nullptr, nullptr);
    // Sent after the reload, so that views which respond by reading the library find the emptied
    // one.
    emit library().RefreshPlaylists();
    emit library().update_current_tracks_table();
}

// Starts reading the chosen file and remembers it if that succeeds. Unlike the library path, the
// key is then stored directly, with no apply needed.
void settings_browser::importRb()
{
    const QString file = view::SkinPrompt::instance().getOpenFileName(nullptr, tr("Import from Rekordbox xml file"),
        FileUtils::getMusicDir(), QLatin1String(kXmlFilter));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    startImportJob(file);
    // The path is kept only once the file was read: a bad file leaves the settings as they were.
    const QString path = toUniversalSeparators(QFileInfo(file).absoluteFilePath());
    // The path is captured by value because the job ends after this method has returned. With the
    // page as context, the handler runs in the page's thread and is dropped if the page is
    // destroyed first.
    connect(m_importJob.data(), &dbase::RekordboxThread::jobFinished, this, [this, path](bool ok, const QString&) {
        if (!ok)
            return;
        m_current.rbPath = path;
        global_settings.browser.update([&path](cfg_browser& b) { b.rbPath = path; });
        storeKey("rb-path", path);
    });
}

// Writes the Rekordbox file in a job of its own. An existing target is backed up first, and when
// that fails the file is left alone and no job starts.
void settings_browser::exportRb()
{
    const QString target = view::SkinPrompt::instance().getSaveFileName(nullptr, tr("Export to Rekordbox xml file"),
        FileUtils::getMusicDir(), QLatin1String(kXmlFilter));
    delete m_exportJob.data();
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)) {
        QString error;
        if (dbase::backupForTool(target, QStringLiteral("rbexport"), &error).isEmpty()) {
            tell(tr("%1 was not replaced, because it could not be backed up.").arg(QDir::toNativeSeparators(target))
                + QLatin1Char('\n') + error);
            return;
        }
    }
    // True selects writing, where startImportJob() passes false to read.
    auto* job = new dbase::RekordboxThread(this, target, true);
    m_exportJob = job;
    job->start(QThread::InheritPriority);
}

} // namespace dj
