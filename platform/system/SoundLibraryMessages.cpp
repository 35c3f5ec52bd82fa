/*
 * Points ALSA's and JACK's message hooks at two small functions that pass the text on to one
 * logging category. The setters are looked up by name at run time, and a library whose setter is
 * not found is skipped.
 */
#include "platform/system/SoundLibraryMessages.h"

#include <QLoggingCategory>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quvara::platform {

namespace {

Q_LOGGING_CATEGORY(lcSoundLibraries, "quvara.audio.libraries", QtWarningMsg)

void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    // Tested first so that a disabled category costs no formatting.
    if (!lcSoundLibraries().isDebugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 511 bytes plus the terminator.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcSoundLibraries, "alsa %s:%d %s: %s (%d)", file, line, function, text, error);
}

void jackMessage(const char* text)
{
    qCDebug(lcSoundLibraries, "jack: %s", text);
}

} // namespace

void quietSoundLibraries()
{
    static std::mutex once;
    // Serialises callers but does not skip repeats: each call sets the same handlers again.
    const std::lock_guard lock(once);
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using JackHandler = void (*)(const char*);
    if (auto set = reinterpret_cast<int (*)(AlsaHandler)>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(&alsaMessage);
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (auto set = reinterpret_cast<void (*)(JackHandler)>(dlsym(RTLD_DEFAULT, name)))
            set(&jackMessage);
    }
}

} // namespace quvara::platform
