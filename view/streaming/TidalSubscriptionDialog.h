#pragma once

// The message that DJ playback needs another TIDAL subscription, with a link to the
// subscription page. Shown without a parent and without a modal loop (the client asks for it
// from inside its reply handling); once while it is shown.
class QMessageBox;

namespace dj::view {

// The dialog shown now, or the one already shown.
QMessageBox* showTidalSubscriptionDialog();

} // namespace dj::view
