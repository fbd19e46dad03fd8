/*
 * Passes the name to RegisterSimpleWindowClass and returns the answer as a BOOL.
 */
#include "settings/EnsureWindowClassRegistered.h"

#include "controls/SimpleWindowClass.h"

BOOL EnsureWindowClassRegistered(LPCWSTR className) {
    return RegisterSimpleWindowClass(className) ? TRUE : FALSE;
}
