// The bytes of one opened image: the caller's, or the file's when the caller gives none.
#pragma once

#include "plugins/ModuleInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rfmod {

class ImageBytes {
public:
    // Takes the caller's bytes (after asking its callback for all of them), else reads the path
    // read-only. kModuleOk, kModuleBadArguments or kModuleCannotRead.
    std::int32_t Load(const PlugInOpenParams& params);
    std::int32_t LoadPath(const char* path);

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    std::vector<std::uint8_t> m_owned;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// A UTF-8 form of a wide path.
std::string Utf8Path(const wchar_t* path);

} // namespace rfmod
