/*
 * Builds the popup for a newly connected controller and points the program's audio output at the
 * sound card whose name contains the controller's name. The constructor lays out the form, then
 * tries setDefaultAudioDevice(); if the audio settings page has no usable list yet,
 * waitForDevices() retries when that page reports populateFinished. The popup holds no audio state
 * of its own: choices go to the page's combo boxes and handlers, and the hidden-popup list lives
 * in the audio settings. The OK, Ignore, Update and settings buttons end in closeWindow(), which
 * announces the end once.
 */
#include "app/popup_connected.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/audio/settings_audio.h"
#include "view/main/skin/skin_button_classes.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// main() filters out debug output for all categories, but warnings logged here still get through.
Q_LOGGING_CATEGORY(lcPopupConnected, "quvara.controllers.popup")

namespace {

// QT_TRANSLATE_NOOP only marks the text for extraction; the translation happens at tr(). Its
// context must stay the class name, because that is where tr() looks it up.
constexpr const char* kPopulating = QT_TRANSLATE_NOOP("popup_connected", "Populating ...");
constexpr const char* kManualSetup = QT_TRANSLATE_NOOP("popup_connected", "Manual Setup");
// Base64 of a picture larger than this is not decoded.
constexpr qsizetype kMaxPictureBase64 = 4 << 20;

// The conversion edits its argument in place, so the sheet is taken by value and callers can pass
// a temporary. With the dark theme it comes back unchanged.
QString lightSheet(QString sheet)
{
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertStyleSheetToLightTheme(sheet);
    return sheet;
}

// Unlike lightSheet(), this conversion runs whatever the theme.
QString paletteSheet(QString sheet)
{
    dj::global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

QLabel* fixedLabel(QWidget* parent, const char* name, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(width, height);
    return label;
}

// The bold flag serves families whose name carries no weight, such as "Open Sans"; "Roboto Bold"
// is requested without it.
QFont makeFont(const char* family, int points, bool bold = false)
{
    QFont result(QLatin1String(family), points);
    if (bold)
        result.setWeight(QFont::Bold);
    return result;
}

// Each name ends with a separator, so a plain split of "A;B;" would give a third, empty entry;
// SkipEmptyParts leaves just A and B.
QStringList avoidEntries(const QString& list)
{
    return list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

// Because whole entries are compared, "mixer" is found in "Mixer;" but "Mix" is not.
bool popup_connected::isAvoided(const QString& list, const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QString& entry : avoidEntries(list)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString popup_connected::withAvoided(const QString& list, const QString& name, bool avoided)
{
    // A name with the separator could never be read back as one entry.
    if (name.isEmpty() || name.contains(QLatin1Char(';')))
        return list;
    // Appending relies on the list being empty or ending in ';', otherwise the new name would run
    // into the last one. A name already present in another case is not added twice: "A;" with "a"
    // stays "A;".
    if (avoided)
        return isAvoided(list, name) ? list : list + name + QLatin1Char(';');
    // Removal rebuilds the list, which drops every duplicate of the name and any empty entries:
    // "A;;b;B;" without "B" becomes "A;".
    QString result;
    for (const QString& entry : avoidEntries(list)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            result += entry + QLatin1Char(';');
    }
    return result;
}

popup_connected::popup_connected(const QString& name, const QString& picture, bool firmwareNotice, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_controllerName(name)
    , m_firmwareNotice(firmwareNotice)
    , m_parent(parent)
{
    // The style sheet set below selects the dialog by this object name, and likewise widgetMaster
    // and widget_soundCard; renaming one loses its background.
    setObjectName(QStringLiteral("popup_connected_class"));
    resize(330, 700);
    setMinimumSize(330, 500);
    // The widest rows are 330 pixels and the layout adds a margin of 1 on each side, which gives
    // the 332.
    setMaximumSize(332, 724);
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(1, 1, 1, 1);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget1"));
    top->setFixedSize(330, 200);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_newHardware = fixedLabel(top, "labelNewHardware", 330, 60);
    m_newHardware->setAlignment(Qt::AlignCenter);
    m_newHardware->setMargin(0);
    // The context is spelled out because tr() would search under popup_connected, not
    // popup_connected_class.
    m_newHardware->setText(QCoreApplication::translate("popup_connected_class", "NEW HARDWARE DETECTED"));
    topLayout->addWidget(m_newHardware);
    topLayout->addSpacerItem(new QSpacerItem(20, 25, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_picture = new QLabel(top);
    m_picture->setObjectName(QStringLiteral("labelPicture"));
    m_picture->setMinimumSize(120, 60);
    // This is the size the picture is scaled to further down, where size() is read before
    // adjustSize() runs.
    m_picture->resize(120, 60);
    m_picture->setAlignment(Qt::AlignCenter);
    topLayout->addWidget(m_picture);
    m_name = fixedLabel(top, "labelName", 330, 60);
    m_name->setAlignment(Qt::AlignCenter);
    topLayout->addWidget(m_name);
    layout->addWidget(top);

    // The whole firmware notice sits in one widget, so hiding that widget removes text and buttons
    // together.
    m_updateArea = new QWidget(this);
    m_updateArea->setObjectName(QStringLiteral("widgetUpdate"));
    m_updateArea->setFixedSize(330, 120);
    auto* updateLayout = new QVBoxLayout(m_updateArea);
    updateLayout->setSpacing(0);
    updateLayout->setContentsMargins(0, 20, 0, 0);
    m_updateText = new QLabel(m_updateArea);
    m_updateText->setObjectName(QStringLiteral("labelUpdate"));
    m_updateText->setFixedHeight(50);
    m_updateText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_updateText->setWordWrap(true);
    updateLayout->addWidget(m_updateText);
    auto* updateRow = new QHBoxLayout;
    updateRow->setSpacing(10);
    updateRow->setContentsMargins(0, 0, 0, 0);
    updateRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_update = new QPushButton(QCoreApplication::translate("popup_connected_class", "Update"), m_updateArea);
    m_update->setObjectName(QStringLiteral("buttonUpdate"));
    m_update->setFixedSize(77, 30);
    m_ignore = new QPushButton(QCoreApplication::translate("popup_connected_class", "Ignore"), m_updateArea);
    m_ignore->setObjectName(QStringLiteral("buttonIgnore"));
    m_ignore->setFixedSize(77, 30);
    updateRow->addWidget(m_update);
    updateRow->addWidget(m_ignore);
    updateLayout->addLayout(updateRow);
    layout->addWidget(m_updateArea);

    auto* soundCard = new QWidget(this);
    soundCard->setObjectName(QStringLiteral("widget_soundCard"));
    soundCard->setFixedSize(330, 300);
    auto* cardLayout = new QVBoxLayout(soundCard);
    cardLayout->setSpacing(1);
    cardLayout->setContentsMargins(25, 1, 25, 1);
    m_chooseLabel = fixedLabel(soundCard, "label", 280, 30);
    m_chooseLabel->setAlignment(Qt::AlignCenter);
    m_chooseLabel->setText(
        QCoreApplication::translate("popup_connected_class", "CHOOSE WHERE YOU WANT TO HEAR THE MIX"));
    cardLayout->addWidget(m_chooseLabel);
    m_soundCard = new dj::view::buttonSoundCard(soundCard);
    m_soundCard->setObjectName(QStringLiteral("buttonSoundCard"));
    m_soundCard->setFixedSize(278, 47);
    cardLayout->addWidget(m_soundCard);
    auto* master = new QWidget(soundCard);
    master->setObjectName(QStringLiteral("widgetMaster"));
    master->setFixedSize(278, 47);
    auto* masterLayout = new QHBoxLayout(master);
    masterLayout->setSpacing(6);
    masterLayout->setContentsMargins(9, 1, 9, 1);
    m_masterView = new dj::view::icn_computer_spk(master);
    m_masterView->setObjectName(QStringLiteral("masterView"));
    m_masterView->setFixedSize(35, 26);
    masterLayout->addWidget(m_masterView);
    auto* masterColumn = new QVBoxLayout;
    masterColumn->setSpacing(0);
    m_compSpeakers = fixedLabel(master, "label_compSpeakers", 200, 16);
    m_compSpeakers->setText(QCoreApplication::translate("popup_connected_class", "COMPUTER SPEAKERS"));
    masterColumn->addWidget(m_compSpeakers);
    m_master = new MasterOutComboBox(master);
    m_master->setObjectName(QStringLiteral("masterOutComboBox"));
    m_master->setFixedSize(220, 20);
    masterColumn->addWidget(m_master);
    masterLayout->addLayout(masterColumn);
    cardLayout->addWidget(master);
    m_goSettings = new dj::view::buttonGoAudioSettings(soundCard);
    m_goSettings->setObjectName(QStringLiteral("buttonGoSettings"));
    m_goSettings->setFixedSize(279, 46);
    cardLayout->addWidget(m_goSettings);
    auto* okRow = new QHBoxLayout;
    okRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(QCoreApplication::translate("popup_connected_class", "OK"), soundCard);
    m_ok->setObjectName(QStringLiteral("pushButtonOk"));
    m_ok->setFixedSize(77, 30);
    okRow->addWidget(m_ok);
    okRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cardLayout->addLayout(okRow);
    cardLayout->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_doNotShow = new SvgCheckBox(soundCard);
    m_doNotShow->setObjectName(QStringLiteral("checkBoxDoNotShow"));
    m_doNotShow->setFixedSize(150, 30);
    cardLayout->addWidget(m_doNotShow);
    layout->addWidget(soundCard);

    // Style.
    setStyleSheet(paletteSheet(lightSheet(QStringLiteral(
        "QWidget#popup_connected_class{ background-color:#000000;}QWidget#widgetMaster{ background-color:#1a1a1a; "
        "border: 1px solid #000000;}QWidget#widget_soundCard{ background-color:#2b2b2b;}"))));
    m_name->setFont(makeFont("Roboto Bold", 15));
    m_name->setStyleSheet(lightSheet(QStringLiteral("QLabel{color:#f7f2f2}")));
    m_newHardware->setFont(makeFont("Roboto Bold", 12));
    m_newHardware->setStyleSheet(lightSheet(paletteSheet(QStringLiteral("QLabel{color:#f7f2f2;  background-color :#60b1d6;}"))));
    m_updateText->setFont(makeFont("Roboto Bold", 12));
    m_updateText->setStyleSheet(lightSheet(QStringLiteral("QLabel{color:#cccccc}")));
    m_chooseLabel->setFont(makeFont("Roboto Bold", 9));
    m_chooseLabel->setStyleSheet(lightSheet(QStringLiteral("QLabel{color:#b3b3b3}")));
    QFont speakers = makeFont("Open Sans", 9, true);
    speakers.setKerning(true);
    m_compSpeakers->setFont(speakers);
    m_compSpeakers->setStyleSheet(lightSheet(QStringLiteral("QLabel{color:#b3b3b3}")));
    m_ok->setStyleSheet(paletteSheet(lightSheet(dj::pushButtonStyleSheet() + QStringLiteral("QPushButton {min-width: 90px;}"))));

    m_name->setText(name.toUpper());
    m_updateText->setText(tr("There is a new firmware for your controller. Please update your controller firmware "
                             "to guarantee a perfect compatibility with Quvara."));

    // The picture: the mapping's own, else ours; one that does not decode shows nothing.
    QPixmap pixmap(QStringLiteral(":/midi/mapping/res/consola.png"));
    if (!picture.isEmpty()) {
        // Emptied first, so an oversized or undecodable picture leaves a null pixmap, which the
        // check below skips, rather than the default picture.
        pixmap = QPixmap();
        // The limit counts Base64 characters: 4 << 20 is 4,194,304, which decodes to at most
        // 3,145,728 bytes.
        if (picture.size() <= kMaxPictureBase64)
            pixmap.loadFromData(QByteArray::fromBase64(picture.toLatin1()), "PNG");
    }
    // The aspect ratio is kept within 120 by 60: a 600 by 300 picture fills it, while a 256 by 256
    // one becomes 60 by 60.
    if (!pixmap.isNull())
        m_picture->setPixmap(pixmap.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::FastTransformation));

    // Without a notice the two buttons still exist, so their accessors never return null, but they
    // stay hidden and unconnected.
    if (m_firmwareNotice) {
        connect(m_update, &QPushButton::clicked, this, &popup_connected::Update);
        connect(m_ignore, &QPushButton::clicked, this, &popup_connected::closeWindow);
    } else {
        m_updateArea->hide();
    }

    // This must come before the device search below: setDefaultAudioDevice() looks for the
    // "Populating" text put in here and replaces it with the card's name.
    if (auto* label = m_soundCard->label())
        label->replaceTextFormat(QStringLiteral("SND_CARD"), tr(kPopulating), true);
    m_soundCard->update();

    if (auto* page = audioPage()) {
        QComboBox* cards = page->getAudioDeviceCombobox(false);
        // The tests run left to right, so the device is searched for only in a filled list on an
        // idle page. A list without a matching card also leads to waiting, since the new card may
        // not have been read yet.
        if (page->isUpdatingUi() || !cards || cards->count() == 0 || !setDefaultAudioDevice())
            waitForDevices(page);
    }

    m_doNotShow->load(QStringLiteral(":/settings/res/settings/check_box.svg"), true, 0, 0);
    m_doNotShow->setDefaultText(tr("Don't show it again"), tr("Don't show it again"), 30);
    // The saved state is set before toggled is connected, so restoring it does not write the
    // settings again.
    m_doNotShow->setChecked(
        isAvoided(dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, "avoid-popup"), m_controllerName));
    connect(m_doNotShow, &QCheckBox::toggled, this, &popup_connected::avoidToggled);

    // Runs after the notice may have been hidden, because the layout skips hidden widgets. The
    // content asks for 624 pixels of height with the notice (200 + 120 + 300, two gaps, two
    // margins) and 503 without it.
    adjustSize();
    connect(m_ok, &QPushButton::clicked, this, &popup_connected::closeWindow);
    connect(m_goSettings, &dj::view::button_view::clicked, this, &popup_connected::GoSettings);
}

// The connections are cut first, so nothing the master box emits while its delegates go can reach
// the audio page. The box is still alive here, as Qt deletes child widgets only after this body
// has run.
popup_connected::~popup_connected()
{
    disconnect(m_populated);
    disconnect(m_masterChoice);
    m_master->deleteDelegates(true);
}

// Returns null when the settings panel is missing or of another type, so callers check it. It is
// looked up at each use, and no pointer is kept that could outlive the page.
dj::audio::settings_audio* popup_connected::audioPage()
{
    return qobject_cast<dj::audio::settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_AUDIO));
}

void popup_connected::waitForDevices(dj::audio::settings_audio* page)
{
    // Dropping the earlier connection keeps at most one, so a finished read triggers one refresh.
    // Connecting before the request below also catches a page that finishes during the call.
    disconnect(m_populated);
    m_populated = connect(page, &dj::audio::settings_audio::populateFinished, this, &popup_connected::refreshDefaultDevice);
    // A page busy re-reading finishes on its own; otherwise it is asked to.
    if (!page->isUpdatingUi())
        page->getAudioDeviceCombobox(true);
}

// Gives an empty string when the button has no label.
QString popup_connected::soundCardText() const
{
    return m_soundCard->label() ? m_soundCard->label()->displayText() : QString();
}

QString popup_connected::settingsText() const
{
    return m_goSettings->label() ? m_goSettings->label()->displayText() : QString();
}

// Returns true only when a matching card was found and applied. On every false return the popup's
// texts and connections stay as they were, so a pending wait goes on.
bool popup_connected::setDefaultAudioDevice()
{
    auto* page = audioPage();
    if (!page || page->isUpdatingUi())
        return false;
    QComboBox* cards = page->getAudioDeviceCombobox(false);
    if (!cards)
        return false;
    int candidate = -1;
    for (int i = 0; i < cards->count(); ++i) {
        const QString text = cards->itemText(i);
        if (m_controllerName.isEmpty() || !text.contains(m_controllerName, Qt::CaseInsensitive))
            continue;
        // The last match wins unless an ASIO entry ends the search. For "Mixer", the list
        // "Speakers", "Mixer WASAPI", "Mixer ASIO", "Mixer Line" gives index 2; without the ASIO
        // entry it would give the "Mixer Line" one.
        candidate = i;
        if (text.contains(QLatin1String("ASIO"), Qt::CaseInsensitive))
            break;
    }
    if (candidate < 0)
        return false;
    // The card is found, so later list updates must no longer override what the user picks.
    disconnect(m_populated);
    if (auto* label = m_soundCard->label())
        label->replaceTextFormat(tr(kPopulating), cards->itemText(candidate), true);
    if (auto* label = m_goSettings->label())
        label->replaceTextFormat(QStringLiteral("Manual Setup"), tr(kManualSetup), true);
    m_soundCard->update();
    m_goSettings->update();
    changeAudioDevice(candidate);
    // Disconnected while the box is refilled, so index changes caused by filling it are not taken
    // for a user's choice and sent to the page.
    disconnect(m_masterChoice);
    m_master->populateBox(candidate);
    m_masterChoice = connect(m_master, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &popup_connected::OnComboMasterAudioDeviceChanged);
    return true;
}

// The result can be ignored: after a failure the connection remains, and the next populateFinished
// tries again.
void popup_connected::refreshDefaultDevice()
{
    setDefaultAudioDevice();
}

void popup_connected::changeAudioDevice(int index)
{
    auto* page = audioPage();
    if (!page)
        return;
    // The box is moved silently and the page's handler called directly, so the handler runs once,
    // even if the index was already current and Qt would emit nothing.
    setCurrentIndexNoTrigger(page->getAudioDeviceCombobox(false), index);
    page->onCombobox_audio_device_changed(index);
}

void popup_connected::setCurrentIndexNoTrigger(QComboBox* box, int index)
{
    if (!box)
        return;
    // The blocker restores the box's previous signal state when the function returns.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

void popup_connected::OnComboMasterAudioDeviceChanged(int index)
{
    auto* page = audioPage();
    if (!page)
        return;
    // The index is passed on unchanged, so the popup's box and the page's box must list the
    // outputs in the same order.
    setCurrentIndexNoTrigger(page->getMasterCombobox(), index);
    page->onCombobox_master_out_changed(index);
}

void popup_connected::avoidToggled(bool checked)
{
    auto* settings = dj::settings_manager::instance();
    const QString list = settings->get_property(dj::SETTINGS_AUDIO, "avoid-popup");
    const QString changed = withAvoided(list, m_controllerName, checked);
    // An unchanged list means the name was already in the wanted state, or was refused by
    // withAvoided(); only the ';' case is worth a warning.
    if (changed != list)
        settings->set_property(dj::SETTINGS_AUDIO, "avoid-popup", changed);
    else if (m_controllerName.contains(QLatin1Char(';')))
        qCWarning(lcPopupConnected) << "a controller name with ';' cannot be remembered";
}

void popup_connected::closeWindow()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls closeWindow() again returns at once and
    // windowClosed is emitted a single time.
    m_closed = true;
    disconnect(m_populated);
    emit windowClosed();
    close();
}

void popup_connected::Update()
{
    // The address comes from setUpdateUrl(); without one the button just closes the popup.
    if (!m_updateUrl.isEmpty())
        dj::common::openWebUrl(QUrl(m_updateUrl));
    closeWindow();
}

void popup_connected::GoSettings()
{
    // The request goes out before windowClosed, so a receiver sees it while the popup is still
    // open.
    emit do_action(dj::UIActionEnum::settings, 0, dj::control_value(dj::CONTROL_AUTO));
    closeWindow();
}

void popup_connected::repaint_if_needed()
{
    m_soundCard->repaint_if_needed();
    m_goSettings->repaint_if_needed();
    // The labels are repainted separately from their buttons, and either may be absent.
    if (auto* label = m_soundCard->label())
        label->repaint_if_needed();
    if (auto* label = m_goSettings->label())
        label->repaint_if_needed();
}

void popup_connected::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    repaint_if_needed();
}
