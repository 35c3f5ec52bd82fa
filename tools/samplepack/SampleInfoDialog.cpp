/*
 * Edits one sample slot in a small window-modal form. The constructor builds the widgets, styles
 * them and fills them from m_info, its private copy of the slot. While the user types,
 * onBPMtextChanged keeps the BPM text to something that can still become a tempo. Nothing flows
 * back into m_info until apply_info, which copies the widgets, sets the changed flag and accepts;
 * a caller then fetches the result with getSampleInfo. The colour and type lists keep their real
 * values as item data, so the visible text and icons are for display only.
 */
#include "tools/samplepack/SampleInfoDialog.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "settings/settings_panel.h"
#include "tools/dialogs/ToolStyle.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using dj::global_settings;
using namespace dj::toolstyle;

namespace {

// A number above 0 and at most 300: what the BPM edit keeps while typing.
bool isTypedTempo(const QString& text)
{
    // The lower limit is 0 and not 40 because a tempo is typed digit by digit: 120 passes through
    // 1 and 12, which isSampleTempo refuses.
    bool ok = false;
    const double bpm = QLocale::c().toDouble(text, &ok);
    return ok && bpm > 0.0 && bpm <= 300.0;
}

QIcon swatch(const QColor& colour, int side)
{
    // A pixmap without width or height is null and would give an empty icon, so the side is at
    // least 1.
    QPixmap pixmap(std::max(1, side), std::max(1, side));
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(4);
    line->setStyleSheet(lightIfNeeded(
        QStringLiteral("background-color: #000000; border-top: 1px solid #333333; border-bottom: 1px solid #333333;")));
    return line;
}

} // namespace

bool dj::isSampleTempo(const QString& text)
{
    // Both limits are included: 40 and 300 pass, 39.9 does not, and empty text fails the
    // conversion. The C locale makes the point the decimal sign whatever the user's language.
    bool ok = false;
    const double bpm = QLocale::c().toDouble(text, &ok);
    return ok && bpm >= 40.0 && bpm <= 300.0;
}

SampleInfoDialog::SampleInfoDialog(const SamplesInfo& info, QWidget* parent)
    : QDialog(parent)
    , m_info(info)
{
    // Has to come first, as the rest of the constructor works on the widgets it creates.
    buildForm();
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(m_duration);
    QString sheet = lightIfNeeded(QStringLiteral(
        "QDialog {background-color: #000000;} QLabel {font-weight: bold; color: #E6E6E6;}"
        "QComboBox {background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2b2b2b, stop:1 #141414);"
        " border: 1px solid #363636; color: #E6E6E6;}"
        "QComboBox::down-arrow {image: url(:/settings/res/settings/arrow_open.svg);}"
        "QPushButton {background-color: #191919; border: 1px solid #60b1d6; color: #b3b3b3;}"
        "QWidget {background-color: #262626; color: #b3b3b3;}"
        "QLineEdit {background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121,"
        " stop:1 #121212); color: #b3b3b3; border: 1px solid #333333; selection-background-color: #60b1d6;"
        " font: bold 11px \"Roboto\";}"));
    // Changes the sheet in place, so it must run before the sheet is set.
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_apply->setText(tr("Ok"));
    connect(m_apply, &QPushButton::pressed, this, &SampleInfoDialog::apply_info);
    m_cancel->setText(tr("Cancel"));
    connect(m_cancel, &QPushButton::pressed, this, &SampleInfoDialog::close_info);
    for (QPushButton* button : {m_apply, m_cancel})
        button->setStyleSheet(buttonSheet());

    m_title->setText(m_info.title);
    m_bpm->setText(m_info.bpm);
    m_duration->setText(m_info.length);
    // Connected after the stored text is set, so a stored BPM outside the typing range, such as
    // 310, is shown as it is and not cut until the user edits it.
    connect(m_bpm, &QLineEdit::textChanged, this, &SampleInfoDialog::onBPMtextChanged);

    fillPlayTypes(m_type);
    const int type = int(m_info.cell.type);
    // Row and type number are the same in this list. A type outside 0 to 5 selects nothing, and
    // apply_info then stores 0.
    m_type->setCurrentIndex(type >= 0 && type <= 5 ? type : -1);
    // Reads the height of m_color for the swatch size, so the list must already have its place in
    // the form.
    fillColors();
}

SampleInfoDialog::~SampleInfoDialog() = default;

void SampleInfoDialog::buildForm()
{
    setObjectName(QStringLiteral("sample_InfoDialog"));
    resize(346, 260);
    setWindowTitle(tr("Sample info"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(0, 15, 0, 15);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("formLayout"));
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    // Expanding spacers in columns 0 and 3 keep the labels and fields of columns 1 and 2 in the
    // middle. The separators span all four columns.
    grid->addItem(new QSpacerItem(10, 0, QSizePolicy::Expanding), 0, 0);
    grid->addItem(new QSpacerItem(10, 0, QSizePolicy::Expanding), 0, 3);

    const QFont font = headerFont();
    auto label = [&](const char* name, const QString& text) {
        auto* made = new QLabel(text, this);
        made->setObjectName(QLatin1String(name));
        made->setFont(font);
        return made;
    };
    auto combo = [this](const char* name) {
        auto* box = new SuperViewComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumHeight(28);
        return box;
    };
    grid->addWidget(label("titleLabel", tr("Name")), 0, 1, 1, 2);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("titleLineEdit"));
    m_title->setFixedHeight(28);
    grid->addWidget(m_title, 1, 1, 1, 2);

    grid->addWidget(label("keyLabel", tr("Color")), 2, 1);
    auto* colourRow = new QWidget(this);
    colourRow->setObjectName(QStringLiteral("widget"));
    auto* colourLayout = new QHBoxLayout(colourRow);
    colourLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    colourLayout->setContentsMargins(0, 0, 0, 0);
    m_color = combo("colorComboBox");
    m_color->setFixedWidth(69);
    colourLayout->addWidget(m_color);
    colourLayout->addStretch();
    grid->addWidget(colourRow, 2, 2);
    grid->addWidget(separator(this, "line"), 3, 0, 1, 4);

    grid->addWidget(label("BPMLabel", tr("Length")), 4, 1);
    auto* bpmRow = new QWidget(this);
    bpmRow->setObjectName(QStringLiteral("BPMLineWidget"));
    auto* bpmLayout = new QHBoxLayout(bpmRow);
    bpmLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    bpmLayout->setSpacing(10);
    bpmLayout->setContentsMargins(0, 0, 0, 0);
    // A label and not an edit: the length is shown and has no way back into m_info.
    m_duration = new QLabel(bpmRow);
    m_duration->setObjectName(QStringLiteral("durationLabel"));
    m_duration->setFixedSize(69, 28);
    m_duration->setStyleSheet(QStringLiteral("QLabel {background-color: #000000;}"));
    m_duration->setAlignment(Qt::AlignCenter);
    bpmLayout->addWidget(m_duration);
    bpmLayout->addStretch();
    bpmLayout->addWidget(label("BPMLabel_3", tr("BPM")));
    m_bpm = new QLineEdit(bpmRow);
    m_bpm->setObjectName(QStringLiteral("BPMLineEdit"));
    m_bpm->setMaximumWidth(69);
    m_bpm->setFixedHeight(28);
    bpmLayout->addWidget(m_bpm);
    bpmLayout->addStretch();
    grid->addWidget(bpmRow, 4, 2);
    grid->addWidget(separator(this, "line_2"), 5, 0, 1, 4);

    grid->addWidget(label("BPMLabel_2", tr("Type")), 6, 1);
    auto* typeLayout = new QHBoxLayout;
    typeLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_type = combo("sampleTypeComboBox");
    typeLayout->addWidget(m_type);
    grid->addLayout(typeLayout, 6, 2);
    grid->addWidget(separator(this, "line_3"), 7, 0, 1, 4);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_16"));
    buttons->setSpacing(10);
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch();
    m_apply = new QPushButton(QStringLiteral("OK"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setAutoDefault(false);
    // Return in one of the edits clicks the default button, and such a click emits pressed as
    // well, so it ends in apply_info.
    m_apply->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
}

void SampleInfoDialog::fillPlayTypes(QComboBox* list)
{
    // The order is the numbering of dj::SampleType, so a row cannot be moved without changing what
    // is stored. QT_TR_NOOP only marks the texts for translation; tr looks them up when the list
    // is filled.
    static const std::pair<const char*, const char*> types[] = {
        {QT_TR_NOOP("[Trigger Loop] "),
            QT_TR_NOOP("Play when pressed and keeps looping, restarts from beginning when pressed again.")},
        {QT_TR_NOOP("[Trigger] "), QT_TR_NOOP("Play when pressed, restarts from beginning when pressed again.")},
        {QT_TR_NOOP("[Gate Loop] "), QT_TR_NOOP("Play and loops while pressed, stops when released.")},
        {QT_TR_NOOP("[Gate] "), QT_TR_NOOP("Play while pressed, stops when released.")},
        {QT_TR_NOOP("[Toggle Loop] "), QT_TR_NOOP("Play when pressed and loops. Stops when pressed again.")},
        {QT_TR_NOOP("[Toggle] "), QT_TR_NOOP("Play when pressed. Stops when pressed again.")},
    };
    // The row number becomes the item data that callers read back as the type. The pack editor
    // fills its own list here too, so both depend on this numbering.
    for (int i = 0; i < 6; ++i)
        list->addItem(tr(types[i].first) + tr(types[i].second), i);
}

void SampleInfoDialog::fillColors()
{
    const int side = m_color->height() / 2;
    int current = -1;
    for (size_t i = 0; i < dj::colorNames.size(); ++i) {
        const QString name = QLatin1String(dj::colorNames[i]);
        // The item has no text, only a swatch. The colour name travels as item data, which is what
        // apply_info stores.
        m_color->addItem(swatch(QColor(name), side), QString(), name);
        // The comparison is exact and takes case into account; a name spelled otherwise counts as
        // outside the list.
        if (name == m_info.cell.color)
            current = int(i);
    }
    // A colour outside the list (a hexadecimal one) gets its own swatch at the top.
    if (current < 0) {
        m_color->insertItem(0, swatch(QColor(m_info.cell.color), side), QString(), m_info.cell.color);
        current = 0;
    }
    m_color->setCurrentIndex(current);
}

// Each setText re-enters this slot with one character less, and the chain ends at a valid or empty
// text. Pasting 1x2 goes through 1x to 1, 3000 becomes 300, and -5 ends up empty.
void SampleInfoDialog::onBPMtextChanged(const QString& text)
{
    // Setting the text calls here again, so characters go from the end until it is a tempo.
    if (!text.isEmpty() && !isTypedTempo(text))
        m_bpm->setText(text.chopped(1));
}

void SampleInfoDialog::colorComboHighlight(int index)
{
    if (index < 0 || size_t(index) >= dj::colorNames.size())
        return;
    // palette() hands out a copy, so the changed one has to be set again to take effect.
    QPalette palette = m_color->palette();
    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(QLatin1String(dj::colorNames[size_t(index)]))));
    m_color->setPalette(palette);
}

void SampleInfoDialog::apply_info()
{
    m_info.title = m_title->text();
    // An unfinished or empty BPM is dropped silently and the slot keeps its former one, while the
    // other fields are still taken over.
    if (dj::isSampleTempo(m_bpm->text()))
        m_info.bpm = m_bpm->text();
    m_info.cell.color = m_color->currentData().toString();
    // Without a selection the current data is no type, so 0, the first row, is stored.
    m_info.cell.type = dj::SampleType(m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : 0);
    // Set on every confirmation, even if no field differs from before. It tells the caller that
    // the user pressed Ok.
    m_info.changed = true;
    accept();
}

void SampleInfoDialog::close_info()
{
    // The widgets were not copied, so m_info is still what the constructor received and its
    // changed flag is as it came in.
    reject();
}
