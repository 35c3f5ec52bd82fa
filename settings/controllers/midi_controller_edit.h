#pragma once

// The mapping editor of one controller in use: its mapping header and a table with one row
// per mapped action. Edits act on the controller's own action list at once; OK writes the
// mapping file, leaving without OK goes back to the last load or apply.
#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QAbstractItemDelegate>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace dj {

class MidiActionItemDelegate;

namespace midi {
class ControllerSettings;
}

class midi_controller_edit : public QWidget
{
    Q_OBJECT

public:
    // The controller is the in-use entry of that serial; its mapping has been read by the
    // settings half already, which the editor takes as its first load.
    midi_controller_edit(midi::ControllerSettings* settings, int serial, QWidget* parent = nullptr);
    ~midi_controller_edit() override;

    int serial() const { return m_serial; }
    const console_id& identity() const { return m_id; }
    QString getPath() const { return m_path; }
    // True when the last load failed: nothing is written until a load succeeds.
    bool hasNoSaveTarget() const { return m_unreadable; }
    const ConsoleControlTable& controls() const { return m_controls; }
    QTableWidget* table() const { return m_table; }
    QPushButton* button(const char* objectName) const;
    QString headerLine() const;

    bool load_midi_device(const QString& path, bool header, int firstDeck, int secondDeck, bool announce);
    void update_midi_table();
    void resetPath(const QString& source, const QString& target);
    bool save_midi_device(const QString& path, const ConsoleMapping* header);
    bool save_new_mapping(const QString& path, ConsoleMapping* header);
    void apply();
    void cancel();

    // Import and Export file dialogs, replaceable so tests give the answers.
    using FileChooser = std::function<QString(QWidget* parent, bool save)>;
    static FileChooser& fileChooser();

signals:
    void consoleConnected(QString name, QString picture, dj::console_id* id);
    void updateOutput(QString name);

public slots:
    void on__addMIDIMapPushButton_clicked();
    void on__delMIDIMapPushButton_clicked();
    void on__factoryMIDIMapPushButton_clicked();
    void on__learnMIDIMapPushButton_clicked();
    void on__debugPushButton_clicked();
    void on__ImportMIDIMapPushButton_clicked();
    void on__ExportMIDIMapPushButton_clicked();
    void receive_midi_control_learn(dj::console_id id, int message, int timestamp);
    void receive_control_learn(dj::UIActionEnum action, int channel, dj::control_value value);
    void receive_closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void showHeader();
    void takeRestorePoint();
    void appendAction(const ConsoleAction& action);
    void openLearnCell(int row);
    QString factoryPath() const;
    void updateFactoryButton();

    midi::ControllerSettings* m_settings;
    int m_serial;
    console_id m_id;
    QString m_picture;
    QString m_identityReply;
    bool m_keepLearn = false;
    ConsoleControlTable m_controls;
    int m_learnRow = -1;
    bool m_midiLearned = true;
    QList<ConsoleAction> m_restoreActions;
    ConsoleControlTable m_restoreControls;
    QString m_path;
    bool m_unreadable = false;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_vid = nullptr;
    QLineEdit* m_pid = nullptr;
    QLineEdit* m_version = nullptr;
    QTableWidget* m_table = nullptr;
    MidiActionItemDelegate* m_delegate = nullptr;
};

} // namespace dj
