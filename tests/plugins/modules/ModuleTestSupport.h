// The module tests' fixture: our real modules copied from the program folder's "PlugIns" into
// a scratch folder that the real host scans, and the decoded packed DIBs read back.
#pragma once

#include "plugins/ModuleInterface.h"
#include "tests/plugins/PlugInTestSupport.h"
#include "tests/plugins/modules/Fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

// A packed DIB as the host receives it, rows top-down.
struct DecodedDib {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    std::vector<PlugInQuad> table;
    std::vector<Bytes> rows;

    // Channel c (0 B, 1 G, 2 R, 3 A for 24/32 bits; 0 R .. 3 A for 64 bits) at (x, y).
    int At(int x, int y, int c) const;
};

// Reads a packed DIB a decoder returned and frees it; 0, or -1 for a null block.
std::int32_t ReadDecoded(void* block, DecodedDib& dib);

class ModuleTest : public PlugInTest {
protected:
    // Installs the module file and scans it; fails the test when the host does not load it.
    void StartWith(const std::wstring& moduleFile);

    std::string Path(const std::string& name);
    // Writes the bytes to a scratch file and opens it through the host.
    std::int32_t OpenFile(const std::string& name, const Bytes& bytes, std::uint64_t* handle,
                          ID_PlugIn** decoder);
    // Opens the caller's bytes (no path) through the decoder.
    std::int32_t OpenBytes(ID_PlugIn* decoder, const Bytes& bytes, std::uint64_t* handle);
    static std::int32_t DecodePage(ID_PlugIn* decoder, std::uint64_t handle, int page,
                                   DecodedDib& dib);
    // Decodes through the stepwise entries, one row a step.
    static std::int32_t DecodeStepwise(ID_PlugIn* decoder, std::uint64_t handle, int page,
                                       DecodedDib& dib);
    // Opens, describes and decodes every page; the first failure or 0. Never crashes.
    std::int32_t OpenAndDecodeAll(const Bytes& bytes);

    ID_PlugIn* m_decoder = nullptr;
};
