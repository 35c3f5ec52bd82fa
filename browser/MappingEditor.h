#pragma once

// The in-app mapping editor as the browser panel hosts it. The editor lives in the controller
// settings library above this one, which registers a maker here; without one the panel
// shows nothing in mapping mode.
#include <QWidget>
#include <functional>

namespace dj {
class MappingData;
}

namespace dj::view {

class MappingEditor : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the editor on a record its owner keeps alive until mappingFinished.
    virtual void startMapping(dj::MappingData* data) = 0;

    using Maker = std::function<MappingEditor*(QWidget* parent)>;
    // The maker in force; empty until the controller pages register.
    static Maker& maker();

signals:
    void learnUpdate();
    void mappingUpdate();
    void mappingFinished(bool complete);
};

} // namespace dj::view
