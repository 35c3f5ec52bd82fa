#pragma once

// The SoundCloud Go+ overlay over the main window: offers Go+ when the client asks for it
// (showUpsell) and starts a sign-in or the Go+ purchase through the accounts page when the
// browser asks (showSignin). Frameless and translucent, kept over its parent by an event
// filter of its own; hiding it asks the browser to reload its SoundCloud content. GUI thread.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class EasyBackground;
class QGridLayout;
class SvgButton;

namespace dj::view {

class SoundCloudWidget;

class SoundcloudGo : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 800;
    static constexpr int kContentHeight = 600;

    explicit SoundcloudGo(QWidget* parent);

    void updateGo();
    QWidget* content() const { return m_content; }
    QWidget* upsellPage() const { return m_upsellPage; }

public slots:
    void showSignin(bool goPlus);
    void showUpsell();

signals:
    void refreshGo();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<SoundCloudWidget> m_loginWidget;
    QWidget* m_upsellPage;
    QWidget* m_signinPage;
    SvgButton* m_closeButton;
    QRect m_lastPlacement;
    QGridLayout* m_signinGrid;
    QPoint m_lastHalfSize {-1, -1};
    QWidget* m_backgroundContainer;
    QWidget* m_content;
    EasyBackground* m_background;
    bool m_goRequested = true;
    bool m_waitingForProfile = false;
};

} // namespace dj::view
