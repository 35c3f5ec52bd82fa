#pragma once

#include <QLoggingCategory>

// Bad descriptors and values of an unexpected type are reported here, once per widget.
Q_DECLARE_LOGGING_CATEGORY(lcSkin)
