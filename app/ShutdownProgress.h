#pragma once

// The small dialog that shows how far the library has been stored at shutdown. Hidden
// until the first progress report; Cancel hides it and asks the clean-up to stop at its
// next report.
#include <QDialog>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

class ShutdownProgress : public QDialog
{
    Q_OBJECT

public:
    ShutdownProgress();

    // Read by the clean-up's progress callback on the shutdown thread.
    bool isCancelled() const { return m_cancelled.load(); }
    int progressValue() const;
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void SetProgress(float value);
    void CancelRequested(bool checked = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void retranslate();

    QLabel* m_label = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    std::atomic<bool> m_cancelled {false};
};
