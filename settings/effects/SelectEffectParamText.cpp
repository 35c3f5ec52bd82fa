/*
 * Offers the candidate texts for an effect's knob as radio buttons of which one is checked. The
 * constructor adds "No text"; the caller then calls addOption per candidate, runs the dialog and
 * reads getChoice. The identifier travels with its button as a dynamic property, so there is no
 * second list to keep in step with the buttons.
 */
#include "settings/effects/SelectEffectParamText.h"

#include "settings/effects/EffectsStyle.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

SelectEffectParamText::SelectEffectParamText(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectEffectParamText"));
    setWindowTitle(tr("SelectEffectParamText"));
    resize(344, 122);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_box = new QGroupBox(tr("Text that will appear under the effect pot"), this);
    m_box->setObjectName(QStringLiteral("_textOptionsGroupBox"));
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setSpacing(6);
    m_boxLayout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(m_box);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, buttons->contentsMargins().bottom());
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("_okButton"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("_cancelButton"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // addOption uses m_box, m_boxLayout and m_group, so this call has to come after all three are
    // made. Starting checked, the option gives a valid choice even if the caller selects no other.
    addOption(QStringLiteral("No text"), QString(), QString(), QStringLiteral("-1;-1"), true);
    connect(m_ok, &QPushButton::released, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::released, this, &QDialog::reject);
    const QString sheet = dj::audio::themedButtonStyleSheet();
    m_ok->setStyleSheet(sheet);
    m_cancel->setStyleSheet(sheet);
}

void SelectEffectParamText::addOption(
    const QString& text, const QString& filterName, const QString& paramName, const QString& paramID, bool selected)
{
    auto* option = new QRadioButton(m_box);
    // An empty filter name marks a plain option whose text is shown as it is; otherwise the label
    // also names the filter and parameter the text comes from.
    if (filterName.isEmpty()) {
        option->setText(text);
    } else {
        option->setText(QStringLiteral("Text: \"") + text + QStringLiteral("\" from filter ") + filterName
            + QStringLiteral(" and parameter ") + paramName);
    }
    option->setProperty("paramID", paramID);
    m_group->addButton(option);
    // The group is exclusive, so this unchecks the option checked before; of several added as
    // selected, the last one wins.
    if (selected)
        option->setChecked(true);
    m_boxLayout->addWidget(option);
}

QString SelectEffectParamText::getChoice() const
{
    QAbstractButton* checked = m_group->checkedButton();
    // The answer does not depend on OK or Cancel, so the caller must look at the dialog's result
    // first.
    return checked ? checked->property("paramID").toString() : QStringLiteral("-1;-1");
}
