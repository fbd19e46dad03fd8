// The zip import's unpack over any package, into a fresh folder each run with a file of its own
// already there: nothing may be written outside the folder, and the file there must stay as it
// was (no question answers yes).
#include "fuzz/FuzzSupport.h"
#include "platform/zip/ZipArchive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string package = rf::fuzz::WriteInput("package.zip", data, size);
    const fs::path folder = fs::path(rf::fuzz::ScratchFolder()) / "unpacked";
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    const fs::path kept = folder / "project.rfpjx";
    std::ofstream(kept) << "kept";

    std::vector<std::string> written;
    std::string cause;
    rf::zip::UnpackArchive(package, folder.string(), written, &cause,
                           [](const std::vector<std::string>&) { return false; });
    const std::string root = fs::weakly_canonical(folder).string() + "/";
    for (const std::string& file : written)
        if (fs::weakly_canonical(file).string().rfind(root, 0) != 0)
            std::abort();
    std::ifstream in(kept);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != "kept")
        std::abort();
    return 0;
}
