#pragma once

// What the settings store needs of the settings window and its pages. The window and the
// page base of the settings subsystem derive from these; the store drives them without
// knowing the concrete classes.
#include "core/AUDIOEnum.h"

#include <QVariant>
#include <QWidget>

namespace dj {

// A page of the settings window.
class SettingsPageBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void open_settings() { }
    virtual void close_settings() { }
    virtual void updateColors() { }
    virtual void updateTheme() { }
    virtual void received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value) { }
};

// The settings window with one tab per page. Pages stay owned by the store: removing a
// page takes it out of the window without deleting it.
class SettingsWindowBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void add_panel(SettingsPageBase* page, const QString& title, bool lazy) = 0;
    virtual void remove_all_panels() = 0;
    virtual void removePanel(SettingsPageBase* page) = 0;
    // Runs every page's open_settings (true) and shows the window.
    virtual void show_settings(bool open) = 0;
    // With close: every page's close_settings, back to the first tab.
    virtual void hide_settings(bool close) = 0;
    // Brings the page's tab to the front.
    virtual void enableWindow(SettingsPageBase* page) = 0;
    virtual void setColor(const QString& accent) = 0;
    virtual void updateTheme() = 0;
    virtual void translateWidget() = 0;
    virtual void applyStyles() = 0;

signals:
    void shown();
    void hidden();
};

} // namespace dj
