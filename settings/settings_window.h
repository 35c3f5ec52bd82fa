#pragma once

// The one window hosting every settings page in vertical tabs under a "SETTINGS" title.
// Pages but the audio page start as empty placeholder tabs and are placed (and opened) on
// their first selection. OK, Cancel and close act on every placed page at once.
#include "core/SettingsWindowBase.h"
#include "view/widgets/WindowDrag.h"

#include <QHash>
#include <QPointer>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace dj {

class settings_panel;
class VerticalTabWidget;

class settings_window : public SettingsWindowBase
{
    Q_OBJECT

public:
    explicit settings_window(QWidget* parent = nullptr);
    ~settings_window() override;

    void add_panel(SettingsPageBase* page, const QString& title, bool lazy) override;
    void remove_all_panels() override;
    void removePanel(SettingsPageBase* page) override;
    void show_settings(bool open) override;
    void hide_settings(bool close) override;
    void enableWindow(SettingsPageBase* page) override;
    // Selects the tab showing or holding the widget; false (nothing selected) for a widget
    // the window neither shows nor holds.
    bool enableWindow(QWidget* widget);
    void setColor(const QString& accent) override;
    void updateTheme() override;
    void translateWidget() override;
    void applyStyles() override;

    VerticalTabWidget* tabs() const { return m_tabs; }
    QLabel* title() const { return m_title; }
    // The page a tab shows, or null for a placeholder.
    SettingsPageBase* pageAt(int tab) const;
    // The page a placeholder tab will show once selected.
    SettingsPageBase* heldPageAt(int tab) const;
    bool isThemeFlipped() const { return m_themeFlipped; }

public slots:
    void currentChanged(int index);
    void apply_settings();
    void cancel_settings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateMaximumSize();
    bool overTabs(QMouseEvent* event) const;
    QList<SettingsPageBase*> placedPages() const;

    // Placeholder widget of a tab -> the page it stands for. Keyed by the placeholder, not
    // the tab index, so removing a tab never points another tab at the wrong page.
    QHash<QWidget*, QPointer<SettingsPageBase>> m_held;
    QVBoxLayout* m_mainLayout = nullptr;
    QFrame* m_frame = nullptr;
    QLabel* m_title = nullptr;
    VerticalTabWidget* m_tabs = nullptr;
    bool m_pagesThemed = false;
    bool m_themeFlipped = false;
    view::WindowDrag m_drag;
};

} // namespace dj
