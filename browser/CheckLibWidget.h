#pragma once

// The panel that checks the music library: it counts the library's tracks, the unanalysed
// and the missing ones, and runs the library jobs on them (analyse, remove missing, relocate,
// re-analyse everything, merge another library file) on its job thread.
#include "dbase/FPlaylistDatabase.h"
#include "view/skin/button_view.h"

#include <QHash>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace dj::dbase {
class AnalizeDatabaseThread;
}

namespace dj::view {

// The panel's back button, a skin button of its own.
class backCheckLibButton : public button_view
{
public:
    explicit backCheckLibButton(QWidget* parent);
};

class Ui_CheckLibWidget
{
public:
    backCheckLibButton* backButton = nullptr;
    QLabel* busylabel = nullptr;
    QGridLayout* gridResults = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_33 = nullptr;
    QLabel* label_1 = nullptr;
    QLabel* label_11 = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_22 = nullptr;
    QLabel* status = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* checkAnalize = nullptr;
    QPushButton* checkRemove = nullptr;
    QPushButton* checkRelocate = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CheckLibWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CheckLibWidget(QWidget* parent = nullptr);
    ~CheckLibWidget() override;

    const Ui_CheckLibWidget& form() const { return *m_ui; }
    dj::dbase::AnalizeDatabaseThread* jobThread() const { return m_thread; }

    void SetWorkingLabels(dj::dbase::AnalizeDBJobs job);
    void StartJob(dj::dbase::AnalizeDBJobs job);
    void StopJobAndReset();

public slots:
    void show();
    void StartCountFilesToProcess();
    void checkAnalizeClicked();
    void checkRemoveClicked();
    void checkRelocateClicked();
    void ReanalyzeLib();
    void importLibrary();
    void CloseCheckLibPanel();
    void updatePB(QString text, int value);
    void updatestatus(QString text);
    void analizeFinished();
    void repaint_if_needed();

signals:
    void back();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Names the missing tracks the last job left.
    void showMissing();
    // The three buttons as the lists allow them.
    void enableButtons(bool analyse, bool missing);
    void showResults(bool show);

    Ui_CheckLibWidget* m_ui;
    dj::dbase::AnalizeDatabaseThread* m_thread;
    QHash<QString, int> m_progress;
    int m_progressTotal = 0;
    int m_trackCount = 0;
    int m_relocated = 0;
};

} // namespace dj::view
