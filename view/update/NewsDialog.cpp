/*
 * Shows a piece of rich text in a frameless dialog with one Close button. The owner supplies the
 * text through setText() and listens to linkAccesed, because the dialog opens no link itself.
 * Following a link and pressing Close both end it as accepted, so the signal is what tells them
 * apart.
 */
#include "view/update/NewsDialog.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

NewsDialog::NewsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("newsDialog"));
    resize(464, 450);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(0, 0);
    setMaximumSize(100000, 100000);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelInfo"));
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_label->setMinimumSize(0, 0);
    m_label->setMaximumSize(16777215, 16777215);
    QFont font(QStringLiteral("Roboto"), 10);
    font.setWeight(QFont::Bold);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text is read as markup whatever it looks like, so a literal "<" or "&" has to arrive
    // escaped.
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(true);
    // Links are reported, never opened by the label itself.
    m_label->setOpenExternalLinks(false);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(m_label);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("hboxLayout"));
    row->setSpacing(6);
    row->setContentsMargins(0, 20, 0, 0);
    row->addItem(new QSpacerItem(100, 31, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("buttonClose"));
    m_close->setFixedSize(105, 30);
    QFont buttonFont(QStringLiteral("Roboto"));
    buttonFont.setWeight(QFont::Bold);
    m_close->setFont(buttonFont);
    m_close->setDefault(true);
    row->addWidget(m_close);
    row->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);

    setWindowTitle(tr("Dialog"));
    m_close->setText(tr("Close"));

    connect(m_label, &QLabel::linkActivated, this, &NewsDialog::handleUrl);
    connect(m_close, &QPushButton::released, this, &QDialog::accept);

    // The conversions work on the string in place, so they must finish before setStyleSheet()
    // takes it.
    QString sheet = dj::commonDialogStyleSheet();
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertStyleSheetToLightTheme(sheet);
    dj::global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);

    // With a parent the dialog is fixed at two thirds of the parent's size at this moment:
    // 1200x900 gives 800x600. Later changes of the parent are not followed. Without a parent the
    // initial 464x450 stays and can be changed.
    if (parent) {
        setContentsMargins(20, 20, 20, 20);
        setFixedSize(int(parent->width() / 1.5), int(parent->height() / 1.5));
        m_label->adjustSize();
    }
}

NewsDialog::~NewsDialog() = default;

void NewsDialog::setText(const QString& text)
{
    m_label->setText(text);
}

// The signal goes out before accept(), so a directly connected slot runs while the dialog is still
// open.
void NewsDialog::handleUrl(const QString& link)
{
    emit linkAccesed(link);
    accept();
}
