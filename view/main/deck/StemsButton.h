#pragma once

// A stem pad: a performance pad that switches one stem of the deck's track, showing the
// stem's icon and name and a small light that is lit while the deck's stems are ready.
#include "view/skin/button_view.h"

class QLabel;

namespace dj::view {

class logo_view;

class StemsButton : public button_view
{
    Q_OBJECT

public:
    StemsButton(QWidget* parent, const QString& descriptor);
    ~StemsButton() override;

    // 0 vocal, 1 melody, 2 bass, 3 drums; other indexes change nothing.
    void setStemGraphic(int stem);

    logo_view* stemLogo() const { return m_logoStem; }
    logo_view* readyLight() const { return m_logoReady; }
    QLabel* stemName() const { return m_labelStemName; }

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value) override;
    void receiveUpdateColors();

private:
    logo_view* m_logoStem = nullptr;
    logo_view* m_logoReady = nullptr;
    QLabel* m_labelStemName = nullptr;
};

} // namespace dj::view
