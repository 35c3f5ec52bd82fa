#pragma once

#include <QPointer>
#include <QWidget>

namespace dj::view {

class GUIView;

// Base of every skin element. The hub calls initConnections once per element, after the
// whole widget tree exists; the panels that build an element assign it to a deck with
// setChannel.
class DJWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DJWidget(QWidget* parent = nullptr);

    virtual void initConnections(GUIView* hub) = 0;
    // 1-4 a deck, 0 the default deck, -1 the active deck; deck * 1000 + slot a sampler pad.
    virtual void setChannel(int channel) = 0;

private:
    friend class GUIView;
    // The hub this element's connections were made to: a second walk over the same tree
    // (a panel added later, a re-created window) connects only the elements it has not
    // met, so no action reaches the hub twice.
    QPointer<GUIView> m_connectedHub;
};

} // namespace dj::view
