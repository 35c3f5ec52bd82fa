/*
 * Lists one controller's incoming MIDI messages as hexadecimal rows and sends a typed hexadecimal
 * line back to it. Incoming messages are filtered by device, appended to m_lines and painted
 * later, when the m_repaint timer fires and the log is rebuilt from the list. Going out, the
 * validator keeps the input as spaced byte pairs, its length enables the Send button, and the
 * click packs the pairs into an int. Both directions hold the status in the lowest byte.
 */
#include "settings/controllers/midiDebugWidget.h"

#include "core/global_settings.h"
#include "midi/MidiController.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dj {

namespace {

const char* const kMonitorDialogSheet = "QDialog { background-color: #262626; }\n"
                                 "QTextEdit, QLineEdit { background-color: #191919; color: #ffffff; border: 1px solid #000000;"
                                 " font-family: monospace; }";
const char* const kMonitorButtonSheet
    = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 4px 12px;"
      " color: #b3b3b3; font-weight: bold; font-size: 12px; }\n"
      "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
      "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
      "QPushButton:disabled { border: 1px solid #111111; color: #4C4C4C; }";

// Keeps only the low byte, so callers may pass a shifted message without masking it; 5 gives "05".
QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

QValidator::State HexStringValidator::validate(QString& input, int& position) const
{
    // Dropping the blank lets one Backspace take a digit and its separator: "90 3" becomes "90 ",
    // which is cut to "90".
    if (input.endsWith(QLatin1Char(' ')))
        input.chop(1);
    if (input.size() > 8)
        return Invalid;
    static const QRegularExpression split(QStringLiteral("^(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{3}$"));
    static const QRegularExpression acceptable(QStringLiteral("^(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{0,2}$"));
    // A third digit in a row starts the next pair: "903" becomes "90 3" with the cursor at the
    // end. Unspaced text such as "903C7F" fits neither pattern and is refused.
    if (split.match(input).hasMatch()) {
        input.insert(input.size() - 1, QLatin1Char(' '));
        position = int(input.size());
    }
    if (input.size() > 8)
        return Invalid;
    return acceptable.match(input).hasMatch() ? Acceptable : Invalid;
}

midiDebugWidget::midiDebugWidget(const console_id& device, QWidget* parent)
    : QDialog(parent)
    , m_device(device)
{
    setObjectName(QStringLiteral("midiDebugWidget"));
    resize(328, 247);
    setWindowTitle(tr("MIDI debug tool"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_log = new QTextEdit(this);
    m_log->setObjectName(QStringLiteral("_logTextEdit"));
    m_log->setReadOnly(true);
    // UpdateList() replaces the whole text at each repaint; with undo on, the replacements would
    // pile up in the history.
    m_log->setUndoRedoEnabled(false);
    layout->addWidget(m_log);
    auto* inputRow = new QHBoxLayout();
    inputRow->setSpacing(6);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("_inputLineEdit"));
    inputRow->addWidget(m_input);
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName(QStringLiteral("_sendPushButton"));
    inputRow->addWidget(m_send);
    layout->addLayout(inputRow);
    auto* exitRow = new QHBoxLayout();
    exitRow->setSpacing(6);
    exitRow->addStretch(1);
    auto* exit = new QPushButton(tr("Exit"), this);
    exit->setObjectName(QStringLiteral("_exitPushButton"));
    exitRow->addWidget(exit);
    exitRow->addStretch(1);
    layout->addLayout(exitRow);

    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMonitorDialogSheet)));
    m_send->setDefault(true);
    m_send->setEnabled(false);
    m_validator = new HexStringValidator(this);
    m_input->setValidator(m_validator);
    m_input->setToolTip(tr("STATUS DATA1 DATA2"));
    m_input->setFocus();

    auto* runtime = midi::MidiController::getInstance();
    // Queued: the input thread that reports a message never waits for this window.
    connect(runtime, &midi::MidiController::send_midi_input, this, &midiDebugWidget::receive_midi_input,
        Qt::QueuedConnection);
    connect(this, &midiDebugWidget::send_RAW_midi_message, runtime, &midi::MidiController::receive_RAW_midi_message);
    connect(m_input, &QLineEdit::textChanged, this, &midiDebugWidget::on__inputLineEdit_textChanged);
    connect(m_send, &QPushButton::clicked, this, &midiDebugWidget::on__sendPushButton_clicked);
    connect(exit, &QPushButton::clicked, this, &midiDebugWidget::on__exitPushButton_clicked);
    QString buttons = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMonitorButtonSheet));
    global_settings.convertStyleSheetPalette(buttons);
    m_send->setStyleSheet(buttons);
    exit->setStyleSheet(buttons);

    // The first message of a burst starts the timer, and those of the next 50 ms share its
    // repaint.
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(50);
    connect(&m_repaint, &QTimer::timeout, this, &midiDebugWidget::UpdateList);
}

midiDebugWidget::~midiDebugWidget() = default;

void midiDebugWidget::receive_midi_input(console_id device, int message, int timestamp)
{
    if (!(device == m_device))
        return;
    AddMessageToList(message, timestamp);
    // Restarting a running timer would put the repaint off for as long as messages came less than
    // 50 ms apart.
    if (!m_repaint.isActive())
        m_repaint.start();
}

void midiDebugWidget::AddMessageToList(int message, int timestamp)
{
    // Negative times are written as sign and magnitude, -16 as "-10". Widening to qint64 first
    // keeps the negation of the smallest int from overflowing.
    const QString stamp = timestamp < 0 ? QStringLiteral("-") + QString::number(-qint64(timestamp), 16)
                                        : QString::number(timestamp, 16);
    // 0x7F3C90 is listed as 90, 3c, 7f.
    m_lines.append(hexByte(message) + u'\t' + hexByte(message >> 8) + u'\t' + hexByte(message >> 16) + u'\t' + stamp);
    while (m_lines.size() > 10)
        m_lines.removeFirst();
}

QString midiDebugWidget::logText() const
{
    QString text = QStringLiteral("STATUS\tDATA1\tDATA2\tTIMESTAMP\n");
    for (const QString& line : m_lines)
        text += line + u'\n';
    return text;
}

void midiDebugWidget::UpdateList()
{
    // The text replaced in place: the document keeps its size once ten lines are listed, so
    // the scroll bar and the layout around the text are left alone.
    QTextCursor cursor(m_log->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(logText());
}

// The pairs of "90 3C 7F" start at 0, 3 and 6 and give 0x7F3C90. A pair that is absent or not
// hexadecimal counts as 0, so "90" alone gives 0x90.
int midiDebugWidget::BuildMessage() const
{
    const QString text = m_input->text();
    auto pair = [&](int from) {
        bool ok = false;
        const int value = text.mid(from, 2).toInt(&ok, 16);
        return ok ? value & 0xFF : 0;
    };
    return pair(0) | pair(3) << 8 | pair(6) << 16;
}

void midiDebugWidget::on__sendPushButton_clicked()
{
    // Only a complete three-byte message goes out, and only to this window's device.
    if (m_input->text().size() != 8)
        return;
    // BuildMessage() reads the input line, so the message must go out before the line is cleared.
    emit send_RAW_midi_message(m_device, BuildMessage());
    m_input->clear();
    m_send->setEnabled(false);
}

void midiDebugWidget::on__exitPushButton_clicked()
{
    accept();
}

void midiDebugWidget::on__inputLineEdit_textChanged(const QString& text)
{
    // The validator accepts partial input too, so the length decides: 8 characters can only be
    // three full pairs, while "90 3C 7" has 7.
    m_send->setEnabled(text.size() == 8);
}

} // namespace dj
