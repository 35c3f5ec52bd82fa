#pragma once

// A hover-reporting push button whose face is its text written bottom to top on a small
// rounded gradient bar, drawn for the dark or the light theme.
#include "view/widgets/HoverPushButton.h"

namespace dj::view {

class VLabel : public HoverPushButton
{
    Q_OBJECT

public:
    static constexpr int kWidth = 15;
    static constexpr int kHeight = 60;

    VLabel(bool light, const QString& text, QWidget* parent = nullptr);

    void updateMode(bool light);
    QString labelText() const { return m_text; }
    // The face the button shows.
    QImage face() const { return m_face; }

private:
    QString m_text;
    QImage m_face;
};

} // namespace dj::view
