// Every test of this program that reaches the registry (a reset with camera defaults reads the
// stored develop defaults) uses a private store, never the user's.
#include "platform/win/Registry.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class PrivateRegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RegistryCloseStore();
        m_env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", m_folder.File("registry.sqlite3"));
    }
    void TearDown() override {
        RegistryCloseStore();
        m_env.reset();
    }

private:
    TempFolder m_folder;
    std::unique_ptr<ScopedEnv> m_env;
};

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateRegistryEnvironment);

} // namespace
