// The images a decoder module has open, by handle. Each image keeps its own bytes, codec and
// stepwise state, so handles share nothing; calls on one handle are serialised.
#pragma once

#include "plugins/ModuleInterface.h"
#include "plugins/modules/ImageBytes.h"
#include "plugins/modules/Raster.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace rfmod {

// A stepwise decode that delivers a decoded page row by row, top to bottom.
struct RowSteps {
    Raster raster;
    int next = 0;
    bool started = false;
};

template <typename Image>
class ModuleImages {
public:
    std::uint64_t Add(std::unique_ptr<Image> image) {
        std::lock_guard lock(m_mutex);
        const std::uint64_t handle = m_next++;
        m_images.emplace(handle, std::shared_ptr<Image>(std::move(image)));
        return handle;
    }
    std::shared_ptr<Image> Find(std::uint64_t handle) {
        std::lock_guard lock(m_mutex);
        const auto found = m_images.find(handle);
        return found != m_images.end() ? found->second : nullptr;
    }
    bool Remove(std::uint64_t handle) {
        std::lock_guard lock(m_mutex);
        return m_images.erase(handle) == 1;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_images.clear();
    }

private:
    std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<Image>> m_images;
    std::uint64_t m_next = 0x5100'0000'0001ull;
};

// Fills the start information for row delivery of a decoded raster.
void DescribeSteps(const Raster& raster, PlugInStartInfo& start);
// Delivers the next row; kModuleNotStarted before a start.
std::int32_t NextRow(RowSteps& steps, PlugInStepResult& step);

} // namespace rfmod
