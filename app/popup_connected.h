#pragma once

// The greeting of a newly connected controller: its picture and name, an optional firmware
// notice, and a panel that routes the mix to the controller's sound card at once, with the
// master-output choice, a shortcut to the audio settings and "Don't show it again".
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QComboBox;

class SvgCheckBox;
class MasterOutComboBox;
namespace dj::audio {
class settings_audio;
} // namespace dj::audio
namespace dj::view {
class buttonSoundCard;
class buttonGoAudioSettings;
class icn_computer_spk;
} // namespace dj::view

class popup_connected : public QDialog
{
    Q_OBJECT

public:
    popup_connected(const QString& name, const QString& picture, bool firmwareNotice, QWidget* parent);
    ~popup_connected() override;

    void setUpdateUrl(const QString& url) { m_updateUrl = url; }
    QString updateUrl() const { return m_updateUrl; }
    bool setDefaultAudioDevice();
    void changeAudioDevice(int index);
    static void setCurrentIndexNoTrigger(QComboBox* box, int index);

    // The "avoid-popup" list: names each followed by ";", compared as whole entries without
    // regard to case.
    static bool isAvoided(const QString& list, const QString& name);
    static QString withAvoided(const QString& list, const QString& name, bool avoided);

    // The form, for the application and tests.
    QLabel* pictureLabel() const { return m_picture; }
    QLabel* nameLabel() const { return m_name; }
    QWidget* updateArea() const { return m_updateArea; }
    QPushButton* updateButton() const { return m_update; }
    QPushButton* ignoreButton() const { return m_ignore; }
    QPushButton* okButton() const { return m_ok; }
    dj::view::buttonSoundCard* soundCardButton() const { return m_soundCard; }
    dj::view::buttonGoAudioSettings* settingsButton() const { return m_goSettings; }
    MasterOutComboBox* masterBox() const { return m_master; }
    SvgCheckBox* doNotShowBox() const { return m_doNotShow; }
    // The texts the two skin buttons' labels show.
    QString soundCardText() const;
    QString settingsText() const;

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void windowClosed();

public slots:
    void closeWindow();
    void Update();
    void GoSettings();
    void OnComboMasterAudioDeviceChanged(int index);
    void repaint_if_needed();
    void refreshDefaultDevice();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static dj::audio::settings_audio* audioPage();
    void waitForDevices(dj::audio::settings_audio* page);
    void avoidToggled(bool checked);

    QString m_controllerName;
    bool m_firmwareNotice = false;
    QString m_updateUrl;
    QPointer<QWidget> m_parent;
    bool m_closed = false;
    QMetaObject::Connection m_populated;
    QMetaObject::Connection m_masterChoice;
    QLabel* m_newHardware = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_updateArea = nullptr;
    QLabel* m_updateText = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_ignore = nullptr;
    QLabel* m_chooseLabel = nullptr;
    dj::view::buttonSoundCard* m_soundCard = nullptr;
    dj::view::icn_computer_spk* m_masterView = nullptr;
    QLabel* m_compSpeakers = nullptr;
    MasterOutComboBox* m_master = nullptr;
    dj::view::buttonGoAudioSettings* m_goSettings = nullptr;
    QPushButton* m_ok = nullptr;
    SvgCheckBox* m_doNotShow = nullptr;
};
