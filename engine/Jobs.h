// The transcoder's jobs. Each runs on the calling thread, reports progress and asks whether to
// go on through the callback (which may be null), ends with one Finished call, and leaves no
// output file unless it succeeded.
#pragma once

#include "engine/JobOptionsImpl.h"
#include "engine_api/Transcoder.h"

#include <string>

namespace QorVE::impl {

// A timeline rendered into a file through the option's composition callback.
int RunMergeJob(const LayerMergeOption& option, QorVETranscoderCallback* callback, int engineModel);
// Sound files summed into one.
int RunMixJob(const MixAudioOption& option, QorVETranscoderCallback* callback);
// A video file's pictures and a sound file's sound joined without encoding either again.
int RunMuxJob(const MuxVideoAudioOption& option, QorVETranscoderCallback* callback);

// Reports the end of a job and answers its status.
int FinishJob(QorVETranscoderCallback* callback, int status);
// Logs one line with the job, the output path and why it failed, then ends it as failed.
int FailJob(QorVETranscoderCallback* callback, const char* job, const std::string& path,
            const std::string& why);
// False once the callback asks to stop.
bool KeepGoing(QorVETranscoderCallback* callback);

} // namespace QorVE::impl
