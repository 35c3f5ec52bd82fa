/*
 * Builds one entry of the category strip from a static table that maps a category to its title,
 * icon and icon scale. The constructor lays out icon, label and options button, then init() fills
 * the first two from the table, and setIconOnly() turns the same widget into the compact strip
 * form. The static lookups read the same table, so titles, icons and strip order are changed in
 * one place. Drops are taken for CAT_PLAYLISTS only; file URLs and the program's own drag format
 * both leave through one signal as a list of URLs.
 */
#include "browser/CategoryItem.h"

#include "core/AudioRecords.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "view/skin/logo_view.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>

namespace dj::view {

using namespace dj::dbase;

namespace {

// Titles are stored untranslated: QT_TRANSLATE_NOOP only marks them for extraction, and
// getStringForCategory() translates at each call. The context given there must match the one in
// the table, or the lookup falls back to the English text.
struct StripEntry
{
    int category;
    const char* title;
    const char* icon;
    double scale;
};

// Table order is strip order, because stripCategories() walks it from the start. A category left
// out here gets no row, an empty title and no icon.
const StripEntry kStripEntries[] = {
    {CAT_DEMOS, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Demos"), ":/browser/icon_demo.svg", 1.0},
    {CAT_PLAYLISTS, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Playlists"), ":/browser/icon_playlist.svg", 1.0},
    {CAT_FINDER, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Finder"), ":/browser/icon_folder.svg", 1.0},
    {CAT_SAMPLER, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Sampler"), ":/browser/icon_sampler_list.svg", 1.0},
    {CAT_ITUNES, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "iTunes"), ":/browser/icon_itunes.svg", 1.0},
    {CAT_BEATPORT, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Beatport"), ":/browser/icon_beatport.svg", 1.0},
    {CAT_SOUNDCLOUD, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "SoundCloud"), ":/browser/icon_soundcloud.svg", 1.0},
    {CAT_TIDAL, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Tidal"), ":/browser/icon-white-rgb.svg",
        0.08995978427220391},
    {CAT_REKORDBOX, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Rekordbox xml"), ":/browser/XMLIcon.svg",
        0.12142857142857143},
    {CAT_SERATO, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Serato crates"), ":/browser/icon_seratocrate.svg",
        0.3090909090909091},
    {CAT_RECORDINGS, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Recordings"), ":/browser/icon_recordings.svg", 1.0},
    {CAT_HISTORY, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "History"), ":/browser/icon_history.svg", 1.0},
    {CAT_FAVORITES, QT_TRANSLATE_NOOP("dj::view::CategoryItem", "Favorites"), ":/browser/icon_toprated.svg", 1.0},
};

// Linear search in which the first match wins. Returns null for a category without an entry, so
// callers test the result before using it.
const StripEntry* stripEntry(int category)
{
    for (const StripEntry& entry : kStripEntries)
        if (entry.category == category)
            return &entry;
    return nullptr;
}

QString themedSheet(const char* sheet)
{
    return dj::app_settings::instance().convertStyleSheetIfLightTheme(QString::fromLatin1(sheet));
}

} // namespace

CategoryItem::CategoryItem(QWidget* parent, CATEGORY category)
    : QWidget(parent)
    , m_category(category)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CategoryItemWidget"));
    resize(94, 32);
    setMinimumSize(20, 25);
    setMaximumSize(1000, 100);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(8);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_icon = new logo_view(this);
    m_icon->setObjectName(QStringLiteral("widgetIcon"));
    m_icon->setFixedSize(14, 14);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelCategoryName"));
    // Placeholder only: init() below replaces it with the category's title, or with an empty
    // string when the table has no entry.
    m_label->setText(QCoreApplication::translate("CategoryItemWidget", "TextLabel"));
    m_button = new SvgButton(this);
    m_button->setObjectName(QStringLiteral("buttonOptions"));
    m_button->setFixedSize(14, 14);
    m_layout->addWidget(m_icon);
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_button);

    // The QWidget selector matches child widgets as well, so the label gets a sheet of its own to
    // keep its background transparent.
    setStyleSheet(themedSheet("QWidget{background:#1F1F1D;} "));
    m_label->setStyleSheet(themedSheet("QLabel{color:#D2D2D2;background:transparent;}"));
    // Hidden until showButton(true), so strip entries show no options button unless asked to.
    m_button->hide();
    connect(m_button, &SvgButton::clicked, this, &CategoryItem::buttonClicked);
    init();
    if (category == CAT_PLAYLISTS) {
        setAcceptDrops(true);
        setProperty("dropzone", 0);
    }
}

QString CategoryItem::getStringForCategory(CATEGORY category)
{
    const StripEntry* entry = stripEntry(category);
    return entry ? QCoreApplication::translate("dj::view::CategoryItem", entry->title) : QString();
}

QString CategoryItem::iconForCategory(CATEGORY category, double* scale)
{
    const StripEntry* entry = stripEntry(category);
    // Written on a miss too, as 1.0, so the caller's variable holds a usable scale whatever the
    // category.
    if (scale)
        *scale = entry ? entry->scale : 1.0;
    return entry ? QString::fromLatin1(entry->icon) : QString();
}

QList<CATEGORY> CategoryItem::stripCategories()
{
    QList<CATEGORY> categories;
    for (const StripEntry& entry : kStripEntries)
        categories.append(CATEGORY(entry.category));
    return categories;
}

void CategoryItem::init()
{
    m_label->setText(getStringForCategory(m_category));
    double scale = 1.0;
    const QString icon = iconForCategory(m_category, &scale);
    // An unknown category has an empty path; the icon view is then left as it is instead of being
    // given nothing to load.
    if (!icon.isEmpty())
        m_icon->setLogo(icon, false, QString(), scale);
}

void CategoryItem::setIconOnly(float ratio)
{
    m_label->hide();
    m_icon->ModifiIconSizeRatio(ratio);
    // The trailing stretch takes up the free width, so the icon stays at the left. Each call
    // appends another one, so call this once per item.
    m_layout->addStretch();
    setToolTip(getStringForCategory(m_category));
}

void CategoryItem::setText(const QString& text)
{
    m_label->setText(text);
}

QString CategoryItem::text() const
{
    return m_label->text();
}

void CategoryItem::setTextStylesheet(const QString& sheet)
{
    m_label->setStyleSheet(sheet);
}

void CategoryItem::setFont(const QFont& font)
{
    m_label->setFont(font);
}

void CategoryItem::showButton(bool show)
{
    m_button->setVisible(show);
}

void CategoryItem::showLogo(bool show)
{
    m_icon->setVisible(show);
}

QObject* CategoryItem::GetButtonIcon() const
{
    return m_button;
}

void CategoryItem::setButtonImage(const QString& path)
{
    m_button->load(path, true, false, 1.0f, true, false, false);
}

void CategoryItem::setButtonMenu(QMenu* menu)
{
    m_button->setMenu(menu);
}

void CategoryItem::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (m_category != CAT_PLAYLISTS || !mime) {
        event->ignore();
        return;
    }
    // Only the formats are checked while the drag enters; the content is read in dropEvent().
    if (mime->hasFormat(QStringLiteral("text/plain")) || mime->hasFormat(QStringLiteral("text/uri-list"))
        || mime->hasFormat(QString::fromLatin1(dj::kDndMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryItem::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // URLs win when a drag carries both forms. The program's own payload holds a single path,
    // which is wrapped as a one-element list so listeners handle one shape.
    if (mime && mime->hasUrls()) {
        emit DropOnPlaylists(mime->urls());
    } else if (mime && mime->hasFormat(QString::fromLatin1(dj::kDndMimeType))) {
        DragAndDropData payload;
        dj::getDNDDataFromMime(payload, mime);
        // A damaged payload reads back empty: nothing to add.
        if (!payload.path.isEmpty())
            emit DropOnPlaylists(QList<QUrl> {QUrl::fromLocalFile(payload.path)});
    }
    event->acceptProposedAction();
}

} // namespace dj::view
