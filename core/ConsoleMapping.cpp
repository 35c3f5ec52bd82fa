#include "core/ConsoleMapping.h"

namespace dj {

QString consoleMessageTypeText(ConsoleMessageType_enum type)
{
    switch (type) {
    case CONSOLE_MESSAGE_INTERVAL:
        return QStringLiteral("interval");
    case CONSOLE_MESSAGE_PAD_INTERVAL:
        return QStringLiteral("pad_interval");
    case CONSOLE_MESSAGE_COLOR:
        return QStringLiteral("color");
    case CONSOLE_MESSAGE_SET:
        return QStringLiteral("set");
    case CONSOLE_MESSAGE_TOGGLE:
        break;
    }
    return QStringLiteral("toggle");
}

} // namespace dj
