#pragma once

// The name question for a new library playlist, playlist folder or streaming playlist.
// A refused name leaves the popup open with what was typed and says why under the field.
#include "core/QFNameValidator.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// What the name is for (callers pass the numbers).
enum ENUM_ExportFormatPopupType : int {
    ExportFormatPlaylist = 0,
    ExportFormatFolder = 1,
    ExportFormatUnused = 2,
    ExportFormatStreamingPlaylist = 3,
};

class ExportFormatPopup : public QDialog
{
    Q_OBJECT

public:
    // parentPath: the playlist-tree folder the new item goes into (empty for streaming).
    ExportFormatPopup(
        QWidget* parent, ENUM_ExportFormatPopupType type, const QString& parentPath, const QString& initialName);

    // The text at the last OK press; never empty once the popup is accepted.
    QString enteredName;

    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }

public slots:
    void accept() override;
    void reject() override;

private:
    void refuse(const QString& text);

    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
    ENUM_ExportFormatPopupType m_type;
    QString m_parentPath;
    dj::QFNameValidator m_validator;
};
