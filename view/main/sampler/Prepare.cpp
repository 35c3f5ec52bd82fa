/*
 * Builds the track preparation page: a waveform strip on top and below it five groups of controls,
 * each with its own grid. Most buttons come from the kButtons table, which the constructor walks
 * once, finding the grid by group name. The tempo cell and the mode button are built by hand
 * because updateMode has to reach them again when the tempo setting changes. Hot cue pads are
 * supplied from outside through addButton.
 */
#include "view/main/sampler/Prepare.h"

#include "core/global_settings.h"
#include "view/main/deck/HotCueButton.h"
#include "view/main/skin/channel_walk.h"
#include "view/main/skin/skin_element_classes.h"
#include "view/skin/SvgView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// Joined directly with a file name from the table, so the closing slash is needed:
// half_prepare.svg becomes :/prepare/res/prepare/half_prepare.svg.
constexpr const char* kRoot = ":/prepare/res/prepare/";

// Returns the widget and hands its grid back through the pointer, which must not be null. The
// widget owns the grid. The name is what gridOf and the table use to refer to the group.
QWidget* group(QWidget* parent, const char* name, QGridLayout** grid)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    *grid = new QGridLayout(widget);
    (*grid)->setSpacing(0);
    (*grid)->setContentsMargins(0, 5, 0, 5);
    return widget;
}

// Translates at run time, so callers mark the literal with QT_TRANSLATE_NOOP under the same
// context, "Prepare"; otherwise the translation tools would not pick it up. The label always takes
// one row and span columns.
QLabel* label(QWidget* parent, QGridLayout* grid, const char* name, const char* text, int row, int column, int span)
{
    auto* widget = new QLabel(QCoreApplication::translate("Prepare", text), parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(widget, row, column, 1, span);
    return widget;
}

// One button as data: where it goes, what it looks like and what it triggers. The fields are
// filled by position in kButtons, so a new field or another order means changing each entry.
struct ButtonRow
{
    // Becomes the object name and also affects layout: cue and play get a greater height.
    const char* name;
    // Holds an object name such as hLoop, compared as text in gridOf; a name not tested there ends
    // up in the transport group.
    const char* group; // index into the groups below
    int row, column, rowSpan, columnSpan;
    // May be empty, in which case load gets an empty path instead of the bare folder.
    const char* image;
    UIActionEnum action;
    // Passed on as text; for paired buttons it tells the direction, as with -1 and +1 for
    // MoveDownbeat.
    const char* value;
    bool toggles;
    const char* caption;
};

// Grid row 0 holds the headings, except in hTransport, which has none. Column counts are chosen so
// that rows of different button counts line up: hLoop has six columns, filled by three buttons two
// wide and then by two buttons three wide. In hBeatgrid the downbeat controls use columns 5 to 8,
// right under their heading. Cells 1 to 4 of row 1 have no entry because the constructor fills
// them itself.
constexpr ButtonRow kButtons[] = {
    {"reanalyse", "hBeatgrid", 1, 0, 1, 1, "", UIActionEnum::resetBPM, "0", false,
        QT_TRANSLATE_NOOP("Prepare", "RESET")},
    {"halfPrepare", "hBeatgrid", 2, 1, 1, 2, "half_prepare.svg", UIActionEnum::divide_bpm, "0", false, ""},
    {"doublePrepare", "hBeatgrid", 2, 3, 1, 2, "double_prepare.svg", UIActionEnum::double_bpm, "0", false, ""},
    {"setDownbeat", "hBeatgrid", 1, 5, 1, 4, "set_downbeat.svg", UIActionEnum::reset_first_beat_notPlaying, "0", false,
        QT_TRANSLATE_NOOP("Prepare", "SET")},
    {"leftBeat", "hBeatgrid", 2, 5, 1, 2, "left.svg", UIActionEnum::MoveDownbeat, "-1", false, ""},
    {"rightBeat", "hBeatgrid", 2, 7, 1, 2, "right.svg", UIActionEnum::MoveDownbeat, "+1", false, ""},
    {"leftSlow", "hBeatgrid", 2, 9, 1, 2, "left.svg", UIActionEnum::moveGrid, "-1", false, ""},
    {"rightSlow", "hBeatgrid", 2, 11, 1, 2, "right.svg", UIActionEnum::moveGrid, "+1", false, ""},
    {"loopIn", "hLoop", 1, 0, 1, 2, "loop_in_prepare.svg", UIActionEnum::loop_in, "0", true, ""},
    {"loopSet", "hLoop", 1, 2, 1, 2, "", UIActionEnum::loop, "0", true, ""},
    {"loopOut", "hLoop", 1, 4, 1, 2, "loop_out_prepare.svg", UIActionEnum::loop_out, "0", true, ""},
    {"leftLoop", "hLoop", 2, 0, 1, 3, "left_slow_prepare.svg", UIActionEnum::loop_half, "0", false, ""},
    {"rightLoop", "hLoop", 2, 3, 1, 3, "right_slow_prepare.svg", UIActionEnum::loop_double, "0", false, ""},
    {"leftJump", "hBeatjump", 1, 0, 1, 1, "left_slow_prepare.svg", UIActionEnum::skip_beat, "-1", false, ""},
    {"rightJump", "hBeatjump", 1, 1, 1, 1, "right_slow_prepare.svg", UIActionEnum::skip_beat, "+1", false, ""},
    {"leftFastJump", "hBeatjump", 2, 0, 1, 1, "left_fast_prepare.svg", UIActionEnum::seek_loop, "-auto", false, ""},
    {"rightFastJump", "hBeatjump", 2, 1, 1, 1, "right_fast_prepare.svg", UIActionEnum::seek_loop, "+auto", false, ""},
    {"cue", "hTransport", 0, 0, 1, 1, "cue_prepare.svg", UIActionEnum::cue_stop, "auto temporary", true, ""},
    {"play", "hTransport", 1, 0, 1, 1, "play_prepare.svg", UIActionEnum::play_pause, "0", true, ""},
    {"q", "hTransport", 0, 2, 1, 1, "Q_deck_prepare.svg", UIActionEnum::toggle_quantization, "auto", true, ""},
};

} // namespace

// The order matters in places: grids exist before labels and buttons are added, m_mode and m_bpm
// before updateMode, and the light theme conversion comes last.
Prepare::Prepare(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Prepare"));
    resize(1280, 146);
    setMinimumSize(0, 146);
    // 16777215 is Qt's largest widget size, so the width is unlimited while the height stays at
    // 146.
    setMaximumSize(16777215, 146);
    setWindowTitle(QCoreApplication::translate("Prepare", "Prepare"));
    setStyleSheet(QStringLiteral(
        "QLabel { border: 1px solid #000000; font-weight: bold; text-transform: uppercase; font-size: 12px; "
        "padding: 7px 15px 8px 15px; background-color: #3f3f3f; color: #b3b3b3; qproperty-alignment: AlignCenter; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* fullTrack = new QWidget(this);
    fullTrack->setObjectName(QStringLiteral("hFulltrack"));
    fullTrack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fullTrack->setFixedHeight(40);
    fullTrack->setStyleSheet(QStringLiteral("border: 2px solid #000000;"));
    auto* trackBox = new QHBoxLayout(fullTrack);
    trackBox->setObjectName(QStringLiteral("horizontalLayout_2"));
    trackBox->setContentsMargins(2, 2, 2, 2);
    auto* waveform = new deck1_linear_songpos(fullTrack);
    waveform->setObjectName(QStringLiteral("deckWaveform"));
    waveform->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With the layout's margins of 2 above and below, 36 fills the 40 pixel strip exactly.
    waveform->setFixedHeight(36);
    waveform->setPrepare();
    trackBox->addWidget(waveform);
    outer->addWidget(fullTrack);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(8);
    row->setContentsMargins(8, 0, 8, 0);
    QGridLayout* beatgrid = nullptr;
    QGridLayout* loop = nullptr;
    QGridLayout* jump = nullptr;
    QGridLayout* transport = nullptr;
    // Array order is the order on screen, and the indexes are used again for the labels and in
    // gridOf. Reordering the groups means changing those and the stretches too.
    QWidget* groups[] = {group(this, "hHotcue", &m_hotcue), group(this, "hBeatgrid", &beatgrid),
        group(this, "hLoop", &loop), group(this, "hBeatjump", &jump), group(this, "hTransport", &transport)};
    const int stretches[] = {377, 444, 114, 114, 127};
    QList<QFrame*> lines;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            // The first divider is named line and the next line_2 to line_4. The temporary byte
            // array lives until the call ends, so the pointer is good only for use inside
            // verticalLine.
            auto* line = verticalLine(this, i == 1 ? "line" : QStringLiteral("line_%1").arg(i).toLatin1().constData());
            line->setStyleSheet(QStringLiteral("color: #000000;"));
            row->addWidget(line, 0);
            lines << line;
        }
        row->addWidget(groups[i], stretches[i]);
    }
    outer->addLayout(row);

    label(groups[0], m_hotcue, "hotcue", QT_TRANSLATE_NOOP("Prepare", "Hot Cue"), 0, 0, 3);
    label(groups[1], beatgrid, "beats", QT_TRANSLATE_NOOP("Prepare", "BPM"), 0, 1, 4);
    label(groups[1], beatgrid, "downbeat", QT_TRANSLATE_NOOP("Prepare", "DOWNBEAT"), 0, 5, 4);
    label(groups[1], beatgrid, "beatgrid", QT_TRANSLATE_NOOP("Prepare", "GRID"), 0, 9, 4);
    // This label is kept because it gets a style of its own further down.
    QLabel* move = label(groups[1], beatgrid, "move", QT_TRANSLATE_NOOP("Prepare", "MOVE"), 1, 9, 4);
    label(groups[2], loop, "loop", QT_TRANSLATE_NOOP("Prepare", "Loop"), 0, 0, 6);
    label(groups[3], jump, "jump", QT_TRANSLATE_NOOP("Prepare", "Jump"), 0, 0, 2);

    // Returns widget and grid together, so that a button's parent is the widget its grid is
    // installed on.
    auto gridOf = [&](const char* name) -> std::pair<QWidget*, QGridLayout*> {
        const QString n = QString::fromLatin1(name);
        if (n == QLatin1String("hBeatgrid"))
            return {groups[1], beatgrid};
        if (n == QLatin1String("hLoop"))
            return {groups[2], loop};
        if (n == QLatin1String("hBeatjump"))
            return {groups[3], jump};
        return {groups[4], transport};
    };
    // Walks the table once; the pointers are not kept, as the views belong to their group and can
    // be found by object name.
    for (const ButtonRow& b : kButtons) {
        auto [owner, grid] = gridOf(b.group);
        auto* view = new SvgView(owner);
        view->setObjectName(QString::fromLatin1(b.name));
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool tall = qstrcmp(b.name, "cue") == 0 || qstrcmp(b.name, "play") == 0;
        // Cue and play fill the transport group in two rows of 47; the other buttons use 33.
        view->setFixedHeight(tall ? 47 : 33);
        const QString image = *b.image ? QString::fromLatin1(kRoot) + QString::fromLatin1(b.image) : QString();
        view->load(image, b.action, QString::fromLatin1(b.value), b.toggles,
            *b.caption ? QCoreApplication::translate("Prepare", b.caption) : QString(), false);
        grid->addWidget(view, b.row, b.column, b.rowSpan, b.columnSpan);
    }
    // Sits beside the tempo in columns 3 and 4. It has no image or caption yet; updateMode loads
    // both.
    m_mode = new SvgView(groups[1]);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_mode->setFixedHeight(33);
    beatgrid->addWidget(m_mode, 1, 3, 1, 2);

    // The tempo cell: a background, the editable tempo and a frame that lets clicks through.
    auto* background = new QWidget(groups[1]);
    background->setObjectName(QStringLiteral("background"));
    background->setMinimumWidth(57);
    // Makes the plain widget paint the background given in its style sheet.
    background->setAttribute(Qt::WA_StyledBackground, true);
    background->setStyleSheet(QStringLiteral("background: ") + themed("#191919").name() + QLatin1Char(';'));
    // Background, tempo and border share row 1, columns 1 and 2. Siblings stack in creation order,
    // so the background must be created first and the border last.
    beatgrid->addWidget(background, 1, 1, 1, 2);
    m_bpm = new textzone_bpm_editable_deck(groups[1]);
    m_bpm->setObjectName(QStringLiteral("bpm"));
    m_bpm->setMinimumWidth(57);
    beatgrid->addWidget(m_bpm, 1, 1, 1, 2);
    auto* border = new QWidget(groups[1]);
    border->setObjectName(QStringLiteral("border"));
    border->setAttribute(Qt::WA_StyledBackground, true);
    border->setStyleSheet(QStringLiteral("background: none; border: 1px solid #000000;"));
    // The border lies on top of the tempo field and would otherwise receive the clicks meant for
    // editing it.
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    beatgrid->addWidget(border, 1, 1, 1, 2);
    // Column 0 holds a single button and weighs 114, twice 57, so that RESET is about as wide as
    // the buttons that span two columns.
    beatgrid->setColumnStretch(0, 114);
    for (int c = 1; c <= 12; ++c)
        beatgrid->setColumnStretch(c, 57);

    // An empty column 1 separates cue and play from the quantize button. Its 20 pixels and the
    // stretches 69 and 38 add up to 127, the stretch of the whole group.
    transport->addItem(new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1, 2, 1);
    transport->setColumnStretch(0, 69);
    transport->setColumnStretch(2, 38);

    // Overrides only background and font; the border, padding and text colour still come from the
    // page's QLabel rule.
    move->setStyleSheet(QStringLiteral("QLabel { background:") + themed("#191919").name()
        + QStringLiteral(";font-family: \"Roboto Bold\"; font-size: 11px; }"));
    // Dereferences m_mode and m_bpm, so it cannot run before both are created.
    updateMode();
    if (global_settings.isLightTheme()) {
        global_settings.convertWidgetToLightTheme(this);
        // The track strip and the dividers have style sheets of their own and are converted one by
        // one as well as the page.
        global_settings.convertWidgetToLightTheme(fullTrack);
        for (QFrame* line : lines)
            global_settings.convertWidgetToLightTheme(line);
    }
}

Prepare::~Prepare() = default;

// Shows the current tempo kind: 1 reads Linear, any other value Dynamic. It loads the mode button
// anew each time, so it can be called again after the setting changes, and passes the raw value on
// to the tempo field.
void Prepare::updateMode()
{
    const int kind = global_settings.general.get().bpmType[0];
    m_mode->load(QString::fromLatin1(kRoot) + QStringLiteral("arrow.svg"), UIActionEnum::BeatgridMode,
        QStringLiteral("0"), false,
        kind == 1 ? QCoreApplication::translate("Prepare", "Linear")
                  : QCoreApplication::translate("Prepare", "Dynamic"),
        true);
    m_bpm->updateMode(kind);
}

// Spreads pads over even grid rows and odd columns: row 1, column 2 lands in grid row 2, column 5.
// The Hot Cue heading occupies grid row 0, columns 0 to 2. Adding the pad to the grid makes the
// hot cue group its parent and so its owner; pad must not be null.
void Prepare::addButton(HotCueButton* pad, int row, int column)
{
    pad->setFixedHeight(32);
    m_hotcue->addWidget(pad, 2 * row, 2 * column + 1);
}

} // namespace dj::view
