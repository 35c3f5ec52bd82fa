#pragma once

// The Mapping page: the controllers in use, the mapping files that fit the selected one,
// and the hand-over to the in-app mapping mode ("MIDI MAPPER"), which edits a record this
// page owns and applies to the controller as the user maps.
#include "core/ConsoleMapping.h"
#include "core/console_id.h"
#include "settings/settings_panel.h"

#include <QHash>
#include <QList>
#include <QTimer>
#include <functional>
#include <memory>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SvgCheckBox;
class QLabel;
class QMessageBox;

namespace dj {

class MappingData;
class MidiFinderThread;
class device_table_item_delegate;
class mapping_table_item_delegate;
class midi_controller_edit;

namespace midi {
class ControllerSettings;
}

class settings_mapping : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_mapping(midi::ControllerSettings* controllers, QWidget* parent = nullptr);
    ~settings_mapping() override;

    void open_settings() override;
    void close_settings() override { }
    void cancel_settings() override { }
    bool apply_settings() override;

    // The headers listed for the selected controller, and the record of a running edit.
    const QList<ConsoleMapping>& mappings() const { return m_mappings; }
    const QList<int>& mappingStates() const { return m_mappingStates; }
    MappingData* mappingData() const { return m_mappingData.get(); }
    const console_id& currentConsole() const { return m_currentConsole; }
    QTableWidget* deviceTable() const { return m_deviceTable; }
    QTableWidget* mappingTable() const { return m_mappingTable; }
    QPushButton* button(const QString& objectName) const;

    // Where an edited mapping is written: its own file when that lies in the user "midi"
    // folder, else (a factory file) the controller's file there.
    static QString userTargetFor(const MappingData& data);
    static QString userTargetFor(const console_id& id, const QString& current);

    // Coalesces the file writes of an edit; a finished edit writes at once.
    static constexpr int kWriteDelayMs = 500;

    // The question boxes (Delete, an Import over an existing file) and the Import file
    // dialog, replaceable so tests script the answers.
    using Question = std::function<bool(QWidget* parent, const QString& title, const QString& text, const QString& yes)>;
    static Question& question();
    // The box the default question runs: the answer button is its default button.
    static std::unique_ptr<QMessageBox> questionBox(QWidget* parent, const QString& title, const QString& text,
        const QString& yes);
    using FileChooser = std::function<QString(QWidget* parent)>;
    static FileChooser& fileChooser();

    // Sets the header's names (and decks when both are set) on the file's root element and
    // writes it to target atomically; false, with target untouched, when the source cannot
    // be read or the write fails.
    static bool save_midi_map_info(const ConsoleMapping& header, const QString& source, const QString& target);

public slots:
    void on__btnLoad_pressed();
    void on__btnEdit_pressed();
    void on__btnNew_pressed();
    void on__btnDuplicate_pressed();
    void on__btnDelete_pressed();
    void on__btnImport_pressed();
    // A mapping file from anywhere (Import, or a ".djm" handed to the program) copied into
    // the user "midi" folder.
    void importMidiMappingFile(const QString& path);
    void deviceSelectionChanged();
    void selection_changed();
    void receivedMappingEditUpdate();
    void receivedMappingEditFinished(bool complete);
    // The Decks button: the controller's two MIDI decks to program decks.
    void on_decks_released();
    // Applies the deck choice of one device row: the mapping reloads with it and is written.
    void changeDeck(int row);
    // Lists the mapping files of the selected controller again.
    void update_mapping_table();
    // The finder's scan result for the selected controller.
    void midi_list_populate_finished(QList<dj::ConsoleMapping> mappings);
    // A name or description typed into the mapping table.
    void mappingCellEdited(QTableWidgetItem* item);

signals:
    void updateOutput(QString name);
    // Mapping mode was asked for but cannot start; the text says why.
    void mappingModeRefused(QString reason);
    // A scan's result is in the mapping table.
    void mappingsListed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillDeviceTable();
    bool isFactoryFile(const QString& path) const;
    // Hands the listed headers and the row in use to the mapping table's painting.
    void markCurrentMapping();
    int currentMappingRow() const;
    void applyEditedRecord(bool writeNow);
    void writeEditedRecord();
    // "<word> n", n one above the highest listed; 0 when above 99.
    int nextNumber(const QString& word) const;
    // A free file in the user "midi" folder for "<map name> <device>.djm"; empty when none.
    QString newMappingPath(const QString& word, int& number, QString& mapName) const;
    void showError(const QString& text);
    // The Controllers page's editor of that controller, null without one.
    static midi_controller_edit* editorFor(const console_id& id);
    void rescan(const QString& select);
    // Starts the finder on the selected controller; a scan already running is asked again
    // once it ends.
    void startScan();
    // The file the controller's lookup picks, among the listed headers.
    QString fileInUseAmong(const QList<ConsoleMapping>& listed) const;
    // Writes the header of every row whose name or description was typed in.
    void rewriteEditedHeaders();

    midi::ControllerSettings* m_controllers;
    std::unique_ptr<MidiFinderThread> m_finder;
    QTableWidget* m_deviceTable = nullptr;
    QTableWidget* m_mappingTable = nullptr;
    device_table_item_delegate* m_deviceDelegate = nullptr;
    mapping_table_item_delegate* m_mappingDelegate = nullptr;
    QLabel* m_labelActive = nullptr;
    SvgCheckBox* m_checkBoxActivate = nullptr;
    QList<console_id> m_devices;
    QList<QPair<int, int>> m_deckChoices; // per device row, combo indices; -1 unset
    console_id m_currentConsole;
    QList<ConsoleMapping> m_mappings;
    int m_currentIndex = -1;
    // One change mark per listed mapping: 0 unchanged, 1 header edited, 2 imported, 3 imported
    // and then edited.
    QList<int> m_mappingStates;
    QStringList m_imported;      // canonical paths imported since the last Apply
    mutable QHash<QString, bool> m_factoryFolders; // folder -> whether it is the factory's
    QString m_pendingSelection;  // the path to select when the next result arrives
    bool m_editAfterScan = false; // Edit waits for a scan
    bool m_editFromWindow = false;
    bool m_scanAgain = false;     // the folders or the controller changed during a scan
    std::unique_ptr<MappingData> m_mappingData;
    QTimer m_writeTimer;
    bool m_writePending = false;
};

} // namespace dj
