#pragma once

// The save question after a mix recording: keep the files, keep and share them, or delete
// them. Only the Cancel button deletes; any other way of closing keeps the recording.
#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dj::audio {

class Encoding_options : public QDialog
{
    Q_OBJECT

public:
    enum Answer : int { Cancel = 0, Save = 1, SaveAndShare = 2 };

    Encoding_options();

    int getResponse() const { return m_response; }
    // "el" and "fr" texts need the wider dialog.
    static int widthForLanguage(const QString& language);
    // The interface language: the "lang-file-sufix" setting, else the system locale's name.
    static QString interfaceLanguage();

public slots:
    void saveBTn_pressed();
    void saveShareBtn_pressed();
    void cancelBtn_pressed();

private:
    int m_response = Save;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveShare = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace dj::audio
