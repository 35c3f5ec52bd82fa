/*
 * Takes one pack job from the request to its result. In folder mode the dialog asks for a name and
 * Ok starts the work; in the other mode it opens in its waiting look and exportToFile() starts the
 * work. Both ways meet in startThread(), which creates the single PackThread, and the thread's
 * signals bring progress and the result back here. UploadFinished() closes the dialog on success
 * and on failure, and is also called directly when a folder can't be made, before a thread exists.
 */
#include "tools/samplepack/sample_pack_widget.h"

#include "core/QFNameValidator.h"
#include "tools/samplepack/PackDialogStyle.h"
#include "core/paths.h"
#include "core/sched.h"
#include "tools/samplepack/PackThread.h"
#include "view/skin/SkinPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace dj {

sample_pack_widget::sample_pack_widget(const AUDIOPackInfo& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_request(request)
{
    setWindowTitle(tr("Unpack Samples"));
    resize(346, 160);
    setStyleSheet(packstyle::themed(QStringLiteral(
        "QDialog {background-color: #262626; font: 11px \"Roboto Bold\"; border-width: 4px;}"
        "QLabel {font-weight: bold; color: #b3b3b3;}"
        "QLineEdit {background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121,"
        " stop:1 #121212); color: #b3b3b3; border: 1px solid #333333; selection-background-color: #60b1d6;"
        " selection-color: #ffffff;}")
        + QLatin1String(packstyle::progressRules()) + packstyle::buttonRules("#b3b3b3")));

    m_labelInfo = new QLabel(tr("Sample pack name:"), this);
    m_labelInfo->setObjectName(QStringLiteral("_labelInfo"));
    m_labelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_packName = new QLineEdit(this);
    m_packName->setObjectName(QStringLiteral("_packNameLineEdit"));
    m_packName->setFixedSize(306, 28);
    // The line edit owns its validator. It screens what the user types; setText() below puts the
    // suggested title in without that screening.
    m_packName->setValidator(new QFNameValidator(m_packName));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(4);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("_progressBar"));
    m_progressBar->setMinimumHeight(30);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_confirm = new QPushButton(tr("Ok"), this);
    m_confirm->setObjectName(QStringLiteral("_confirmPushButton"));
    m_confirm->setFixedSize(90, 30);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("_cancelButton"));
    m_cancel->setFixedSize(90, 30);

    auto* top = new QVBoxLayout;
    top->setSpacing(15);
    top->setContentsMargins(20, 15, 20, 15);
    top->addWidget(m_labelInfo);
    top->addWidget(m_packName);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->setContentsMargins(20, 15, 20, 15);
    bottom->addWidget(m_progressBar);
    // The layout owns the spacer once it is added. The pointer is kept so that showProgress() can
    // collapse it.
    m_spacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    bottom->addItem(m_spacer);
    bottom->addWidget(m_confirm);
    bottom->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addLayout(bottom);

    if (request.mode == SAMPLE_PACK_SAVE_FOLDER) {
        m_progressBar->hide();
        m_packName->setText(request.pack.title);
        // A pack needs a name: an empty one would save into the sample-pack folder itself.
        auto updateOk = [this] { m_confirm->setEnabled(!m_packName->text().trimmed().isEmpty()); };
        connect(m_packName, &QLineEdit::textChanged, this, updateOk);
        // The title was set before textChanged was connected, so the button's first state has to
        // be worked out by hand.
        updateOk();
        connect(m_confirm, &QPushButton::clicked, this, &sample_pack_widget::onAcceptButtonPressed);
        connect(m_cancel, &QPushButton::clicked, this, &sample_pack_widget::onCancelButtonPressed);
    } else {
        // Ok and Cancel stay unconnected in this mode, since both are hidden from the start.
        showProgress();
    }
}

sample_pack_widget::~sample_pack_widget()
{
    // The thread is created without a parent, so the dialog owns it. The pointer is null, and the
    // delete does nothing, when no work was started.
    delete m_thread;
}

void sample_pack_widget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
}

void sample_pack_widget::showProgress()
{
    m_cancel->hide();
    // An expanding spacer would go on sharing the row with the progress bar. A layout doesn't
    // notice changeSize() by itself; the visibility changes that follow make it compute the row
    // again.
    m_spacer->changeSize(0, 0);
    m_progressBar->show();
    m_labelInfo->setText(tr("Please wait..."));
    m_packName->hide();
    m_confirm->hide();
}

void sample_pack_widget::onAcceptButtonPressed()
{
    const QString name = m_packName->text().trimmed();
    // The slot is public, so it can be reached without the disabled Ok button standing in the way.
    if (name.isEmpty())
        return;
    const QString folder = get_sample_pack_directory() + QLatin1Char('/') + name + QLatin1Char('/');
    if (QFileInfo::exists(folder)) {
        QMessageBox box(QMessageBox::NoIcon, tr("Unpack Samples"), name + tr(" already exists."), QMessageBox::Cancel,
            this);
        box.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
            QStringLiteral("QDialog {background:#000000;color:#ffffff;}")));
        QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::ActionRole);
        QPushButton* rename = box.addButton(tr("Rename"), QMessageBox::ActionRole);
        QAbstractButton* clicked = view::SkinPrompt::instance().execMessageBox(box);
        // Rename leaves the dialog open with the name still in the field, and nothing has been
        // changed on disk or in the members.
        if (clicked == rename)
            return;
        // Cancel and a null result from the prompt both land here and end the dialog. Replace
        // falls through with the existing folder left in place for the thread.
        if (clicked != replace) {
            done(QDialog::Rejected);
            return;
        }
    } else if (!QDir().mkpath(folder)) {
        // There is no thread yet, so the error box appears without a detailed reason.
        UploadFinished(false);
        return;
    }
    // Set only once the folder exists. It keeps its value if packing fails later, so a caller has
    // to look at the dialog's result as well as at the path.
    m_samplePath = folder;
    showProgress();
    // Must come before startThread(), which hands m_request to the thread's constructor.
    m_request.pack.title = name;
    if (!m_thread)
        startThread(folder, QString());
}

void sample_pack_widget::onCancelButtonPressed()
{
    done(QDialog::Rejected);
}

void sample_pack_widget::exportToFile(const QString& archivePath)
{
    // A private folder per export: a fixed name in the shared temporary folder could be
    // prepared by someone else.
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/quvara-djz-XXXXXX"));
    if (!temporary.isValid()) {
        UploadFinished(false);
        return;
    }
    // The QTemporaryDir is a local object and would delete the folder on return, while the thread
    // is still filling it.
    temporary.setAutoRemove(false); // the pack thread removes it when done
    if (!m_thread)
        startThread(temporary.path() + QLatin1Char('/'), archivePath);
}

void sample_pack_widget::startThread(const QString& destination, const QString& archivePath)
{
    m_thread = new PackThread(m_request, destination);
    // Set before the thread starts, so run() finds it in place. It is empty when saving to a
    // folder; for an export it names the archive, and destination is then the temporary folder.
    m_thread->m_archivePath = archivePath;
    // The dialog lives in the GUI thread, so signals emitted from the running thread are queued
    // and the slots may touch widgets.
    connect(m_thread, &PackThread::statusChanged, this, &sample_pack_widget::receiveUnpackProgress);
    connect(m_thread, &PackThread::UploadFinished, this, &sample_pack_widget::UploadFinished);
    quvara::sched::startThread(m_thread, QThread::Priority(2));
}

void sample_pack_widget::receiveUnpackProgress(float percent)
{
    // Values outside 0 to 100, and NaN, leave the bar as it is. The fraction is cut off: 99.9
    // shows as 99.
    if (percent >= 0.0f && percent <= 100.0f)
        m_progressBar->setValue(int(percent));
}

void sample_pack_widget::UploadFinished(bool success)
{
    if (success) {
        // Fills the bar even if the last progress report was below 100.
        m_progressBar->setValue(m_progressBar->maximum());
        done(QDialog::Accepted);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, tr("Error"), tr("Pack error!"), QMessageBox::Ok, this);
    if (m_thread)
        box.setInformativeText(m_thread->errorText());
    box.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}")));
    view::SkinPrompt::instance().execMessageBox(box);
    done(QDialog::Rejected);
}

} // namespace dj
