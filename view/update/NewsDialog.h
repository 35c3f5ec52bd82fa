#pragma once

// One news item as rich text with clickable links and a Close button. A link is reported
// (linkAccesed) and closes the dialog.
#include <QDialog>

class QLabel;
class QPushButton;

class NewsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewsDialog(QWidget* parent = nullptr);
    ~NewsDialog() override;

    void setText(const QString& text);
    QLabel* label() const { return m_label; }
    QPushButton* closeButton() const { return m_close; }

signals:
    void linkAccesed(QString link);

public slots:
    void handleUrl(const QString& link);

private:
    QLabel* m_label = nullptr;
    QPushButton* m_close = nullptr;
};
