/*
 * Shows the progress of a relocation run and lets the user end it. relocate() creates the worker
 * on first use and reuses it later; update() copies its status into the two labels. The Back
 * button only stops the worker, and the worker's finished() is passed on as back(), so a completed
 * run and a stopped one leave the panel the same way.
 */
#include "browser/RelocateWidget.h"

#include "browser/LibraryPanelStyle.h"
#include "browser/RelocateThread.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::view {

void Ui_RelocateWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("RelocateWidget"));
    form->resize(456, 206);
    form->setAutoFillBackground(true);
    form->setStyleSheet(QString());
    auto* outer = new QHBoxLayout(form);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* column = new QVBoxLayout();
    auto* top = new QHBoxLayout();
    backButton = new QPushButton(form);
    backButton->setObjectName(QStringLiteral("backButton"));
    top->addWidget(backButton);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(top);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    working = new QLabel(form);
    working->setObjectName(QStringLiteral("working"));
    column->addWidget(working);
    folder = new QLabel(form);
    folder->setObjectName(QStringLiteral("folder"));
    column->addWidget(folder);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(column);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    retranslateUi(form);
}

void Ui_RelocateWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("RelocateWidget", "RelocateWidget"));
    backButton->setText(QCoreApplication::translate("RelocateWidget", "Back"));
    working->setText(QString());
    folder->setText(QString());
}

RelocateWidget::RelocateWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_RelocateWidget)
{
    m_ui->setupUi(this);
    m_ui->backButton->setStyleSheet(panelButtonSheet());
    m_ui->backButton->setFixedSize(100, 30);
    m_ui->backButton->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    stylePanelLabel(m_ui->working);
    stylePanelLabel(m_ui->folder);
    m_ui->folder->setScaledContents(true);
    connect(m_ui->backButton, &QPushButton::clicked, this, [this] {
        // There is no worker before the first relocate(). stop() blocks this thread until the
        // search has noticed the flag.
        if (m_thread)
            m_thread->stop();
    });
}

RelocateWidget::~RelocateWidget()
{
    if (m_thread) {
        // Disconnected before the stop, so that the finished() of the run being ended is no longer
        // passed on as back().
        m_thread->disconnect(this);
        m_thread->stop();
    }
    delete m_thread;
    delete m_ui;
}

void RelocateWidget::relocate(const QString& folder, const QList<dj::dbase::TrackPtr>& tracks)
{
    if (!m_thread) {
        m_thread = new RelocateThread(this);
        connect(m_thread, &RelocateThread::finished, this, &RelocateWidget::back);
    }
    // The worker reads its root and tracks without a lock, so the former run must have ended
    // before they are replaced.
    if (m_thread->isRunning())
        m_thread->stop();
    m_thread->relocate(folder, tracks);
    // Counts all tracks handed over, also those whose files are in place: with 10 tracks of which
    // 7 are found where they were, the text can reach 3 of 10.
    m_total = int(tracks.size());
    m_thread->start(QThread::InheritPriority);
}

// Hides QWidget::update(), so a plain repaint request on this class has to name QWidget.
void RelocateWidget::update()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    const auto [relocated, searched] = m_thread->getStatus();
    m_ui->working->setText(tr("Working... succeeded to relocate %1 track(s) of %2").arg(relocated).arg(m_total));
    m_ui->folder->setText(searched);
}

} // namespace dj::view
