/*
 * Builds the shared frame as one column: title row, list place, options area. Callers get plain
 * pointers to the parts they fill in, while Qt's parent links keep the widgets owned by the panel.
 * The options area and the list place sit in the same column, so hiding one leaves its height to
 * the other.
 */
#include "tools/mix/MixPanelForm.h"

#include "view/widgets/SvgButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dj {

MixPanelForm buildMixPanelForm(QWidget* panel, const MixPanelNames& names)
{
    MixPanelForm form;
    panel->resize(300, 412);
    // The resize gives only a starting size; this call pins the width, so later only the height
    // can change.
    panel->setFixedWidth(300);
    // The whole panel is rewritten for the light theme once its form is built, this sheet with it.
    panel->setStyleSheet(
        QStringLiteral("QWidget{background-color: #1F1F1D;color:#ffffff;font-family: \"roboto\";font-size: 13px;}"));
    form.layout = new QVBoxLayout(panel);
    auto* titleRow = new QWidget(panel);
    titleRow->setObjectName(QStringLiteral("widgetSettingsButton"));
    titleRow->setFixedSize(280, 26);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setObjectName(QString::fromLatin1(names.titleLayout));
    titleLayout->setSpacing(names.titleSpacing);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    form.title = new QLabel(titleRow);
    form.title->setObjectName(QStringLiteral("labelTitle"));
    titleLayout->addWidget(form.title);
    // The stretch takes the free width, which keeps the title at the left and pushes both buttons
    // to the right edge.
    titleLayout->addStretch(1);
    form.button = new SvgButton(titleRow);
    form.button->setObjectName(QString::fromLatin1(names.button));
    form.button->setFixedSize(names.buttonSize);
    form.options = new SvgButton(titleRow);
    form.options->setObjectName(QStringLiteral("buttonOptions"));
    form.options->setFixedSize(24, 24);
    titleLayout->addWidget(form.button);
    titleLayout->addWidget(form.options);
    form.layout->addWidget(titleRow);
    form.listLayout = new QVBoxLayout;
    form.listLayout->setObjectName(QString::fromLatin1(names.listLayout));
    // Stretch factor 1 gives the list place the spare height ahead of the other rows, which have
    // factor 0.
    form.layout->addLayout(form.listLayout, 1);

    form.settings = new QWidget(panel);
    form.settings->setObjectName(QStringLiteral("widgetSettingsParam"));
    form.settings->setFixedWidth(280);
    form.settings->setMinimumHeight(70);
    form.settings->setMaximumHeight(180);
    form.settingsLayout = new QVBoxLayout(form.settings);
    form.settingsLayout->setObjectName(QString::fromLatin1(names.settingsLayout));
    form.settingsLayout->setSpacing(5);
    form.settingsLayout->setContentsMargins(5, 0, 5, 0);
    form.layout->addWidget(form.settings);
    form.settings->hide();
    return form;
}

// Rows appear in the order of the calls. Adding the row to the settings layout also hands over
// ownership of the row layout.
void addOptionRow(QVBoxLayout* settings, QLabel* label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(control);
    settings->addLayout(row);
}

} // namespace dj
