// The shell's item identifier list as the layer holds it: one absolute path.
#pragma once

#include <string>

struct ITEMIDLIST {
    std::wstring path;
};
