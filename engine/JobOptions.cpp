/*
 * Carries the ownership side of the job options, and the functions that create them. A composition
 * callback may bring a context that the option owns; it is released when a different context
 * replaces it or when the option is destroyed. Clearing the owns flag afterwards keeps a later
 * call from releasing it again.
 */
#include "engine/JobOptionsImpl.h"

#include <new>

namespace QorVE::impl {

void LayerMergeOption::SetLayers(const std::vector<layer::QorVELayer*>& layers) {
    std::vector<ComPtr<layer::QorVELayer>> held;
    for (layer::QorVELayer* l : layers) {
        // Null entries are left out, so the layers after one move down an index.
        if (l)
            held.emplace_back(l);
    }
    layers_ = std::move(held);
}

void LayerMergeOption::SetCompositionCallback(const options::QorVECompositionCallback& callback) {
    // A context handed over earlier would otherwise never be freed.
    if (compose_.context != callback.context)
        ReleaseComposition();
    compose_ = callback;
}

std::vector<layer::QorVELayer*> LayerMergeOption::Layers() const {
    std::vector<layer::QorVELayer*> out;
    for (const auto& l : layers_)
        out.push_back(l.Get());
    return out;
}

void LayerMergeOption::ReleaseComposition() {
    if (compose_.owns && compose_.release)
        compose_.release(compose_.context, nullptr, nullptr, nullptr);
    compose_.owns = 0;
}

} // namespace QorVE::impl

namespace QorVE {

options::QorVELayerMergeOption* CreateLayerMergeOption() {
    // Null when memory runs out, where plain new would throw.
    return new (std::nothrow) impl::LayerMergeOption();
}

options::QorVEMixAudioOption* CreateMixAudioOption() {
    return new (std::nothrow) impl::MixAudioOption();
}

options::QorVEMuxVideoAudioOption* CreateMuxVideoAudioOption() {
    return new (std::nothrow) impl::MuxVideoAudioOption();
}

} // namespace QorVE
