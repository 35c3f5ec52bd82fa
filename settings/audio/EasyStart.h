#pragma once

// The first-run wizard: a frameless dialog centred over the main window. It asks for the
// interface language; with a controller connected it goes on to set up the audio (the
// controller's card or the computer's, the card for the master copy, speakers, volume and
// a left/right test).
//
// It takes no outputs when it is built: the engine is reached through
// BassControl::instanceIfCreated at each test, and the test streams play into a copy of
// the engine's open outputs that the wizard refreshes after every re-application.
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QTimer>

class ArrowButton;
class EasyImage;
class MasterOutComboBox;
class QGridLayout;
class QLabel;
class QComboBox;
class SvgButton;

namespace dj::audio {
class AudioMixer;
class BassStream;
class settings_audio;
} // namespace dj::audio

class EasyStart : public QDialog
{
    Q_OBJECT

public:
    struct stage
    {
        int value = 0;
    };
    static stage _nextStage;
    // How long a test waits for the engine to re-open its outputs.
    static constexpr int kEngineWaitMs = 5000;
    static constexpr int kTestMs = 1000;

    explicit EasyStart(QWidget* parent);
    ~EasyStart() override;

    void reload(bool toLanguage, bool continueAfterLanguage);
    int GetStage() const { return m_stage.value; }
    void initFirstStage(stage& s, bool language);
    void updateStage();
    void updateMasterOutStage();
    void updateSelection(SvgButton* selected, SvgButton* other, QLabel* selectedLabel, QLabel* otherLabel);
    // Opens the test sounds into the engine's open outputs; false when there are none.
    bool initStream();
    static int getControllerOutput();
    static int controllerNumberOfChannels();
    static bool controllerHasHardwareVolume();

    // What tests and screenshots look at.
    QLabel* titleLabel() const { return m_title; }
    QLabel* leftLabel() const { return m_leftLabel; }
    QLabel* rightLabel() const { return m_rightLabel; }
    ArrowButton* nextButton() const { return m_next; }
    ArrowButton* backButton() const { return m_back; }
    ArrowButton* testButton() const { return m_test; }
    QComboBox* languageBox() const;
    MasterOutComboBox* masterDeviceBox() const { return m_masterBox; }
    dj::audio::BassStream* leftStream() const { return m_leftStream; }
    dj::audio::BassStream* rightStream() const { return m_rightStream; }
    void startTestSequence();
    void setStage(int value) { m_stage.value = value; }

signals:
    void showLearning();

public slots:
    void leftActivated();
    void rightActivated();
    void backActivated();
    void nextActivated();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString link(const QString& text) const;
    bool isSelected(const QLabel* label) const;
    void deselect(QLabel* label);
    void testEntry();
    void followParent();
    void stopTests();
    void endSideTest();
    // Ends a test and shows both options unselected.
    void clearOptions();
    void selectOption(SvgButton* picture, SvgButton* other, QLabel* label, QLabel* otherLabel);
    void sequenceStep();
    void close();
    void leaveOutputs();
    void joinOutputs();
    bool isTestStage() const;
    dj::audio::settings_audio* page() const;

    bool m_soundsOpened = false;
    QWidget* m_panel = nullptr;
    QPoint m_parentCentre;
    QTimer m_sideTimer;
    QTimer m_sequenceTimer;
    QLabel* m_title = nullptr;
    SvgButton* m_leftPicture = nullptr;
    SvgButton* m_rightPicture = nullptr;
    QLabel* m_leftLabel = nullptr;
    QLabel* m_rightLabel = nullptr;
    EasyImage* m_stagePicture = nullptr;
    SvgButton* m_offlinePicture = nullptr;
    ArrowButton* m_back = nullptr;
    ArrowButton* m_next = nullptr;
    ArrowButton* m_test = nullptr;
    QGridLayout* m_grid = nullptr;
    stage m_stage;
    dj::audio::BassStream* m_leftStream = nullptr;
    dj::audio::BassStream* m_rightStream = nullptr;
    QLabel* m_message = nullptr;
    bool m_builtInIsController = false;
    MasterOutComboBox* m_masterBox = nullptr;
    QComboBox* m_languageBox = nullptr;
    int m_languageIndex = -1;
    bool m_outputSwitched = false;
    QList<int> m_noRamp;
    bool m_continue = true;
    // The engine's open outputs at the last test entry; the streams play into these.
    QList<dj::audio::AudioMixer*> m_outputs;
    bool m_outputsJoined = false;
};
