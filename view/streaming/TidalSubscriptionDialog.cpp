/*
 * Builds a message box with a link to the subscription page and opens it without blocking. A
 * static QPointer remembers it, so a call while it is visible returns the same box instead of
 * stacking another.
 */
#include "view/streaming/TidalSubscriptionDialog.h"

#include "view/streaming/StreamingStyle.h"

#include "core/ConstantsTables.h"
#include "services/streaming/StreamingEndpoints.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPixmap>
#include <QPointer>

namespace dj::view {

QMessageBox* showTidalSubscriptionDialog()
{
    static QPointer<QMessageBox> shown;
    if (shown && shown->isVisible())
        return shown;
    auto* box = new QMessageBox();
    // Deletion on close also clears the static pointer; callers must not keep the returned pointer
    // beyond that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(commonDialogStyleSheet()));
    QImage icon(QStringLiteral(":/closeDialog/res/warning_sign.png"));
    // Inverts the colours but leaves alpha alone, so transparent parts stay transparent.
    if (global_settings.isLightTheme())
        icon.invertPixels(QImage::InvertRgb);
    box->setIconPixmap(QPixmap::fromImage(icon));
    box->setStandardButtons(QMessageBox::Ok);
    QString buttonStyle = global_settings.convertStyleSheetIfLightTheme(pushButtonStyleSheet());
    global_settings.convertStyleSheetPalette(buttonStyle);
    box->button(QMessageBox::Ok)->setStyleSheet(buttonStyle);
    box->setText(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">")
        + QCoreApplication::translate("TidalStreaming",
            "DJ playback is not available with your current subscription. Please navigate to your TIDAL account "
            "page and subscribe to TIDAL with DJ Extension.")
        + QStringLiteral("</center>")));
    // Escaped because the address goes into HTML twice, as link target and as text: "&" becomes
    // "&amp;".
    const QString page = streaming::StreamingEndpoints::tidalSubscriptionPage().toHtmlEscaped();
    box->setInformativeText(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("<center style=\"font-weight: bold;\"><a style=\"color: #ffffff; text-decoration: underline;\" "
                       "href=\"%1\">%1</a></center>")
            .arg(page)));
    box->setTextFormat(Qt::RichText);
    // Qt creates this label in setInformativeText, so the lookup has to follow that call; the name
    // is Qt's internal one, hence the null check.
    if (auto* link = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        link->setOpenExternalLinks(true);
    box->open();
    shown = box;
    return box;
}

} // namespace dj::view
