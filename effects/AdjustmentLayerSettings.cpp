#include "effects/AdjustmentLayerSettings.h"
