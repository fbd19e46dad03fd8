// The transcoder: runs produce, mix and mux jobs synchronously.
#pragma once

#include "engine_api/Unknown.h"
#include "platform/win/WinTypes.h"

namespace QorVE {

enum QorVEJobStatus : int {
    kJobDone = 0,
    kJobCancelled = 1,
    kJobFailed = 2,
};

// Implemented by whoever runs a job; called on the job's thread. Not reference counted: the
// caller keeps it alive for the whole run.
class QorVETranscoderCallback {
public:
    virtual void Progress(double done, double total) = 0;
    virtual void Finished(int status) = 0;
    // False asks the job to stop; the job then finishes as cancelled.
    virtual bool Continue() = 0;

protected:
    ~QorVETranscoderCallback() = default;
};

class QorVETranscoder : public IQorVEUnknown {
public:
    // Not owned; null runs without reports.
    virtual void SetCallback(QorVETranscoderCallback* callback) = 0;
    // Runs the job an option describes (a layer-merge, mix or mux option) on the calling
    // thread; true when it succeeded.
    virtual bool Run(IQorVEUnknown* option) = 0;

protected:
    ~QorVETranscoder() = default;
};

} // namespace QorVE
