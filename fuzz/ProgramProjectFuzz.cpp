// The project reader over any text with the program's own element factories: the clips, their
// property controllers, filters, transitions and captions as the editor makes them.
#include "document/ElementFactories.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "fuzz/ProjectEnvironment.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static rf::fuzz::ProjectEnvironment environment;
    InstallElementFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTDocument document;
    if (LoadProjectText(std::string(reinterpret_cast<const char*>(data), size), document, nullptr,
                        nullptr, CString(L"/nowhere/project.rfpjx")) == ProjectLoadResult::kLoaded)
        (void)WriteProjectText(document, 0, 0);
    return 0;
}
