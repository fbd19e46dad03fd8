// Helpers of the transition tests: a kernel that records the constants it receives, and a
// sandbox that runs one disabled test of this program in a process of its own, beside a
// shader folder the test arranges.
#pragma once

#include "effects/Direct2DUtils.h"
#include "platform/d2d/PixelShader.h"
#include "platform/win/NativePath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

// The constants the recording kernel last received, and the pixels it passes through.
inline std::mutex g_recordedMutex;
inline std::vector<BYTE> g_recordedConstants;

inline void RecordingKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    {
        std::lock_guard lock(g_recordedMutex);
        g_recordedConstants.assign(args.constants, args.constants + args.constantSize);
    }
    for (LONG x = args.output.left; x < args.output.right; ++x, row += 4) {
        const D2D1_VECTOR_4F p = args.inputs[0].Load(x, y);
        row[0] = p.x;
        row[1] = p.y;
        row[2] = p.z;
        row[3] = p.w;
    }
}

// The folder of the program's shader files.
inline std::filesystem::path ShaderFolder() {
    return NativePath(CustomEffectFilePath(L"x.cso")).parent_path();
}

// Runs the disabled test `name` (Suite.DISABLED_Name) of this program from a hard link in a
// new folder whose shader folder holds the program's shader files except those left out and
// plus those added (each holding its name). Returns the child's exit status.
inline int RunInShaderSandbox(const std::string& name, const std::vector<std::string>& leftOut,
                              const std::vector<std::string>& added) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path dir = self.parent_path() / ("transition-sandbox-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "D2DCustomEffects");
    for (const auto& file : fs::directory_iterator(ShaderFolder())) {
        const std::string stem = file.path().stem().string();
        if (std::find(leftOut.begin(), leftOut.end(), stem) == leftOut.end())
            fs::copy_file(file.path(), dir / "D2DCustomEffects" / file.path().filename());
    }
    for (const std::string& shader : added)
        std::ofstream(dir / "D2DCustomEffects" / (shader + ".cso"), std::ios::binary) << shader;
    const fs::path program = dir / self.filename();
    fs::create_hard_link(self, program, ec);
    if (ec)
        fs::copy_file(self, program);
    const std::string command = "'" + program.string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter='" + name +
                                "' > '" + (dir / "log.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    // A filter that matched nothing would pass too: the one test must have run and passed.
    std::ifstream log(dir / "log.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (status == 0 && text.find("[  PASSED  ] 1 test.") == std::string::npos)
        status = -1;
    if (status != 0)
        std::fprintf(stderr, "sandbox:\n%s\n", text.c_str());
    fs::remove_all(dir, ec);
    return status;
}
