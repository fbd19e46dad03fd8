/*
 * Ties each numeric edit to its own digit rule; both slider edits take nine whole digits, the
 * decimal one four decimals.
 */
#include "controls/AMSNumericEdit.h"

IMPLEMENT_DYNAMIC(CAMSNumericEdit, CAMSEdit)
IMPLEMENT_DYNAMIC(CAMSIntegerEdit, CAMSNumericEdit)

CAMSNumericEdit::CAMSNumericEdit(int wholeDigits, int decimalDigits)
    : ::CAMSEdit::NumericBehavior(this, wholeDigits, decimalDigits) {}

CAMSIntegerEdit* CreateIntegerValueEdit() {
    return new CAMSIntegerEdit(9);
}

CAMSNumericEdit* CreateDecimalValueEdit() {
    return new CAMSNumericEdit(9, 4);
}
