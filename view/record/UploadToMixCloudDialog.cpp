/*
 * Collects title, description, cover, tags and track list for a recording and posts them with the
 * audio to Mixcloud. The constructor fills the table from the recording's log and shows the
 * dialog, or starts a sign-in first when no token is held. Pressing Upload checks the form, builds
 * a streamed multipart body and sends it; replyFinished then reads the JSON answer and passes each
 * outcome to showFinalMessage, which emits uploadEnded. A set m_reply marks a transfer under way,
 * and the account data comes from the shared MixCloudManager.
 */
#include "view/record/UploadToMixCloudDialog.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "services/upload/MixCloudManager.h"
#include "services/upload/UploadBody.h"
#include "services/upload/UploadManager.h"
#include "view/skin/SkinPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMixcloudUpload, "quvara.mixcloud.upload")

namespace dj::view {

namespace {

const char* const kDialogStyle = "QWidget{background:#262626;color:#b3b3b3;}QLabel{font-family:\"roboto\";font-size:13px;}"
                                 "QTableWidget{alternate-background-color:#2e2e2e;}";

// The palette conversion runs in both themes, after the light-theme one where that applies.
QString themed(const char* text)
{
    QString sheet = QString::fromLatin1(text);
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

QPixmap fitted(const QPixmap& picture, const QSize& size)
{
    // Qt warns when a null pixmap is scaled, so it is handed back as it is. Otherwise both steps
    // keep the proportions and the width has the last word: 200 by 100 for an 80 by 80 label
    // becomes 160 by 80, then 80 by 40.
    if (picture.isNull())
        return picture;
    return picture.scaledToHeight(size.height(), Qt::FastTransformation).scaledToWidth(size.width(), Qt::FastTransformation);
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumSize(100, 30);
    // Buttons in a QDialog are auto-default, so Enter in a text field could press one of them.
    // Switching that off leaves Enter to Upload, which is made the default below.
    b->setAutoDefault(false);
    return b;
}

} // namespace

UploadToMixCloudDialog::UploadToMixCloudDialog(const QString& recordingPath, QWidget* parent)
    : QDialog(parent)
    , m_path(recordingPath)
    , m_network(new QNetworkAccessManager())
{
    setObjectName(QStringLiteral("UploadToMixCloudDialog"));
    setWindowTitle(tr("Upload to MixCloud"));
    resize(672, 631);
    setStyleSheet(themed(kDialogStyle));
    // The log must be loaded before the table is built, because the number of events sets the
    // number of rows.
    m_log.loadRecordingInfoFile(recordingPath);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_avatar = new QLabel(this);
    m_avatar->setFixedSize(40, 40);
    m_userName = new QLabel(QStringLiteral("TextLabel"), this);
    auto* settings = button(tr("Settings"), this);
    top->addWidget(m_avatar);
    top->addWidget(m_userName);
    top->addStretch();
    top->addWidget(settings);
    layout->addLayout(top);

    m_progressWidget = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(m_progressWidget);
    m_progress = new QProgressBar(m_progressWidget);
    m_progress->setValue(0);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setMinimumSize(44, 30);
    m_progress->setMaximumHeight(50);
    m_info = new QLabel(QStringLiteral("InfoLabel"), m_progressWidget);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setWordWrap(true);
    m_info->setMinimumWidth(540);
    m_link = new QLabel(m_progressWidget);
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setWordWrap(true);
    // These two settings make the link in the label clickable and open it in the desktop browser.
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_link->setOpenExternalLinks(true);
    m_copyLink = button(tr("Copy Link"), m_progressWidget);
    progressLayout->addWidget(m_progress);
    progressLayout->addWidget(m_info);
    progressLayout->addWidget(m_link);
    progressLayout->addWidget(m_copyLink, 0, Qt::AlignHCenter);
    layout->addWidget(m_progressWidget);

    m_editWidget = new QWidget(this);
    auto* edit = new QVBoxLayout(m_editWidget);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Title:"), m_editWidget), 0, 0, Qt::AlignRight);
    m_title = new QLineEdit(m_editWidget);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Description:"), m_editWidget), 1, 0, Qt::AlignRight);
    m_description = new QPlainTextEdit(m_editWidget);
    m_description->setToolTip(tr("A description for the upload. Maximum of 1000 characters."));
    grid->addWidget(m_description, 1, 1);
    auto* coverColumn = new QVBoxLayout;
    m_cover = new QLabel(tr("Cover"), m_editWidget);
    m_cover->setFixedSize(80, 80);
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setStyleSheet(themed("background:#666666; color:#E6E6E6; border: 1px solid #595959;"));
    m_cover->setToolTip(tr("A picture for the upload. The file should not be larger than 10485760 bytes."));
    auto* choose = button(tr("Choose..."), m_editWidget);
    coverColumn->addWidget(m_cover);
    coverColumn->addWidget(choose);
    grid->addLayout(coverColumn, 1, 2);
    grid->addWidget(new QLabel(tr("Tags:"), m_editWidget), 2, 0, Qt::AlignRight);
    m_tags = new QLineEdit(m_editWidget);
    grid->addWidget(m_tags, 2, 1, 1, 2);
    edit->addLayout(grid);

    const QList<RecordingEvent> events = m_log.getRecordingEvents();
    // The extra rows stay blank for tracks added by hand; buildBody skips them if they are not
    // filled.
    m_table = new QTableWidget(int(events.size()) + kExtraRows, 3, m_editWidget);
    m_table->setHorizontalHeaderLabels({tr("Time(seconds)"), tr("Artist"), tr("Title")});
    m_table->setToolTip(tr("Rows missing artist or title will be silently ignored"));
    // Rows can be dragged into another order, and buildBody numbers the tracks in that order. With
    // overwrite off, a dropped row is inserted between others instead of replacing their cells.
    m_table->setDragDropMode(QAbstractItemView::InternalMove);
    m_table->setDefaultDropAction(Qt::MoveAction);
    m_table->setDragDropOverwriteMode(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setDefaultSectionSize(110);
    m_table->horizontalHeader()->setMinimumSectionSize(110);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(25);
    // Each cell gets an item first, since item returns null for an empty cell and the loop below
    // writes through that pointer. Row headings count from 1.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        m_table->setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
        for (int column = 0; column < 3; ++column)
            m_table->setItem(row, column, new QTableWidgetItem());
    }
    for (int i = 0; i < events.size(); ++i) {
        // Adding 0.5 before the cut rounds to whole seconds: 12.6 becomes 13 and 12.4 becomes 12.
        // Whole numbers matter because buildBody parses this cell as an integer.
        m_table->item(i, 0)->setText(QString::number(qint64(events[i].start + 0.5)));
        m_table->item(i, 1)->setText(events[i].artist);
        m_table->item(i, 2)->setText(events[i].song);
    }
    edit->addWidget(m_table);
    m_status = new QLabel(m_editWidget);
    m_status->setAlignment(Qt::AlignRight);
    edit->addWidget(m_status);
    layout->addWidget(m_editWidget);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_upload = button(tr("Upload"), this);
    m_upload->setDefault(true);
    m_cancel = button(tr("Cancel"), this);
    bottom->addWidget(m_upload);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    auto* manager = upload::MixCloudManager::instance();
    connect(settings, &QPushButton::clicked, this, [this] {
        showSettingsWindow();
        close();
    });
    // This is how the dialog appears after a sign-in: the manager reports the profile, and the
    // window shows itself with the old message and progress cleared. The connection is kept so
    // that the destructor can cut it.
    m_profileConnection = connect(manager, &upload::MixCloudManager::profileUpdated, this, [this] {
        updatedProfileInfo();
        show();
        m_info->clear();
        m_progress->setValue(0);
    });
    m_avatarConnection = connect(manager, &upload::MixCloudManager::avatarLoaded, this, [this] { updateAvatar(); });
    // Copies the plain link from m_shareLink, not the HTML that the label holds.
    connect(m_copyLink, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_shareLink); });
    connect(m_upload, &QPushButton::clicked, this, &UploadToMixCloudDialog::uploadPressed);
    connect(m_cancel, &QPushButton::clicked, this, &UploadToMixCloudDialog::cancelPressed);
    connect(choose, &QPushButton::clicked, this, &UploadToMixCloudDialog::getCoverFilePath);

    m_progressWidget->hide();
    m_tags->setText(QStringLiteral("#quvara "));
    // The dialog shows itself, so the caller need not. Without a token it stays hidden while the
    // sign-in runs, which is why the manager's signals are connected above, before this point.
    if (!manager->accessToken().isEmpty()) {
        updatedProfileInfo();
        show();
    } else {
        hide();
        showSettingsWindow();
    }
}

// Aborting a running reply emits finished, so replyFinished can still run from here; the labels it
// writes to exist until the base class deletes the children. The network manager was created
// without a parent, so it is released by hand, and later, once the abort has unwound.
UploadToMixCloudDialog::~UploadToMixCloudDialog()
{
    disconnectMixCloudManager();
    if (m_reply)
        m_reply->abort();
    m_network->deleteLater();
}

// Cuts just the two stored connections to the shared manager; the dialog's connections to its own
// buttons and reply stay.
void UploadToMixCloudDialog::disconnectMixCloudManager()
{
    disconnect(m_profileConnection);
    disconnect(m_avatarConnection);
}

// Returns without waiting for the sign-in; its result arrives through profileUpdated.
void UploadToMixCloudDialog::showSettingsWindow()
{
    upload::MixCloudManager::instance()->authenticate();
}

void UploadToMixCloudDialog::updatedProfileInfo()
{
    updateAvatar();
    const QVariantMap profile = upload::MixCloudManager::instance()->profile();
    // Gives "Name(user)"; a value missing from the profile is left empty.
    m_userName->setText(profile.value(QStringLiteral("name")).toString() + QLatin1Char('(')
        + profile.value(QStringLiteral("username")).toString() + QLatin1Char(')'));
}

void UploadToMixCloudDialog::updateAvatar()
{
    m_avatar->setPixmap(fitted(upload::MixCloudManager::instance()->avatar(), m_avatar->size()));
}

void UploadToMixCloudDialog::getCoverFilePath()
{
    const QString path = SkinPrompt::instance().getOpenFileName(
        this, tr("Open Image"), QString(), tr("Image Files (*.png *.jpg *.bmp)"));
    // A cancelled chooser keeps the picture chosen before.
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    // The picture is decoded now, so a file that cannot be read as an image is reported here and
    // not found out during the upload.
    const QImage image = reader.read();
    if (image.isNull()) {
        QMessageBox box(QMessageBox::Information, tr("Cover Image"), tr("Cannot load %1.").arg(path), QMessageBox::Ok, this);
        SkinPrompt::instance().execMessageBox(box);
        // With the path empty, buildBody leaves the picture part out.
        m_coverPath.clear();
        return;
    }
    m_coverPath = path;
    m_cover->setPixmap(fitted(QPixmap::fromImage(image), m_cover->size()));
}

// The title is the one field that is required. The message goes to the status line under the
// table, and the form stays open for editing.
bool UploadToMixCloudDialog::validateUpload()
{
    if (m_title->text().isEmpty()) {
        m_status->setText(tr("Your upload must have a title!"));
        return false;
    }
    return true;
}

// Assembles the parts in sending order: audio, title, cover, description, tags, track sections and
// the closing boundary. The body comes back already opened for reading, as a post needs it, and no
// part may be added after that.
upload::UploadBody* UploadToMixCloudDialog::buildBody(QObject* parent)
{
    using upload::UploadManager;
    auto* body = new upload::UploadBody(parent);
    const auto text = [&](const QString& name, const QString& value) {
        body->appendBytes(UploadManager::withCrLf(UploadManager::AddTextPart(name, value.toUtf8(), {})));
    };
    // Files stream unchanged between their CR LF framing; one that can't be read is left out.
    const auto file = [&](const QString& name, const QString& path) {
        // Opening the file for a test comes before the header is appended, so no header is left in
        // the body without its content.
        QFile probe(path);
        if (path.isEmpty() || !probe.open(QIODevice::ReadOnly))
            return;
        probe.close();
        body->appendBytes(UploadManager::withCrLf(UploadManager::filePartHeader(name, QFileInfo(path).fileName())));
        body->appendFile(path);
        // The line break ends the file's content, so that the next boundary begins on a line of
        // its own.
        body->appendBytes("\r\n");
    };
    file(QStringLiteral("mp3"), m_path);
    text(QStringLiteral("name"), m_title->text());
    if (!m_coverPath.isEmpty())
        file(QStringLiteral("picture"), m_coverPath);
    // The cut is made on characters before the conversion to UTF-8, so the part can hold more
    // bytes than the limit.
    text(QStringLiteral("description"), m_description->toPlainText().left(kMaxDescription));
    // Spaces separate tags and repeated spaces add none: "#quvara  house" gives "#quvara" and
    // "house", numbered 0 and 1. Tags beyond kMaxTags are dropped.
    const QStringList tags = m_tags->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < std::min<int>(kMaxTags, int(tags.size())); ++i)
        text(QStringLiteral("tags-%1-tag").arg(i), tags[i]);
    // Counts the rows that are sent, not the table rows, so the section numbers have no gaps: with
    // rows 0 and 2 filled and row 1 blank, the sections are 0 and 1.
    int k = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto cell = [&](int column) {
            // A cell may have no item, for instance after rows were moved, and then counts as
            // empty.
            const QTableWidgetItem* item = m_table->item(row, column);
            return item ? item->text() : QString();
        };
        if (cell(1).isEmpty() || cell(2).isEmpty())
            continue;
        text(QStringLiteral("sections-%1-artist").arg(k), cell(1));
        text(QStringLiteral("sections-%1-song").arg(k), cell(2));
        bool ok = false;
        // A time that is not a whole number, such as "12.5" or an empty cell, omits the start
        // time, while artist and song are still sent.
        const int start = cell(0).toInt(&ok, 10);
        if (ok)
            text(QStringLiteral("sections-%1-start_time").arg(k), QString::number(start));
        ++k;
    }
    // The two dashes after the boundary mark the end of the multipart body.
    body->appendBytes(QByteArray("--") + UploadManager::kBoundary + "--");
    body->open(QIODevice::ReadOnly);
    return body;
}

void UploadToMixCloudDialog::uploadPressed()
{
    // A second press during a transfer does nothing, as m_reply is set until replyFinished clears
    // it.
    if (!validateUpload() || m_reply)
        return;
    // The progress panel takes the form's place. The link and its copy button stay hidden until
    // showFinalMessage is told of a success.
    m_progressWidget->show();
    m_editWidget->hide();
    m_upload->hide();
    m_info->setText(tr("Upload in progress, please wait..."));
    m_link->hide();
    m_copyLink->hide();

    // Built without a parent because the reply that will own it does not exist yet.
    upload::UploadBody* body = buildBody(nullptr);
    // The address carries the access token, as the service asks: it is never logged or shown.
    QUrl url(upload::MixCloudManager::apiEndpoint() + QStringLiteral("/upload/"));
    // Percent-encoding keeps characters in the token from being read as query syntax: a plus sign
    // becomes %2B. Strict mode takes the text as already encoded.
    url.setQuery(QStringLiteral("access_token=") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                      upload::MixCloudManager::instance()->accessToken())),
        QUrl::StrictMode);
    QNetworkRequest request(url);
    upload::UploadManager::setStreamedMultipartBody(request, body->size());
    request.setRawHeader("accept", "application/json; charset=utf-8");
    if (!upload::UploadManager::endpointAllowed(url)) {
        qCWarning(lcMixcloudUpload) << "refused: the upload endpoint is not https:" << url.host();
        // The whole address is replaced, token query included, by one that cannot be reached. The
        // request then fails like any other, so replyFinished still reports the end and
        // uploadEnded is emitted.
        request.setUrl(QUrl(QStringLiteral("http://0.0.0.0:0/refused")));
    }
    m_reply = m_network->post(request, body);
    // The body must live until the reply has finished reading it; as the reply's child it is
    // deleted along with it.
    body->setParent(m_reply);
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        // Qt reports a total of 0 or -1 when there is nothing to measure, and the test avoids
        // dividing by it. Otherwise 25 of 200 bytes gives 12.5, cut to 12.
        if (total > 0)
            m_progress->setValue(int(float(sent) * 100.0f / float(total)));
    });
    // The lambda keeps its own copy of the pointer, so it names this reply whatever m_reply holds
    // by then.
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    // Counts uploads started, not uploads that succeeded.
    dj::reportUsageEvent(dj::TrackingEvents::MixCloud_upload, QStringLiteral("MixCloud_upload"));
}

void UploadToMixCloudDialog::replyFinished(QNetworkReply* reply)
{
    // The reply is deleted later because this runs inside its own finished signal; its data stays
    // readable until the function returns. Clearing m_reply first allows another upload.
    reply->deleteLater();
    m_reply = nullptr;
    // Without an HTTP answer, as after an abort or a lost connection, the status is 0 and the
    // generic message at the end applies.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = upload::MixCloudManager::readLimited(reply);
    QJsonParseError parse {};
    // Parsed before the outcome is known, because success and the 400 and 403 errors both answer
    // in JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    const auto parseFailed = [&] {
        showFinalMessage(false, QStringLiteral("error parsing jsonResult: ") + parse.errorString(), body);
    };
    if (reply->error() == QNetworkReply::NoError) {
        if (parse.error != QJsonParseError::NoError) {
            parseFailed();
            return;
        }
        const QJsonValue result = doc.object().value(QStringLiteral("result"));
        // A missing result or one of another type becomes an empty object, which leads to "Link
        // not found".
        const QJsonObject object = result.isObject() ? result.toObject() : QJsonObject();
        if (object.contains(QStringLiteral("key"))) {
            // The link is set before the final message, which makes the label and the copy button
            // visible.
            setShareLink(upload::MixCloudManager::webEndpoint() + object.value(QStringLiteral("key")).toVariant().toString());
            showFinalMessage(true, tr("Upload completed!"), body);
        } else {
            showFinalMessage(false, tr("Link not found"), body);
        }
        return;
    }
    // Logs the path without the query, since the query holds the access token.
    qCInfo(lcMixcloudUpload) << "upload failed:" << reply->url().path() << status;
    if (status == 400 || status == 403) {
        if (parse.error != QJsonParseError::NoError) {
            parseFailed();
            return;
        }
        const QJsonValue errorValue = doc.object().value(QStringLiteral("error"));
        const QJsonObject error = errorValue.isObject() ? errorValue.toObject() : QJsonObject();
        const QString type = error.value(QStringLiteral("type")).toString();
        // The service no longer accepts the sign-in. The stored account is dropped before a new
        // sign-in starts, and the dialog hides until profileUpdated shows it again.
        if (type == QLatin1String("OAuthException")) {
            showFinalMessage(false, error.value(QStringLiteral("message")).toString(), body);
            upload::MixCloudManager::instance()->disconnectFromMixCloud();
            hide();
            showSettingsWindow();
            return;
        }
        if (type == QLatin1String("RateLimitException")) {
            showFinalMessage(false,
                QStringLiteral("Rate limit exception, please retry after ")
                    + error.value(QStringLiteral("retry_after")).toVariant().toString() + QStringLiteral(" seconds"),
                body);
            return;
        }
    }
    showFinalMessage(false, QStringLiteral("Upload error: ") + reply->errorString(), body);
}

void UploadToMixCloudDialog::setShareLink(const QString& link)
{
    m_shareLink = link;
    const QString colour = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#60b1d6");
    // The link is escaped because it lands in HTML twice, as target and as text. One arg call
    // fills both places in a single pass, so a "%2F" inside the link is not mistaken for the
    // colour's placeholder.
    m_link->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2\">%1</a>").arg(link.toHtmlEscaped(), colour));
}

// Every finished upload ends here. The flag decides whether link and copy button show, Cancel
// turns into Close, and the signal goes out last, when the dialog is already up to date.
void UploadToMixCloudDialog::showFinalMessage(bool ok, const QString& message, const QByteArray&)
{
    m_info->setText(message);
    m_link->setVisible(ok);
    m_copyLink->setVisible(ok);
    m_cancel->setText(tr("Close"));
    emit uploadEnded(ok);
}

void UploadToMixCloudDialog::cancelPressed()
{
    // The recording files stay whatever happens to the upload.
    if (m_reply)
        m_reply->abort();
    // The abort above emits finished, so the upload is reported as failed through replyFinished as
    // well as the window being closed.
    close();
}

} // namespace dj::view
