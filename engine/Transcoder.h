// The transcoder of one engine instance: runs the job an option describes.
#pragma once

#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Transcoder.h"

#include <atomic>

namespace QorVE::impl {

class Transcoder final : public RefCounted<QorVETranscoder> {
public:
    static ComPtr<Transcoder> Create(int engineModel);

    void SetCallback(QorVETranscoderCallback* callback) override { callback_ = callback; }
    bool Run(IQorVEUnknown* option) override;

private:
    explicit Transcoder(int engineModel) : model_(engineModel) {}
    ~Transcoder() override = default;

    int model_;
    std::atomic<QorVETranscoderCallback*> callback_{nullptr};
};

} // namespace QorVE::impl
