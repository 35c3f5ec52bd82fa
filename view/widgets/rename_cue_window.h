#pragma once

// The small "Rename Cue" window of a deck's cue menu: the cue's name and a "Done" button.
// Whatever is typed is accepted, an empty name included.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace dj::view {

class rename_cue_window : public QDialog
{
    Q_OBJECT

public:
    rename_cue_window(QWidget* parent, const QString& cueName);

    QLineEdit* lineEdit() { return &m_edit; }
    QPushButton* doneButton() { return &m_done; }

    using QDialog::done;

public slots:
    void done();

private:
    QLineEdit m_edit;
    QPushButton m_done;
};

} // namespace dj::view
