/*
 * Resets a layer description by assigning a default-constructed one over it.
 */
#include "canvas/LayerDescription.h"

void ResetFrameHolder(LayerDescription& description) {
    description = LayerDescription{};
}
