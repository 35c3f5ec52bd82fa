#pragma once

// The texts of the client's track-load and query statuses, with their " (L)" and " (Q)"
// suffixes; query status 0 is the empty text.
#include <QString>

QString getBeatportLoadErrorAsString(int status);
QString getBeatportQueryErrorAsString(int status);
