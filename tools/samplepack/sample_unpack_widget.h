#pragma once

// Installs a ".djz" pack archive under the sample-pack folder and then passes on the
// action that asked for it, now naming the extracted "default.djs". Deletes itself when
// closed.
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

namespace dj {

class UnpackThread;

class sample_unpack_widget : public QDialog
{
    Q_OBJECT

public:
    sample_unpack_widget(UIActionEnum action, int channel, const control_value& value, bool reuse, QWidget* parent);
    ~sample_unpack_widget() override;

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);

public slots:
    void receiveUnpackProgress(float percent);
    void UploadFinished(bool success);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void refuse(const QString& reason);

    QLabel* m_labelWait = nullptr;
    QProgressBar* m_progressBar = nullptr;
    UnpackThread* m_thread = nullptr;
    QString m_archivePath;
    QString m_destination;
    UIActionEnum m_action;
    int m_channel = 0;
    control_value m_value;
    bool m_reuse = false;
    bool m_started = false;
};

} // namespace dj
