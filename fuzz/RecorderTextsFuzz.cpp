// The recorder's language-file texts over any file: the sections and keys its pages ask for,
// each text at most 599 characters as the lookup promises.
#include "fuzz/FuzzSupport.h"
#include "platform/win/TextConversion.h"
#include "recorder/LangText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput("reelcapture.ini", data, size));
    for (const wchar_t* section : {L"InputOptionDlg", L"PCM", L"KestraCapture", L"About", L""})
        for (const wchar_t* key :
             {L"IDS_SAVE_WARNING1", L"IDS_ABOUT_PRODUCT_NAME", L"IDS_TWO_CH", L""}) {
            const CString text =
                recorder::LoadLangIniString(section, key, L"English", path.c_str());
            if (text.GetLength() > 599)
                std::abort();
        }
    return 0;
}
