/*
 * Builds one card and keeps its download state, for which the icon path in m_icon is the only
 * record. The constructor picks that icon by whether the loop's file exists, lays out the panel
 * and grid, then fills them as a video card or a choice card. On a video card load() asks for a
 * download through a signal, and setProgress() and loadSvg() take the reports back. Members
 * belonging to the other kind of card stay null, so the methods that use them test the pointer
 * first.
 */
#include "settings/vjing/VjingItem.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "platform/video/VideoReader.h"
#include "settings/SettingsStyles.h"
#include "settings/vjing/VjingStyle.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dj {

QPointer<QButtonGroup> VjingItem::_group;

QString VjingItem::loopsFolder()
{
    return get_user_directory() + QStringLiteral("/Videos");
}

QString VjingItem::loopFile(int id, const char* suffix, const QString& folder)
{
    return folder + QLatin1Char('/') + loopName(id, suffix);
}

QString VjingItem::loopName(int id, const char* suffix)
{
    return QString::number(id) + QLatin1String(suffix);
}

// Returns a reference to one shared reader, so assigning to it affects the video cards built
// afterwards; an empty function acts like an unreadable file.
VjingItem::FrameReader& VjingItem::frameReader()
{
    static FrameReader reader = [](const QString& path) { return quvara::video::VideoReader::secondFrame(path); };
    return reader;
}

VjingItem::VjingItem(const QString& first, const QFont& font, QWidget* parent, const QString& second, int id)
    : QWidget(parent)
    , m_id(id)
    , m_font(font)
{
    const QString loop = loopFile(id, ".mp4");
    m_icon = QFileInfo::exists(loop) ? QString::fromLatin1(kDownloadedIcon) : QString::fromLatin1(kNotDownloadedIcon);

    auto* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(this);
    m_panel->setStyleSheet(vjing_style::sheet(QStringLiteral("background-color: #171717;"), false));
    box->addWidget(m_panel);
    m_grid = new QGridLayout(m_panel);
    m_grid->setSpacing(0);
    if (id != 0)
        buildVideoCard(first);
    else
        buildChoiceCard(first, second);
}

VjingItem::~VjingItem() = default;

QLabel* VjingItem::makeThumbnail(const QImage& image)
{
    auto* label = new QLabel(m_panel);
    label->setStyleSheet(QStringLiteral("background-color: none;"));
    label->setScaledContents(true);
    label->setPixmap(QPixmap::fromImage(image));
    m_grid->addWidget(label, 0, 0, 1, 3);
    return label;
}

void VjingItem::buildVideoCard(const QString& first)
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    const QString folder = loopsFolder();
    const QString thumbFile = loopFile(m_id, ".png", folder);
    QString twin;
    // Cuts three letters and keeps the dot: "clip.mp4" gives "clip.png". The match is
    // case-sensitive, so "clip.MP4" gets no twin.
    if (first.endsWith(QLatin1String("mp4")))
        twin = first.left(first.size() - 3) + QStringLiteral("png");
    const bool haveThumb = QFileInfo::exists(thumbFile);
    // A picture alone is enough to point m_path at the numbered loop, whether or not that loop
    // exists yet; the numbered preview wins over the twin.
    if (haveThumb || (!twin.isEmpty() && QFileInfo(twin).isFile())) {
        m_path = loopFile(m_id, ".mp4", folder);
        m_thumbnail = makeThumbnail(QImage(haveThumb ? thumbFile : twin));
    } else if (QFileInfo(first).isFile()) {
        m_path = first;
        const QImage frame = frameReader() ? frameReader()(first) : QImage();
        if (!frame.isNull()) {
            // Fits inside 200 by 113 without distortion: a 640x480 frame becomes 150x113.
            const QImage scaled = frame.scaled(200, 113, Qt::KeepAspectRatio, Qt::FastTransformation);
            m_thumbnail = makeThumbnail(scaled);
            // Thumbnails are written only beside videos of the user's Videos folder.
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            // A canonical path is empty when the folder does not exist. An empty loops folder must
            // be refused, since its prefix would be just "/"; the added slash also keeps a sibling
            // such as "Videos2" from matching "Videos".
            const QString canonicalTwin = QFileInfo(QFileInfo(twin).absolutePath()).canonicalFilePath();
            if (!twin.isEmpty() && !canonicalFolder.isEmpty()
                && (canonicalTwin == canonicalFolder || canonicalTwin.startsWith(canonicalFolder + QLatin1Char('/'))))
                scaled.save(QFileInfo(twin).absoluteFilePath(), "PNG");
        }
    }
    // Created after the thumbnail and put in the same cells, so it is stacked on top; left
    // alignment makes the width set in setProgress() grow from the left edge.
    m_progress = new QLabel(m_panel);
    m_progress->setScaledContents(true);
    m_progress->hide();
    m_grid->addWidget(m_progress, 0, 0, 1, 3, Qt::AlignLeft);
    // Ends the current run of picture cards: the next one starts a new group, while the old group
    // lives on with its parent.
    _group = nullptr;
    setSheet();
}

void VjingItem::buildChoiceCard(const QString& first, const QString& secondText)
{
    m_grid->setContentsMargins(9, 9, 9, 9);
    QString second = secondText;
    const bool picture = second.startsWith(QLatin1String(":/")) && second.endsWith(QLatin1String(".png"));
    if (picture) {
        m_thumbnail = makeThumbnail(QImage(second));
        m_thumbnail->setMaximumHeight(113);
        second.clear();
        if (!_group) {
            // Owned by the cards' parent so that the group can outlive the card creating it;
            // without a parent it dies with this card and the QPointer turns null.
            _group = new QButtonGroup(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
            // Connected once per group, so the creating card emits notify() whichever card is
            // picked. A switch toggles two buttons, one off and one on, and the test passes only
            // the checked one.
            connect(_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
                if (checked)
                    emit notify();
            }, Qt::DirectConnection);
        }
    }
    m_title = new QLabel(m_panel);
    m_title->setStyleSheet(vjing_style::sheet(QStringLiteral("color: #b3b3b3; text-transform: uppercase;"), false));
    m_title->setText(first);
    m_title->setFont(m_font);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setWordWrap(true);
    m_title->setFixedHeight(25);
    setTexts(first, second);
    m_grid->addWidget(m_title, 1, 0, 1, 1);

    m_check = new SvgCheckBox(m_panel);
    m_check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_check->setFixedSize(23, 23);
    m_check->setFocusPolicy(Qt::NoFocus);
    if (SvgButton* indicator = m_check->load(QString::fromLatin1(settings_styles::kCheckBoxImage), true, 0, 0))
        indicator->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_check->setDefaultText(QString(), QString(), 30);
    m_grid->addWidget(m_check, 1, 1, 2, 1);
    if (picture && _group)
        _group->addButton(m_check);
}

void VjingItem::setTexts(const QString& title, const QString& second)
{
    if (!m_title)
        return;
    m_title->setText(title);
    if (!second.isEmpty()) {
        if (!m_second) {
            m_second = new QLabel(m_panel);
            m_second->setFixedHeight(15);
            m_second->setStyleSheet(vjing_style::sheet(QStringLiteral("color: #b3b3b3;"), false));
            // The title already holds its own copy of the font, so changing m_font here affects
            // only the second line.
            m_font.setWeight(QFont::Normal);
            m_font.setPixelSize(10);
            m_second->setFont(m_font);
            m_grid->addWidget(m_second, 2, 0);
        }
        m_second->setText(second);
    } else if (m_second) {
        m_grid->removeWidget(m_second);
        delete m_second;
        m_second = nullptr;
    }
}

void VjingItem::setProgress(qint64 percent)
{
    if (!m_progress || percent == m_percent)
        return;
    if (m_percent == 0)
        m_progress->show();
    m_percent = percent;
    // A card without a picture measures its bar against its own width.
    const int base = m_thumbnail ? m_thumbnail->width() : width();
    // Integer division rounds down: 45 percent of a 150 wide thumbnail gives 67.
    m_progress->setFixedWidth(int(int32_t(base) * int32_t(percent) / 100));
}

// A missing loop is requested, a present one is deleted, and a call during a download does
// nothing.
void VjingItem::load()
{
    if (m_icon == QLatin1String(kNotDownloadedIcon)) {
        setSheet();
        // Set before the signal, so that a directly connected slot sees the new state and its own
        // loadSvg() call is not overwritten.
        m_icon = QString::fromLatin1(kDownloadingIcon);
        emit download(m_id);
    } else if (m_icon == QLatin1String(kDownloadedIcon)) {
        QFile::remove(loopFile(m_id, ".mp4"));
        m_icon = QString::fromLatin1(kNotDownloadedIcon);
    }
}

void VjingItem::setSheet()
{
    if (!m_progress)
        return;
    const QString sheet = QStringLiteral("background-color: ") + vjing_style::progressColour() + QLatin1Char(';');
    if (m_progress->styleSheet() != sheet)
        m_progress->setStyleSheet(sheet);
}

void VjingItem::loadSvg(const QString& icon)
{
    m_icon = icon;
    if (m_progress && icon == QLatin1String(kDownloadedIcon))
        m_progress->hide();
}

bool VjingItem::getChecked() const
{
    return m_check && m_check->isChecked();
}

void VjingItem::setChecked()
{
    if (m_check && m_check->isEnabled())
        m_check->setChecked(true);
}

} // namespace dj
