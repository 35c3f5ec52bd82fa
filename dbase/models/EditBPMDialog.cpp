/*
 * Shows a track's tempo as text in a small modal dialog and writes it back to the track when the
 * user confirms. The constructor builds the widgets, fills the field from the track's tag and
 * connects the buttons. The step buttons change only the text in the field, so Cancel needs
 * nothing undone. The track is touched in accept alone, which checks the text first and can keep
 * the dialog open.
 */
#include "dbase/models/EditBPMDialog.h"

#include "core/global_settings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

namespace dj::dbase {

namespace {

// Both limits are themselves allowed: 40 and 300 are stored, 39.99 and 300.01 are refused. Only
// accept applies them, so the step buttons can leave the range.
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 300.0;

const char* const kButtonStyle
    = "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px;  "
      "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; font-size: "
      "12px;}QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}QPushButton:pressed { background-color: "
      "#141414; color: #4C4C4C;}QPushButton:disabled { border-color: #111111; color: #4C4C4C; background-color: "
      "rgba(38, 38, 38, 50%);}QPushButton::menu-indicator{background: transparent;}";

QString formText(const char* text)
{
    return QCoreApplication::translate("editBPMDialog", text);
}

} // namespace

// Holds plain pointers to widgets that the dialog owns as their Qt parent. Destroying the Form
// therefore frees no widget; the QDialog base does that afterwards.
struct EditBPMDialog::Form
{
    QPushButton* decrease = nullptr;
    QLineEdit* bpm = nullptr;
    QPushButton* increase = nullptr;
    QPushButton* half = nullptr;
    QPushButton* twice = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName("editBPMDialog");
        dialog->resize(320, 94);
        dialog->setWindowTitle(formText("Edit BPM"));
        const auto button = [&](const char* name, QRect geometry, const char* text) {
            auto* b = new QPushButton(dialog);
            b->setObjectName(name);
            b->setGeometry(geometry);
            b->setText(formText(text));
            return b;
        };
        decrease = button("decresebpm", {30, 10, 30, 30}, "<");
        decrease->setToolTip(formText("Decrease"));
        bpm = new QLineEdit(dialog);
        bpm->setObjectName("m_bpm");
        bpm->setGeometry(60, 10, 111, 30);
        increase = button("incresebpm", {172, 10, 30, 30}, ">");
        increase->setToolTip(formText("Increase"));
        half = button("halfbpm", {220, 10, 30, 30}, "/ 2");
        twice = button("doublebpm", {260, 10, 30, 30}, "x 2");
        buttons = new QDialogButtonBox(dialog);
        buttons->setObjectName("buttonBox");
        buttons->setGeometry(70, 50, 181, 32);
        buttons->setOrientation(Qt::Horizontal);
        buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }
};

EditBPMDialog::EditBPMDialog(QSharedPointer<Track> track, QWidget* parent)
    : QDialog(parent)
    , m_form(std::make_unique<Form>())
    , m_track(std::move(track))
{
    // Must come first: until it has run, the widget pointers used below are null.
    m_form->setupUi(this);
    connect(m_form->buttons, &QDialogButtonBox::accepted, this, &EditBPMDialog::accept);
    connect(m_form->buttons, &QDialogButtonBox::rejected, this, &EditBPMDialog::reject);
    connect(m_form->decrease, &QPushButton::clicked, this, &EditBPMDialog::DecreaseBPM);
    connect(m_form->increase, &QPushButton::clicked, this, &EditBPMDialog::IncreaseBPM);
    connect(m_form->twice, &QPushButton::clicked, this, &EditBPMDialog::DoubleBPM);
    connect(m_form->half, &QPushButton::clicked, this, &EditBPMDialog::HalfBPM);
    if (m_track)
        m_form->bpm->setText(m_track->getTag(ColBpm));
    setWindowModality(Qt::WindowModal);
    const auto& settings = dj::app_settings::instance();
    QString sheet = QString::fromLatin1(kButtonStyle);
    if (settings.isLightTheme())
        settings.convertStyleSheetToLightTheme(sheet);
    settings.convertStyleSheetPalette(sheet);
    for (QPushButton* b : {m_form->decrease, m_form->increase, m_form->half, m_form->twice})
        b->setStyleSheet(sheet);
}

// Defined here because Form is incomplete in the header, and unique_ptr needs the full type to
// delete it.
EditBPMDialog::~EditBPMDialog() = default;

QLineEdit* EditBPMDialog::bpmField() const
{
    return m_form->bpm;
}

// Reads the field, applies the change and writes the result back with two decimals. Text that is
// not a number reads as 0, so Increase on an empty field gives "0.04". Rounding happens at each
// press, so the next one starts from the number shown.
void EditBPMDialog::step(float (*change)(float))
{
    const float value = m_form->bpm->text().toFloat();
    QString text;
    text.setNum(change(value), 'f', 2);
    m_form->bpm->setText(text);
}

void EditBPMDialog::DecreaseBPM()
{
    // 128.00 becomes 127.96; from 0.02 the result stops at 0 instead of going negative.
    step([](float v) { return std::max(v - 0.04f, 0.0f); });
}

void EditBPMDialog::IncreaseBPM()
{
    step([](float v) { return v + 0.04f; });
}

void EditBPMDialog::HalfBPM()
{
    step([](float v) { return v * 0.5f; });
}

void EditBPMDialog::DoubleBPM()
{
    step([](float v) { return v * 2.0f; });
}

void EditBPMDialog::accept()
{
    const QString text = m_form->bpm->text();
    // Unchanged text closes the dialog without the range check, so a track whose stored tempo is
    // empty or out of range can still be confirmed as it is.
    if (!m_track || text == m_track->getTag(ColBpm)) {
        QDialog::accept();
        return;
    }
    // Only a tempo the table's Bpm editor would take is stored; anything else keeps the
    // dialog open with the field marked.
    bool ok = false;
    // The C locale makes the dot the decimal sign whatever the user's system uses, matching the
    // text that step writes.
    const double bpm = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || bpm < kMinBpm || bpm > kMaxBpm) {
        m_form->bpm->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #ff0000; }"));
        m_form->bpm->setFocus();
        return;
    }
    // Clears the red border a refused attempt may have left.
    m_form->bpm->setStyleSheet(QString());
    m_track->setTag(ColBpm, text);
    QDialog::accept();
}

} // namespace dj::dbase
