#include "core/MessageBoxProvider.h"

namespace dj {

MessageBoxProvider& MessageBoxProvider::instance()
{
    static MessageBoxProvider provider;
    return provider;
}

void MessageBoxProvider::SetParent(QWidget* parent)
{
    m_parent = parent;
}

QMessageBox::StandardButton MessageBoxProvider::question(
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons)
{
    return QMessageBox::question(m_parent, title, text, buttons);
}

void MessageBoxProvider::information(const QString& title, const QString& text)
{
    QMessageBox::information(m_parent, title, text);
}

void MessageBoxProvider::critical(const QString& title, const QString& text)
{
    QMessageBox::critical(m_parent, title, text);
}

} // namespace dj
