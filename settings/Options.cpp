#include "settings/Options.h"

namespace {

COptions* g_options = nullptr;

template <typename Group>
void WithLock(const LockedHolderHandle& handle, void (COptionsTemplate::*operation)()) {
    LockedHolderGuard<Group> guard(handle);
    if (Group* group = guard.LockOptionsGroup())
        (group->*operation)();
}

} // namespace

LockedHolderHandle COptions::GetCaptionOptions() {
    const std::lock_guard<std::mutex> hold(m_slotLock);
    if (!m_captionHolder) {
        m_caption = std::make_unique<CCaptionOptions>(m_registryKey);
        m_captionHolder = std::make_shared<LockedHolder>();
        m_captionHolder->object = m_caption.get();
    }
    return m_captionHolder;
}

void COptions::ResetAllToDefaults() {
    WithLock<CCaptionOptions>(GetCaptionOptions(), &COptionsTemplate::ResetToDefaults);
}

void COptions::SaveAll() {
    LockedHolderHandle caption;
    {
        const std::lock_guard<std::mutex> hold(m_slotLock);
        caption = m_captionHolder;
    }
    if (caption)
        WithLock<CCaptionOptions>(caption, &COptionsTemplate::Save);
}

COptions* GetOptions() {
    return g_options;
}

void SetOptions(COptions* options) {
    g_options = options;
}
