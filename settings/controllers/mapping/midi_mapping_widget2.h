#pragma once

// "MIDI MAPPER": the in-app mapping editor over the live main window. Edits one controller's
// mapping command by command; every change goes into the record at once and is announced,
// so the controller follows while the user maps.
#include "browser/MappingEditor.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QMessageBox;
class TransparentOverlay;

namespace dj {

struct ConsoleAction;
class MappingData;
class midi_mapping_item_model2;
class MIDIMappingItemDelegate2;
class Ui_midiMappingWidget2;

class midi_mapping_widget2 : public dj::view::MappingEditor
{
    Q_OBJECT

public:
    explicit midi_mapping_widget2(QWidget* parent = nullptr);
    ~midi_mapping_widget2() override;

    void startMapping(MappingData* data) override;

    Ui_midiMappingWidget2* form() const { return m_ui.get(); }
    midi_mapping_item_model2* model() const { return m_model; }
    ::TransparentOverlay* commandCover() const { return m_commandCover; }
    ::TransparentOverlay* actionCover() const { return m_actionCover; }
    int getSelectedCommand() const;
    int getSelectedActionId() const;

    // Runs the calibration box; tests replace it to feed messages while it is open.
    using BoxRunner = std::function<void(QMessageBox* box)>;
    static BoxRunner& calibrationRunner();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void resetLearn();
    void addCommand();
    void duplicateCommand();
    void deleteCommand();
    void displayCommand();
    void setMessage(int input_message = -1, int lsbit_message = -1, int output_message = -1, bool updateMapping = true);
    void setControlMessage(int channel, int type, int id, bool updateMapping = true);
    void setLedMessage(int channel, int type, int id, bool updateMapping = true);
    void learnMessage(dj::console_id id, int message, int timestamp);
    void updateInputType();
    void updateInputType2();
    void updateAvailableControlOptions();
    void updateLedSpinBox();
    void updateSoftwareTakeover();
    void updateSpeed();
    void updateCalibration();
    void updateInverted();
    void updateCondition();
    void updateAvailableActions();
    void updateSelectedAction();
    void updateAction(bool updateMapping = true);
    void learnAction(dj::UIActionEnum action, int channel, dj::control_value value);
    void updateDeck();
    void updateActionOption1();
    void updateLearnMode(bool stop = false);
    void controlTypeError(QString actionName, QString controlName);

private:
    void clearUI(bool control, bool led, bool learn);
    ConsoleAction* selectedCommand();
    // Stores the selected command's control in the control table and announces the change.
    void storeControl();
    void endLearning();
    void repaintTable();
    // Selects the row of the control that sent the message (no Learn button on).
    void selectTouched(int message);

    std::unique_ptr<Ui_midiMappingWidget2> m_ui;
    MappingData* m_data = nullptr;
    midi_mapping_item_model2* m_model = nullptr;
    MIDIMappingItemDelegate2* m_delegate = nullptr;
    ::TransparentOverlay* m_commandCover = nullptr;
    ::TransparentOverlay* m_actionCover = nullptr;
    bool m_calibrating = false;
    int m_calibrationMessage = 0;
    int m_stepTotal = 0;
    // Touches select their row at once, then at most once a frame: showing a command takes
    // milliseconds, and a controller sending thousands of messages a second would hold the
    // GUI thread. The latest touch of a frame is selected when the frame ends.
    QTimer m_touchFrame;
    int m_pendingTouch = 0;
};

} // namespace dj
