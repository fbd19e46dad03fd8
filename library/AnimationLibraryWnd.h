// CAnimationLibraryWnd: the animations page of the library, as an empty page until its content is
// built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CAnimationLibraryWnd : public CTabPageItemBaseWnd {};
