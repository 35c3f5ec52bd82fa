#pragma once

// A settings page that stacks other pages in one tab, passes every window operation on to
// each of them and gives them one "Default" button. Its bottom row is the layout named
// "defaultHorizontalLayout", which the application completes with the info label and OK.
#include "settings/settings_panel.h"

#include <QList>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace dj {

class settings_panel_group : public settings_panel
{
    Q_OBJECT

public:
    explicit settings_panel_group(QWidget* parent = nullptr);
    ~settings_panel_group() override;

    void add_element(settings_panel* page);
    // A member built in the group's own column and added: moved there once built, its whole
    // form would be polished again.
    template <typename Page>
    Page* add_new_element()
    {
        auto* page = new Page(membersParent());
        add_element(page);
        return page;
    }
    const QList<settings_panel*>& elements() const { return m_elements; }
    QPushButton* defaultButton() const { return m_default; }

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void updateColors() override;
    void updateTheme() override;

public slots:
    void default_settings() override;

private:
    QWidget* membersParent() const;
    QList<settings_panel*> m_elements;
    QVBoxLayout* m_members = nullptr;
    QPushButton* m_default = nullptr;
};

} // namespace dj
