#pragma once

// The library browser panel as the main window holds it. This build shows an empty panel
// with the descriptor's colours; the search bar, category list, tree and track table come
// with the library browser itself, in place, behind the same interface.
#include "core/Enums.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QKeyEvent;

namespace dj::view {

class browser_view : public QWidget
{
    Q_OBJECT

public:
    // descriptor: channel name; table font (QFont::toString form); bright-text colour.
    browser_view(QWidget* parent, const QString& descriptor);
    ~browser_view() override;

    void init();
    void enableWheel();
    void setCrossfaderVisible(bool visible);
    void setPrepare(bool prepare);
    void setShowLearning() { }
    void ReAnalyzeBPM(QSet<dj::AnalyzeType> types);
    void sendKeyPressedEvent(QKeyEvent* event);
    bool getUseSmartMix() const { return m_useSmartMix; }
    void setUseSmartMix(bool on) { m_useSmartMix = on; }

    QString channelName() const { return m_channelName; }
    QFont tableFont() const { return m_tableFont; }
    bool isCrossfaderVisible() const { return m_crossfaderVisible; }
    bool isPrepare() const { return m_prepare; }
    bool isWheelEnabled() const { return m_wheelEnabled; }
    bool isInitialised() const { return m_initialised; }
    bool isMixing() const { return m_mixing; }

public slots:
    void StartMixFromButton() { m_mixing = true; }
    void StopMixFromButton() { m_mixing = false; }
    void loadPrevious() { }
    void loadNext() { }
    void refreshSoundcloud() { }
    void refreshTidal() { }

signals:
    void showGo(bool show);
    void showTidal();
    void hoveredAcademy();
    void modeClicked();
    void browserModeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_channelName;
    QFont m_tableFont;
    bool m_useSmartMix = true;
    bool m_crossfaderVisible = true;
    bool m_prepare = false;
    bool m_wheelEnabled = false;
    bool m_initialised = false;
    bool m_mixing = false;
};

} // namespace dj::view
