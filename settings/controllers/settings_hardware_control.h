#pragma once

// The Controllers page: one tab per connected controller (four at most), each with the
// mapping editor of that controller, and the known-controllers list the Add menu extends.
// The settings half (keys, refresh, loads) is the ControllerSettings object it is given.
#include "core/console_id.h"
#include "settings/settings_panel.h"

#include <QList>
#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace dj {

class midi_controller_edit;

namespace midi {
class ControllerSettings;
}

class settings_hardware_control : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_hardware_control(midi::ControllerSettings* settings, QWidget* parent = nullptr);
    ~settings_hardware_control() override;

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    void save_settings();
    QString getOutput() const { return m_outputName; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* addButton() const { return m_add; }
    QLabel* addLabel() const { return m_addLabel; }
    midi::ControllerSettings* controllerSettings() const { return m_settings; }

    // The editors shown as device tabs, in the order they were made; the mapping page reads
    // it, and the application empties it before it builds the page again.
    static QList<midi_controller_edit*> _midi_device_list_in_use;

    // Shows the Add menu and returns the chosen entry's index, -1 for none; replaceable so
    // tests choose.
    using MenuRunner = std::function<int(QMenu& menu)>;
    static MenuRunner& menuRunner();

signals:
    void consoleConnected(QString name, QString picture, dj::console_id* id);
    void updateOutput(QString name);

public slots:
    void update_midi_device_list();
    void delDevice(int index);
    void on__buttonAddMidi_clicked();
    void receiveConsoleConnected(QString name, QString picture, dj::console_id* id);
    void setOutput(QString name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tabs follow the settings half's in-use entries: gone ones close, new ones open.
    void syncTabs();
    void updateAddButton();
    QList<console_id> addCandidates() const;

    midi::ControllerSettings* m_settings;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_addLabel = nullptr;
    QString m_outputName;
};

} // namespace dj
