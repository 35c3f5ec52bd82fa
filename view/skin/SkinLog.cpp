/*
 * Defines the category the header declares; logging rules match its name.
 */
#include "view/skin/SkinLog.h"

Q_LOGGING_CATEGORY(lcSkin, "quvara.skin")
