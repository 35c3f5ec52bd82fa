/*
 * Builds the page's widgets in one pass, then gives them their texts. setupUi runs from top to
 * bottom: a block creates its controls through the small helpers, places them in a layout and
 * appends the result to verticalLayout, so the order of the blocks is the order on screen.
 * Controls get a parent at creation and are deleted along with it. The texts are kept apart in
 * retranslateUi, which writes through the pointers setupUi has filled and can therefore run again
 * later for another language.
 */
#include "settings/vjing/Ui_settingsVjing.h"

#include "settings/settings_panel.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionView.h"
#include "view/widgets/SvgCheckBox.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString labelStyle(int leftMargin)
{
    QString style = QStringLiteral("color: #b3b3b3; text-transform: uppercase;");
    // A margin of 30 appends " margin-left: 30px;" to the base style, while 0 leaves the base
    // style as it is.
    if (leftMargin > 0)
        style += QStringLiteral(" margin-left: %1px;").arg(leftMargin);
    return style;
}

QLabel* makeLabel(QWidget* parent, const char* name, int leftMargin)
{
    auto* label = new QLabel(parent);
    // The object name is what style sheet selectors such as QWidget#noticeWidget and
    // connectSlotsByName match on, so renaming one here can silently detach rules or slots.
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(labelStyle(leftMargin));
    return label;
}

// W needs a constructor that takes just a parent widget. The parent owns the result, so callers
// must not delete it.
template<typename W> W* make(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QGridLayout* sectionGrid(QWidget* section, const char* name, int leftMargin)
{
    // Passing the section to the constructor installs the grid on it. A widget holds one layout,
    // so this can be called only once per section.
    auto* grid = new QGridLayout(section);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalSpacing(50);
    grid->setVerticalSpacing(25);
    // The left margin moves the whole section, whereas the margin in labelStyle moves one label.
    // Callers use one or the other: effects passes 0 here and 30 to its label, videos passes 30
    // here and 0 to its labels. Using both would put the heading 60 pixels in.
    grid->setContentsMargins(leftMargin, 25, 0, 0);
    return grid;
}

// A label and its box (186 × 26) on one row, the rest of the row empty.
void labelledRow(QHBoxLayout* row, QLabel* label, QSize labelMinimum, QWidget* box)
{
    // Only a minimum is set for the label, so a longer translation can widen it and push the box
    // to the right instead of being cut off.
    label->setMinimumSize(labelMinimum);
    box->setFixedSize(186, 26);
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch();
}

void fourColumns(QGridLayout* grid)
{
    // Equal factors share the spare width evenly, and they also count for columns that are still
    // empty. Without them a heading alone in column 0 would take the full width.
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
}

} // namespace

// Expects a form without a layout, because verticalLayout is installed on it directly.
void Ui_settingsVjing::setupUi(QWidget* form)
{
    // A name the caller has already chosen is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("settingsVjing"));
    form->resize(1440, 1214);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(34, 18, 34, 0);

    modeLayout = new QHBoxLayout;
    modeLayout->setSpacing(10);
    mode = makeLabel(form, "mode", 30);
    mode->setMinimumSize(125, 30);
    modeLayout->addWidget(mode);
    offButton = make<QPushButton>(form, "offButton");
    videoButton = make<QPushButton>(form, "videoButton");
    lyricsButton = make<QPushButton>(form, "lyricsButton");
    // The group only ties the buttons together logically; their position comes from modeLayout. No
    // ids are passed, so Qt assigns negative ones from -2 down in the order of the loop: offButton
    // -2, videoButton -3, lyricsButton -4. Reordering the list changes both the ids and the screen
    // order.
    buttonGroup = new QButtonGroup(form);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    for (QPushButton* button : {offButton, videoButton, lyricsButton}) {
        buttonGroup->addButton(button);
        modeLayout->addWidget(button);
    }
    modeLayout->addStretch();
    verticalLayout->addLayout(modeLayout);

    noticeLabel = makeLabel(form, "noticeLabel", 30);
    noticeLabel->setMinimumSize(150, 30);
    verticalLayout->addWidget(noticeLabel);
    noticeWidget = make<QWidget>(form, "noticeWidget");
    // The selector limits the border to the box itself. Bare declarations would be inherited by
    // the labels inside it.
    noticeWidget->setStyleSheet(QStringLiteral(
        "QWidget#noticeWidget { background: transparent; border: 1px solid #b3b3b3; }"));
    auto* noticeLayout = new QVBoxLayout(noticeWidget);
    noticeLayout->setContentsMargins(12, 6, 12, 6);
    // Each pair holds the address of a member pointer, so the loop fills the member itself through
    // *label. The style set in the loop replaces the one from makeLabel entirely, which leaves
    // these sentences without the uppercase rule.
    for (auto [label, name] : {std::pair {&pleaseLabel, "pleaseLabel"}, std::pair {&thereforeLabel, "thereforeLabel"},
             std::pair {&chromeLabel, "chromeLabel"}}) {
        *label = makeLabel(noticeWidget, name, 0);
        (*label)->setStyleSheet(QStringLiteral("color: #b3b3b3; border: none; margin-right: 100px;"));
        (*label)->setMinimumSize(150, 30);
        noticeLayout->addWidget(*label);
    }
    // The box stands 30 pixels in, like the labels' text.
    auto* noticeRow = new QHBoxLayout;
    noticeRow->addSpacing(30);
    noticeRow->addWidget(noticeWidget);
    verticalLayout->addLayout(noticeRow);

    auto* mixLayout = new QHBoxLayout;
    mix = makeLabel(form, "mix", 30);
    mixBox = make<SuperViewComboBox>(form, "mixBox");
    labelledRow(mixLayout, mix, {90, 30}, mixBox);
    verticalLayout->addLayout(mixLayout);

    // Unlike the mix row, this row has a widget of its own, so label and box can be shown or
    // hidden with one call.
    lengthWidget = make<QWidget>(form, "lengthWidget");
    auto* lengthLayout = new QHBoxLayout(lengthWidget);
    // A layout installed on a widget starts with the style's margins, which a nested layout does
    // not have. Zeroing them keeps this row in line with the mix row.
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    length = makeLabel(lengthWidget, "length", 30);
    lengthBox = make<QDoubleSpinBox>(lengthWidget, "lengthBox");
    labelledRow(lengthLayout, length, {190, 30}, lengthBox);
    verticalLayout->addWidget(lengthWidget);

    graphicsWidget = make<QWidget>(form, "graphicsWidget");
    auto* graphicsLayout = new QGridLayout(graphicsWidget);
    graphicsLayout->setContentsMargins(0, 10, 0, 0);
    graphics = makeLabel(graphicsWidget, "graphics", 30);
    graphics->setFixedSize(150, 30);
    graphicsLayout->addWidget(graphics, 0, 0);
    fxaa = makeLabel(graphicsWidget, "fxaa", 45);
    msaa = makeLabel(graphicsWidget, "msaa", 45);
    vsync = makeLabel(graphicsWidget, "vsync", 45);
    quality = makeLabel(graphicsWidget, "quality", 0);
    // Row 0 holds the heading, so the labels take rows 1 to 4: fxaa 1, msaa 2, vsync 3, quality 4.
    // The controls below are placed with literal row numbers and must be changed together with
    // this list.
    int row = 1;
    for (QLabel* label : {fxaa, msaa, vsync, quality}) {
        label->setFixedSize(200, 30);
        graphicsLayout->addWidget(label, row++, 0);
    }
    for (QLabel* label : {fxaa, vsync}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor("#b3b3b3"));
        label->setPalette(palette);
    }
    fxaaButton = make<SvgCheckBox>(graphicsWidget, "fxaaButton");
    vsyncButton = make<SvgCheckBox>(graphicsWidget, "vsyncButton");
    msaaBox = make<SuperViewComboBox>(graphicsWidget, "msaaBox");
    qualityBox = make<SuperViewComboBox>(graphicsWidget, "qualityBox");
    fxaaButton->setFixedSize(62, 30);
    vsyncButton->setFixedSize(62, 30);
    msaaBox->setFixedSize(186, 26);
    qualityBox->setFixedSize(186, 26);
    graphicsLayout->addWidget(fxaaButton, 1, 1);
    graphicsLayout->addWidget(msaaBox, 2, 1);
    graphicsLayout->addWidget(vsyncButton, 3, 1);
    graphicsLayout->addWidget(qualityBox, 4, 1);
    graphicsLayout->setColumnStretch(0, 1);
    verticalLayout->addWidget(graphicsWidget);

    effectsWidget = make<QWidget>(form, "effectsWidget");
    effectsLayout = sectionGrid(effectsWidget, "effectsLayout", 0);
    effects = makeLabel(effectsWidget, "effects", 30);
    effectsLayout->addWidget(effects, 0, 0);
    fourColumns(effectsLayout);
    verticalLayout->addWidget(effectsWidget);

    animationsWidget = make<QWidget>(form, "animationsWidget");
    animationsLayout = sectionGrid(animationsWidget, "animationsLayout", 0);
    animations = makeLabel(animationsWidget, "animations", 30);
    animationsLayout->addWidget(animations, 0, 0);
    fourColumns(animationsLayout);
    verticalLayout->addWidget(animationsWidget);

    videosWidget = make<QWidget>(form, "videosWidget");
    videosLayout = sectionGrid(videosWidget, "videosLayout", 30);
    loopsListing = makeLabel(videosWidget, "loopsListing", 0);
    loopsSelection = makeLabel(videosWidget, "loopsSelection", 0);
    listingView = make<ListingView>(videosWidget, "listingView");
    selectionView = make<SelectionView>(videosWidget, "selectionView");
    // The grid is used as a fine raster: the listing covers columns 0 to 6, the buttons 8 to 11
    // and the selection 13 to 19, with 7 and 12 left unused. The views start at row 1 and span 20
    // rows, so row 21 is the first free one beneath them and takes randomize.
    videosLayout->addWidget(loopsListing, 0, 0, 1, 7);
    videosLayout->addWidget(loopsSelection, 0, 13, 1, 7);
    videosLayout->addWidget(listingView, 1, 0, 20, 7);
    videosLayout->addWidget(selectionView, 1, 13, 20, 7);
    downloadButton = make<QPushButton>(videosWidget, "downloadButton");
    addButton = make<QPushButton>(videosWidget, "addButton");
    removeButton = make<QPushButton>(videosWidget, "removeButton");
    ownButton = make<QPushButton>(videosWidget, "ownButton");
    // Rows 7 and 11 to 13 lie within the views' rows 1 to 20, which puts the buttons beside the
    // views and download apart from the other three.
    videosLayout->addWidget(downloadButton, 7, 8, 1, 4);
    videosLayout->addWidget(addButton, 11, 8, 1, 4);
    videosLayout->addWidget(removeButton, 12, 8, 1, 4);
    videosLayout->addWidget(ownButton, 13, 8, 1, 4);
    randomize = make<SvgCheckBox>(videosWidget, "randomize");
    randomize->setMinimumSize(200, 23);
    randomize->setMaximumSize(300, 23);
    // The box reacts to the mouse but takes no keyboard focus, neither by click nor by Tab.
    randomize->setFocusPolicy(Qt::NoFocus);
    videosLayout->addWidget(randomize, 21, 13, 1, 7);
    verticalLayout->addWidget(videosWidget);

    lyricsWidget = make<QWidget>(form, "lyricsWidget");
    lyricsLayout = sectionGrid(lyricsWidget, "lyricsLayout", 30);
    backgroundSelection = makeLabel(lyricsWidget, "backgroundSelection", 0);
    lyricsLayout->addWidget(backgroundSelection, 0, 0);
    fourColumns(lyricsLayout);
    verticalLayout->addWidget(lyricsWidget);

    // This gap belongs to the page layout and not to a section, so it remains when the sections
    // above are hidden.
    verticalLayout->addSpacing(20);
    auto* fontLayout = new QHBoxLayout;
    font = makeLabel(form, "font", 30);
    fontBox = make<SuperViewComboBox>(form, "fontBox");
    labelledRow(fontLayout, font, {90, 30}, fontBox);
    verticalLayout->addLayout(fontLayout);
    // Takes up the leftover height, so the rows stay at the top when hidden sections free their
    // space.
    verticalLayout->addStretch();

    retranslateUi(form);
    // Looks for slots of the form named on_<object name>_<signal>, so it has to come after all
    // children exist and have their names.
    QMetaObject::connectSlotsByName(form);
}

void Ui_settingsVjing::retranslateUi(QWidget* form)
{
    // The context string is part of the lookup key and has to match the translation files. Where
    // no translation is found, the English source text is returned.
    auto tr = [](const char* text) { return QCoreApplication::translate("settingsVjing", text); };
    form->setWindowTitle(tr("Form"));
    mode->setText(tr("VIDEO MODE:"));
    offButton->setText(tr("Off"));
    videoButton->setText(tr("Video loops"));
    lyricsButton->setText(tr("Lyrics"));
    noticeLabel->setText(tr("NOTICE REGARDING LYRICS"));
    pleaseLabel->setText(tr("Please note that all lyrics are provided by LyricFind."));
    thereforeLabel->setText(tr("Therefore, it is necessary to have an Internet access when using Lyrics function."));
    chromeLabel->setText(tr("Chrome or Firefox is required to run Lyrics."));
    mix->setText(tr("MIX:"));
    length->setText(tr("DISPLAY LENGTH:"));
    graphics->setText(tr("GRAPHICS"));
    fxaa->setText(tr("FXAA"));
    msaa->setText(tr("MSAA"));
    vsync->setText(tr("VSync"));
    quality->setText(tr("BACKGROUND BLUR"));
    // These are starting texts, written again on every call. Code that changes them with the state
    // of the switch has to set them again after a retranslation.
    fxaaButton->setText(tr("OFF"));
    vsyncButton->setText(tr("ON"));
    effects->setText(tr("EFFECTS"));
    animations->setText(tr("ANIMATIONS"));
    loopsListing->setText(tr("LOOPS LISTING"));
    loopsSelection->setText(tr("LOOPS SELECTION"));
    downloadButton->setText(tr("Download"));
    addButton->setText(tr("Add to selection"));
    removeButton->setText(tr("Remove"));
    ownButton->setText(tr("Import video"));
    backgroundSelection->setText(tr("BACKGROUND SELECTION"));
    font->setText(tr("FONT SELECTION:"));
}
