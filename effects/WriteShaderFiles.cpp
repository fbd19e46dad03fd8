// d2d_shader_files: writes the compiled shader files of the kernel list (and of any further
// shader names given) into a folder: "<folder>/<name>.cso", each holding its name.
// Usage: d2d_shader_files <folder> [<shader name>...]
#include "effects/PixelShaders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: d2d_shader_files <folder> [<shader name>...]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "d2d_shader_files: cannot make %s: %s\n", argv[1],
                     ec.message().c_str());
        return 1;
    }
    std::vector<std::string> names = D2DPixelShaderNames();
    for (int i = 2; i < argc; ++i)
        names.emplace_back(argv[i]);
    for (const std::string& name : names) {
        const fs::path file = folder / (name + ".cso");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << name;
        if (!out) {
            std::fprintf(stderr, "d2d_shader_files: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
