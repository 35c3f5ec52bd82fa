/*
 * Lays two pages, the Go+ offer and a host for the login form, over each other in a fixed-size
 * panel centred on a backdrop as large as the parent. showSignin starts a sign-in through the
 * accounts page, borrows the login window's form and sets m_waitingForProfile; that window's
 * signals then either end the wait, start a further step or emit refreshGo. m_goRequested
 * remembers which kind of sign-in was asked for, since the signals do not carry it. Separately,
 * eventFilter and showEvent call updateGo to keep the overlay on its parent.
 */
#include "view/streaming/SoundcloudGo.h"

#include "core/ConstantsTables.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "view/streaming/SoundCloudWidget.h"
#include "view/streaming/StreamingAccountsView.h"
#include "view/widgets/EasyBackground.h"
#include "view/widgets/EasyImage.h"
#include "view/streaming/StreamingStyle.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace dj::view {

namespace {

// The context has to equal the one in the QT_TRANSLATE_NOOP marks below: those only mark a text
// for translation and hand back the plain literal, which is looked up here at run time.
QString goTr(const char* text)
{
    return QCoreApplication::translate("SoundcloudGo", text);
}

// Both rules select QLabel with equal weight, so the later colour wins and the text is white; the
// font comes from the first rule.
const QString kWhiteLabel = QStringLiteral("QLabel {font-family: \"roboto\"; font-size: 13px;color: #b3b3b3;}QLabel { color: #ffffff; }");

QLabel* bullet(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<h2 align=\"left\"><img src=\":/browser/checkmark.svg\"/>&nbsp;&nbsp;&nbsp;")
            + goTr(text) + QStringLiteral("</h2>"),
        parent);
    label->setStyleSheet(streamingStyleSheet(kWhiteLabel, false));
    label->setFixedWidth(600);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Qt::Tool makes this a window of its own even though it has a parent, so it neither moves nor
// resizes with the parent and is placed in screen coordinates. updateGo and the event filter make
// up for that.
SoundcloudGo::SoundcloudGo(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Made before m_content because later siblings stack on top: the other way round the backdrop
    // would cover the pages.
    m_backgroundContainer = new QWidget(this);
    auto* backgroundGrid = new QGridLayout(m_backgroundContainer);
    backgroundGrid->setContentsMargins(0, 0, 0, 0);
    backgroundGrid->setSpacing(0);
    m_background = new EasyBackground(m_backgroundContainer);
    backgroundGrid->addWidget(m_background, 0, 0);

    m_content = new QWidget(this);
    m_content->setFixedSize(kContentWidth, kContentHeight);
    m_content->setStyleSheet(QStringLiteral(".QWidget { background-color: none; border: none; }"));
    auto* contentGrid = new QGridLayout(m_content);
    contentGrid->setContentsMargins(0, 0, 0, 0);
    contentGrid->setSpacing(0);
    m_upsellPage = new QWidget(m_content);
    m_signinPage = new QWidget(m_content);
    for (QWidget* page : {m_upsellPage, m_signinPage})
        page->setStyleSheet(streamingStyleSheet(QStringLiteral("background: #000000;"), false));
    m_signinGrid = new QGridLayout(m_signinPage);
    m_signinGrid->setContentsMargins(0, 0, 0, 0);
    m_signinGrid->setSpacing(0);
    // Both pages span the same 2 x 2 cells, so they overlap and the code shows one by hiding the
    // other. The gap and the close button share this grid: the gap takes the row above the button
    // and the column to its right, which holds it off the corner, and the button is created last
    // so that it lies above the pages.
    contentGrid->addWidget(m_upsellPage, 0, 0, 2, 2);
    contentGrid->addWidget(m_signinPage, 0, 0, 2, 2);
    auto* gap = new QWidget(m_content);
    gap->setFixedSize(18, 3);
    gap->setStyleSheet(QStringLiteral("background-color: none; border: none;"));
    contentGrid->addWidget(gap, 0, 1);
    m_closeButton = new SvgButton(QStringLiteral(":/help/res/help/close_help.svg"), m_content, true, false);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(24, 24);
    contentGrid->addWidget(m_closeButton, 1, 0, Qt::AlignTop | Qt::AlignRight);

    auto* upsell = new QGridLayout(m_upsellPage);
    auto* logo = new EasyImage(m_upsellPage);
    logo->load(QStringLiteral(":/browser/logo_sbs.svg"), false);
    upsell->addWidget(logo, 0, 0, 2, 1, Qt::AlignCenter);
    auto* thanks = new QLabel(
        QStringLiteral("<h1 align=\"center\">") + goTr("Thank you for using SoundCloud") + QStringLiteral("</h1>"),
        m_upsellPage);
    thanks->setStyleSheet(streamingStyleSheet(kWhiteLabel, false));
    upsell->addWidget(thanks, 2, 0, 2, 1, Qt::AlignCenter);
    auto* discover = new QLabel(QStringLiteral("<h2 align=\"center\">")
            + goTr("Discover and mix millions of underground and premium tracks with Quvara and SoundCloud ")
            + QStringLiteral("<img src=\":/browser/go_indicator.svg\"/></h2>"),
        m_upsellPage);
    discover->setStyleSheet(streamingStyleSheet(QStringLiteral("QLabel {font-family: \"roboto\"; font-size: 13px;color: #b3b3b3;}"), false));
    discover->setFixedWidth(600);
    discover->setWordWrap(true);
    discover->setAlignment(Qt::AlignCenter);
    upsell->addWidget(discover, 4, 0, 2, 1, Qt::AlignCenter);
    // Logo, thanks and discover texts take two rows each, 0 to 5. The four bullets then use rows 6
    // to 9 and the three buttons 10 to 12, each step advancing the same counter.
    int row = 6;
    for (const char* text : {QT_TRANSLATE_NOOP("SoundcloudGo", "Access the world's largest streaming catalog"),
             QT_TRANSLATE_NOOP("SoundcloudGo", "Instantly pull in your SoundCloud library"),
             QT_TRANSLATE_NOOP("SoundcloudGo", "Stream in high quality audio"),
             QT_TRANSLATE_NOOP("SoundcloudGo", "Unlock Go+ for half the price with a Pro Unlimited account")})
        upsell->addWidget(bullet(text, m_upsellPage), row++, 0, Qt::AlignCenter);
    const QString buttonSheet = streamingStyleSheet(pushButtonStyleSheet()
            + QStringLiteral("QPushButton { border-color: #f87d00; color: #f87d00; } QPushButton:hover { "
                             "background-color: #f87d00; } QPushButton:pressed { background-color: #141414; }"),
        true);
    // Captures locals by reference, which holds because it is called only inside this constructor;
    // the handlers connected below capture just this or nothing.
    const auto button = [&](const char* text) {
        auto* push = new QPushButton(goTr(text), m_upsellPage);
        push->setFixedSize(180, 30);
        push->setStyleSheet(buttonSheet);
        upsell->addWidget(push, row++, 0, Qt::AlignCenter);
        return push;
    };
    connect(button(QT_TRANSLATE_NOOP("SoundcloudGo", "Sign in to SoundCloud Go+")), &QPushButton::released, this,
        [this] { showSignin(true); });
    connect(button(QT_TRANSLATE_NOOP("SoundcloudGo", "Try it free for 30 days")), &QPushButton::released, this,
        [this] { showSignin(false); });
    connect(button(QT_TRANSLATE_NOOP("SoundcloudGo", "Learn more")), &QPushButton::released, this, [] {
        const QString creators = dj::streaming::StreamingEndpoints::soundcloudCreators();
        if (!creators.isEmpty())
            dj::auth::NativeAppAuthorization::openInBrowser(QUrl(creators + QStringLiteral("/dj")));
    });
    // The pages are hidden one by one as well, so that the next show does not bring back the old
    // page; showUpsell shows its own again. The refresh comes from hideEvent, not from here.
    connect(m_closeButton, &SvgButton::clicked, this, [this] {
        m_upsellPage->hide();
        m_signinPage->hide();
        hide();
    });
    connect(dj::streaming::SoundcloudStreaming::getInstance().data(), &dj::streaming::SoundcloudStreaming::showUpsell,
        this, &SoundcloudGo::showUpsell);
    if (parent)
        parent->installEventFilter(this);
    updateGo();
    m_content->hide();
    hide();
}

// Starts a sign-in and returns without waiting for it; the outcome arrives through the login
// window's signals connected below. Without an accounts page only m_goRequested changes.
void SoundcloudGo::showSignin(bool goPlus)
{
    auto* page = StreamingAccountsView::find();
    auto* accounts = dj::streaming::StreamingAccounts::find();
    m_goRequested = goPlus;
    if (!page)
        return;
    // The flag changes its sense here. showSignin(true) asks the page for a plain sign-in, as the
    // user says Go+ is there already. showSignin(false) asks for the purchase if an account is
    // connected, and otherwise for a plain sign-in first.
    page->SoundCloudConnect(goPlus ? false : (accounts && accounts->isScConnected()));
    // Connected once per login window: a second set of connections would run each handler twice,
    // the first run ending the wait and the second emitting refreshGo. If the window is destroyed
    // the QPointer turns null, and the next call fetches and connects the new one.
    if (!m_loginWidget) {
        m_loginWidget = qobject_cast<SoundCloudWidget*>(page->getSoundCloudWidget());
        if (m_loginWidget) {
            connect(m_loginWidget, &SoundCloudWidget::ProfileUpdated, this, [this] {
                auto* accounts = dj::streaming::StreamingAccounts::find();
                // The first update that fits the request ends the wait, and later ones emit
                // refreshGo. With neither Go+ nor m_goRequested, an update outside a wait is
                // ignored.
                if ((accounts && accounts->isGoConnected()) || m_goRequested) {
                    if (m_waitingForProfile)
                        m_waitingForProfile = false;
                    else
                        emit refreshGo();
                } else if (m_waitingForProfile) {
                    // Second leg of the trial path. With no account, showSignin(false) led to
                    // SoundCloudConnect(false); now the account is connected but lacks Go+, so the
                    // same call reaches SoundCloudConnect(true), the purchase.
                    showSignin(false);
                }
            });
            connect(m_loginWidget, &SoundCloudWidget::loginCanceled, this, [this] {
                if (m_waitingForProfile)
                    m_waitingForProfile = false;
                else
                    emit refreshGo();
            });
            // A disconnect during a wait starts over with a plain sign-in. That also sets
            // m_goRequested, so the next update ends the wait instead of leading to the purchase.
            connect(m_loginWidget, &SoundCloudWidget::disconnectButtonClicked, this, [this] {
                if (m_waitingForProfile)
                    showSignin(true);
            });
        }
    }
    // Adding the form moves it under the sign-in page and out of the layout that held it, so
    // repeated calls do not put it into the grid twice.
    if (m_loginWidget)
        m_signinGrid->addWidget(m_loginWidget->getWidget(), 0, 0);
    m_waitingForProfile = true;
}

// The sign-in page is hidden first because the two pages share their cells. If the overlay is
// already visible only the page changes and showEvent does not run.
void SoundcloudGo::showUpsell()
{
    m_signinPage->hide();
    m_upsellPage->show();
    if (!isVisible())
        show();
}

// Brings size and position in line with the parent, doing the work only for what changed, so it
// can be called on every move and resize event. Without a parent it does nothing.
void SoundcloudGo::updateGo()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const QRect geometry = host->geometry();
    const QPoint half((geometry.width() - 1) / 2, (geometry.height() - 1) / 2);
    // The stored value starts at (-1, -1), which no real size yields, as even a width of 0 gives
    // (0 - 1) / 2 = 0; the first call therefore always lays out.
    if (half != m_lastHalfSize) {
        m_backgroundContainer->setFixedSize(geometry.size());
        setFixedSize(geometry.size());
        m_lastHalfSize = half;
        // For a parent of 1920 x 1080, half is (959, 539) and the 800 x 600 content lands at (560,
        // 240), leaving 560 on either side and 240 above and below.
        QRect centred(QPoint(), m_content->size());
        centred.moveCenter(half);
        m_content->move(centred.topLeft());
    }
    // A window's geometry is already in screen coordinates, but a child's is relative to its own
    // parent and has to be mapped.
    const QPoint topLeft = host->isWindow() ? geometry.topLeft() : host->mapToGlobal(QPoint());
    // QRect corners are inclusive, hence the -1: a left edge of 100 and a width of 1920 end at
    // 2019.
    const QPoint bottomRight = topLeft + QPoint(geometry.width() - 1, geometry.height() - 1);
    const QRect placement(topLeft, bottomRight);
    if (placement != m_lastPlacement) {
        m_lastPlacement = placement;
        move(topLeft);
    }
}

void SoundcloudGo::showEvent(QShowEvent* event)
{
    // Placed before the content is shown, so that the content appears at its final position.
    updateGo();
    QWidget::showEvent(event);
    m_content->show();
}

void SoundcloudGo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_content->hide();
    // Emitted here so that every way of hiding the overlay leads to a reload, not just the close
    // button.
    emit refreshGo();
}

bool SoundcloudGo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        updateGo();
    // The parent's events are only observed: the base filter returns false, so the parent still
    // handles them.
    return QWidget::eventFilter(watched, event);
}

} // namespace dj::view
