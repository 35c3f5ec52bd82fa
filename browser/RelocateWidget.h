#pragma once

// The panel that runs one relocation search and closes itself when the search has ended;
// it shows the search's progress on the browser's repaint tick.
#include "dbase/Track.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace dj::view {

class RelocateThread;

class Ui_RelocateWidget
{
public:
    QPushButton* backButton = nullptr;
    QLabel* working = nullptr;
    QLabel* folder = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class RelocateWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RelocateWidget(QWidget* parent = nullptr);
    ~RelocateWidget() override;

    void relocate(const QString& folder, const QList<dj::dbase::TrackPtr>& tracks);
    RelocateThread* thread() const { return m_thread; }
    const Ui_RelocateWidget& form() const { return *m_ui; }

public slots:
    // The progress while a search runs.
    void update();

signals:
    void back();

private:
    Ui_RelocateWidget* m_ui;
    RelocateThread* m_thread = nullptr;
    int m_total = 0;
};

} // namespace dj::view
