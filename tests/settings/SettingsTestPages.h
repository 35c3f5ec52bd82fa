#pragma once

// Settings pages that log what the window asks of them, for the window and group tests.
#include "settings/settings_panel.h"

#include <QStringList>

namespace quvara::test {

class LoggingPage : public dj::settings_panel
{
public:
    LoggingPage(QString name, QStringList* log, dj::SettingsCategory_enum category = dj::SETTINGS_GENERAL)
        : dj::settings_panel(category)
        , m_name(std::move(name))
        , m_log(log)
    { }

    void open_settings() override { *m_log << "open " + m_name; }
    void close_settings() override { *m_log << "close " + m_name; }
    bool apply_settings() override
    {
        *m_log << "apply " + m_name;
        return accepts;
    }
    void cancel_settings() override { *m_log << "cancel " + m_name; }
    void default_settings() override { *m_log << "default " + m_name; }

    bool accepts = true;

private:
    QString m_name;
    QStringList* m_log;
};

} // namespace quvara::test
