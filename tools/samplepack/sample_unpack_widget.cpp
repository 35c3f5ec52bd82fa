/*
 * Unpacks one archive as soon as the dialog is shown, then emits the caller's action with the path
 * of the unpacked "default.djs". The first show queues start(), which derives the pack folder from
 * the archive's name and either reuses an existing folder, asks before overwriting it, or goes
 * straight to an UnpackThread. The thread's result and the reuse shortcut both end in
 * UploadFinished(). Failures end in refuse(), which shows the reason and rejects the dialog, so
 * the action is emitted on success alone.
 */
#include "tools/samplepack/sample_unpack_widget.h"

#include "tools/samplepack/PackDialogStyle.h"
#include "core/paths.h"
#include "core/sched.h"
#include "tools/samplepack/UnpackThread.h"
#include "view/skin/SkinPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj {

sample_unpack_widget::sample_unpack_widget(
    UIActionEnum action, int channel, const control_value& value, bool reuse, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_archivePath(value.text)
    , m_action(action)
    , m_channel(channel)
    , m_value(value)
    , m_reuse(reuse)
{
    // The dialog deletes itself after done(), so a caller must not keep using its pointer once the
    // dialog has finished.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Unpack Samples"));
    resize(558, 118);
    setStyleSheet(packstyle::themed(QStringLiteral(
        "QDialog {background-color: #000000; border-width: 4px;}"
        "QLabel {font-weight: bold; color: #E6E6E6;}")
        + QLatin1String(packstyle::progressRules()) + packstyle::buttonRules("#b3b3b3")));
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("verticalLayoutWidget"));
    holder->setGeometry(9, 9, 549, 109);
    auto* layout = new QVBoxLayout(holder);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_labelWait = new QLabel(tr("Please wait ..."), holder);
    m_labelWait->setObjectName(QStringLiteral("labelWait"));
    m_labelWait->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar(holder);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimumHeight(30);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_labelWait);
    layout->addWidget(m_progressBar);
}

sample_unpack_widget::~sample_unpack_widget()
{
    // The thread has no parent and belongs to the dialog. It is still null when start() ended
    // early.
    delete m_thread;
}

void sample_unpack_widget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; the flag keeps that from
    // starting a second thread.
    if (m_started)
        return;
    m_started = true;
    // After the show returns, so whoever opened the dialog has connected to it first.
    QMetaObject::invokeMethod(this, &sample_unpack_widget::start, Qt::QueuedConnection);
}

void sample_unpack_widget::start()
{
    // baseName() stops at the first dot: "Kit.v2.djz" gives "Kit", and ".djz" gives an empty name.
    // An empty name would make the sample-pack folder itself the destination.
    const QString base = QFileInfo(m_archivePath).baseName();
    if (base.isEmpty()) {
        refuse(tr("The archive's name has no pack name before its extension."));
        return;
    }
    const QString folder = get_sample_pack_directory() + QLatin1Char('/') + base + QLatin1Char('/');
    // absolutePath() drops the trailing slash, so it is added again. UploadFinished() appends a
    // file name directly to this path.
    m_destination = toUniversalSeparators(QDir(folder).absolutePath() + QLatin1Char('/'));
    if (QFileInfo::exists(folder)) {
        if (m_reuse) {
            // Reports success without a thread. m_destination is already set above, which is all
            // the success path needs.
            UploadFinished(true);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, tr("Unpack Samples"),
            base + tr(" already exists. Do you want to overwrite it?"), QMessageBox::Yes | QMessageBox::No, this);
        box.setStyleSheet(packstyle::themed(QStringLiteral("QDialog {background:#000000;color:#ffffff;}")
            + packstyle::buttonRules("#ffffff")));
        // Compared with Yes rather than No, so a null result also counts as a refusal to
        // overwrite.
        if (view::SkinPrompt::instance().execMessageBox(box) != box.button(QMessageBox::Yes)) {
            done(QDialog::Rejected);
            return;
        }
    }
    m_thread = new UnpackThread(m_archivePath, m_destination);
    connect(m_thread, &UnpackThread::statusChanged, this, &sample_unpack_widget::receiveUnpackProgress);
    connect(m_thread, &UnpackThread::UploadFinished, this, &sample_unpack_widget::UploadFinished);
    quvara::sched::startThread(m_thread, QThread::Priority(2));
}

void sample_unpack_widget::receiveUnpackProgress(float percent)
{
    // Out-of-range values and NaN are ignored, and fractions are cut off, so 45.7 shows as 45.
    if (percent >= 0.0f && percent <= 100.0f)
        m_progressBar->setValue(int(percent));
}

void sample_unpack_widget::UploadFinished(bool success)
{
    if (!success) {
        // The text is read from the thread before done() can lead to the deletion of the dialog,
        // and the thread with it.
        refuse(m_thread ? m_thread->errorText() : QString());
        return;
    }
    m_progressBar->setValue(m_progressBar->maximum());
    // The rest of the caller's value is passed on unchanged; only the text, which held the archive
    // path, is replaced.
    control_value value = m_value;
    value.text = m_destination + QStringLiteral("default.djs");
    // Emitted before done(), while the dialog is still open and its connections are in place.
    emit send_ui_action(m_action, m_channel, value);
    done(QDialog::Accepted);
}

void sample_unpack_widget::refuse(const QString& reason)
{
    QMessageBox box(QMessageBox::NoIcon, tr("Error"), tr("Unpack error!"), QMessageBox::Ok, this);
    box.setInformativeText(reason);
    QString style = global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}"));
    box.setStyleSheet(style);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setStyleSheet(packstyle::themed(packstyle::buttonRules("#ffffff")));
    view::SkinPrompt::instance().execMessageBox(box);
    done(QDialog::Rejected);
}

} // namespace dj
