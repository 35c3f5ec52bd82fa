/*
 * Builds the release popup in one pass from the constructor: a picture on the left, and a column
 * of title, date, notes and buttons on the right. Two network fetches start during that pass, and
 * their replies fill the picture label and the notes browser later, from the event loop. Both
 * requests go through fetch(), which checks the address and hands the reply to guardReply with a
 * byte limit. The three choices and the close button all end in close(), which also deletes the
 * popup.
 */
#include "view/update/ReleaseNotesPopup.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"
#include "view/update/ReleasePopupButton.h"
#include "view/widgets/PopupLabel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace dj::common {

namespace {
bool lightTheme()
{
    return dj::global_settings.isLightTheme();
}
} // namespace

// With a null checker the release is a default-constructed Version. The title, date and picture
// are each left out when their field is empty, so an incomplete record still gives a usable popup.
ReleaseNotesPopup::ReleaseNotesPopup(QWidget* parent, updateChecker* checker)
    : QWidget(parent)
    , m_checker(checker)
    , m_release(checker ? checker->getSoftwareVersionForCurrentOS() : Version {})
{
    // close() therefore ends the object's life, and a caller that keeps a pointer past closing
    // needs a QPointer or the destroyed signal.
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent fills a rounded rectangle; without this attribute the four corners outside it
    // would show as opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(700);
    setupReleaseNotesLayout();
}

ReleaseNotesPopup::~ReleaseNotesPopup() = default;

// The order matters: m_picture must exist before the image fetch, m_close before it is put in the
// header, m_browser before it joins the column, and m_buttonGroup before addButton() appends to
// it. The signals are connected last, when all three choices exist.
void ReleaseNotesPopup::setupReleaseNotesLayout()
{
    const bool light = lightTheme();
    const QString accent = QLatin1String(light ? "#5632ED" : "#279CF5");

    m_mainLayout = new QHBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_mainLayout->addWidget(m_picture);
    m_mainLayout->addSpacing(60);
    insertImageIntoPopup();

    m_column = new QVBoxLayout;
    m_column->addSpacing(50);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_title = new PopupLabel(tr("RELEASE NOTE") + QStringLiteral(" - [") + m_release.number + QStringLiteral("]"),
        PopupLabel::Title, header);
    m_title->setAlignment(Qt::AlignVCenter);
    // The label is created even without a number and merely hidden, so titleLabel() stays valid
    // and no empty brackets are shown. The date label below is treated alike.
    m_title->setVisible(!m_release.number.isEmpty());
    m_title->setStyleSheet(
        QStringLiteral("QLabel {color: %1; font-family: \"roboto\"; font-size: 33px;}").arg(accent));
    // The title has stretch 128 against 0 for the close button, so it takes the spare width and
    // keeps the button at the right edge.
    headerLayout->addWidget(m_title, 128);
    closeButtonWorkflow();
    headerLayout->addWidget(m_close, 0, Qt::AlignRight);
    m_column->addWidget(header);
    m_column->addSpacing(24);

    m_date = new PopupLabel(m_release.date, PopupLabel::Body, this);
    m_date->setAlignment(Qt::AlignLeft);
    m_date->setVisible(!m_release.date.isEmpty());
    m_date->setStyleSheet(QStringLiteral("QLabel {color: %1; font-family: \"roboto\";}").arg(accent));
    m_column->addWidget(m_date);
    m_column->addSpacing(24);

    insertReleaseNotesIntoPopup();
    m_column->addWidget(m_browser);
    m_column->addSpacing(30);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_skip = new ReleasePopupButton(tr("Skip the release"), ReleasePopupButton::Text, this);
    buttons->addWidget(m_skip, 0, Qt::AlignLeft);
    buttons->addStretch();
    m_buttonGroup = new QHBoxLayout;
    m_buttonGroup->setSpacing(30);
    m_remind = addButton(tr("Remind me later"), TextStyle);
    m_update = addButton(tr("UPDATE"), PrimaryStyle);
    buttons->addLayout(m_buttonGroup);
    buttons->setAlignment(m_buttonGroup, Qt::AlignRight);
    m_column->addLayout(buttons);
    m_column->addSpacing(50);

    // m_column was created without a parent; this call hands it to the main layout, which owns it
    // from here on.
    m_mainLayout->addLayout(m_column);
    m_mainLayout->addSpacing(60);

    connect(m_update, &QPushButton::clicked, this, &ReleaseNotesPopup::downloadUpdate);
    connect(m_remind, &QPushButton::clicked, this, &QWidget::close);
    connect(m_skip, &QPushButton::clicked, this, &ReleaseNotesPopup::skipRelease);
}

// Appends to the right end of the group, so a button added after construction lands to the right
// of UPDATE. The popup owns the button, while connecting its clicked signal is left to the caller.
// A style other than TextStyle gives a primary button.
ReleasePopupButton* ReleaseNotesPopup::addButton(const QString& text, ButtonStyle style)
{
    auto* button = new ReleasePopupButton(
        text, style == TextStyle ? ReleasePopupButton::Text : ReleasePopupButton::Primary, this);
    m_buttonGroup->addWidget(button);
    return button;
}

void ReleaseNotesPopup::closeButtonWorkflow()
{
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    QSvgRenderer renderer(QString::fromLatin1(lightTheme() ? ":/update/close_light.svg" : ":/update/close.svg"));
    // If the SVG can't be loaded the button merely lacks its icon; size, tooltip and click
    // handling are set below regardless.
    if (renderer.isValid()) {
        QPixmap pixmap(30, 30);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting has to end before the pixmap is handed to QIcon, as a pixmap should not be
        // copied while a painter is still active on it.
        painter.end();
        m_close->setIcon(QIcon(pixmap));
    }
    m_close->setIconSize(QSize(30, 30));
    m_close->setStyleSheet(QStringLiteral("QToolButton {  background: transparent;  border: none;}"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(tr("Close"));
    m_close->setFixedSize(30, 30);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
}

// Returns null when the address is refused, and no request is sent in that case. Otherwise the
// caller gets a running reply, connects to finished and releases it there with deleteLater().
QNetworkReply* ReleaseNotesPopup::fetch(QNetworkAccessManager* manager, const QString& address, qint64 limit)
{
    const QUrl url(address);
    if (!isFetchAllowed(url))
        return nullptr;
    QNetworkRequest request(url);
    // A transfer that stalls for this long is aborted by Qt, so finished still arrives, carrying
    // an error, and the handlers need no timer of their own.
    request.setTransferTimeout(updateChecker::kTransferTimeoutMs);
    QNetworkReply* reply = manager->get(request);
    guardReply(reply, limit);
    return reply;
}

void ReleaseNotesPopup::insertImageIntoPopup()
{
    if (m_release.imgURL.isEmpty())
        return;
    m_pictureManager = new QNetworkAccessManager(this);
    // Under this policy Qt follows a redirect only after the reply's redirectAllowed signal is
    // emitted, so a new address is not fetched unasked. The notes manager below uses the same
    // policy.
    m_pictureManager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = fetch(m_pictureManager, m_release.imgURL, kMaxPictureBytes);
    if (!reply)
        return;
    // The popup is the context object, so the connection ends with it and the handler can't run on
    // a deleted popup. The reply is released with deleteLater() because it is still emitting its
    // own signal here.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        // Reads at most 4 << 20 = 4,194,304 bytes. Data that doesn't decode gives a null image,
        // and the picture label then stays blank, as it does after a network error.
        const QImage image = QImage::fromData(reply->read(kMaxPictureBytes));
        if (!image.isNull())
            m_picture->setPixmap(QPixmap::fromImage(image));
    });
}

void ReleaseNotesPopup::insertReleaseNotesIntoPopup()
{
    const bool light = lightTheme();
    m_browser = new QTextBrowser(this);
    // Links go through our check, never straight to the system.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { openWebUrl(url); });
    m_browser->setStyleSheet(QStringLiteral("QTextBrowser {border: none; background-color: %1; color: %2; font-family: "
                                            "\"%3\"; font-size: 15px; selection-background-color: %4; "
                                            "selection-color: %5;}")
            .arg(QLatin1String(light ? "#FFFFFF" : "#0E121B"), QLatin1String(light ? "#0E121B" : "#FFFFFF"),
                QStringLiteral("Roboto"), QLatin1String(light ? "#5632ED" : "#279CF5"),
                QLatin1String(light ? "#000000" : "#FFFFFF")));
    // Qt applies a default style sheet only to HTML set after it, so this has to precede setHtml()
    // in the reply handler. The three classes are those textBrowserPageAdjustment() writes.
    m_browser->document()->setDefaultStyleSheet(QStringLiteral(
        "p.h1 {font-size: 18px; font-weight: bold;}p.h2 {font-size: 17px; font-weight: bold;}p.h3 {font-size: "
        "16px; font-weight: bold;}"));
    // The order is track, handle, hovered handle, pressed handle, and the page area beside the
    // handle; it must match %1 to %5 in the sheet below.
    const QStringList bar = light
        ? QStringList {"#D8CEFF", "#AD97FF", "#9C84F0", "#8B72E0", "#B8A5FF"}
        : QStringList {"#161D29", "#2F3D52", "#3B4D68", "#48607F", "#2A3547"};
    m_browser->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background-color: %1; width: 8px; border: none; margin: 0px; "
                       "border-radius: 4px; padding-top: 4px}QScrollBar::handle:vertical { background-color: %2; "
                       "min-height: 40px; border-radius: 4px; margin: 0px;}QScrollBar::handle:vertical:hover { "
                       "background-color: %3;}QScrollBar::handle:vertical:pressed { background-color: "
                       "%4;}QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; "
                       "background-color: transparent; border: none;}QScrollBar::add-page:vertical, "
                       "QScrollBar::sub-page:vertical { background-color: %5; border: none;}")
            .arg(bar[0], bar[1], bar[2], bar[3], bar[4]));

    m_notesManager = new QNetworkAccessManager(this);
    m_notesManager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = fetch(m_notesManager, m_release.changelogUrl, kMaxNotesBytes);
    if (!reply) {
        // An empty address leaves the browser blank, while one that is present but refused is
        // explained to the user.
        if (!m_release.changelogUrl.isEmpty())
            m_browser->setPlainText(tr("The release notes address was refused (https only)."));
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Unlike a failed picture, failed notes are reported in the place where their text would
        // have stood.
        if (reply->error() != QNetworkReply::NoError) {
            m_browser->setPlainText(reply->errorString());
            return;
        }
        m_browser->setHtml(textBrowserPageAdjustment(QString::fromUtf8(reply->read(kMaxNotesBytes))));
    });
}

// Plain text replacement on bare lower-case tags: an h2 heading "Fixes" becomes a paragraph of
// class h2, which the default style sheet shows bold at 17px.
QString ReleaseNotesPopup::textBrowserPageAdjustment(QString html)
{
    html.replace(QLatin1String("<h1>"), QLatin1String("<p class = \"h1\">"));
    html.replace(QLatin1String("<h2>"), QLatin1String("<p class = \"h2\">"));
    html.replace(QLatin1String("<h3>"), QLatin1String("<p class = \"h3\">"));
    html.replace(QLatin1String("</h1>"), QLatin1String("</p>"));
    html.replace(QLatin1String("</h2>"), QLatin1String("</p>"));
    html.replace(QLatin1String("</h3>"), QLatin1String("</p>"));
    return html;
}

void ReleaseNotesPopup::setUpdateButtonVisibility(bool visible)
{
    m_update->setVisible(visible);
}

void ReleaseNotesPopup::setRemindLaterButtonVisibility(bool visible)
{
    m_remind->setVisible(visible);
}

void ReleaseNotesPopup::setSkipReleaseButtonVisibility(bool visible)
{
    m_skip->setVisible(visible);
}

// Fixing the width replaces the minimum of 700 set in the constructor, so a smaller value such as
// 600 takes effect.
void ReleaseNotesPopup::setPopupSize(int width, int height)
{
    setFixedWidth(width);
    setFixedHeight(height);
}

void ReleaseNotesPopup::downloadUpdate()
{
    // m_checker is a QPointer and reads null if the checker was destroyed while the popup was
    // open. The settings window is opened at its about panel only when no web page is needed;
    // triggerUpdate is emitted in either case.
    if (m_checker && !m_checker->updateNeedsWebPage()) {
        auto* settings = dj::settings_manager::instance();
        settings->show_settings_window(true);
        settings->show_settings_panel(SETTINGS_ABOUT);
    }
    emit triggerUpdate();
    close();
}

void ReleaseNotesPopup::skipRelease()
{
    // An empty number is not stored, so skipping an incomplete record leaves the saved
    // "latest_version" untouched.
    if (!m_release.number.isEmpty())
        dj::settings_manager::instance()->set_property(SETTINGS_ABOUT, "latest_version", m_release.number);
    close();
}

void ReleaseNotesPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(lightTheme() ? "#FFFFFF" : "#0E121B")));
    painter.drawRoundedRect(rect(), 15, 15);
}

} // namespace dj::common
