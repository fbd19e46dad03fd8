/*
 * Runs and undoes edits of clips' volume envelopes, whose control points each hold a time and a
 * percent. A command reaches the envelope through the clip's property controller and its audio
 * property, changes the points, in most cases rescales the line, and leaves the notice and the
 * epilogue to Finish. A clip without an audio property skips the envelope work but the step still
 * finishes. Commands hold shared pointers to points, not copies, so a value written to a point
 * shows wherever that point is held.
 */
#include "editing/AudioCommands.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "properties/AudioProperty.h"
#include "properties/PropertyController.h"

#include <utility>

namespace {

// Null at any link, whether clip, controller or audio property, gives null, so callers need one
// test only.
CAudioProperty* AudioOf(const CTElement* clip) {
    const CPropertyController* controller = clip ? clip->GetPropertyController() : nullptr;
    return controller ? controller->m_audioProperty.get() : nullptr;
}

// A null clip, or a clip without a document, falls back to the current document. Finish still
// tests the result, so a null one only loses the notice.
CTDocument* DocumentOf(const CTElement* clip) {
    CTDocument* document = clip ? clip->GetDocument() : nullptr;
    return document ? document : GetCurrentDocument();
}

// The waveform's heights follow the envelope again.
void Rescale(CAudioProperty& audio) {
    // Keeps the scale the property already has, unlike RescaleToBody, which works out a new one
    // from the clip's height.
    audio.UpdateLinePoints(audio.GetPixelsPerPercent());
}

// The fade command's rescale: the clip's body height over the full-scale amplitude.
void RescaleToBody(CAudioProperty& audio, const CTElement& clip) {
    // The cast keeps the fraction: a body 50 pixels high over a scaled amplitude of 100 gives 0.5
    // pixels per percent, where whole-number division would give 0.
    audio.UpdateLinePoints(static_cast<double>(clip.GetBodyRect().Height()) /
                           CDpiScale::ScaleY(100));
}

// Tells the views the envelope changed (every clip's when clip is null), then the epilogue.
void Finish(const std::shared_ptr<CTElement>& clip, CTDocument* document) {
    if (document)
        document->NotifyAudioEnvelopeChanged(clip);
    RunCommandEpilogue();
}

} // namespace

CCommandAudioAddControlPoint::CCommandAudioAddControlPoint(
    std::shared_ptr<CTElement> clip, std::shared_ptr<CAudioControlPoint> point)
    : m_clip(std::move(clip)), m_point(std::move(point)) {}

// The command keeps the very point it adds, so Undo can name the same object for removal and a
// later Execute puts it back with its values.
void CCommandAudioAddControlPoint::Execute() {
    if (CAudioProperty* audio = AudioOf(m_clip.get()))
        audio->AddControlPoints({m_point});
    Finish(m_clip, DocumentOf(m_clip.get()));
}

void CCommandAudioAddControlPoint::Undo() {
    if (CAudioProperty* audio = AudioOf(m_clip.get()))
        audio->RemoveControlPoints({m_point});
    Finish(m_clip, DocumentOf(m_clip.get()));
}

CCommandAudioEffectAdd::CCommandAudioEffectAdd(AudioClipList clips, int effectId)
    : m_clips(std::move(clips)), m_effectId(effectId) {}

// Applies a fade to every clip that has audio, with the points read both before and after it.
// Effect 0 fades in and 1 fades out; another id changes no points, yet the clips are still
// selected and put into envelope editing.
void CCommandAudioEffectAdd::Execute() {
    // The first clip's document serves for the whole list; an empty list falls back to the current
    // one.
    CTDocument* document = DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get());
    // Comes before the loop because each clip with audio is selected again inside it; clearing
    // later would undo that.
    if (document)
        document->SetSelected(0);
    for (const auto& clip : m_clips) {
        CAudioProperty* audio = AudioOf(clip.get());
        if (!audio)
            continue;
        audio->GetControlPoints(m_pointsBefore, 0, 0);
        if (m_effectId == 0)
            audio->ApplyFadeIn();
        else if (m_effectId == 1)
            audio->ApplyFadeOut();
        audio->GetControlPoints(m_pointsAfter, 0, 0);
        RescaleToBody(*audio, *clip);
        clip->SetSelected(1);
        audio->SetEnvelopeEditing(1);
    }
    // The null clip tells the views that every clip's envelope may have changed, so one notice
    // covers the whole list.
    Finish(nullptr, document);
}

// Puts a whole list of points in place instead of reversing the fade, so the result does not
// depend on how the fade was worked out. The selection and the envelope editing state end up as
// Execute leaves them.
void CCommandAudioEffectAdd::Restore(const AudioPointList& points) {
    CTDocument* document = DocumentOf(m_clips.empty() ? nullptr : m_clips.front().get());
    if (document)
        document->SetSelected(0);
    for (const auto& clip : m_clips) {
        CAudioProperty* audio = AudioOf(clip.get());
        if (!audio)
            continue;
        audio->ReplaceControlPoints(points);
        RescaleToBody(*audio, *clip);
        audio->SetEnvelopeEditing(1);
        clip->SetSelected(1);
    }
    Finish(nullptr, document);
}

CCommandAudioRemoveControlPoints::CCommandAudioRemoveControlPoints(std::shared_ptr<CTElement> clip,
                                                                   AudioPointList points)
    : m_clip(std::move(clip)), m_points(std::move(points)) {}

void CCommandAudioRemoveControlPoints::Execute() {
    if (CAudioProperty* audio = AudioOf(m_clip.get())) {
        audio->RemoveControlPoints(m_points);
        // Follows the change of points, so the line heights are worked out from the points that
        // remain.
        Rescale(*audio);
    }
    Finish(m_clip, DocumentOf(m_clip.get()));
}

void CCommandAudioRemoveControlPoints::Undo() {
    if (CAudioProperty* audio = AudioOf(m_clip.get())) {
        audio->AddControlPoints(m_points);
        Rescale(*audio);
    }
    Finish(m_clip, DocumentOf(m_clip.get()));
}

CCommandAudioUpdateControlPoint::CCommandAudioUpdateControlPoint(
    std::shared_ptr<CTElement> clip, std::shared_ptr<CAudioControlPoint> point,
    const CTimeStamp& initialTime, const CTimeStamp& newTime, int initialPercent, int newPercent)
    : m_clip(std::move(clip)), m_point(std::move(point)), m_initialTime(initialTime),
      m_newTime(newTime), m_initialPercent(initialPercent), m_newPercent(newPercent) {}

// The point already has its new values from the drag, so only the notice and the epilogue are left
// to do.
void CCommandAudioUpdateControlPoint::Execute() {
    Finish(m_clip, DocumentOf(m_clip.get()));
}

// Writes both values into the shared point, then tells the audio property, which cannot see a
// direct write, and last rescales the line. Without audio the point still takes the values.
void CCommandAudioUpdateControlPoint::Apply(const CTimeStamp& time, int percent) {
    if (m_point) {
        m_point->time = time;
        m_point->percent = percent;
        // The drag's bounds kept the point between its neighbours: the order holds.
        if (CAudioProperty* audio = AudioOf(m_clip.get())) {
            audio->PointsChanged();
            Rescale(*audio);
        }
    }
    Finish(m_clip, DocumentOf(m_clip.get()));
}

CCommandAudioUpdateControlLine::CCommandAudioUpdateControlLine(
    std::shared_ptr<CTElement> clip, std::shared_ptr<CAudioControlPoint> left,
    std::shared_ptr<CAudioControlPoint> right, int initialLeftPercent, int initialRightPercent,
    int newLeftPercent, int newRightPercent)
    : m_clip(std::move(clip)), m_left(std::move(left)), m_right(std::move(right)),
      m_initialLeftPercent(initialLeftPercent), m_initialRightPercent(initialRightPercent),
      m_newLeftPercent(newLeftPercent), m_newRightPercent(newRightPercent) {}

// As with a single point, the drag has already set both percents.
void CCommandAudioUpdateControlLine::Execute() {
    Finish(m_clip, DocumentOf(m_clip.get()));
}

// Sets the two ends of a line segment and leaves their times alone. The envelope is refreshed
// after each end: moving 100 and 100 to 80 and 60 passes through 80 and 100, and the second pass
// settles it.
void CCommandAudioUpdateControlLine::Apply(int leftPercent, int rightPercent) {
    CAudioProperty* audio = AudioOf(m_clip.get());
    for (const auto& [point, percent] :
         {std::pair{m_left.get(), leftPercent}, std::pair{m_right.get(), rightPercent}}) {
        // Either end may be missing; the other is still updated.
        if (!point)
            continue;
        point->percent = percent;
        if (audio) {
            audio->PointsChanged();
            Rescale(*audio);
        }
    }
    Finish(m_clip, DocumentOf(m_clip.get()));
}

void IssueAudioAddControlPointCommand(const std::shared_ptr<CTElement>& clip,
                                      const std::shared_ptr<CAudioControlPoint>& point) {
    IssueCommand<CCommandAudioAddControlPoint>(clip, point);
}

void IssueAudioEffectAddCommand(const AudioClipList& clips, int effectId) {
    IssueCommand<CCommandAudioEffectAdd>(clips, effectId);
}

void IssueAudioRemoveControlPointsCommand(const std::shared_ptr<CTElement>& clip,
                                          const AudioPointList& points) {
    IssueCommand<CCommandAudioRemoveControlPoints>(clip, points);
}

// The initial values must be those from before the drag, since the point itself no longer holds
// them when the command is issued.
void IssueAudioUpdateControlPointCommand(const std::shared_ptr<CTElement>& clip,
                                         const std::shared_ptr<CAudioControlPoint>& point,
                                         const CTimeStamp& initialTime, const CTimeStamp& newTime,
                                         int initialPercent, int newPercent) {
    IssueCommand<CCommandAudioUpdateControlPoint>(clip, point, initialTime, newTime, initialPercent,
                                                  newPercent);
}

void IssueAudioUpdateControlLineCommand(const std::shared_ptr<CTElement>& clip,
                                        const std::shared_ptr<CAudioControlPoint>& left,
                                        const std::shared_ptr<CAudioControlPoint>& right,
                                        int initialLeftPercent, int initialRightPercent,
                                        int newLeftPercent, int newRightPercent) {
    IssueCommand<CCommandAudioUpdateControlLine>(clip, left, right, initialLeftPercent,
                                                 initialRightPercent, newLeftPercent,
                                                 newRightPercent);
}
