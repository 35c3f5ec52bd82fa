#pragma once

// The keyboard shortcuts page: the keyboard map as a table of keys and action texts, with
// add, delete, factory reset, import, export and learn from the main window.
#include "core/KeyboardShorcut.h"
#include "settings/settings_panel.h"

class QPushButton;
class QTableWidget;
class SvgButton;

namespace dj {

class KeyboardShortcutItemDelegate;

class settings_keyboard_control : public settings_panel
{
    Q_OBJECT

public:
    // Building the page reads the keyboard map (user file, factory file, else defaults).
    explicit settings_keyboard_control(QWidget* parent = nullptr);
    ~settings_keyboard_control() override;

    // The keyboard map's operations; they use no page state.
    static bool load_keyboard_map(const QString& path);
    static bool save_keyboard_map(const QString& path);
    static void addDefaultShortcuts();
    static KeyboardShorcut getUndo();

    void open_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void updateTheme() override;
    void update_keyboard_table();

    QTableWidget* table() const { return m_table; }
    // The last message shown about a file that could not be read or written.
    QString lastFileMessage() const { return m_fileMessage; }

public slots:
    void on__addKeyboardMapPushButton_clicked();
    void on__delKeyboardMapPushButton_clicked();
    void on__factoryKeyboardMapPushButton_clicked();
    void on__learnKeyboardMapPushButton_clicked();
    void on__ImportKeyboardMapPushButton_clicked();
    void on__ExportKeyboardMapPushButton_clicked();
    void receive_keyboard_learn(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void tellFileProblem(const QString& text);

    QWidget* m_form = nullptr;
    QTableWidget* m_table = nullptr;
    SvgButton* m_add = nullptr;
    SvgButton* m_delete = nullptr;
    QList<QPushButton*> m_pushButtons;
    KeyboardShortcutItemDelegate* m_delegate = nullptr;
    QList<KeyboardShorcut> m_saved;
    QMetaObject::Connection m_learn;
    QString m_fileMessage;
};

} // namespace dj
