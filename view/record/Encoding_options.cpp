/*
 * Asks what to do with a finished recording and keeps the answer for the caller. The constructor
 * builds the whole form, and each button's slot stores its answer and then ends the dialog through
 * done. The stored answer starts as Save, so closing the window by other means leaves Save in
 * place. Style sheets are converted to the current theme once, while the form is built.
 */
#include "view/record/Encoding_options.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

const char* const kDialogStyle = "QDialog{ font-weight=bold;border-width: 4px; background:#000000;}"
                                 "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                                 "QLabel{font-weight: bold;color:#E6E6E6}QGroupBox{font-weight: bold;color:#E6E6E6}";
const char* const kTitleStyle =
    "QLabel{color:#ffffff;font-size:16px; font-weight:bold; border-bottom: 2px solid #333333;}";
const char* const kButtonStyle =
    "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px; "
    "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; "
    "font-size: 12px; height: 23px; width: 200px;}"
    "QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}"
    "QPushButton:pressed { background-color: #141414; color: #4C4C4C;}"
    "QPushButton:disabled { border-color: #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%);}"
    "QPushButton::menu-indicator { image: none; width: 0px;}";

// The light-theme conversion comes first and the palette conversion works on its result. The
// palette step is asked for by the button sheet alone.
QString themed(const char* text, bool palette)
{
    QString sheet = QString::fromLatin1(text);
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    if (palette)
        global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

} // namespace

QString Encoding_options::interfaceLanguage()
{
    // Without a setting the system locale decides, with a name such as "fr_FR" that carries a
    // country as well.
    const QString setting = settings_manager::instance()->get_property(SETTINGS_GENERAL, QStringLiteral("lang-file-sufix"));
    return setting.isEmpty() ? QLocale::system().name() : setting;
}

int Encoding_options::widthForLanguage(const QString& language)
{
    // The search is for a part of the text, so both "fr" and "fr_FR" give 290, while "de_DE" gives
    // 220.
    return language.contains(QLatin1String("el")) || language.contains(QLatin1String("fr")) ? 290 : 220;
}

Encoding_options::Encoding_options()
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(widthForLanguage(interfaceLanguage()), 250);
    setStyleSheet(themed(kDialogStyle, false));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    header->setSpacing(3);
    header->setAlignment(Qt::AlignHCenter);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(33, 33);
    m_icon->setScaledContents(true);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/encodeOptions/res/info_icon.png")));
    m_title = new QLabel(tr("Save the record"), this);
    m_title->setStyleSheet(themed(kTitleStyle, false));
    m_title->setMinimumSize(30, 30);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(m_icon);
    header->addWidget(m_title);
    m_layout->addLayout(header);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(25, 0, 25, 0);
    buttons->setAlignment(Qt::AlignHCenter);
    // Converted once here and shared by the three buttons.
    const QString buttonStyle = themed(kButtonStyle, true);
    const auto addButton = [&](const QString& text, void (Encoding_options::*slot)()) {
        auto* button = new QPushButton(text, this);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumHeight(25);
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        button->setStyleSheet(buttonStyle);
        // The answer is given on pressed, when the mouse button goes down, not on release as with
        // clicked.
        connect(button, &QPushButton::pressed, this, slot);
        buttons->addWidget(button, 4);
        return button;
    };
    m_save = addButton(tr("Save"), &Encoding_options::saveBTn_pressed);
    m_saveShare = addButton(tr("Save And Share"), &Encoding_options::saveShareBtn_pressed);
    m_cancel = addButton(tr("Cancel"), &Encoding_options::cancelBtn_pressed);
    m_layout->addLayout(buttons);
}

void Encoding_options::saveBTn_pressed()
{
    // The answer is stored before done, because done ends the dialog and the caller may read
    // getResponse at once.
    m_response = Save;
    done(QDialog::Accepted);
}

void Encoding_options::saveShareBtn_pressed()
{
    m_response = SaveAndShare;
    done(QDialog::Accepted);
}

void Encoding_options::cancelBtn_pressed()
{
    // Rejected is also the result when the dialog is closed with Escape, so the caller must tell
    // the two apart by getResponse: 0 here, Save there.
    m_response = Cancel;
    done(QDialog::Rejected);
}

} // namespace dj::audio
