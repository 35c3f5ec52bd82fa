#pragma once

#include "dbase/Track.h"

#include <QDialog>
#include <memory>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace dj::dbase {

// The small dialog in which the user types or nudges one track's tempo.
class EditBPMDialog : public QDialog
{
    Q_OBJECT

public:
    EditBPMDialog(QSharedPointer<Track> track, QWidget* parent);
    ~EditBPMDialog() override;

    QLineEdit* bpmField() const;

public slots:
    void DecreaseBPM();
    void IncreaseBPM();
    void HalfBPM();
    void DoubleBPM();
    void accept() override;

private:
    struct Form;
    void step(float (*change)(float));

    std::unique_ptr<Form> m_form;
    QSharedPointer<Track> m_track;
};

} // namespace dj::dbase
