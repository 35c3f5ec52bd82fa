#pragma once

// The import dialog: a title and a folder (completed from the existing import folders,
// without regard to case). The caller's two strings follow the fields as the user types.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace dj {

class VjingEdit;

class VjingDialog : public QDialog
{
    Q_OBJECT

public:
    VjingDialog(QString& title, QString& folder, QList<QString> folders, QWidget* parent);
    ~VjingDialog() override;

    QLineEdit* titleField() const { return m_title; }
    VjingEdit* folderField() const { return m_folder; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLineEdit* m_title = nullptr;
    VjingEdit* m_folder = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace dj
