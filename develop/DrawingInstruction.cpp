/*
 * Supplies the fallbacks a stroke has until a subclass overrides them: no text, nothing parsed, a
 * plain copy.
 */
#include "develop/DrawingInstruction.h"

CString DrawingInstruction::ToText() const {
    return CString();
}

bool DrawingInstruction::FromText(CString) {
    return false;
}

std::shared_ptr<DrawingInstruction> DrawingInstruction::Clone() const {
    return std::make_shared<DrawingInstruction>(*this);
}
