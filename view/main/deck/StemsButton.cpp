/*
 * Builds the stem pad, a large picture over a caption with a small ready light in the lower right
 * corner, and keeps it up to date. The constructor makes a neutral pad; setStemGraphic then gives
 * it the look of one stem from a fixed table. Property reports from the audio side switch the
 * ready light and are passed on to button_view.
 */
#include "view/main/deck/StemsButton.h"

#include "core/global_settings.h"
#include "view/main/skin/skin_families.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dj::view {

namespace {

// One element serves both logos, sized 30 and 6 pixels. The large one shows this picture only
// until setStemGraphic loads the stem's own.
DJ_SKIN_ELEMENT(logo_stem_ready, skin_logos, "buttons/led_stems;1;1")

struct StemLook
{
    const char* image;
    const char* caption;
};
// The order is the stem number: 0 vocal, 1 melody, 2 bass, 3 drums. QT_TRANSLATE_NOOP only marks
// the captions for extraction and leaves them in English; the lookup happens in setStemGraphic and
// must use the same "StemsButton" context to find them.
constexpr StemLook kStems[] = {
    {"deck/vocal", QT_TRANSLATE_NOOP("StemsButton", "VOCAL")},
    {"deck/melody", QT_TRANSLATE_NOOP("StemsButton", "MELODY")},
    {"deck/bass", QT_TRANSLATE_NOOP("StemsButton", "BASS")},
    {"deck/drums", QT_TRANSLATE_NOOP("StemsButton", "DRUMS")},
};

} // namespace

StemsButton::StemsButton(QWidget* parent, const QString& descriptor)
    : button_view(parent, descriptor)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("StemsButton"));
    resize(82, 124);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(10);
    column->setContentsMargins(5, 8, 5, 2);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* iconRow = new QHBoxLayout;
    iconRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    iconRow->setContentsMargins(0, 0, 0, iconRow->contentsMargins().bottom());
    iconRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_logoStem = new logo_stem_ready(this);
    m_logoStem->setObjectName(QStringLiteral("_logoStem"));
    m_logoStem->setFixedSize(30, 30);
    iconRow->addWidget(m_logoStem);
    iconRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(iconRow);
    m_labelStemName = new QLabel(this);
    m_labelStemName->setObjectName(QStringLiteral("_labelStemName"));
    m_labelStemName->setFixedHeight(20);
    m_labelStemName->setAlignment(Qt::AlignCenter);
    // Matches stem 0, so the pad has a caption before a stem is chosen.
    m_labelStemName->setText(QCoreApplication::translate("StemsButton", "VOCAL"));
    // Clicks belong to the pad.
    m_labelStemName->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_labelStemName);
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* lightRow = new QHBoxLayout;
    lightRow->setObjectName(QStringLiteral("horizontalLayout"));
    lightRow->setContentsMargins(0, 0, lightRow->contentsMargins().right(), lightRow->contentsMargins().bottom());
    lightRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_logoReady = new logo_stem_ready(this);
    m_logoReady->setObjectName(QStringLiteral("_logoReady"));
    m_logoReady->setFixedSize(6, 6);
    lightRow->addWidget(m_logoReady);
    column->addLayout(lightRow);
    for (QWidget* logo : {static_cast<QWidget*>(m_logoStem), static_cast<QWidget*>(m_logoReady)})
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QCoreApplication::translate("StemsButton", "Form"));
}

StemsButton::~StemsButton() = default;

void StemsButton::setStemGraphic(int stem)
{
    // Only 0 to 3 are accepted; -1 or 4 leaves the present picture and caption alone.
    if (stem < 0 || stem >= int(std::size(kStems)))
        return;
    const StemLook& look = kStems[stem];
    m_logoStem->load_logo(QString::fromLatin1(look.image), false);
    QString sheet = QStringLiteral("QLabel{color: #b3b3b3;font-weight:bold; font-size: 16px;}");
    // The conversion rewrites the sheet in place, so it has to come before the label receives it.
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    m_labelStemName->setStyleSheet(sheet);
    m_labelStemName->setText(QCoreApplication::translate("StemsButton", look.caption));
}

void StemsButton::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    // The alternate picture stands for "not ready", hence the negation: a true value brings back
    // the normal one. Reports for other channels are skipped, as each deck has stems of its own.
    if (property == AUDIO_STEM_READY && channel == record(DefaultRecord).channel)
        m_logoReady->setUseAlternateLogo(!value.toBool());
    // The base class gets every report, including the one handled above and those of other
    // channels, so it can do its own filtering.
    button_view::received_audio_property_changed(property, channel, value);
}

void StemsButton::receiveUpdateColors()
{
    // Only the ready light is refreshed here; the caption takes its theme colours in
    // setStemGraphic.
    m_logoReady->updateProColors();
}

} // namespace dj::view
