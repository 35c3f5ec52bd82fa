/*
 * Shows the library check panel and runs its database jobs on one worker thread. An action puts
 * the labels into a busy state, stores the job and its input on the thread object and starts it.
 * Progress returns through the database's signals to updatePB() and updatestatus(), and the
 * thread's finished signal leads to analizeFinished(), which shows the outcome. The job stored on
 * the thread ties these together: progress and outcome are both interpreted by it, so it must not
 * change while a job is under way. The lists of missing and unanalyzed files are kept on the
 * thread object too.
 */
#include "browser/CheckLibWidget.h"

#include "browser/BrowserPrompts.h"
#include "browser/LibraryPanelStyle.h"
#include "core/FileUtils.h"
#include "core/sched.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/textzone_view.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

namespace dj::view {

using namespace dj::dbase;

backCheckLibButton::backCheckLibButton(QWidget* parent)
    : button_view(parent,
          QStringLiteral("buttons/lib_back_btn;0;nothing;auto;Back;#b3b3b3;Roboto,-1,12,5,50,0,0,0,0,0;86;22;0;0;"
                         "vcenter_hleft;0;20;"))
{
    // Makes layouts use the widget's real rectangle instead of the style's layout rectangle, which
    // can differ on macOS, so the fixed size lines up as given.
    setAttribute(Qt::WA_LayoutUsesWidgetRect, true);
}

// All widgets end up as children of the form, which owns and deletes them. Deleting the Ui object
// frees only the pointers.
void Ui_CheckLibWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("CheckLibWidget"));
    form->resize(330, 206);
    form->setMaximumSize(500, 300);
    form->setAutoFillBackground(true);
    form->setStyleSheet(QString());
    auto* column = new QVBoxLayout(form);
    auto* top = new QHBoxLayout();
    backButton = new backCheckLibButton(form);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setMinimumSize(86, 26);
    backButton->setMaximumSize(86, 26);
    top->addWidget(backButton);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(top);
    busylabel = new QLabel(form);
    busylabel->setObjectName(QStringLiteral("busylabel"));
    busylabel->setContentsMargins(10, 0, 0, 0);
    column->addWidget(busylabel);
    gridResults = new QGridLayout();
    gridResults->setObjectName(QStringLiteral("gridResults"));
    gridResults->setHorizontalSpacing(6);
    gridResults->setVerticalSpacing(3);
    gridResults->setContentsMargins(10, 3, 10, 3);
    // Takes the pointer by reference, so the member itself is set to the new label.
    const auto cell = [&](QLabel*& label, const char* name, int row, int col) {
        label = new QLabel(form);
        label->setObjectName(QLatin1String(name));
        gridResults->addWidget(label, row, col);
    };
    // The numbering does not follow the rows: label_3 is the top one (total), then label_1
    // (unanalyzed) and label_2 (missing). The doubled digit, as in label_33, is the count beside
    // its caption.
    cell(label_3, "label_3", 0, 0);
    cell(label_33, "label_33", 0, 1);
    cell(label_1, "label_1", 1, 0);
    cell(label_11, "label_11", 1, 1);
    cell(label_2, "label_2", 2, 0);
    cell(label_22, "label_22", 2, 1);
    // The caption column takes the spare width, which pushes the counts to the right edge.
    gridResults->setColumnStretch(0, 1);
    column->addLayout(gridResults);
    status = new QLabel(form);
    status->setObjectName(QStringLiteral("status"));
    status->setContentsMargins(10, 0, 0, 0);
    column->addWidget(status);
    progressBar = new QProgressBar(form);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMaximumHeight(5);
    progressBar->setTextVisible(false);
    progressBar->setValue(24);
    column->addWidget(progressBar);
    auto* buttons = new QHBoxLayout();
    // This spacer and its twin after the buttons share the free width equally and keep the buttons
    // centred.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const auto button = [&](QPushButton*& b, const char* name) {
        b = new QPushButton(form);
        b->setObjectName(QLatin1String(name));
        b->setFlat(false);
        buttons->addWidget(b);
    };
    button(checkAnalize, "checkAnalize");
    button(checkRemove, "checkRemove");
    button(checkRelocate, "checkRelocate");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(buttons);
    retranslateUi(form);
}

// Sets the counts back to "0" and the status to its placeholder as well, so calling it after a job
// would wipe the displayed results.
void Ui_CheckLibWidget::retranslateUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("CheckLibWidget", text); };
    form->setWindowTitle(tr("CheckLibWidget"));
    busylabel->setText(tr("Working..."));
    label_3->setText(tr("Total tracks"));
    label_33->setText(tr("0"));
    label_1->setText(tr("Unanalyzed tracks"));
    label_11->setText(tr("0"));
    label_2->setText(tr("Missing tracks"));
    label_22->setText(tr("0"));
    status->setText(tr("status"));
    checkAnalize->setText(tr("Analyze"));
    checkRemove->setText(tr("Remove missing"));
    checkRelocate->setText(tr("Relocate"));
}

CheckLibWidget::CheckLibWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_CheckLibWidget)
    , m_thread(new AnalizeDatabaseThread(this))
{
    m_ui->setupUi(this);
    const QString buttonSheet = panelButtonSheet();
    m_ui->backButton->setStyleSheet(buttonSheet);
    m_ui->backButton->setFixedSize(86, 26);
    m_ui->backButton->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    for (QPushButton* b : {m_ui->checkAnalize, m_ui->checkRemove, m_ui->checkRelocate}) {
        b->setStyleSheet(buttonSheet);
        b->setFixedSize(160, 30);
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    }
    if (textzone_view* label = m_ui->backButton->label()) {
        label->replaceTextFormat(QStringLiteral("Back"), tr("Back"), false);
        label->setCapsLock(false);
    }
    m_ui->progressBar->setStyleSheet(themedSheet(
        QStringLiteral("QProgressBar::chunk {background-color: #00a4ff; width: 10px; }QProgressBar {border: 1px solid "
                       "#808080; border-radius: 2px; text-align: center; color: #ffffff;}")));
    for (QLabel* label : {m_ui->busylabel, m_ui->label_3, m_ui->label_33, m_ui->label_1, m_ui->label_11, m_ui->label_2,
             m_ui->label_22, m_ui->status})
        stylePanelLabel(label);
    m_ui->status->setScaledContents(true);

    // The connections use Qt's default type: a signal emitted on the worker thread is queued to
    // this widget's thread, so the slots may touch the labels.
    auto* db = FPlaylistDatabase::getInstance();
    connect(db, &FPlaylistDatabase::update_analize_progresbar, this, &CheckLibWidget::updatePB);
    connect(db, &FPlaylistDatabase::update_status, this, &CheckLibWidget::updatestatus);
    connect(m_thread, &QThread::finished, this, &CheckLibWidget::analizeFinished);
    connect(m_ui->backButton, &button_view::clicked, this, &CheckLibWidget::CloseCheckLibPanel);
    connect(m_ui->checkAnalize, &QPushButton::clicked, this, &CheckLibWidget::checkAnalizeClicked);
    connect(m_ui->checkRemove, &QPushButton::clicked, this, &CheckLibWidget::checkRemoveClicked);
    connect(m_ui->checkRelocate, &QPushButton::clicked, this, &CheckLibWidget::checkRelocateClicked);
}

CheckLibWidget::~CheckLibWidget()
{
    // Cut first, so that a finish brought about by stop() does not call analizeFinished() on a
    // panel being torn down. The thread is deleted here and not left to the parent, whose child
    // cleanup runs only after this body; deleting it also takes it off the parent's list, so it is
    // not deleted twice.
    m_thread->disconnect(this);
    m_thread->stop();
    delete m_thread;
    delete m_ui;
}

void CheckLibWidget::show()
{
    QWidget::show();
}

void CheckLibWidget::showResults(bool show)
{
    for (QLabel* label : {m_ui->label_3, m_ui->label_33, m_ui->label_1, m_ui->label_11, m_ui->label_2, m_ui->label_22})
        label->setVisible(show);
}

// Removing and relocating both work on the missing files, so one flag governs both buttons.
void CheckLibWidget::enableButtons(bool analyse, bool missing)
{
    m_ui->checkAnalize->setEnabled(analyse);
    m_ui->checkRemove->setEnabled(missing);
    m_ui->checkRelocate->setEnabled(missing);
}

void CheckLibWidget::SetWorkingLabels(AnalizeDBJobs job)
{
    // Done before the job starts, so none of the three buttons can launch a second job meanwhile.
    // analizeFinished() enables again those that still have work.
    enableButtons(false, false);
    showResults(false);
    const QString working = tr("Working...");
    switch (job) {
    case JOB_COUNT_FILES:
        m_ui->busylabel->setText(working);
        m_ui->busylabel->show();
        m_ui->status->hide();
        break;
    case JOB_ANALYZE:
    case JOB_MERGE_DATABASE:
        m_ui->busylabel->setText(working);
        m_ui->busylabel->show();
        m_ui->status->clear();
        m_ui->status->show();
        break;
    case JOB_REMOVE_MISSING:
        m_ui->status->show();
        // Highlights the line during removal only; analizeFinished() replaces this sheet when the
        // job ends.
        m_ui->status->setStyleSheet(themedSheet(QStringLiteral("QLabel { background-color : #000000; color : #ffffff; }")));
        m_ui->status->setText(tr("Removing missing tracks : "));
        break;
    case JOB_RELOCATE:
        m_ui->busylabel->clear();
        m_ui->busylabel->show();
        m_ui->status->clear();
        m_ui->status->show();
        break;
    case JOB_REANALYZE_LIBRARY:
        m_ui->busylabel->setText(working);
        m_ui->busylabel->show();
        m_ui->status->clear();
        // updatePB() keeps writing each progress text to this label during the job, but it stays
        // out of sight; the bar alone shows the advance.
        m_ui->status->hide();
        break;
    }
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->show();
}

void CheckLibWidget::StartJob(AnalizeDBJobs job)
{
    // Set before the start, so the first progress signal already finds the right job.
    m_thread->m_job = job;
    quvara::sched::startThread(m_thread);
}

// Does nothing when the thread is idle. No label is changed here; that is left to
// analizeFinished().
void CheckLibWidget::StopJobAndReset()
{
    if (m_thread->isRunning())
        m_thread->stop();
}

// Produces the counts on which the three buttons depend: until there are unanalyzed or missing
// files to report, they have nothing to act on.
void CheckLibWidget::StartCountFilesToProcess()
{
    SetWorkingLabels(JOB_COUNT_FILES);
    StartJob(JOB_COUNT_FILES);
}

void CheckLibWidget::checkAnalizeClicked()
{
    SetWorkingLabels(JOB_ANALYZE);
    StartJob(JOB_ANALYZE);
}

void CheckLibWidget::checkRemoveClicked()
{
    SetWorkingLabels(JOB_REMOVE_MISSING);
    StartJob(JOB_REMOVE_MISSING);
}

void CheckLibWidget::checkRelocateClicked()
{
    // updatePB() counts successes upwards from here, so a second relocation must not continue the
    // first one's total.
    m_relocated = 0;
    const QString folder = BrowserPrompts::instance().chooseFolder(tr("Save Path"), FileUtils::getMusicDir());
    // Cancelled: returning before any label changes leaves the earlier results and buttons in
    // place.
    if (folder.isEmpty())
        return;
    m_thread->m_relocationFolder = folder;
    SetWorkingLabels(JOB_RELOCATE);
    StartJob(JOB_RELOCATE);
}

void CheckLibWidget::ReanalyzeLib()
{
    // Values left from an earlier run would spoil the sums in updatePB(): with an old 100 stored
    // for a track, a first report of 10 would add -90 instead of 10.
    m_progress.clear();
    m_progressTotal = 0;
    m_trackCount = FPlaylistDatabase::getInstance()->m_allTracksSize();
    SetWorkingLabels(JOB_REANALYZE_LIBRARY);
    StartJob(JOB_REANALYZE_LIBRARY);
}

void CheckLibWidget::importLibrary()
{
    // A cancelled dialog starts nothing and leaves the panel as it was.
    const QString file = SkinPrompt::instance().getOpenFileName(
        this, tr("Database to import"), FileUtils::getMyDocumentsDir(), QStringLiteral("*.db"));
    if (file.isEmpty())
        return;
    SetWorkingLabels(JOB_MERGE_DATABASE);
    m_thread->m_databasePath = file;
    StartJob(JOB_MERGE_DATABASE);
}

void CheckLibWidget::CloseCheckLibPanel()
{
    // Leaving the panel ends its job too. What happens to the panel itself is up to whoever
    // receives back().
    m_thread->stop();
    emit back();
}

// The meaning of value depends on the job. While relocating, -2 is a message that also resets the
// bar, -1 reports one more relocated track, and other values move the bar with the text shown
// beside it. In the remaining jobs the text goes to the status line, and a negative value leaves
// the bar alone.
void CheckLibWidget::updatePB(QString text, int value)
{
    const AnalizeDBJobs job = m_thread->m_job;
    if (job != JOB_RELOCATE) {
        m_ui->status->setText(text);
    } else if (value == -2) {
        m_ui->status->setText(text);
        m_ui->progressBar->setValue(0);
        return;
    } else if (value == -1) {
        ++m_relocated;
        // The third success while the missing list holds 10 files reads "3 track(s) of 10".
        m_ui->busylabel->setText(tr("Working... succeeded to relocate %1 track(s) of %2")
                                     .arg(m_relocated)
                                     .arg(m_thread->m_missingFiles.size()));
        return;
    } else {
        // Shortened in the middle to the label's present width, so the start and end of a long
        // text stay readable.
        m_ui->status->setText(
            m_ui->status->fontMetrics().elidedText(text, Qt::ElideMiddle, m_ui->status->width()));
        m_ui->progressBar->setValue(value);
        return;
    }
    if (job == JOB_REANALYZE_LIBRARY) {
        // Keeps a running sum of each track's latest value by adding only the change, with the
        // text as the track's key. With 4 tracks, one at 50 and one at 100 give 150, and the bar
        // shows 150 / 4 = 37; when the first reaches 100, only 50 is added, giving 200 and a bar
        // at 50.
        m_progressTotal += value - m_progress.value(text, 0);
        m_progress.insert(text, value);
        // An empty library would otherwise divide by zero.
        if (m_trackCount > 0)
            m_ui->progressBar->setValue(m_progressTotal / m_trackCount);
        return;
    }
    if (value >= 0)
        m_ui->progressBar->setValue(value);
}

// The text goes to busylabel; the label named status is filled by updatePB().
void CheckLibWidget::updatestatus(QString text)
{
    m_ui->busylabel->setText(text);
}

void CheckLibWidget::showMissing()
{
    // Which tracks are missing, not only how many: the first few by file name in the panel,
    // every path (up to a screenful) when the pointer rests on the count.
    constexpr int kNamed = 5;
    constexpr int kListed = 40;
    const QList<QString>& missing = m_thread->m_missingFiles;
    // Clears the tooltip of an earlier count, so a zero does not still list old paths.
    if (missing.isEmpty()) {
        m_ui->label_22->setToolTip(QString());
        return;
    }
    QStringList names;
    for (qsizetype i = 0; i < missing.size() && i < kNamed; ++i)
        names << QFileInfo(missing[i]).fileName();
    QString text = tr("Missing: %1").arg(names.join(QStringLiteral(", ")));
    // With 12 missing files the line names five and ends with "and 7 more".
    if (missing.size() > kNamed)
        text += tr(" and %1 more").arg(missing.size() - kNamed);
    m_ui->status->setText(text);
    m_ui->status->setToolTip(text);
    m_ui->status->show();
    // mid() stops at the end of a shorter list, so no length check is needed. With 45 files, 40
    // paths are listed, followed by "and 5 more".
    QStringList paths = missing.mid(0, kListed);
    if (missing.size() > kListed)
        paths << tr("and %1 more").arg(missing.size() - kListed);
    m_ui->label_22->setToolTip(paths.join(u'\n'));
}

void CheckLibWidget::analizeFinished()
{
    // The finish signal is queued, so the thread may be running again when it arrives, or the
    // database may still report a job. The results are not final then, and a later finish shows
    // them.
    if (m_thread->isRunning() || FPlaylistDatabase::getInstance()->JobStarted())
        return;
    // Sizes as the job left them; several cases below clear a list once its size has been
    // reported.
    const int missing = int(m_thread->m_missingFiles.size());
    const int unanalysed = int(m_thread->m_unanalyzedFiles.size());
    const QString number = QStringLiteral("%1");
    switch (m_thread->m_job) {
    case JOB_COUNT_FILES:
        m_ui->label_33->setText(number.arg(m_thread->m_fileCount));
        m_ui->label_11->setText(number.arg(unanalysed));
        m_ui->label_22->setText(number.arg(missing));
        m_ui->busylabel->hide();
        m_ui->status->hide();
        m_ui->progressBar->hide();
        showResults(true);
        enableButtons(unanalysed > 0, missing > 0);
        // Has to follow the hiding of the status line above, because it shows that line again when
        // files are missing.
        showMissing();
        break;
    case JOB_ANALYZE:
        m_ui->busylabel->setText(QStringLiteral("Analysis done. %1 file checked").arg(unanalysed));
        // Emptied so that a later removal or relocation finds nothing unanalyzed and keeps Analyze
        // disabled.
        m_thread->m_unanalyzedFiles.clear();
        m_ui->busylabel->show();
        m_ui->progressBar->hide();
        m_ui->status->hide();
        // Only the total and missing rows return. The unanalyzed row stays hidden, as its count
        // dates from before the analysis.
        for (QLabel* label : {m_ui->label_2, m_ui->label_22, m_ui->label_3, m_ui->label_33})
            label->show();
        enableButtons(false, missing > 0);
        break;
    case JOB_REMOVE_MISSING:
        m_ui->busylabel->setText(QStringLiteral("%1 missing file(s) removed.").arg(missing));
        // With the list empty, later jobs see no missing files and leave Remove and Relocate
        // disabled.
        m_thread->m_missingFiles.clear();
        m_ui->busylabel->show();
        m_ui->progressBar->hide();
        stylePanelLabel(m_ui->status);
        m_ui->status->setStyleSheet(themedSheet(QStringLiteral(
            "QLabel {background-color: qlineargradient(x1:0,y1:1,x2:1,y2:1, stop:0 #499EB5, stop:1 #1C1A1E) ; "
            "margin-right:4px; margin-left:4px; padding-left: 2px;}")));
        m_ui->status->hide();
        m_ui->label_3->show();
        m_ui->label_33->show();
        enableButtons(unanalysed > 0, false);
        break;
    case JOB_RELOCATE:
        // Shows what is still in the missing list after the relocation; files that remain there
        // keep Remove and Relocate available.
        m_ui->label_22->setText(number.arg(missing));
        m_ui->status->setText(tr("Succeeded to relocate %1 track(s)").arg(m_relocated));
        m_ui->busylabel->hide();
        m_ui->progressBar->hide();
        showResults(true);
        m_ui->status->show();
        enableButtons(unanalysed > 0, missing > 0);
        break;
    case JOB_REANALYZE_LIBRARY:
        // This job covers the whole library, so the number comes from the database and not from
        // the unanalyzed list.
        m_ui->busylabel->setText(
            QStringLiteral("Analysis done. %1 file checked").arg(FPlaylistDatabase::getInstance()->m_allTracksSize()));
        m_thread->m_unanalyzedFiles.clear();
        m_ui->busylabel->show();
        m_ui->progressBar->hide();
        m_ui->status->hide();
        enableButtons(false, missing > 0);
        break;
    case JOB_MERGE_DATABASE:
        m_ui->busylabel->setText(QStringLiteral("Import done. %1 files added to database").arg(m_thread->m_fileCount));
        m_thread->m_unanalyzedFiles.clear();
        m_ui->busylabel->show();
        m_ui->progressBar->hide();
        m_ui->status->hide();
        // All three stay off after an import, until a later job such as a new count finishes and
        // enables them by its results.
        enableButtons(false, false);
        break;
    }
}

void CheckLibWidget::repaint_if_needed()
{
    m_ui->backButton->repaint_if_needed();
    if (textzone_view* label = m_ui->backButton->label())
        label->repaint_if_needed();
}

void CheckLibWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass does not draw its style sheet background by itself; painting
    // PE_Widget through the style does that.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace dj::view
