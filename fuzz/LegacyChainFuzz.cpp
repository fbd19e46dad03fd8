// A version-2.0 archive through the whole chain the editor runs: the archive reader, the
// conversion to the current form, and the current reader with the program's element factories,
// then a save of what was read.
#include "document/ElementFactories.h"
#include "document/LegacyProjectConverter.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ProjectEnvironment.h"
#include "platform/win/TextConversion.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static rf::fuzz::ProjectEnvironment environment;
    InstallElementFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput("project.rfpj", data, size));
    CLegacyProjectConverter converter;
    if (converter.ReadLegacyProject(path.c_str()) != kLegacyProjectRead)
        return 0;
    CTDocument document;
    if (LoadProjectText(FormatProjectText(converter.BuildCurrentProject()), document, nullptr,
                        nullptr, CString(path.c_str())) == ProjectLoadResult::kLoaded)
        (void)WriteProjectText(document, 0, 0);
    return 0;
}
