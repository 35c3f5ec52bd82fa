#pragma once

class QObject;

namespace dj::audio {

// An effect or filter that the effect list gives up may still be read on the decks'
// threads: they copy from it through notifications queued before it was given up. Such an
// object is deleted on its own thread only after every follower thread has worked through
// what was queued to it before.

// An object living on a thread that follows the effect list (the decks' effect banks);
// kept as a weak reference.
void addEffectFollower(QObject* context);
// Called by a follower before it goes (from its destructor, on its thread).
void removeEffectFollower(QObject* context);
// Takes `object` (parent dropped) and deletes it once the followers are past this point;
// at once when there are none.
void retireEffectObject(QObject* object);

} // namespace dj::audio
