/*
 * Runs the job that fits the option's concrete type and returns true only when that job ends as
 * done.
 */
#include "engine/Transcoder.h"

#include "engine/Jobs.h"

#include <new>

namespace QorVE::impl {

ComPtr<Transcoder> Transcoder::Create(int engineModel) {
    return ComPtr<Transcoder>(new (std::nothrow) Transcoder(engineModel), kAdopt);
}

bool Transcoder::Run(IQorVEUnknown* option) {
    // Loaded once, so a SetCallback during the job does not change who hears from it.
    QorVETranscoderCallback* callback = callback_.load();
    if (auto* merge = dynamic_cast<LayerMergeOption*>(option))
        return RunMergeJob(*merge, callback, model_) == kJobDone;
    if (auto* mix = dynamic_cast<MixAudioOption*>(option))
        return RunMixJob(*mix, callback) == kJobDone;
    if (auto* mux = dynamic_cast<MuxVideoAudioOption*>(option))
        return RunMuxJob(*mux, callback) == kJobDone;
    // A null option ends here too, since dynamic_cast passes null through.
    FinishJob(callback, kJobFailed);
    return false;
}

} // namespace QorVE::impl
