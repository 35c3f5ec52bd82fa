/*
 * Turns drags and drops over a rectangle of the skin into load, sample or error actions for one
 * channel. An application-wide event filter catches drag events sent to widgets overlapping the
 * zone and passes them to the zone's own handlers, so a drop works even on a control lying above
 * it. Entering and moving decide whether the cursor shows acceptance; the drop then sorts the
 * payload into streaming, file URLs or the program's own drag format, in that order. Results leave
 * as do_action signals, which reach the hub once initConnections has run. The payload check is one
 * function shared by every zone.
 */
#include "view/skin/dropzone_view.h"

#include "core/DragAndDrop.h"
#include "core/paths.h"
#include "view/skin/GUIView.h"
#include "view/skin/button_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QWindow>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace dj::view {

namespace {

// Held in a function-local static, so it is constructed on first use, whatever the order in which
// other static objects start up. It begins empty, which isDataSupported treats as "use the
// built-in test".
dropzone_view::DataSupportedCheck& supportedCheck()
{
    static dropzone_view::DataSupportedCheck check;
    return check;
}

bool isStreamingDrop(const QMimeData* mime)
{
    const QString text = mime->text();
    return text == QLatin1String("BEATPORT://") || text == QLatin1String("SOUNDCLOUD://")
        || text == QLatin1String("TIDAL://");
}

// A drag of local files, which a deck or pad zone takes even where it cannot play them, so
// that the drop can say why.
bool isLocalFileDrop(const QMimeData* mime)
{
    return mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile();
}

} // namespace

// Returns the reason a local file can't be played, or an empty string when there is no objection.
// URLs that aren't local files also give an empty string, so the caller must check those
// separately. The checks run from name to entry to target to permission, so the first message
// found is the most specific.
QString dropzone_view::dropRefusal(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The name as the file system holds it: bytes, which need not be UTF-8.
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Stateless makes a multi-byte sequence cut off at the end of the name count as an error
    // instead of being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8.decode(raw);
    if (utf8.hasError())
        return tr("Cannot play %1: its name is not valid UTF-8").arg(shown);
    if (raw.contains('\n') || raw.contains('\r')) {
        // Shows the break as a visible backslash and letter, which keeps the message on one line.
        shown.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        return tr("Cannot play %1: its name holds a line break").arg(shown);
    }
    struct stat entry {};
    // lstat looks at the entry itself without following a link, so a dangling link passes here and
    // gets its own message below.
    if (::lstat(raw.constData(), &entry) != 0)
        return tr("File %1 does not exist. Please relocate.").arg(shown);
    struct stat target {};
    if (::stat(raw.constData(), &target) != 0) {
        // errno is read straight after stat, before another call can overwrite it.
        if (errno == ELOOP)
            return tr("Cannot play %1: it is a link that leads back to itself").arg(shown);
        if (S_ISLNK(entry.st_mode)) {
            QByteArray to(4096, '\0');
            const ssize_t length = ::readlink(raw.constData(), to.data(), size_t(to.size()));
            // readlink adds no terminator and returns -1 on failure, so the buffer is cut to the
            // length reported, or to nothing.
            to.resize(length > 0 ? qsizetype(length) : 0);
            // Both arguments go into one arg call, so a "%2" inside the file name isn't taken for
            // the second placeholder.
            return tr("Cannot play %1: it is a link to %2, which does not exist").arg(shown, QString::fromUtf8(to));
        }
        return tr("Cannot play %1: it cannot be opened").arg(shown);
    }
    if (S_ISDIR(target.st_mode))
        return tr("Cannot play %1: it is a folder, not an audio file").arg(shown);
    if (!S_ISREG(target.st_mode))
        return tr("Cannot play %1: it is not a regular file").arg(shown);
    if (::access(raw.constData(), R_OK) != 0)
        return tr("Cannot play %1: it may not be read").arg(shown);
    return {};
}

void dropzone_view::setDataSupportedCheck(DataSupportedCheck check)
{
    // Replaces the check for all zones at once; passing an empty function brings the built-in test
    // back.
    supportedCheck() = std::move(check);
}

bool dropzone_view::isDataSupported(const QMimeData* mime)
{
    if (!mime)
        return false;
    // An installed check decides alone: the built-in test below isn't consulted when it says no.
    if (supportedCheck())
        return supportedCheck()(mime);
    return isStreamingDrop(mime) || (mime->hasUrls() && !mime->urls().isEmpty())
        || mime->hasFormat(QLatin1String(kDndMimeType));
}

// The descriptor is split at semicolons: field 0 names the channel and field 1 is a number sent
// along with loaded paths. A missing or non-numeric second field gives 0.
dropzone_view::dropzone_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    m_channel = get_channel_id_by_name(fields.value(0));
    bool ok = false;
    m_number = fields.value(1).toInt(&ok, 10);
    if (!ok)
        m_number = 0;
    setAcceptDrops(true);
    if (qApp)
        qApp->installEventFilter(this);
    // Placed beneath its siblings, the zone leaves mouse input to the controls above it; their
    // drag events come back through the event filter.
    lower();
    if (parent) {
        // Qt delivers drag events only to widgets that accept drops, so the parent's descendants
        // must accept them for the filter to see any. This covers just the widgets that exist now;
        // ones added later aren't switched on here.
        for (QWidget* widget : parent->findChildren<QWidget*>()) {
            const auto* button = qobject_cast<button_view*>(widget);
            if (button && button->getDefaultAction() == UIActionEnum::toggle_effect)
                continue;
            widget->setAcceptDrops(true);
        }
    }
    setProperty("dropzone", 0);
}

dropzone_view::~dropzone_view()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void dropzone_view::initConnections(GUIView* hub)
{
    // A zone connected again (a panel rebuilt under the same hub) must still load once per drop.
    connect(this, &dropzone_view::do_action, hub, &GUIView::receive_action, Qt::UniqueConnection);
    connect(this, &dropzone_view::send_error, hub, &GUIView::received_error, Qt::UniqueConnection);
    connect(hub, &GUIView::send_audio_property_changed, this, &dropzone_view::received_audio_property_changed,
        Qt::UniqueConnection);
}

void dropzone_view::setChannel(int channel)
{
    m_channel = channel;
}

void dropzone_view::resize_received(float fx, float fy)
{
    // Scales from the stored base geometry, not the current one, so repeated resizes don't add up
    // rounding. Fractions are cut off: a base x of 101 at factor 1.5 gives 151.
    setGeometry(int(float(m_basePos.x()) * fx), int(float(m_basePos.y()) * fy), int(float(m_baseSize.width()) * fx),
        int(float(m_baseSize.height()) * fy));
}

void dropzone_view::received_audio_property_changed(AUDIOEnum, int, QVariant)
{ }

// Sees the events of every object in the application's main thread, so it must return false
// quickly for those that aren't its own. Returning true consumes the event, even when the handler
// refused the payload.
bool dropzone_view::eventFilter(QObject* watched, QEvent* event)
{
    // The native window gets a drag event before any widget does; letting it through allows Qt to
    // find the widget under the cursor. Hidden zones take nothing.
    if (watched->isWindowType() || !isVisible())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Drag enter and move events both derive from QDropEvent, so this cast holds for all three
        // types.
        auto* drop = static_cast<QDropEvent*>(event);
        // The position is relative to the watched widget, so it goes through global coordinates to
        // be compared with this zone's rectangle.
        const QPoint inside = mapFromGlobal(widget->mapToGlobal(drop->position().toPoint()));
        if (!rect().contains(inside))
            return false;
        if (type == QEvent::DragEnter)
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        else if (type == QEvent::DragMove)
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        else
            dropEvent(drop);
        return true;
    }
    // A leave event carries no position to test, so just the zone's own is handled.
    if (type == QEvent::DragLeave && watched == this) {
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return true;
    }
    return false;
}

void dropzone_view::dragEnterEvent(QDragEnterEvent* event)
{
    // Channels up to 9999 also accept local files that fail the support check, since dropEvent
    // answers those with a message.
    event->setAccepted(isDataSupported(event->mimeData()) || (m_channel <= 9999 && isLocalFileDrop(event->mimeData())));
}

void dropzone_view::dragMoveEvent(QDragMoveEvent* event)
{
    event->setAccepted(isDataSupported(event->mimeData()) || (m_channel <= 9999 && isLocalFileDrop(event->mimeData())));
}

void dropzone_view::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

control_value dropzone_view::pathValue(const QString& path) const
{
    control_value value = control_value::string(path);
    value.number = m_number;
    return value;
}

void dropzone_view::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime) {
        event->ignore();
        return;
    }
    if (isStreamingDrop(mime)) {
        event->accept();
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && m_channel <= 999)
            emit do_action(UIActionEnum::load, m_channel, pathValue(urls.first().toLocalFile()));
        return;
    }
    if (mime->hasUrls()) {
        event->accept();
        const QList<QUrl> urls = mime->urls();
        if (urls.isEmpty())
            return;
        // A file that cannot be played is named with the reason, and nothing is loaded: the
        // decks that play go on.
        QString refusal = dropRefusal(urls.first());
        // Catches a file that is sound on disk but fails the support check, which the drag
        // handlers let in on purpose.
        if (refusal.isEmpty() && urls.first().isLocalFile() && !isDataSupported(mime))
            refusal = tr("Cannot play %1: it is not a file type this program plays").arg(urls.first().toLocalFile());
        if (!refusal.isEmpty()) {
            control_value value(CONTROL_AUTO, 0.0);
            value.text = refusal;
            emit do_action(UIActionEnum::browser_error, m_channel, value);
            return;
        }
        QString path = urls.first().toLocalFile();
        // If the plain conversion names no existing file, a second reading of the URL is tried,
        // and existence is tested again after the separators are converted.
        if (!QFileInfo::exists(path))
            path = getGoodURLString(urls.first());
        path = toUniversalSeparators(path);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            control_value value(CONTROL_AUTO, 0.0);
            value.text = tr("File %1 does not exist. Please relocate.").arg(path);
            emit do_action(UIActionEnum::browser_error, m_channel, value);
            return;
        }
        // The channel number picks the action: up to 999 loads a track, above that up to 9999
        // loads a sample, and higher channels emit nothing although the drop was accepted.
        if (m_channel <= 999) {
            emit do_action(UIActionEnum::load, m_channel, pathValue(path));
        } else if (m_channel <= 9999) {
            control_value value = pathValue(path);
            value.extra = path;
            emit do_action(UIActionEnum::sample_load, m_channel, value);
        }
        return;
    }
    if (mime->hasFormat(QLatin1String(kDndMimeType))) {
        event->accept();
        DragAndDropData data;
        getDNDDataFromMime(data, mime);
        // The action goes to the source deck with the target as its value: deck 3 dropped on
        // channel 1005 emits drag2sample on channel 3 carrying 1005.
        if (m_channel >= 1001 && m_channel <= 9999) {
            // Only a deck's loop becomes a sample.
            if (data.source >= 1 && data.source <= 4)
                emit do_action(UIActionEnum::drag2sample, data.source, control_value(CONTROL_AUTO, m_channel));
        } else if (m_channel <= 999 && m_channel != data.source && !data.path.isEmpty() && data.source >= 0
            && data.source <= 4) {
            // Only a deck (or the library, 0) hands a track to another deck.
            emit do_action(UIActionEnum::load, m_channel, pathValue(data.path));
        }
        return;
    }
    event->ignore();
}

} // namespace dj::view
