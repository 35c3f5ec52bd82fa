#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace dj {

// Gives every message box of the program the same parent, so boxes open over the main
// window. GUI thread only.
class MessageBoxProvider
{
public:
    static MessageBoxProvider& instance();

    void SetParent(QWidget* parent);
    QWidget* parent() const { return m_parent; }

    QMessageBox::StandardButton question(const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);
    void information(const QString& title, const QString& text);
    void critical(const QString& title, const QString& text);

private:
    MessageBoxProvider() = default;
    QPointer<QWidget> m_parent;
};

} // namespace dj
