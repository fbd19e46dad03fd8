#include "document/BehaviorPresetManager.h"

CBehaviorPresetManager& CBehaviorPresetManager::Instance() {
    static CBehaviorPresetManager manager;
    return manager;
}

std::shared_ptr<CBehaviorData> CBehaviorPresetManager::FindPreset(int id) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_presets.find(id);
    return found != m_presets.end() ? found->second : nullptr;
}

void CBehaviorPresetManager::AddPreset(const std::shared_ptr<CBehaviorData>& preset) {
    if (!preset)
        return;
    const std::lock_guard<std::mutex> guard(m_lock);
    m_presets[preset->id] = preset;
}

void CBehaviorPresetManager::RemoveAll() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_presets.clear();
}
