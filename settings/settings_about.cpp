/*
 * Builds the About page of the settings window and runs its actions: update check, release notes,
 * news, social links, credits and the diagnostic resets. build() lays the page out once, with
 * setupTop() supplying the banner and its update widgets. The update checker, which may be null,
 * signals when version data has arrived; the page then compares versions, and a click leads either
 * to a web page or to a Yes/No box whose answer handle_update() takes. Replaceable static
 * functions supply the link opener, the audio reset and the two popups, so an unset one turns its
 * action into a no-op. The resets share one question-then-restart dialog, which goes on to the
 * restart step only if the reset reports success.
 */
#include "settings/settings_about.h"

#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryFiles.h"
#include "settings/Credits.h"
#include "settings/SettingsStyles.h"
#include "settings/settings_window.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/Banner.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/SuperButton.h"
#include "services/update/updateChecker.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace dj {

namespace {

constexpr const char* kWarningIcon = ":/closeDialog/res/warning_sign.png";

QString styled(const QString& sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

// Takes the sheet by value because convertStyleSheetPalette() edits its argument in place; the
// caller's string stays as it was.
QString paletted(QString sheet)
{
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

// The size rule is appended before the conversions, so theme and palette handling see one complete
// sheet.
QString boxButtonStyle()
{
    return paletted(styled(pushButtonStyleSheet() + QStringLiteral("QPushButton{ height : 23; width : 90; }")));
}

// Dark icon pixels become light and the reverse on the light theme. invertPixels() inverts the
// colours but by default leaves alpha alone, so the transparent surround stays transparent.
QPixmap warningIcon()
{
    QImage image(QString::fromLatin1(kWarningIcon));
    if (global_settings.isLightTheme())
        image.invertPixels();
    return QPixmap::fromImage(image);
}

QString programVersion()
{
    return QCoreApplication::applicationVersion();
}

// The social links, each a setting of category about (empty: nothing is opened).
constexpr const char* kYoutubeFeedKey = "youtube-feed-link";
// Not the same link as the feed key above: this one belongs to quvaraOnYoutube(), while the
// YouTube logo in the banner opens the feed link.
constexpr const char* kYoutubeKey = "youtube-link";
constexpr const char* kTwitterKey = "twitter-link";
constexpr const char* kFacebookKey = "facebook-link";

} // namespace

// ---- settings_about_message_box -------------------------------------------------------------

settings_about_message_box::settings_about_message_box(const QString& title, const QString& text, int kind)
    : QMessageBox(nullptr)
{
    setStyleSheet(styled(commonDialogStyleSheet()));
    setIconPixmap(warningIcon());
    setWindowTitle(title);
    setText(text);
    // Kind 1 asks a Yes/No question and remembers the Yes button for handleButtonClick(). Any
    // other kind is a plain notice with one Ok button.
    if (kind == 1) {
        m_yes = addButton(QCoreApplication::translate("settings_about_message_box", "Yes"), QMessageBox::YesRole);
        addButton(QCoreApplication::translate("settings_about_message_box", "No"), QMessageBox::NoRole);
    } else {
        addButton(QCoreApplication::translate("settings_about_message_box", "Ok"), QMessageBox::AcceptRole);
    }
    // Must follow the addButton() calls, since buttons() lists just the buttons added so far.
    for (QAbstractButton* button : buttons())
        button->setStyleSheet(boxButtonStyle());
    connect(this, &QMessageBox::buttonClicked, this, &settings_about_message_box::handleButtonClick);
}

// Turns the click into a number for userResult: 1 for the remembered Yes button, 0 for No. A null
// button also gives 0.
void settings_about_message_box::handleButtonClick(QAbstractButton* button)
{
    emit userResult(button && button == m_yes ? 1 : 0);
}

// ---- settings_about -------------------------------------------------------------------------

settings_about::UrlOpener& settings_about::urlOpener()
{
    // Created on first use and returned by reference, so assigning to the result replaces the
    // opener for the whole program. An opener returns false when nothing could be started, and
    // callers then show the address instead.
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Empty until someone assigns it; resetAudio() does nothing while it is.
std::function<void()>& settings_about::resetAudioHook()
{
    static std::function<void()> hook;
    return hook;
}

// Empty by default. setVersionNumberFromQUVARAUrl() looks at it to decide whether the release
// notes button is enabled, so it has to be set before the version data arrives.
settings_about::ReleaseNotesFactory& settings_about::releaseNotesFactory()
{
    static ReleaseNotesFactory factory;
    return factory;
}

// Empty by default, in which case showNews() returns without opening a popup.
settings_about::NewsFactory& settings_about::newsFactory()
{
    static NewsFactory factory;
    return factory;
}

settings_about::settings_about(dj::common::updateChecker* checker, QWidget* parent)
    : settings_panel(SETTINGS_ABOUT, parent)
    , m_checker(checker)
{
    // build() has to come first: showUncheckedState() writes to the update button that it creates.
    build();
    showUncheckedState();
    if (m_checker)
        connect(m_checker, &dj::common::updateChecker::triggerAboutDataDownload, this,
            &settings_about::setVersionNumberFromQUVARAUrl);
}

settings_about::settings_about(QWidget* parent)
    : settings_about(nullptr, parent)
{ }

// Both widgets also have Qt parents. Deleting a child removes it from its parent, so the base
// destructor does not delete them a second time.
settings_about::~settings_about()
{
    delete m_news;
    delete m_credits;
}

// Compares dotted versions number by number and returns -1, 0 or 1. Missing segments count as 0,
// so "2" equals "2.0". "2.10" against "2.9.1" gives 1, because 10 > 9 is decided at the second
// segment, where a text comparison would say the opposite.
int settings_about::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Absurdly long segments do not fit and count as 0, as text does.
        const qulonglong l = i < left.size() ? left[i].trimmed().toULongLong() : 0;
        // A segment must be wholly numeric once trimmed: "3b" fails to parse and counts as 0,
        // which makes "1.3b" older than "1.3".
        const qulonglong r = i < right.size() ? right[i].trimmed().toULongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// Creates the page once, from the constructor. The order matters in two places: setupTop() before
// the shared font is taken from its button, and the help texts last, when the widgets they look up
// exist.
void settings_about::build()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("aboutScrollArea");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(settings_styles::scrollArea());
    // Built in place: moved into the scroll area afterwards, the page would be polished twice.
    auto* content = new QWidget(scroll->viewport());
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    auto* top = new QWidget(content);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(25, 0, 25, 25);
    topLayout->addWidget(setupTop());

    // m_checkUpdate was just created inside setupTop(). Its font, with letters spaced at 125
    // percent of normal, becomes the font for the headings and buttons below.
    QFont pageFont = m_checkUpdate->font();
    pageFont.setLetterSpacing(QFont::PercentageSpacing, 125);
    m_checkUpdate->setFont(pageFont);
    const QString buttonStyle = paletted(styled(pushButtonStyleSheet())) + QStringLiteral("QPushButton {min-width: 200px;}");
    // Captures by reference, so it must not outlive build(). The object name is more than a label:
    // the help table at the end finds widgets by it.
    auto makeButton = [&](QWidget* parent, const QString& text, const char* name) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(200, 30);
        b->setStyleSheet(buttonStyle);
        return b;
    };
    auto* thirdParty = makeButton(top, tr("Third Party Software"), "thirdPartySoftware");
    auto* youtube = makeButton(top, tr("Quvara on YouTube"), "quvaraOnYoutube");
    for (QPushButton* b : {thirdParty, youtube}) {
        b->setFont(pageFont);
        topLayout->addWidget(b);
        b->hide();
    }
    connect(thirdParty, &QPushButton::released, this, &settings_about::thirdPartySoftware);
    connect(youtube, &QPushButton::released, this, &settings_about::quvaraOnYoutube);
    contentLayout->addWidget(top);

    auto* line = new QFrame(content);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(4);
    line->setStyleSheet(styled(QStringLiteral("QFrame {color: rgb(0, 0, 0); background: rgb(0, 0, 0); border-top: 1px "
                                              "solid #333333; border-bottom: 1px solid #333333;}")));
    contentLayout->addWidget(line);

    auto* lower = new QHBoxLayout;
    lower->setContentsMargins(25, 0, 25, 25);
    lower->setSpacing(20);
    auto* tools = new QVBoxLayout;
    tools->setContentsMargins(25, 25, 25, 25);
    tools->setSpacing(20);
    auto* toolsLabel = new QLabel(tr("DIAGNOSTIC TOOLS"), content);
    toolsLabel->setFont(pageFont);
    toolsLabel->setStyleSheet(QStringLiteral("QLabel {color: #b3b3b3;};"));
    tools->addWidget(toolsLabel);
    auto* resetAudio = makeButton(content, tr("RESET AUDIO SETTINGS"), "hResetAudioSettings");
    auto* resetAll = makeButton(content, tr("RESET ALL SETTINGS"), "hResetAllSettings");
    auto* deleteDb = makeButton(content, tr("DELETE MUSIC DATABASE"), "hDeleteMusicDatabase");
    for (QPushButton* b : {resetAudio, resetAll, deleteDb})
        tools->addWidget(b);
    // The expanding spacer takes up the spare height and keeps the three buttons at the top of
    // their column.
    tools->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    connect(resetAudio, &QPushButton::released, this, &settings_about::resetAudio);
    connect(resetAll, &QPushButton::released, this, &settings_about::resetAllSettings);
    connect(deleteDb, &QPushButton::released, this, &settings_about::deleteMusicDatabase);
    lower->addLayout(tools);

    auto* vline = new QFrame(content);
    vline->setObjectName("vline");
    vline->setFrameShape(QFrame::VLine);
    vline->setFrameShadow(QFrame::Sunken);
    vline->setFixedWidth(4);
    vline->setStyleSheet(styled(QStringLiteral("QFrame {background: #000000; border-left: 1px solid #333333; "
                                               "border-right: 1px solid #333333;}")));
    lower->addWidget(vline);

    auto* newsColumn = new QVBoxLayout;
    newsColumn->setContentsMargins(25, 18, 25, 25);
    newsColumn->setSpacing(20);
    m_news = new QPushButton(tr("NEWS"), content);
    m_news->setObjectName("showNews");
    m_news->setFont(pageFont);
    // Measured from the translated caption in the font actually used, plus 10 pixels, so a longer
    // translation widens the button instead of being cut off.
    const int newsWidth = QFontMetrics(pageFont).horizontalAdvance(m_news->text()) + 10;
    m_news->setStyleSheet(paletted(styled(pushButtonStyleSheet()))
        + QStringLiteral("QPushButton {min-width: %1; }").arg(newsWidth));
    m_news->setFixedSize(newsWidth, 30);
    connect(m_news, &QPushButton::released, this, &settings_about::showNews);
    newsColumn->addWidget(m_news);
    newsColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    lower->addLayout(newsColumn);
    lower->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    contentLayout->addLayout(lower);

    // The scroll area takes ownership of the content from here on.
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // A child of the page but not part of its layout, so showing or hiding the credits does not
    // move the other widgets.
    m_credits = new Credits(this, programVersion());
    m_credits->hide();

    // Help texts keyed by object name. QT_TRANSLATE_NOOP only marks a string for translation and
    // leaves the literal unchanged; the "<br>" entries are line breaks and are not marked. A
    // renamed widget must be renamed here as well.
    const std::pair<const char*, QList<const char*>> infos[] = {
        {"checkUpdate",
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Shows whether a new version of Quvara is available."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "When an update is available, click to get it.")}},
        {"releaseNotes", {QT_TRANSLATE_NOOP("dj::view::GUIView", "Displays what's new in the latest version of Quvara.")}},
        {"socialMedia",
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Follow Quvara on YouTube, Twitter and Facebook."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "Click a logo to open the page in your web browser.")}},
        {"hResetAudioSettings",
            {QT_TRANSLATE_NOOP("dj::view::GUIView",
                "Allows you to restore the default audio settings for any Quvara certified controllers and sound "
                "cards.")}},
        {"hResetAllSettings",
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Allows you to restore all the settings, and restarts Quvara.")}},
        {"hDeleteMusicDatabase",
            {QT_TRANSLATE_NOOP("dj::view::GUIView", "Allows you to delete all your music database."), "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView",
                    "It will remove all the files from the song library, playlists, favorites, and restart Quvara."),
                "<br>",
                QT_TRANSLATE_NOOP("dj::view::GUIView", "It will NOT delete the music files from the Hard Drive.")}},
        {"showNews", {QT_TRANSLATE_NOOP("dj::view::GUIView", "Check the last news from the Quvara team.")}},
    };
    for (const auto& [name, texts] : infos) {
        addInfo(QLatin1String(name), texts);
        // Looks through the whole page, nested widgets included. A name that matches nothing
        // yields an empty list, so a mismatch shows up as missing help and not as an error.
        for (QWidget* widget : findChildren<QWidget*>(QLatin1String(name)))
            widget->installEventFilter(this);
    }
}

// Builds the banner and sets the members that the update code relies on: m_checkUpdate,
// m_releaseNotes, m_progress and m_socialButtons. The caller places the returned widget in a
// layout.
QWidget* settings_about::setupTop()
{
    auto* banner = new Banner(this);
    banner->resize(1024, 330);
    banner->setFixedHeight(330);
    auto* grid = new QGridLayout(banner);
    grid->setContentsMargins(0, 30, 20, 10);
    grid->addItem(new QSpacerItem(0, 75, QSizePolicy::Expanding, QSizePolicy::Fixed), 1, 1);

    QFont light(QStringLiteral("roboto"));
    light.setPointSize(12);
    light.setWeight(QFont::Weight(300));
    auto* version = new QLabel(tr("Version: %1").arg(programVersion()), banner);
    version->setObjectName("aboutVersion");
    version->setFont(light);
    version->setStyleSheet(styled(QStringLiteral("QLabel {color: #7f7f7f;};")));
    grid->addWidget(version, 2, 0);

    auto* social = new QWidget(banner);
    social->setObjectName("socialMedia");
    auto* socialGrid = new QGridLayout(social);
    socialGrid->setAlignment(Qt::AlignLeft);
    socialGrid->setSpacing(10);
    socialGrid->setContentsMargins(0, 0, 0, 20);
    auto* follow = new QLabel(tr("FOLLOW US ON:"), social);
    QFont bold(QStringLiteral("roboto"));
    bold.setPointSize(12);
    bold.setWeight(QFont::Weight(900));
    bold.setLetterSpacing(QFont::PercentageSpacing, 125);
    follow->setFont(bold);
    follow->setStyleSheet(QStringLiteral("QLabel {color: #b3b3b3};"));
    follow->setContentsMargins(0, 0, 0, 10);
    follow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    socialGrid->addWidget(follow, 0, 0, 1, 3);
    // The order is a contract with open_social_media(): a button's position here picks the key at
    // the same position there. Logo 1 is Twitter, so keys[1] must be the Twitter link.
    const char* logos[] = {":/about/res/youtube_logo_about.svg", ":/about/res/twitter_logo.svg", ":/about/res/facebook_logo.svg"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new SuperButton(social);
        b->setFixedSize(40, 40);
        b->setStyleSheet(QStringLiteral("QPushButton {border-image: url(%1); border: none;}").arg(QLatin1String(logos[i])));
        connect(b, &QPushButton::released, this, &settings_about::open_social_media);
        socialGrid->addWidget(b, 1, i);
        m_socialButtons << b;
    }
    grid->addWidget(social, 2, 2, 3, 1, Qt::AlignTop);

    auto* progressBlock = new QVBoxLayout;
    m_progress = new QProgressBar(banner);
    m_progress->setObjectName("updateProgress");
    m_progress->setValue(0);
    m_progress->setFixedHeight(3);
    m_progress->setMaximumWidth(197);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(styled(QStringLiteral("QProgressBar::chunk {width: 10px; }QProgressBar {text-align: center; "
                                                    "color: #ffffff;}QProgressBar::chunk {background-color: %1}")
                                         .arg(QStringLiteral("#5632ed"))));
    // Stays hidden until handle_update() starts a download. Its visibility also serves as the
    // "download running" flag for update_progress_bar() and error_received().
    m_progress->hide();
    progressBlock->addWidget(m_progress);
    progressBlock->addSpacing(5);
    grid->addLayout(progressBlock, 3, 0, Qt::AlignBottom);
    grid->addItem(new QSpacerItem(0, 50, QSizePolicy::Expanding, QSizePolicy::Fixed), 3, 1);

    auto* updateBlock = new QVBoxLayout;
    m_checkUpdate = new QPushButton(QStringLiteral("No update available"), banner);
    m_checkUpdate->setObjectName("checkUpdate");
    // Enabled later, and only when the published version is newer than the running one.
    m_checkUpdate->setEnabled(false);
    m_checkUpdate->setFixedSize(183, 50);
    QString small = pushButtonStyleSheet();
    // Shrinks the shared button font for this button, whose caption can run to two lines. If the
    // shared sheet stops containing exactly this text, the replacement silently does nothing.
    small.replace(QStringLiteral("font-size: 13px"), QStringLiteral("font-size: 11px"));
    m_checkUpdate->setStyleSheet(paletted(styled(small
        + QStringLiteral("QPushButton:disabled {border: 2px solid #60b1d6;}"))) + QStringLiteral("QPushButton {min-width: 183px;}"));
    // Without a checker there is nothing to report, so the button is not shown at all.
    m_checkUpdate->setVisible(m_checker != nullptr);
    connect(m_checkUpdate, &QPushButton::released, this, &settings_about::get_update);
    updateBlock->addWidget(m_checkUpdate);
    auto* notesRow = new QHBoxLayout;
    notesRow->addSpacing(10);
    m_releaseNotes = new QPushButton(banner);
    m_releaseNotes->setObjectName("releaseNotes");
    m_releaseNotes->setFlat(true);
    // Has no caption and cannot be clicked until a version number is known.
    m_releaseNotes->setEnabled(false);
    m_releaseNotes->setCursor(Qt::PointingHandCursor);
    m_releaseNotes->setFocusPolicy(Qt::NoFocus);
    QString notesStyle = QStringLiteral("QPushButton {border: none; background: transparent; color: #b3b3b3; font-size: 12px; "
                                        "font-style: italic; text-decoration: underline; text-align: left;}");
    m_releaseNotes->setStyleSheet(styled(notesStyle));
    connect(m_releaseNotes, &QPushButton::released, this, &settings_about::release_notes);
    notesRow->addWidget(m_releaseNotes);
    updateBlock->addLayout(notesRow);
    grid->addLayout(updateBlock, 4, 0, Qt::AlignBottom);

    auto* notice = new QLabel(banner);
    notice->setObjectName("aboutNotice");
    notice->setTextFormat(Qt::RichText);
    // Short enough that the link, the only way to the credits, stays within the banner.
    notice->setText(tr("Quvara is free software (GNU GPL).") + QLatin1Char(' ')
        + QStringLiteral("<a href=\"about\" style=\"color: #7f7f7f; text-decoration: underline;\">")
        + tr("About Quvara</a>"));
    notice->setFont(light);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("QLabel {color: #7f7f7f};"));
    // QLabel does not open links itself by default; it emits linkActivated, and the href value is
    // ignored by the slot. The closing anchor tag is part of the translated text, so translations
    // have to keep it.
    connect(notice, &QLabel::linkActivated, this, &settings_about::aboutQuvara);
    grid->addWidget(notice, 5, 0);
    return banner;
}

void settings_about::showUncheckedState()
{
    // Once a version has been received its result stays on the button. Without this test, each
    // showing of the page would overwrite "Update available".
    if (!m_checker || !m_latestVersion.isEmpty())
        return;
    m_checkUpdate->setText(
        m_checker->isConfigured() ? QStringLiteral("No update available") : tr("Update check\nnot configured"));
}

// Runs when the checker reports its data. An empty number leaves the page as it was, including any
// earlier result.
void settings_about::setVersionNumberFromQUVARAUrl()
{
    if (!m_checker)
        return;
    const QString version = m_checker->getSoftwareVersionForCurrentOS().number.trimmed();
    if (version.isEmpty())
        return;
    m_latestVersion = version;
    m_releaseNotes->setEnabled(bool(releaseNotesFactory()));
    m_releaseNotes->setText(tr("What's new in version ") + version);
    // Strictly newer: an equal or older published version keeps the button disabled. With "1.4"
    // running, "1.4.0" compares as 0 and is no update, while "1.4.1" is.
    const bool newer = compareVersions(version, programVersion()) > 0;
    m_checkUpdate->setText(newer ? tr("Update available") : tr("No update available"));
    m_checkUpdate->setEnabled(newer);
}

void settings_about::get_update()
{
    if (!m_checker)
        return;
    // Two ways to update. If no web page is needed, the user is asked first and handle_update()
    // carries on from the answer; otherwise the click goes straight to the browser.
    if (!m_checker->updateNeedsWebPage()) {
        auto* box = new settings_about_message_box(
            QStringLiteral("Quvara"), tr("Are you sure you want to update to version %1 ?").arg(m_latestVersion), 1);
        connect(box, &settings_about_message_box::userResult, this, &settings_about::handle_update);
        ModalDialogManager::instance()->addDialog(box);
        return;
    }
    // Acceptance is reported only if the page really opened. On failure the user gets the address
    // to open by hand.
    if (m_checker->openUpdateWebPage())
        reportUsageEvent(TrackingEvents::update_accepted, m_latestVersion);
    else
        browserDidNotStart(QUrl(m_checker->getSoftwareVersionForCurrentOS().url));
}

void settings_about::browserDidNotStart(const QUrl& url)
{
    // The address is shown whole, so that it can be typed into a browser by hand.
    auto* box = new settings_about_message_box(QStringLiteral("Quvara"),
        tr("The web browser could not be started to open %1").arg(url.toDisplayString()), 0);
    ModalDialogManager::instance()->addDialog(box);
}

// Receives 1 for Yes from the message box; anything else is counted as a refusal and ends here.
void settings_about::handle_update(int answer)
{
    if (!m_checker)
        return;
    if (answer != 1) {
        reportUsageEvent(TrackingEvents::update_refused, m_latestVersion);
        return;
    }
    // If the setup download cannot be started, nothing has changed yet: no bar, no disabled
    // buttons, no usage event.
    if (!m_checker->get_setup())
        return;
    m_progress->show();
    m_checkUpdate->setEnabled(false);
    // Apply stays off during the download. error_received() and cancel_settings() turn it on
    // again.
    emit set_apply_button_enable(false);
    reportUsageEvent(TrackingEvents::update_accepted, m_latestVersion);
}

void settings_about::update_progress_bar(qint64 received, qint64 total)
{
    // isVisibleTo(this) asks whether the bar would show if the page did, so progress is still
    // recorded while the page itself is hidden. A total of 0 would divide by zero.
    if (!m_progress->isVisibleTo(this) || total == 0)
        return;
    // Computed in double before rounding down: 512 of 2048 bytes gives 25.
    m_progress->setValue(int(double(received) * 100.0 / double(total)));
}

// Ends a download's display and frees Apply, whether or not the bar was showing. An empty message
// does the same without opening an error box.
void settings_about::error_received(QString message)
{
    if (m_progress->isVisibleTo(this)) {
        m_progress->setValue(0);
        m_progress->hide();
    }
    emit set_apply_button_enable(true);
    if (!message.isEmpty())
        ModalDialogManager::instance()->addDialog(new settings_about_message_box(tr("Error"), message, 0));
}

// The page has no values to store, so applying just cancels the checker's commands, hides the bar
// and reports success.
bool settings_about::apply_settings()
{
    if (m_checker)
        m_checker->cancel_commands();
    m_progress->hide();
    return true;
}

void settings_about::cancel_settings()
{
    if (m_checker)
        m_checker->cancel_commands();
    m_progress->hide();
    // Needed because handle_update() may have switched Apply off.
    emit set_apply_button_enable(true);
}

void settings_about::release_notes()
{
    if (!releaseNotesFactory())
        return;
    // The factory may return null, and then no dialog is opened.
    if (QWidget* popup = releaseNotesFactory()(this, m_checker)) {
        popup->setFixedSize(1000, 651);
        ModalDialogManager::instance()->addDialog(popup);
    }
}

// Kept in memory only; showNews() prefers this text to the stored one.
void settings_about::receive_last_news(dj::common::News news)
{
    m_lastNews = news.content;
}

void settings_about::showNews()
{
    // Falls back to the stored news when none has been received, and keeps the decoded text so the
    // setting is not read again. Stored "%C3%A9" becomes a single "é".
    if (m_lastNews.isEmpty()) {
        // Decoded leniently: text that is not percent-encoded or not UTF-8 still reads.
        const QString stored = settings_manager::instance()->get_property(SETTINGS_ABOUT, QStringLiteral("news-content"));
        m_lastNews = QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
    }
    if (m_lastNews.isEmpty() || !newsFactory())
        return;
    // The popup keeps the callback and may still call it after this page is gone; the guarded
    // pointer is null by then and the click is dropped.
    QPointer<settings_about> self(this);
    if (QWidget* popup = newsFactory()(this, m_lastNews, [self](const QString& link) {
            if (self)
                self->handleUrl(link);
        }))
        ModalDialogManager::instance()->addDialog(popup);
}

// Each link is passed on through the signal first. Links that begin with "cmd", in either case,
// then also hide the settings window.
void settings_about::handleUrl(const QString& link)
{
    emit newsLinkClicked(link);
    if (link.startsWith(QLatin1String("cmd"), Qt::CaseInsensitive))
        settings_manager::instance()->hide_settings_window(false);
}

void settings_about::hideCredits()
{
    if (m_credits->isVisible())
        m_credits->hide();
}

// Opens a link from the settings if it is a valid http or https URL and silently ignores it
// otherwise. QUrl lowercases the scheme, so "HTTPS:" passes, while a bare host name has an empty
// scheme and is ignored.
void settings_about::openStoredLink(const char* key)
{
    const QUrl url(settings_manager::instance()->get_property(SETTINGS_ABOUT, QLatin1String(key)).trimmed(),
        QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    if (urlOpener() && !urlOpener()(url))
        browserDidNotStart(url);
}

void settings_about::aboutQuvara(const QString&)
{
    // The same link opens and closes the credits.
    m_credits->setVisible(!m_credits->isVisible());
}

void settings_about::open_social_media()
{
    hideCredits();
    // The sender tells which logo was clicked. Called other than through a button's signal, the
    // lookup gives -1 and no link is opened.
    const qsizetype index = m_socialButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    const char* keys[] = {kYoutubeFeedKey, kTwitterKey, kFacebookKey};
    if (index >= 0 && index < 3)
        openStoredLink(keys[index]);
}

void settings_about::thirdPartySoftware()
{
    hideCredits();
    // Built as a file URL, so the opener hands the document to whichever program the desktop uses
    // for it.
    const QUrl notes = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/ThirdPartiesSoftware.rtf"));
    if (urlOpener() && !urlOpener()(notes))
        browserDidNotStart(notes);
}

void settings_about::quvaraOnYoutube()
{
    hideCredits();
    openStoredLink(kYoutubeKey);
}

// The window is shown before it is asked for. If it is not a settings_window the cast gives null,
// and the page is simply not selected.
void settings_about::show_about_window()
{
    auto* store = settings_manager::instance();
    store->show_settings_window(true);
    if (auto* window = qobject_cast<settings_window*>(store->settingsWindow()))
        window->enableWindow(static_cast<SettingsPageBase*>(this));
}

void settings_about::resetAudio()
{
    if (resetAudioHook())
        resetAudioHook()();
}

// Used by the reset actions to explain why they stopped; the answer is not looked at.
void settings_about::tell(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quvara"), text, QMessageBox::Ok, this);
    box.setStyleSheet(styled(commonDialogStyleSheet()));
    view::SkinPrompt::instance().execMessageBox(box);
}

// Asks, acts and then offers a restart, all with one box. The action runs only after YES and must
// return false if it failed, having told the user itself; the restart question is then skipped.
void settings_about::resetQuestion(const QString& question, const QString& restartNotice, const std::function<bool()>& action)
{
    auto centred = [](const QString& text) {
        // Only the opening tag goes through the theme conversion; the message is added afterwards
        // and cannot be altered by it.
        return styled(QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">") + text
            + QStringLiteral("</center>"));
    };
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("Quvara"));
    box.setText(centred(question));
    QPushButton* yes = box.addButton(tr("YES"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("NO"), QMessageBox::NoRole);
    for (QPushButton* b : {yes, no})
        b->setStyleSheet(boxButtonStyle());
    box.setDefaultButton(yes);
    box.setStyleSheet(styled(commonDialogStyleSheet()));
    box.setIconPixmap(warningIcon());
    if (view::SkinPrompt::instance().execMessageBox(box) != yes || !action())
        return;
    // The same two buttons get new captions, so comparing the result with yes still works.
    // Choosing RESTART LATER leaves the reset done and the program running.
    box.setText(centred(restartNotice));
    yes->setText(tr("RESTART NOW"));
    no->setText(tr("RESTART LATER"));
    if (view::SkinPrompt::instance().execMessageBox(box) == yes)
        settings_manager::instance()->forceRestartApp();
}

void settings_about::resetAllSettings()
{
    resetQuestion(tr("Are you sure you want to reset Quvara to default settings?"),
        tr("The settings will be reset on restart."), [this] {
            // Backup, removal and resetXml() run in that order, and a failure in either of the
            // first two returns before resetXml(). With no config file there is nothing to save,
            // so the reset goes straight ahead.
            const QString config = toUniversalSeparators(get_user_directory() + QStringLiteral("/config.xml"));
            if (QFileInfo::exists(config)) {
                QString error;
                // An empty result means that no backup was made; the reason is in error.
                if (dbase::backupForTool(config, QStringLiteral("reset"), &error).isEmpty()) {
                    tell(tr("The settings were not reset, because they could not be backed up.") + QLatin1Char('\n')
                        + error);
                    return false;
                }
                if (!QFile::remove(config)) {
                    tell(tr("The settings file could not be deleted; nothing was reset."));
                    return false;
                }
            }
            settings_manager::instance()->resetXml();
            return true;
        });
}

void settings_about::deleteMusicDatabase()
{
    resetQuestion(tr("Are you sure you want to reset the audio Library?"), tr("The database will be reset on restart."),
        [this] {
            auto* library = dbase::FPlaylistDatabase::getInstance();
            // The path is asked of the library itself, not assembled from a default folder. If no
            // file exists there, the backup is skipped and resetDb() runs at once.
            const QString file = library->GetDatabasePath();
            // The library in use, wherever it is, is kept beside itself before it is reset.
            if (QFileInfo::exists(file) && dbase::backupBeside(file).isEmpty()) {
                tell(tr("The library was not reset, because it could not be backed up beside %1.")
                        .arg(QDir::toNativeSeparators(file)));
                return false;
            }
            library->resetDb();
            return true;
        });
}

void settings_about::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    // The catalogue address may have been set since the page was built.
    showUncheckedState();
    reportUsagePageShown(QStringLiteral("settings_about"));
}

void settings_about::hideEvent(QHideEvent* event)
{
    // Acts only if the credits are still visible at this point, before the base class handles the
    // event.
    hideCredits();
    settings_panel::hideEvent(event);
}

} // namespace dj
