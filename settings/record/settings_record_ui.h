#pragma once

// The recording page (category record): the records folder, the split size, WAV or MP3 and
// the MP3 bit rate, and the now-playing text file. Its keys live under audio and (the text
// file) connect; the split size, folder and text-file options are in force at once, the
// rest when the window is confirmed. Cancel puts the stored values back in force too.
#include "core/cfg_records.h"
#include "settings/settings_panel.h"

#include <memory>

namespace dj::audio {

class settings_record_ui : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_record_ui(QWidget* parent = nullptr);
    ~settings_record_ui() override;

    const cfg_record& record() const { return m_record; }

    void SetDefaultSettings();
    void GetSettings();

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;

    // The folder field's rules: a path whose parent names no forbidden character, whose
    // last component is not empty and carries no suffix but "wav".
    static bool isValidFolderText(const QString& text);
    // The folder field after a format change: MP3 gives the last component the suffix
    // "mp3", WAV takes its suffix away; a component without a dot is left alone.
    static QString withFormatExtension(const QString& text, bool mp3);

public slots:
    void default_settings() override;
    void clickedBrowseButton();
    void lineEditTextChanged(const QString& text);
    void toggledRadioButton1(bool checked);
    void toggledRadioButton2(bool checked);
    void toggledRadioFull(bool checked);
    void toggledRadioDirect(bool checked);
    void clickedBrowseButtonEnc();
    void lineEditTextChangedEnc(const QString& text);
    void bitrateChanged(int index);
    void updateExtension(int mp3);
    void editingFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void initTextFileOutput();
    void showRecord();
    // The bit-rate row for MP3, and the folder's extension.
    void showFormat(bool mp3);
    void resolveEncoderFolder();
    template<typename F> void live(F&& edit);
    void announce();

    std::unique_ptr<Form> m_ui;
    cfg_record m_record;
    cfg_record m_defaults;
    QString m_encoderFolder;
    bool m_live = false;
    bool m_applied = false;
};

} // namespace dj::audio
