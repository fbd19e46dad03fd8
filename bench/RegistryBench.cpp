// Registry reads and writes per second, against a store in a temporary folder. Reads through an
// open key are the settings' common case and should cost microseconds; every write is a
// durable transaction and costs what the disk's flush costs.
#include "bench/StatedContext.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const rfbench::StatedContext
    kStated("registry", "none", "a store in a temporary folder; every write a durable transaction");

constexpr const wchar_t* kKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

HKEY OpenProductKey() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

void SeedValues(HKEY key, int count) {
    for (int n = 0; n < count; ++n) {
        const DWORD value = static_cast<DWORD>(n);
        RegSetValueExW(key, (L"Value" + std::to_wstring(n)).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
}

void ReadThroughOpenKey(benchmark::State& state) {
    HKEY key = OpenProductKey();
    SeedValues(key, 100);
    int n = 0;
    for (auto _ : state) {
        DWORD value = 0, size = sizeof value;
        const std::wstring name = L"Value" + std::to_wstring(n++ % 100);
        if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size) != ERROR_SUCCESS)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(key);
}
BENCHMARK(ReadThroughOpenKey);

// The settings' pattern: open the key, read one value, close it.
void OpenReadClose(benchmark::State& state) {
    HKEY seed = OpenProductKey();
    SeedValues(seed, 1);
    RegCloseKey(seed);
    for (auto _ : state) {
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
        DWORD value = 0, size = sizeof value;
        RegQueryValueExW(key, L"Value0", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OpenReadClose);

void WriteDword(benchmark::State& state) {
    HKEY key = OpenProductKey();
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        if (RegSetValueExW(key, L"AutoSaveInterval", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(key);
}
BENCHMARK(WriteDword)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A private store: the benchmark never touches the user's settings.
    std::string folder = (std::filesystem::temp_directory_path() / "rf-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    setenv("QOR_REGISTRY_PATH", (folder + "/registry.sqlite3").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegistryCloseStore();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
