// A missing shader file: the effect of that class cannot be created, every other one can, and
// a chain built without it stays empty. Shader files are shared by all test processes, so the
// check runs in a copy of this program (a hard link) beside a folder of its own that lacks the
// file.
#include "EffectsTestSupport.h"
#include "effects/AdjustmentEffects.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/AdjustmentLayerSettings.h"

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kMissingVariable = "RF_TEST_MISSING_SHADER";

struct Creator {
    const char* name;
    ComPtr<ID2D1Effect> (*create)(CDirect2DContextWrapper&);
};
#define RF_CREATOR(Name) Creator{#Name, &CreateCustomD2DEffect<CD2DEffect##Name>},
const Creator kCreators[] = {RF_ADJUSTMENT_EFFECTS(RF_CREATOR)};
#undef RF_CREATOR

class AdjustmentShaderFileTest : public EffectsTest {};

std::filesystem::path OwnPath() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

int RunChild(const std::filesystem::path& program, const std::string& missing) {
    const std::string filter = "--gtest_filter=AdjustmentShaderFileTest.InTheCopy";
    const std::string variable = std::string(kMissingVariable) + "=" + missing;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(variable);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// Runs only inside the copy that the next test makes.
TEST_F(AdjustmentShaderFileTest, InTheCopy) {
    const char* missing = std::getenv(kMissingVariable);
    if (!missing)
        GTEST_SKIP() << "runs inside the copy only";
    for (const Creator& c : kCreators) {
        SCOPED_TRACE(c.name);
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        if (std::string(c.name) != missing) {
            EXPECT_TRUE(effect);
            continue;
        }
        EXPECT_FALSE(effect);
        // The settings build their chain only from an effect that was made.
        auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
        if (effect) {
            auto entry = std::make_shared<CAdjustmentLayerEffect>();
            entry->SetEffect(effect.Get());
            entry->SetInputIndex(0);
            chain->Append(entry);
        }
        EXPECT_TRUE(chain->IsEmpty());
    }
    // The records of those kinds build no chain at all; the others still do.
    const AdjustmentRenderParams params{1.f, 64, 48};
    const bool exposure = std::string(missing) == "Exposure";
    EXPECT_EQ(bool(CAdjustmentLayerExposureSettings().GetAdjustmentEffect(wrapper, &params)),
              !exposure);
    EXPECT_EQ(bool(CAdjustmentLayerPaneSettings().GetAdjustmentEffect(wrapper, &params)), exposure);
    EXPECT_TRUE(CAdjustmentLayerRGBSettings().GetAdjustmentEffect(wrapper, &params));
}

TEST_F(AdjustmentShaderFileTest, MissingFileFailsThatClassOnly) {
    namespace fs = std::filesystem;
    const fs::path own = OwnPath();
    const fs::path shaders = own.parent_path() / "D2DCustomEffects";
    const fs::path dir = own.parent_path() / ("missing-shader-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_TRUE(fs::create_directories(dir / "D2DCustomEffects"));
    fs::create_hard_link(own, dir / own.filename(), ec);
    if (ec) // another file system: a copy does as well
        fs::copy_file(own, dir / own.filename(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // One read by the reporting reader, one by the silent one.
    for (const std::string missing : {"Exposure", "Pane"}) {
        SCOPED_TRACE(missing);
        fs::remove_all(dir / "D2DCustomEffects", ec);
        fs::create_directories(dir / "D2DCustomEffects");
        for (const Creator& c : kCreators) {
            const std::string file = std::string("D2DEffect") + c.name + ".cso";
            if (c.name != missing)
                fs::copy_file(shaders / file, dir / "D2DCustomEffects" / file);
        }
        EXPECT_EQ(RunChild(dir / own.filename(), missing), 0);
    }
    fs::remove_all(dir, ec);
}
