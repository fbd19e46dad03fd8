// The shared still-image source of a path, as the media bin, the frame cache and the picture
// checks open it.
#pragma once

#include "develop/Image.h"

#include <memory>

// Never empty: a file that cannot be read gives a source whose page sizes are 0.
std::shared_ptr<Image> MakeSharedImageFromFile(const wchar_t* path);
