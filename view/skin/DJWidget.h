#pragma once

#include <QWidget>

namespace dj::view {

class GUIView;

// Base of every skin element. The hub calls initConnections once, after the whole widget
// tree exists; the panels that build an element assign it to a deck with setChannel.
class DJWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DJWidget(QWidget* parent = nullptr);

    virtual void initConnections(GUIView* hub) = 0;
    // 1-4 a deck, 0 the default deck, -1 the active deck; deck * 1000 + slot a sampler pad.
    virtual void setChannel(int channel) = 0;
};

} // namespace dj::view
