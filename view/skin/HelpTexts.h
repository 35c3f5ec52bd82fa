#pragma once

// The help texts of the skin's named areas: per help id, the untranslated fragments whose
// translations, joined, give the balloon's HTML. Markup stands in fragments of its own so
// translators only see sentences.
#include <QMap>
#include <QString>
#include <QStringList>

namespace dj::view {

// Translation context of the fragments.
inline constexpr const char* kHelpContext = "dj::view::GUIView";

QMap<QString, QStringList> helpTexts();

// The fragments translated and joined.
QString translatedText(const QStringList& fragments);

// The translated, joined text of one id; empty for an unknown id.
QString helpText(const QString& id);

} // namespace dj::view
