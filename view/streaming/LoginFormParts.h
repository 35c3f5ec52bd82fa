#pragma once

// What the login windows' forms share: the transparent form a host embeds, with its area
// shown only while an account is connected, and the row that centres one widget.
#include <QString>

class QHBoxLayout;
class QWidget;

namespace dj::view {

// Names and sizes form, gives it its vertical layout and returns its after-login area
// ("_afterLoginWidget"), hidden.
QWidget* buildLoginForm(QWidget* form, const QString& name, const QString& title);
QHBoxLayout* centredRow(QWidget* widget);

} // namespace dj::view
