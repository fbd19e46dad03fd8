// The main of a fuzz target built without libFuzzer: every file named, or found in a folder
// named, goes once through the target, in name order. A folder that does not exist holds
// nothing (a target without saved reproducers). Exit status 0 when every input went through
// and there was at least one.
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named(argv[i]);
        std::error_code error;
        if (fs::is_directory(named, error)) {
            for (const auto& entry : fs::recursive_directory_iterator(named, error))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (fs::exists(named, error)) {
            inputs.push_back(named);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: %s cannot be read\n", input.c_str());
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // The targets' files of one run, not those of a run that crashed.
    if (rf::fuzz::ScratchFolder() != "/tmp") {
        std::error_code error;
        fs::remove_all(rf::fuzz::ScratchFolder(), error);
    }
    if (inputs.empty()) {
        // Seeds that are no longer written would leave the target untried.
        std::fprintf(stderr, "replay: no input found\n");
        return 1;
    }
    std::printf("replay: %zu inputs went through\n", inputs.size());
    return 0;
}
