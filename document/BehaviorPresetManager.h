// CBehaviorPresetManager: the behaviour presets of this run, by id.
#pragma once

#include "document/BehaviorData.h"

#include <map>
#include <memory>
#include <mutex>

// The process-wide store, made on first use. The records it hands out are shared: readers copy
// a record before they change anything in it. Any thread.
class CBehaviorPresetManager {
public:
    static CBehaviorPresetManager& Instance();

    // The stored record, or empty for an unknown id.
    std::shared_ptr<CBehaviorData> FindPreset(int id) const;
    // Stores the preset under its id; a later preset with the same id replaces the entry.
    void AddPreset(const std::shared_ptr<CBehaviorData>& preset);
    void RemoveAll();

private:
    CBehaviorPresetManager() = default;

    mutable std::mutex m_lock;
    std::map<int, std::shared_ptr<CBehaviorData>> m_presets;
};
