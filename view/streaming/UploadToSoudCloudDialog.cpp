/*
 * Collects the details of one recording in a form, turns them into request fields and hands them
 * to a TrackUploader, whose signals drive the second half of the dialog. Two frames take turns:
 * the form is shown first, and the first progress report replaces it with the bar, the link and
 * the copy button. The account's token is copied in by fillAccount() and has to be there before
 * uploadButtonSlot() builds the request. Without a connected account the dialog hides and waits
 * for the accounts page to signal setAvatarAndVisible(). A non-null m_uploader marks an upload as
 * started and blocks a second one until onCancel() clears it.
 */
#include "view/streaming/UploadToSoudCloudDialog.h"

#include "core/ConstantsTables.h"
#include "core/SettingsCategory_enum.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/upload/CommandLineInfo.h"
#include "services/upload/TrackUploader.h"
#include "view/skin/SkinPrompt.h"
#include "view/streaming/StreamingAccountsView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// Field names of the upload request, used as property keys on CommandLineInfo. The values given
// for the asset and artwork fields are file paths, not file contents.
const QString kOauthToken = QStringLiteral("oauth_token");
const QString kClientId = QStringLiteral("client_id");
const QString kAssetData = QStringLiteral("track[asset_data]");
const QString kTrackLicense = QStringLiteral("track[license]");
const QString kTrackTitle = QStringLiteral("track[title]");
const QString kTrackTags = QStringLiteral("track[tag_list]");
const QString kTrackSharing = QStringLiteral("track[sharing]");
const QString kPublic = QStringLiteral("public");
// Serves both as the sharing value sent and as the label that stands in for a secret link in the
// usage reports.
const QString kPrivate = QStringLiteral("private");
const QString kArtworkData = QStringLiteral("track[artwork_data]");

// Inside a QDialog push buttons are auto-default unless told otherwise, and the focused one would
// then take the Enter key. Switching that off leaves Enter to Upload, which is made the default
// explicitly.
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumSize(100, 30);
    b->setAutoDefault(false);
    return b;
}

// Scales twice, keeping the aspect ratio each time, so the width has the last word: a 200x100
// picture for an 80x80 label becomes 160x80 and then 80x40. A null picture is passed through,
// since there is nothing to scale.
QPixmap fitted(const QPixmap& picture, const QSize& size)
{
    if (picture.isNull())
        return picture;
    return picture.scaledToHeight(size.height(), Qt::FastTransformation).scaledToWidth(size.width(), Qt::FastTransformation);
}

// Null means that no upload can start yet, whether the accounts object is absent or SoundCloud is
// not connected. The constructor and reset() choose between showing the form and waiting by this
// result.
streaming::SoundCloudProfile* connectedProfile()
{
    streaming::StreamingAccounts* accounts = streaming::StreamingAccounts::find();
    if (!accounts || !accounts->isScConnected())
        return nullptr;
    return accounts->getSoundCloudProfile();
}

} // namespace

// The combo box is filled from this list in this order, and its current index is then used to look
// up dataValues(). The texts are translated once, on the first call.
const QStringList& UploadToSoudCloudDialog::displayValues()
{
    static const QStringList values {QObject::tr("Select your license"), QObject::tr("No rights reserved"),
        QObject::tr("All rights reserved"), QObject::tr("Creative Commons BY"), QObject::tr("Creative Commons BY-NC"),
        QObject::tr("Creative Commons BY-ND"), QObject::tr("Creative Commons BY-SA"),
        QObject::tr("Creative Commons BY-NC-ND"), QObject::tr("Creative Commons BY-NC-SA")};
    return values;
}

// Position is the only link to displayValues(): index 3 shows "Creative Commons BY" and sends
// "cc-by". An entry added, removed or moved in one list needs the same change in the other.
const QStringList& UploadToSoudCloudDialog::dataValues()
{
    static const QStringList values {QString(), QStringLiteral("no-rights-reserved"),
        QStringLiteral("all-rights-reserved"), QStringLiteral("cc-by"), QStringLiteral("cc-by-nc"),
        QStringLiteral("cc-by-nd"), QStringLiteral("cc-by-sa"), QStringLiteral("cc-by-nc-nd"),
        QStringLiteral("cc-by-nc-sa")};
    return values;
}

// Construction ends by showing the dialog or by opening the accounts page, so the caller need not
// call show(). The widgets must all exist before SkinDialog() and the connections, which use them.
UploadToSoudCloudDialog::UploadToSoudCloudDialog(const QString& filePath, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_filePath(filePath)
{
    setObjectName(QStringLiteral("UploadToSoudCloudDialog"));
    setWindowTitle(tr("Share on SoundCloud"));
    setWindowModality(Qt::WindowModal);
    resize(kWidth, kHeight);
    setMaximumSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 0);
    layout->setSpacing(4);

    auto* account = new QHBoxLayout;
    m_avatar = new QLabel(QStringLiteral("TextLabel"), this);
    m_avatar->setFixedSize(40, 40);
    m_user = new QLabel(QStringLiteral("TextLabel"), this);
    m_settings = button(tr("Settings"), this);
    account->addWidget(m_avatar);
    account->addWidget(m_user);
    account->addStretch();
    account->addWidget(m_settings);
    layout->addLayout(account);

    // Everything shown during and after the upload sits in this frame, so one hide() or show()
    // switches it as a whole. The form has a frame of its own for the same reason.
    m_progressFrame = new QFrame(this);
    m_progressFrame->setMaximumHeight(150);
    auto* progress = new QVBoxLayout(m_progressFrame);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(2);
    m_progress = new QProgressBar(m_progressFrame);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setFixedHeight(22); // leaves room for the link and its button at the uploading height
    m_info = new QLabel(QStringLiteral("InfoLabel"), m_progressFrame);
    m_info->setFixedWidth(kInfoWidth);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignCenter);
    m_linkLabel = new QLabel(QStringLiteral("TextLabel"), m_progressFrame);
    m_linkLabel->setWordWrap(true);
    m_linkLabel->setAlignment(Qt::AlignCenter);
    m_copyLink = button(tr("Copy Link"), m_progressFrame);
    progress->addWidget(m_progress);
    progress->addWidget(m_info, 0, Qt::AlignHCenter);
    progress->addWidget(m_linkLabel);
    progress->addWidget(m_copyLink, 0, Qt::AlignHCenter);
    layout->addWidget(m_progressFrame);

    m_uploadFrame = new QFrame(this);
    m_uploadFrame->setMaximumHeight(200);
    auto* form = new QGridLayout(m_uploadFrame);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);
    form->addWidget(new QLabel(tr("Title:"), m_uploadFrame), 0, 0);
    m_title = new QLineEdit(m_uploadFrame);
    form->addWidget(m_title, 0, 1, 1, 2);
    form->addWidget(new QLabel(tr("Tags:"), m_uploadFrame), 1, 0);
    m_tags = new QTextEdit(m_uploadFrame);
    m_tags->setAcceptRichText(false);
    m_tags->setMaximumSize(300, 40);
    form->addWidget(m_tags, 1, 1);
    form->addWidget(new QLabel(tr("License:"), m_uploadFrame), 2, 0);
    auto* licenceRow = new QHBoxLayout;
    m_licence = new QComboBox(m_uploadFrame);
    m_hiddenButton = new QPushButton(QStringLiteral("PushButton"), m_uploadFrame);
    licenceRow->addWidget(m_licence);
    licenceRow->addWidget(m_hiddenButton);
    licenceRow->addStretch();
    form->addLayout(licenceRow, 2, 1);

    auto* coverRow = new QHBoxLayout;
    m_cover = new QLabel(QStringLiteral("TextLabel"), m_uploadFrame);
    m_cover->setFixedSize(80, 80);
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setStyleSheet(QStringLiteral("background:#666666; color:#E6E6E6; border: 1px solid #595959;"));
    auto* coverText = new QVBoxLayout;
    coverText->addWidget(new QLabel(tr("Upload a picture for your sound"), m_uploadFrame));
    m_choose = button(tr("Choose..."), m_uploadFrame);
    coverText->addWidget(m_choose, 0, Qt::AlignLeft);
    coverRow->addWidget(m_cover);
    coverRow->addLayout(coverText);
    coverRow->addStretch();
    auto* separator = new QFrame(m_uploadFrame);
    separator->setFrameShape(QFrame::VLine);
    coverRow->addWidget(separator);
    auto* sharing = new QVBoxLayout;
    auto* radios = new QHBoxLayout;
    m_public = new QRadioButton(tr("Public"), m_uploadFrame);
    m_private = new QRadioButton(tr("Private"), m_uploadFrame);
    radios->addWidget(m_public);
    radios->addWidget(m_private);
    sharing->addLayout(radios);
    m_privateNote = new QLabel(tr("Upload as \"Private\" to get a secret link to share"), m_uploadFrame);
    m_networkNote = new QLabel(tr("Private sounds are not shared to your network"), m_uploadFrame);
    sharing->addWidget(m_privateNote);
    sharing->addWidget(m_networkNote);
    coverRow->addLayout(sharing);
    form->addLayout(coverRow, 3, 0, 1, 3);
    layout->addWidget(m_uploadFrame);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_upload = button(tr("Upload"), this);
    m_upload->setDefault(true);
    m_cancel = button(tr("Cancel"), this);
    buttons->addWidget(m_upload);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    layout->addWidget(status);

    // The labels were created with placeholder texts, which must not show before real data
    // arrives.
    for (QLabel* label : {m_avatar, m_user, m_info, m_linkLabel, m_cover})
        label->clear();
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(m_cover);

    // Done before the radio buttons are connected, so privatePublic() does not run here. It need
    // not: both notes start visible, which is right for Private.
    m_progressFrame->hide();
    m_private->setChecked(true);
    m_progress->setRange(0, 100);
    // Changing a window flag hides a widget that is already visible, so this has to come before
    // show().
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SkinDialog();

    m_licence->addItems(displayValues());

    connect(m_upload, &QPushButton::clicked, this, &UploadToSoudCloudDialog::uploadButtonSlot);
    // Progress passes through the dialog's own signal: updateUploadProgress() turns bytes into a
    // percentage and emits it, and setUpdatedProgress() draws it. Other listeners can follow the
    // same percentage. The scLink signal and setLink() work the same way for the result.
    connect(this, &UploadToSoudCloudDialog::updateProgress, this, &UploadToSoudCloudDialog::setUpdatedProgress);
    connect(m_cancel, &QPushButton::clicked, this, &UploadToSoudCloudDialog::onCancel);
    connect(m_public, &QRadioButton::toggled, this, &UploadToSoudCloudDialog::privatePublic);
    connect(m_private, &QRadioButton::toggled, this, &UploadToSoudCloudDialog::privatePublic);
    connect(m_choose, &QPushButton::clicked, this, &UploadToSoudCloudDialog::getCoverFilePath);
    connect(m_copyLink, &QPushButton::clicked, this, &UploadToSoudCloudDialog::copyLinkToClipboard);
    connect(m_settings, &QPushButton::clicked, this, &UploadToSoudCloudDialog::onLogOut);
    connect(this, &UploadToSoudCloudDialog::scLink, this, &UploadToSoudCloudDialog::setLink);

    // Must be set before connectPage(), which does nothing while the page is null.
    m_page = settings_manager::instance()->getSettingsPannel(SETTINGS_CONNECT);
    m_tags->setPlainText(QStringLiteral("QUVARA"));
    m_hiddenButton->hide();
    connectPage();

    if (connectedProfile()) {
        fillAccount();
        show();
    } else {
        waitForAccount();
    }
}

UploadToSoudCloudDialog::~UploadToSoudCloudDialog()
{
    disconnectPage();
    // The uploader aborts a running request when it goes; its late reports have no receiver.
    if (m_uploader)
        m_uploader->disconnect(this);
}

// Needs the finished licence box and the size set by the constructor. The radio rules are appended
// before the conversions so that their colours are converted together with the common sheet.
void UploadToSoudCloudDialog::SkinDialog()
{
    setWindowIcon(QIcon(QStringLiteral(":/sampler/res/sc-upload.ico")));
    // The common sheet leaves the radio indicators to the style, which drew the unchecked
    // one in the dialog's own background: "Public" showed as plain text.
    QString sheet = commonDialogStyleSheet()
        + QStringLiteral("QRadioButton::indicator{ width: 10px; height: 10px; border-radius: 6px; "
                         "border: 1px solid #b3b3b3; background: #191919; }\n"
                         "QRadioButton::indicator:checked{ background: #60b1d6; }\n");
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);
    m_licence->view()->setAlternatingRowColors(true);
    // Freezes the dialog at its current size. setUpdatedProgress() later replaces the fixed
    // height, while the width stays.
    setFixedSize(size());
}

// The page is known here only as a QObject, so the signal is matched by its text at run time;
// renaming it or changing its parameter would still compile but fail to connect. The connection
// converts to bool, so a failed attempt leaves the flag false.
void UploadToSoudCloudDialog::connectPage()
{
    if (m_page && !m_pageConnected)
        m_pageConnected = connect(m_page, SIGNAL(setSoundCloudUploadDialogVisible(bool)), this,
            SLOT(setAvatarAndVisible(bool)), Qt::UniqueConnection);
}

void UploadToSoudCloudDialog::disconnectPage()
{
    if (m_page && m_pageConnected)
        disconnect(m_page, SIGNAL(setSoundCloudUploadDialogVisible(bool)), this, SLOT(setAvatarAndVisible(bool)));
    m_pageConnected = false;
}

// If the window or the page is missing, the settings window is still requested but no page is
// selected.
void UploadToSoudCloudDialog::openAccountsPage()
{
    auto* store = settings_manager::instance();
    store->show_settings_window(true);
    SettingsWindowBase* window = store->settingsWindow();
    SettingsPageBase* page = store->getSettingsPannel(SETTINGS_CONNECT);
    if (window && page)
        window->enableWindow(page);
}

void UploadToSoudCloudDialog::waitForAccount()
{
    hide();
    openAccountsPage();
}

// Copies the account into the dialog, including the token that the next upload sends. Without a
// profile the earlier values stay as they are.
void UploadToSoudCloudDialog::fillAccount()
{
    streaming::StreamingAccounts* accounts = streaming::StreamingAccounts::find();
    streaming::SoundCloudProfile* profile = accounts ? accounts->getSoundCloudProfile() : nullptr;
    if (!profile)
        return;
    setAvatarLabel(QPixmap::fromImage(profile->getAvatarPixmap()));
    setConnToken(profile->getToken());
    setUserLabel(profile->getUsername());
}

void UploadToSoudCloudDialog::setAvatarLabel(const QPixmap& picture)
{
    m_avatar->setPixmap(fitted(picture, m_avatar->size()));
}

void UploadToSoudCloudDialog::setUserLabel(const QString& name)
{
    m_user->setText(name);
}

// Called by the accounts page. The account is filled in before the dialog appears, so the user
// does not see an empty or outdated name first; false simply hides the dialog.
void UploadToSoudCloudDialog::setAvatarAndVisible(bool visible)
{
    const StreamingAccountsView* view = StreamingAccountsView::find();
    if (visible && view && view->getSoundCloudWidget())
        fillAccount();
    setVisible(visible);
}

// Checks the connection again, since the user may have signed in or out in the meantime, and takes
// the same two ways as the constructor: the account filled in and shown, or hidden with the
// accounts page open.
void UploadToSoudCloudDialog::reset()
{
    m_progressFrame->hide();
    m_private->setChecked(true);
    m_progress->setRange(0, 100);
    if (!connectedProfile()) {
        waitForAccount();
        return;
    }
    fillAccount();
    show();
}

// Reads the form once and freezes it into m_properties, so edits made after the click do not reach
// the request. Title, licence and sharing are set every time, while tags and cover are left out
// when there are none.
void UploadToSoudCloudDialog::uploadButtonSlot()
{
    // One upload per dialog: the form gives way to the progress once it runs.
    if (m_uploader)
        return;
    // Properties can be left over when their uploader is gone. Deleting through a null QPointer is
    // harmless, so the first upload needs no test.
    delete m_properties;
    m_properties = new upload::CommandLineInfo(this);
    m_properties->setProperty(kOauthToken, m_accessToken);
    m_properties->setProperty(kClientId, streaming::StreamingEndpoints::soundcloudClientId());
    m_properties->setProperty(kAssetData, m_filePath);
    // value() returns a default string for an index outside the list, such as the -1 of a combo
    // box without a selection, where operator[] would assert.
    m_properties->setProperty(kTrackLicense, dataValues().value(m_licence->currentIndex()));

    const QString title = m_title->text().isEmpty() ? QStringLiteral("No Title") : m_title->text();
    m_properties->setProperty(kTrackTitle, title);
    // Only the text on the label is shortened to kInfoWidth pixels, with an ellipsis at the end;
    // the request keeps the full title.
    const QString shown = m_info->fontMetrics().elidedText(title, Qt::ElideRight, kInfoWidth);
    m_info->setText(QLatin1Char('"') + shown + QLatin1Char('"') + QLatin1Char('\n') + tr(" is now available at"));

    const QString tags = m_tags->toPlainText();
    if (!tags.isEmpty())
        m_properties->setProperty(kTrackTags, tags);
    m_properties->setProperty(kTrackSharing, m_public->isChecked() ? kPublic : kPrivate);
    if (!m_coverPath.isEmpty())
        m_properties->setProperty(kArtworkData, m_coverPath);

    // The properties must be complete by now, and both signals are connected before UploadTrack()
    // so that a report made during that call is not lost.
    m_uploader = new upload::TrackUploader(this, m_properties);
    connect(m_uploader, &upload::TrackUploader::uploadProgress, this, &UploadToSoudCloudDialog::updateUploadProgress);
    connect(m_uploader, &upload::TrackUploader::uploadFinished, this, &UploadToSoudCloudDialog::uploadFinished);
    m_uploader->UploadTrack();
}

// The fraction is cut, not rounded: 250 of 1000 bytes gives 25, and 999 of 1000 gives 99. Testing
// the total first also keeps the division away from zero.
void UploadToSoudCloudDialog::updateUploadProgress(qint64 sent, qint64 total)
{
    // An unknown total (0 or -1) gives a value the bar ignores, but still the progress view.
    if (total <= 0) {
        emit updateProgress(-1);
        return;
    }
    emit updateProgress(int(float(sent) / float(total) * 100.0f));
}

// The first call swaps the form for the progress frame and lowers the dialog to kUploadingHeight;
// later calls only move the bar. isHidden() tells whether the frame itself was hidden, so the swap
// also works while the whole dialog is not visible.
void UploadToSoudCloudDialog::setUpdatedProgress(int percent)
{
    if (percent >= 0 && percent <= 100)
        m_progress->setValue(percent);
    if (m_progressFrame->isHidden()) {
        m_progressFrame->show();
        m_uploadFrame->hide();
        m_upload->hide();
        setFixedHeight(kUploadingHeight);
    }
}

// A public upload reports its link as the label, a private one reports "private" and a failed one
// reports "Upload failed".
void UploadToSoudCloudDialog::uploadFinished(bool ok, const QString& link)
{
    const QString result = ok ? link : QStringLiteral("Upload failed");
    // The button keeps its connection to onCancel(), so Close also releases the uploader and the
    // properties.
    m_cancel->setText(tr("Close"));
    emit scLink(result);
    // A private sound's link carries its secret: the usage reports name only the outcome.
    const bool secret = ok && m_properties && m_properties->getProperty(kTrackSharing) == kPrivate;
    const QString label = secret ? kPrivate : result;
    reportUsageEvent(TrackingEvents::SoundCloud_upload, label);
    trackUsageEvent(TrackingEvents::SoundCloud_upload, 0, 0, label, QString());
}

// Keeps the raw link for the clipboard and shows an escaped copy, so that quotes or ampersands
// cannot break the markup. Both values go into one arg() call, which replaces the markers in a
// single pass; with chained calls a link containing "%2F" would have its "%2" taken for the
// colour's marker.
void UploadToSoudCloudDialog::setLink(const QString& link)
{
    m_link = link;
    const QString colour = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#60b1d6");
    m_linkLabel->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2\">%1</a>").arg(link.toHtmlEscaped(), colour));
    m_linkLabel->setTextFormat(Qt::RichText);
    m_linkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_linkLabel->setOpenExternalLinks(true);
}

void UploadToSoudCloudDialog::copyLinkToClipboard()
{
    QApplication::clipboard()->setText(m_link);
}

// Connected to both radio buttons, so one change of choice runs it twice. It reads m_public
// instead of the signal's argument, which makes both runs end in the same state.
void UploadToSoudCloudDialog::privatePublic()
{
    const bool notes = !m_public->isChecked();
    m_privateNote->setVisible(notes);
    m_networkNote->setVisible(notes);
}

// The image is decoded here to prove that it can be read and to draw the preview; the upload
// itself is given the path.
void UploadToSoudCloudDialog::getCoverFilePath()
{
    const QString path = SkinPrompt::instance().getOpenFileName(
        this, tr("Open Image"), QString(), tr("Image Files (*.png *.jpg *.bmp)"));
    // A cancelled chooser keeps the picture chosen before, which the label still shows.
    if (path.isEmpty())
        return;
    const QImage image = QImageReader(path).read();
    if (image.isNull()) {
        QMessageBox box(
            QMessageBox::Information, tr("Cover Image"), tr("Cannot load %1.").arg(path), QMessageBox::Ok, this);
        SkinPrompt::instance().execMessageBox(box);
        // A picture that cannot be read also drops the one chosen before. Path and preview are
        // cleared together, so an empty label means that no artwork is sent.
        m_coverPath.clear();
        m_cover->clear();
        return;
    }
    m_coverPath = path;
    m_cover->setPixmap(fitted(QPixmap::fromImage(image), m_cover->size()));
}

// Serves Cancel during an upload, Close after it and Cancel on an untouched form, hence the tests
// for null.
void UploadToSoudCloudDialog::onCancel()
{
    if (m_uploader) {
        // Aborting reports a failure the closing dialog has no use for.
        m_uploader->disconnect(this);
        m_uploader->CancelUpload();
        // Deferred deletion takes place once control is back in the event loop, so the object
        // outlives the calls still running on it.
        m_uploader->deleteLater();
        // The QPointer would stay set until the deferred deletion happens. Clearing it now lets
        // uploadButtonSlot() accept a new upload at once.
        m_uploader = nullptr;
    }
    if (m_properties)
        m_properties->deleteLater(); // after the uploader, which reads it
    m_properties = nullptr;
    // Otherwise a later sign-in on the accounts page would bring the closed dialog back.
    disconnectPage();
    close();
}

// Signs nobody out by itself: it takes the user to the accounts page and closes. The page is
// disconnected first, so a change of account made there does not reopen this dialog.
void UploadToSoudCloudDialog::onLogOut()
{
    openAccountsPage();
    disconnectPage();
    close();
}

} // namespace dj::view
