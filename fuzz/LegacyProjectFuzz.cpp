// The version-2.0 project reader over any archive, and the conversion of what it read.
#include "document/LegacyProjectConverter.h"
#include "fuzz/FuzzSupport.h"
#include "platform/mfc/Archive.h"
#include "platform/win/TextConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput("project.rfpj", data, size));
    static CLegacyProjectConverter converter;
    converter.Reset();
    if (converter.ReadLegacyProject(path) == kLegacyProjectRead)
        (void)converter.BuildCurrentProject();
    // The archive's own reads, each one until the data runs out.
    CFile file;
    if (file.Open(path.c_str(), CFile::modeRead)) {
        CArchive ar(&file, CArchive::load, 64);
        try {
            for (;;) {
                CString text;
                std::int32_t count = 0;
                double value = 0;
                ar >> text >> count >> value;
                ar.CheckCount(count, 4);
            }
        } catch (const CArchiveException&) {
        }
    }
    return 0;
}
