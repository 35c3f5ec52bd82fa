/*
 * Turns damage reports into a log line, a window alert and a queued popup each. The popup's
 * Restore button files a restore request and only then closes and restarts, so a failed request
 * leaves the popup open with the reason.
 */
#include "app/LibraryDamageNotice.h"

#include "core/AudioRecords.h"
#include "core/ConstantsTables.h"
#include "core/DJErrorEnum.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/LibraryFiles.h"
#include "view/skin/GUIView.h"
#include "view/widgets/ModalDialogManager.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj::main {

QWidget* makeDamagePopup(const dj::dbase::FPlaylistDatabase::DamageReport& report, const std::function<void()>& restart)
{
    // Made without a parent: the caller takes over the popup, here by handing it to the dialog
    // manager.
    auto* popup = new QFrame;
    popup->setObjectName(QStringLiteral("libraryBackupOffer"));
    QString sheet = global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet());
    // Unlike the light theme call, which returns the converted sheet, this one changes the string
    // in place.
    global_settings.convertStyleSheetPalette(sheet);
    popup->setStyleSheet(sheet);
    auto* layout = new QVBoxLayout(popup);
    QString message = report.notice;
    // With no backup path the popup gives the notice alone, with an OK button and Restore hidden.
    if (!report.backup.isEmpty())
        message += QStringLiteral("\n\n")
            + QObject::tr("The newest backup of the library is %1, from %2. Restore it? Quvara restarts to use it.")
                  .arg(QDir::toNativeSeparators(report.backup),
                      QLocale().toString(QFileInfo(report.backup).lastModified(), QLocale::ShortFormat));
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("libraryBackupOfferText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* keep = new QPushButton(report.backup.isEmpty() ? QObject::tr("OK") : QObject::tr("Keep New Library"));
    keep->setObjectName(QStringLiteral("libraryBackupKeep"));
    auto* restore = new QPushButton(QObject::tr("Restore Backup"));
    restore->setObjectName(QStringLiteral("libraryBackupRestore"));
    buttons->addStretch();
    buttons->addWidget(keep);
    buttons->addWidget(restore);
    restore->setVisible(!report.backup.isEmpty());
    layout->addLayout(buttons);
    popup->resize(640, 220);
    QObject::connect(keep, &QPushButton::clicked, popup, &QWidget::close);
    // The report and restart are captured by value because the click comes after this function has
    // returned. With popup as context, the connection ends when the popup is destroyed, so the
    // popup and text pointers are not used after that.
    QObject::connect(restore, &QPushButton::clicked, popup, [popup, text, report, restart] {
        if (!dj::dbase::requestRestore(report.file, report.backup)) {
            text->setText(QObject::tr("The restore could not be prepared beside %1.")
                              .arg(QDir::toNativeSeparators(report.file)));
            return;
        }
        popup->close();
        // Calling an empty std::function would throw, so a caller may pass none and the popup just
        // closes.
        if (restart)
            restart();
    });
    return popup;
}

void tellOfDamagedLibraries(QMainWindow* window, const QList<dj::dbase::FPlaylistDatabase::DamageReport>& reports)
{
    // Null when the window is not a GUIView; the alert is then skipped, but the log line and popup
    // still follow.
    auto* hub = qobject_cast<dj::view::GUIView*>(window);
    for (const auto& report : reports) {
        // The notice goes through "%s" so that a percent sign in it is not read as a format.
        qWarning("%s", qPrintable(report.notice));
        if (hub)
            hub->received_error(DJERROR_FILE, 0, QVariant::fromValue(UIDJError(DJERROR_FILE, report.notice, 81)));
        ModalDialogManager::instance()->addDialog(
            makeDamagePopup(report, [] { dj::settings_manager::instance()->forceRestartApp(); }));
    }
}

} // namespace dj::main
