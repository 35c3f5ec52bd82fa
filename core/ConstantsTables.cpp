#include "core/ConstantsTables.h"

#include "core/NameTable.h"

namespace dj {

const std::array<const char*, KEY_COUNT> key_name = {
    "A  Maj",
    "A# Maj",
    "B  Maj",
    "C  Maj",
    "C# Maj",
    "D  Maj",
    "D# Maj",
    "E  Maj",
    "F  Maj",
    "F# Maj",
    "G  Maj",
    "G# Maj",
    "a  min",
    "a# min",
    "b  min",
    "c  min",
    "c# min",
    "d  min",
    "d# min",
    "e  min",
    "f  min",
    "f# min",
    "g  min",
    "g# min",
};

const std::array<const char*, KEY_COUNT> open_key_name = {
    "4D",
    "11D",
    "6D",
    "1D",
    "8D",
    "3D",
    "10D",
    "5D",
    "12D",
    "7D",
    "2D",
    "9D",
    "1m",
    "8m",
    "3m",
    "10m",
    "5m",
    "12m",
    "7m",
    "2m",
    "9m",
    "4m",
    "11m",
    "6m",
};

const std::array<const char*, KEY_COUNT> camelot_key_name = {
    "11B",
    "6B",
    "1B",
    "8B",
    "3B",
    "10B",
    "5B",
    "12B",
    "7B",
    "2B",
    "9B",
    "4B",
    "8A",
    "3A",
    "10A",
    "5A",
    "12A",
    "7A",
    "2A",
    "9A",
    "4A",
    "11A",
    "6A",
    "1A",
};

const std::array<const char*, KEY_COUNT> openKeyColors = {
    "#0081ff",
    "#ff0000",
    "#00ff81",
    "#fc00fa",
    "#81ff00",
    "#0000ff",
    "#ff8100",
    "#00fcfa",
    "#ff0081",
    "#00ff00",
    "#8100ff",
    "#fcfa00",
    "#fc40fa",
    "#81ff40",
    "#4040ff",
    "#ff8140",
    "#40fcfa",
    "#ff4081",
    "#40ff40",
    "#8140ff",
    "#fcfa40",
    "#4081ff",
    "#ff4040",
    "#40ff81",
};

const std::array<const char*, TRACK_COLUMN_COUNT> trackColumnTitles = {
    "Title",
    "Artist",
    "Bpm",
    "Length",
    "Genre",
    "Key",
    "Album",
    "Bitrate",
    "Comment",
    "Composer",
    "Cover image",
    "Album Artist",
    "Track Number",
    "Drive",
    "File Path",
    "File Name",
    "Absolute Path",
    "File Type",
    "File Size",
    "Rating",
    "File date",
    "Year",
    "Play count",
    "First Played",
    "Last Played",
    "First Seen",
    "Track Status",
    "Sample Rate",
    "Preview",
    "Energy",
    "#",
    "Track Icon",
    "Is New",
    "Rank",
    "YouTube",
    "Stores",
    "Lyrics",
    "Writer",
    "Publisher",
};

const std::array<TrackColumnOrder, TRACK_COLUMN_COUNT> trackColumnDefaultOrder = {{
    {32, 40},
    {34, 40},
    {35, 40},
    {33, 40},
    {31, 30},
    {10, 100},
    {26, 30},
    {30, 45},
    {0, 232},
    {1, 90},
    {3, 75},
    {2, 60},
    {5, 45},
    {4, 153},
    {6, 0},
    {25, 177},
    {28, 232},
    {8, 65},
    {7, 0},
    {9, 100},
    {11, 0},
    {12, 0},
    {13, 0},
    {14, 0},
    {15, 0},
    {16, 0},
    {17, 0},
    {18, 0},
    {19, 0},
    {20, 0},
    {21, 0},
    {22, 0},
    {23, 0},
    {24, 0},
    {27, 0},
    {29, 60},
    {36, 0},
    {37, 0},
    {38, 0},
}};

namespace {

constexpr TrackColumnSizing kResizable {false, 0, ""};

constexpr std::array<TrackColumnSizing, TRACK_COLUMN_COUNT> makeSizing()
{
    std::array<TrackColumnSizing, TRACK_COLUMN_COUNT> s {};
    s.fill(kResizable);
    s[2] = {true, 67, "xxx.xx"};
    s[3] = {true, 75, "xxxxxx"};
    s[5] = {true, 65, "xxxxxx"};
    s[10] = {true, 100, "xxxxxxxxxx"};
    s[26] = {true, 30, "x"};
    s[29] = {true, 60, ""};
    s[30] = {true, 45, "xxxx"};
    s[31] = {true, 30, "x"};
    for (int c = 32; c <= 35; ++c)
        s[static_cast<size_t>(c)] = {true, 40, "xxx"};
    for (int c = 36; c <= 38; ++c)
        s[static_cast<size_t>(c)] = {true, 0, ""};
    return s;
}

} // namespace

const std::array<TrackColumnSizing, TRACK_COLUMN_COUNT> trackColumnSizing = makeSizing();

bool trackColumnDefaultVisible(int column)
{
    return (column >= 0 && column <= 6) || column == 10 || column == 25 || column == 26 || column == 30 || column == 31;
}

const std::array<const char*, SEARCH_KEY_COUNT> searchByKeys = {
    "SEARCHBY_TITLE",
    "SEARCHBY_ARTIST",
    "SEARCHBY_FILE_NAME",
    "SEARCHBY_ALBUM",
    "SEARCHBY_GENRE",
    "SEARCHBY_YEAR",
    "SEARCHBY_BPM",
    "SEARCHBY_COMMENT",
    "SEARCHBY_ALBUM_ARTIST",
    "SEARCHBY_TRACK_NUMBER",
    "SEARCHBY_KEY",
};

const std::array<const char*, 9> colorNames = {
    "blue",
    "cyan",
    "green",
    "lime",
    "red",
    "fuchsia",
    "white",
    "orange",
    "yellow",
};

int colorNumberByName(const QString& name)
{
    return indexOfName(colorNames, name.trimmed(), Qt::CaseInsensitive);
}

QString padColorToString(int color)
{
    return color >= 0 && color < int(colorNames.size()) ? QString::fromLatin1(colorNames[size_t(color)]) : QString();
}

const std::array<BpmDetectionRange, BPM_DETECTION_RANGE_COUNT> bpm_detection_ranges = {{
    {0, -1, -1, "none (OFF)"},
    {1, 48, 96, "48-96"},
    {2, 68, 136, "68-136"},
    {3, 78, 156, "78-156"},
    {4, 88, 176, "88-176"},
    {5, 98, 195, "98-195"},
    {6, 108, 216, "108-216"},
    {7, 128, 255, "128-255"},
}};

const std::array<InterfaceLanguage, LANGUAGE_COUNT> interfaceLanguages = {{
    {"en", "English"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"nl", "Nederlands"},
    {"pt", "Português"},
    {"pl", "Polski"},
    {"ru", "русский"},
    {"el", "ελληνικά"},
    {"zh", "中文"},
    {"tr", "Türkçe"},
    {"ar", "العربية"},
    {"ja", "日本語"},
}};

int interfaceLanguageRow(const QString& name)
{
    int row = 0;
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (name.contains(QLatin1String(interfaceLanguages[size_t(i)].code)))
            row = i;
    return row;
}

const std::array<int, 10> pitchRanges = {6, 8, 10, 12, 16, 20, 25, 33, 50, 100};

const std::array<BitDepthRow, 3> bitDepths = {{
    {16, false, "16 bit"},
    {24, false, "24 bit"},
    {32, true, "32 bit float"},
}};

const std::array<SlipCoolDownRow, 5> slipCoolDownTable = {{
    {"OFF", 0.0},
    {"1/2 Beat", 0.5},
    {"1 Beat", 1.0},
    {"2 Beats", 2.0},
    {"4 Beats", 4.0},
}};

const std::array<DeckLayoutRow, DECK_LAYOUT_COUNT> deckLayoutTable = {{
    {"2Decks Horizontal", false, false, false, false},
    {"2Decks Vertical", true, false, false, false},
    {"2Decks Horizontal + 2 Samplers", false, true, true, false},
    {"4Decks Horizontal", false, false, true, false},
    {"4Decks Vertical", true, false, true, false},
    {"Browser", false, false, false, true},
    {"Prepare", false, false, false, false},
}};

QString pushButtonStyleSheet()
{
    return QStringLiteral(
        "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px; "
        "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; "
        "font-size: 12px; }\n"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
        "QPushButton:disabled { border-color: #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%); }\n"
        "QPushButton::menu-indicator { background: transparent; }\n");
}

QString comboBoxStyleSheet()
{
    return QStringLiteral(
        "QComboBox { padding-left: 10px; padding-right: 10px; color: #b3b3b3; background: #191919; "
        "border: 1px solid #000000; font-family: \"roboto\"; font-size: 13px; }\n"
        "QComboBox:hover { color: #ffffff; background: #2b2b2b; }\n"
        "QComboBox QAbstractItemView { border: 1px solid #000000; outline: none; font-family: \"roboto\"; "
        "font-size: 13px; }\n"
        "QComboBox QAbstractItemView::item { padding-left: 8px; color: #b3b3b3; background: #191919; height: 26px; }\n"
        "QComboBox QAbstractItemView::item:selected { border-top: 1px solid #000000; border-bottom: 1px solid #000000; "
        "color: #ffffff; background: #2b2b2b; }\n"
        "QComboBox QAbstractItemView::item:disabled { color: #808080; }\n"
        "QComboBox::drop-down { border: none; padding-right: 10px; }\n"
        "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px; }\n"
        "QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_close.svg); width: 18px; height: 18px; }\n"
        "QComboBox QScrollBar:vertical { width: 11px; background: #000000; margin: 10px 0px 10px 0px; }\n"
        "QComboBox QScrollBar:horizontal { height: 11px; background: #000000; margin: 0px 10px 0px 10px; }\n"
        "QComboBox QScrollBar::handle { background: #262626; border: 1px solid #000000; }\n"
        "QComboBox QScrollBar::sub-line:vertical { height: 10px; subcontrol-position: top; subcontrol-origin: margin; "
        "image: url(:/browser/scroll_up.svg); width: 12px; }\n"
        "QComboBox QScrollBar::add-line:vertical { height: 10px; subcontrol-position: bottom; "
        "subcontrol-origin: margin; image: url(:/browser/scroll_down.svg); width: 12px; }\n"
        "QComboBox QScrollBar::add-page, QComboBox QScrollBar::sub-page { background: transparent; }\n");
}

QString commonDialogStyleSheet()
{
    return QStringLiteral(
               "QDialog{ font-weight=bold;border-width: 4px; background:#000000;}\n"
               "QMessageBox{ background:#000000; }\n"
               "QLabel{ color:#b3b3b3; font-family: \"roboto\"; font-size: 12px; background: transparent; }\n"
               "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox{ background:#191919; color:#ffffff; "
               "border: 1px solid #2b2b2b; padding: 3px; selection-background-color:#60b1d6; }\n"
               "QLineEdit:focus, QTextEdit:focus, QComboBox:focus{ border: 1px solid #60b1d6; }\n"
               "QCheckBox, QRadioButton{ color:#b3b3b3; background: transparent; }\n"
               "QListView, QTreeView, QTableView{ background:#101010; color:#b3b3b3; border: 1px solid #2b2b2b; "
               "selection-background-color:#60b1d6; selection-color:#ffffff; }\n"
               "QProgressBar{ background:#191919; border: 1px solid #2b2b2b; color:#ffffff; text-align: center; }\n"
               "QProgressBar::chunk{ background:#60b1d6; }\n"
               "QScrollBar:vertical{ background:#101010; width: 8px; }\n"
               "QScrollBar::handle:vertical{ background:#3a3a3a; min-height: 20px; }\n")
        + pushButtonStyleSheet();
}

} // namespace dj
