// CCaptionLibraryWnd: the captions page: the project's captions of the library, as an empty page
// until its content is built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CCaptionLibraryWnd : public CTabPageItemBaseWnd {};
