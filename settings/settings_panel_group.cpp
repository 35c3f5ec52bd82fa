/*
 * Builds an outer layout around one form, with a column of members above a button row. add_element
 * puts a page both in the list that the forwarding methods walk and in the column on screen, so
 * pages are called in the order they are shown, which is the order of adding. Signals run the
 * other way: a member's updateInfo is sent on as the group's own. The button reaches the members
 * through the group's default_settings.
 */
#include "settings/settings_panel_group.h"

#include "settings/SettingsStyles.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj {

settings_panel_group::settings_panel_group(QWidget* parent)
    : settings_panel(SETTINGS_GENERAL, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget(this);
    outer->addWidget(form);
    if (form->objectName().isEmpty())
        form->setObjectName("settings_panel_group");
    form->setWindowTitle(QCoreApplication::translate("settings_panel_group", "Form"));

    auto* layout2 = new QVBoxLayout(form);
    layout2->setObjectName("verticalLayout_2");
    layout2->setContentsMargins(0, 0, 0, 0);
    layout2->setSpacing(0);
    auto* layout0 = new QVBoxLayout;
    layout0->setObjectName("verticalLayout0");
    layout0->setSpacing(0);
    layout2->addLayout(layout0);

    m_members = new QVBoxLayout;
    m_members->setObjectName("verticalLayout");
    layout0->addLayout(m_members, 1);

    auto* row = new QHBoxLayout;
    row->setObjectName("defaultHorizontalLayout");
    row->setSpacing(0);
    // The expanding spacer takes the free width and pushes the button to the end of the row.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_default = new QPushButton(QCoreApplication::translate("settings_panel_group", "Default"), form);
    m_default->setObjectName("btnDefault");
    m_default->setStyleSheet(settings_styles::okButton());
    QFont font = m_default->font();
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    m_default->setFont(font);
    row->addWidget(m_default);
    layout0->addLayout(row);

    connect(m_default, &QPushButton::clicked, this, &settings_panel_group::default_settings);
}

settings_panel_group::~settings_panel_group() = default;

// A nested layout has no widget of its own, so parentWidget() climbs to the form holding the
// outermost one. This works only once the constructor has attached m_members.
QWidget* settings_panel_group::membersParent() const
{
    return m_members->parentWidget();
}

void settings_panel_group::add_element(settings_panel* page)
{
    m_elements.append(page);
    m_members->addWidget(page);
    connect(page, &settings_panel::updateInfo, this, &settings_panel::updateInfo);
}

void settings_panel_group::open_settings()
{
    for (settings_panel* page : m_elements)
        page->open_settings();
}

void settings_panel_group::close_settings()
{
    for (settings_panel* page : m_elements)
        page->close_settings();
}

bool settings_panel_group::apply_settings()
{
    bool all = true;
    // The call stands left of &&, so a page is applied even after an earlier one failed: results
    // false, true give all = false, yet both ran. An empty group returns true.
    for (settings_panel* page : m_elements)
        all = page->apply_settings() && all;
    return all;
}

void settings_panel_group::cancel_settings()
{
    for (settings_panel* page : m_elements)
        page->cancel_settings();
}

void settings_panel_group::default_settings()
{
    for (settings_panel* page : m_elements)
        page->default_settings();
}

void settings_panel_group::updateColors()
{
    for (settings_panel* page : m_elements)
        page->updateColors();
}

void settings_panel_group::updateTheme()
{
    for (settings_panel* page : m_elements)
        page->updateTheme();
}

} // namespace dj
