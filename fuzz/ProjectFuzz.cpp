// The project reader over any text, with clips made by the tests' clip factory and media
// probed by the tests' prober (nothing is opened), on a clock that never blocks.
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "fuzz/ProjectEnvironment.h"

#include <string>

namespace {

struct Environment {
    Environment() { SetTrackElementFactory(&factory); }
    rf::fuzz::ProjectEnvironment project;
    FakeTrackFactory factory;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Environment environment;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTDocument document;
    LoadProjectText(std::string(reinterpret_cast<const char*>(data), size), document, nullptr,
                    nullptr, CString(L"/nowhere/project.rfpjx"));
    return 0;
}
