#pragma once

#include <QFrame>
#include <QWidget>

namespace dj::view {

// Gives every skin widget below root (root included), children before their parent, the
// channel: panels build elements with a placeholder channel and address them afterwards.
void assignChannel(QWidget* root, int channel);

// Names a form's widget (and fixes its size when w and h are given).
template<typename T> T* named(T* widget, const char* name, int w = -1, int h = -1)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (w > 0 && h > 0)
        widget->setFixedSize(w, h);
    return widget;
}

// A plain vertical separator line; its colour comes from the owner's style sheet.
QFrame* verticalLine(QWidget* parent, const char* name);

// The paint colour of a dark-theme colour in the theme in force.
QColor themed(const char* darkColour);

} // namespace dj::view
