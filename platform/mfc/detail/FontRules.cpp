#include "platform/mfc/detail/FontRules.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace rf::mfc::detail {
namespace {

constexpr const char* kRulesName = "reelforge-fonts.conf";

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace

std::string FontRulesPath() {
    std::error_code ec;
    // Beside the program ("fonts" folder); tests run from the build's test folder, next to the
    // program folder; the build's own copy last.
    const std::filesystem::path folder = ProgramFolder();
    for (const std::filesystem::path& candidate :
         {folder / "fonts" / kRulesName, folder.parent_path() / "bin" / "fonts" / kRulesName,
          std::filesystem::path(RF_FONT_RULES_FALLBACK)}) {
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return {};
}

void InstallFontRules() {
    if (std::getenv("FONTCONFIG_FILE"))
        return;
    const std::string path = FontRulesPath();
    if (!path.empty())
        ::setenv("FONTCONFIG_FILE", path.c_str(), 0);
}

} // namespace rf::mfc::detail
