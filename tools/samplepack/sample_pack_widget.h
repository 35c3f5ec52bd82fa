#pragma once

// Saves a deck's sample pack as a pack folder under the sample-pack folder (request kind
// 1: the user names it) or as a ".djz" archive (kind 2), showing the pack thread's progress.
#include "core/AudioRecords.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpacerItem;

namespace dj {

class PackThread;

class sample_pack_widget : public QDialog
{
    Q_OBJECT

public:
    sample_pack_widget(const AUDIOPackInfo& request, QWidget* parent);
    ~sample_pack_widget() override;

    // Starts the archive export into the chosen ".djz" file.
    void exportToFile(const QString& archivePath);
    // The pack folder chosen on Ok (ends with "/"); empty before.
    QString GetSamplePath() const { return m_samplePath; }

public slots:
    void receiveUnpackProgress(float percent);
    void UploadFinished(bool success);
    void onAcceptButtonPressed();
    void onCancelButtonPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showProgress();
    void startThread(const QString& destination, const QString& archivePath);

    QLabel* m_labelInfo = nullptr;
    QLineEdit* m_packName = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QSpacerItem* m_spacer = nullptr;
    PackThread* m_thread = nullptr;
    AUDIOPackInfo m_request;
    QString m_samplePath;
};

} // namespace dj
