#pragma once

// Login redirects that reach the program as messages of another instance ("quvaramixcloud:…"
// and the like), handed to whoever waits for them: one handler per prefix, a later one
// replacing the earlier.
#include <QString>
#include <functional>

namespace dj {

class RedirectRegistry
{
public:
    using Handler = std::function<void(const QString& url)>;

    // GUI thread. An empty handler removes the prefix.
    static void setHandler(const QString& prefix, Handler handler);
    // True when a handler took the message.
    static bool dispatch(const QString& message);
};

} // namespace dj
