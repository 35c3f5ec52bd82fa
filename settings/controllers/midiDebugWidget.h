#pragma once

// "MIDI debug tool": the last ten messages one controller sent, and a typed three-byte
// message sent to that controller only.
#include "core/console_id.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QValidator>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace dj {

// Complete hexadecimal pairs separated by single blanks, at most three; the blank after a
// pair is put in as the third digit is typed.
class HexStringValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

class midiDebugWidget : public QDialog
{
    Q_OBJECT

public:
    explicit midiDebugWidget(const console_id& device, QWidget* parent = nullptr);
    ~midiDebugWidget() override;

    const QStringList& lines() const { return m_lines; }
    QString logText() const;
    QLineEdit* input() const { return m_input; }
    QPushButton* sendButton() const { return m_send; }

    void AddMessageToList(int message, int timestamp);
    void UpdateList();
    int BuildMessage() const;

signals:
    void send_RAW_midi_message(dj::console_id device, int message);

public slots:
    void receive_midi_input(dj::console_id device, int message, int timestamp);
    void on__sendPushButton_clicked();
    void on__exitPushButton_clicked();
    void on__inputLineEdit_textChanged(const QString& text);

private:
    console_id m_device;
    QStringList m_lines;
    QTextEdit* m_log = nullptr;
    QLineEdit* m_input = nullptr;
    QPushButton* m_send = nullptr;
    HexStringValidator* m_validator = nullptr;
    // The log is rewritten at most 20 times a second however fast messages come: each rewrite
    // lays out and paints the whole text, which at 60 a second costs the GUI thread a tenth of
    // a core under a busy controller.
    QTimer m_repaint;
};

} // namespace dj
