/*
 * Lays out a label, a bar and a cancel button by hand, styles them from the global settings, then
 * switches between hidden and shown on progress reports and cancels. The cancel button and the
 * window's close event set the same atomic flag, which another thread can read. Nothing here
 * clears that flag, so a cancelled dialog is not shown again by later reports. The slots touch
 * widgets, so they have to run on the GUI thread.
 */
#include "app/ShutdownProgress.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ShutdownProgress::ShutdownProgress()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint)
{
    if (objectName().isEmpty())
        setObjectName("shutdown_progress");
    resize(405, 78);
    setModal(false);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    auto* inner = new QVBoxLayout;
    inner->setObjectName("verticalLayout");
    const QMargins margins = inner->contentsMargins();
    inner->setContentsMargins(margins.left(), margins.top(), margins.right(), 0);
    m_label = new QLabel(this);
    m_label->setObjectName("label");
    inner->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setObjectName("horizontalLayout");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progressBar");
    m_progress->setValue(24);
    m_progress->setTextVisible(false);
    m_progress->setInvertedAppearance(false);
    m_progress->setTextDirection(QProgressBar::TopToBottom);
    row->addWidget(m_progress);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("cancelPushButton");
    row->addWidget(m_cancel);
    inner->addLayout(row);
    outer->addLayout(inner);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslate();

    connect(m_cancel, &QPushButton::clicked, this, &ShutdownProgress::CancelRequested);
    // Replaces the 24 set during layout, so progressValue() reads 0 until the first report.
    m_progress->setValue(0);
    setWindowTitle("Quvara");

    const dj::app_settings& settings = dj::global_settings;
    QString buttonStyle = dj::pushButtonStyleSheet() + "QPushButton { height: 23px; width: 75px; }";
    QString dialogStyle = dj::commonDialogStyleSheet() + buttonStyle;
    settings.convertStyleSheetPalette(buttonStyle);
    buttonStyle = settings.convertStyleSheetIfLightTheme(buttonStyle);
    dialogStyle = settings.convertStyleSheetIfLightTheme(dialogStyle);
    m_cancel->setStyleSheet(buttonStyle);
    setStyleSheet(dialogStyle);
    hide();
}

void ShutdownProgress::retranslate()
{
    setWindowTitle(QCoreApplication::translate("shutdown_progress", "Quvara"));
    m_label->setText(QCoreApplication::translate("shutdown_progress", "Storing Sound Library..."));
    m_cancel->setText(QCoreApplication::translate("shutdown_progress", "Cancel"));
}

int ShutdownProgress::progressValue() const
{
    return m_progress->value();
}

void ShutdownProgress::SetProgress(float value)
{
    // A report that comes in after a cancel still moves the bar but does not bring the window
    // back.
    if (isHidden() && !m_cancelled.load())
        show();
    // QProgressBar ignores a value outside its range, 0 to 100 by default, and would keep the old
    // one, hence the clamp. Fractions are cut off: 99.9 shows as 99, -3 as 0 and 140 as 100.
    if (value < 0.0f)
        m_progress->setValue(0);
    else if (value > 100.0f)
        m_progress->setValue(100);
    else
        m_progress->setValue(int(value));
}

void ShutdownProgress::CancelRequested(bool)
{
    m_cancelled.store(true);
    hide();
}

void ShutdownProgress::closeEvent(QCloseEvent* event)
{
    // Closing counts as a cancel; if the dialog were only hidden, the next report would show it
    // again.
    m_cancelled.store(true);
    hide();
    event->accept();
}
