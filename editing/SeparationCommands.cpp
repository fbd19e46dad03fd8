/*
 * Moves the sound of videos onto separate audio clips, or just switches it off, and reverses
 * either. Separation resolves each clip's destination track and source video once, in the
 * constructor, and Execute and Undo then walk these parallel vectors by index. Both commands reach
 * the document through the first clip of their list, change tracks and sound switches directly,
 * and end with notifications and the epilogue.
 */
#include "editing/SeparationCommands.h"

#include "document/TAudio.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "editing/CommandTargets.h"
#include "properties/AudioProperty.h"

#include <utility>

namespace {

// A null clip, or one that is no audio stream, gives null, so callers need only test the result.
CAudioProperty* AudioOf(const CTElement* clip) {
    const auto* stream = dynamic_cast<const CTAudioStream*>(clip);
    return stream ? stream->GetAudioProperty() : nullptr;
}

// The shared pointer under which the document or the new tracks hold the container.
std::shared_ptr<CTElement> SharedTrack(const CTDocument* document, const NewTrackList& newTracks,
                                       const CTContainer* track) {
    if (!track)
        return {};
    // The new tracks are searched first because the constructor runs before Execute has inserted
    // them, when the document's children do not include them yet.
    for (const NewTrackRecord& record : newTracks)
        if (record.track.get() == track)
            return record.track;
    if (document)
        for (const auto& child : document->GetChildren())
            if (child.get() == track)
                return child;
    return {};
}

// The first clip speaks for the whole list, so all clips have to belong to one document.
CTDocument* DocumentOfList(const SoundClipList& clips) {
    return DocumentOf(clips.empty() ? nullptr : clips.front().get());
}

} // namespace

CCommandSeparateAudioFromVideo::CCommandSeparateAudioFromVideo(NewTrackList newTracks,
                                                               SoundClipList audioClips)
    : m_newTracks(std::move(newTracks)), m_audioClips(std::move(audioClips)) {
    const CTDocument* document = DocumentOfList(m_audioClips);
    // Both vectors get one entry per clip, empty or not: three clips give three destinations and
    // three videos. Resolving them here means that Undo and Redo do not depend on which parent a
    // clip names by then.
    for (const auto& clip : m_audioClips) {
        m_destinations.push_back(
            SharedTrack(document, m_newTracks, clip ? clip->GetParent() : nullptr));
        const auto audio = CTAudio::Narrow(clip);
        m_sourceVideos.push_back(
            FindInDocument(document, audio ? audio->GetSourceVideo() : nullptr));
    }
}

void CCommandSeparateAudioFromVideo::Execute() {
    CTDocument* document = DocumentOfList(m_audioClips);
    if (document) {
        document->SetSelected(0);
        // Tracks go in one by one in list order, so an index has to count the new tracks inserted
        // before it. With tracks A, B, C and new ones at 2 and 3, the result is A, B, new, new, C.
        for (const NewTrackRecord& record : m_newTracks)
            document->InsertChildAt(record.track, record.index);
    }
    for (std::size_t i = 0; i < m_audioClips.size(); ++i) {
        const std::shared_ptr<CTElement>& clip = m_audioClips[i];
        const auto track = DynamicCastToContainer(m_destinations[i]);
        // A clip without a destination is passed over whole: its source video keeps its sound, as
        // it would otherwise be heard nowhere.
        if (!clip || !track)
            continue;
        clip->SetSelected(1);
        track->AddChild(clip);
        const std::shared_ptr<CTElement>& video = m_sourceVideos[i];
        // Several clips may share one video. The first switches its sound off and the later ones
        // find nothing to do; a video that was already silent is not selected either.
        if (CAudioProperty* sound = AudioOf(video.get()); sound && sound->IsSoundOn()) {
            video->SetSelected(1);
            sound->SetSoundOn(0);
        }
    }
    Finish(document);
}

void CCommandSeparateAudioFromVideo::Undo() {
    CTDocument* document = DocumentOfList(m_audioClips);
    if (document)
        document->SetSelected(0);
    // The clips leave their tracks before the new tracks leave the document. A new track held by
    // this command is thus free of them when Redo inserts it and adds the clips again.
    for (std::size_t i = 0; i < m_audioClips.size(); ++i) {
        if (const auto track = DynamicCastToContainer(m_destinations[i]))
            track->RemoveChild(m_audioClips[i]);
        const std::shared_ptr<CTElement>& video = m_sourceVideos[i];
        if (CAudioProperty* sound = AudioOf(video.get()); sound && !sound->IsSoundOn()) {
            video->SetSelected(1);
            sound->SetSoundOn(1);
        }
    }
    if (document)
        for (const NewTrackRecord& record : m_newTracks)
            document->RemoveChild(record.track);
    Finish(document);
}

void CCommandSeparateAudioFromVideo::Finish(CTDocument* document) {
    if (document) {
        // Comes before the notifications, so that the views are told only once the document has
        // settled. Without a document the epilogue still runs.
        document->MoveTo(CTimeStamp());
        document->NotifyElementAdded();
        document->NotifyElementsChanged(1);
    }
    RunCommandEpilogue();
}

CCommandRemoveAudioFromVideo::CCommandRemoveAudioFromVideo(SoundClipList videos)
    : m_videos(std::move(videos)) {}

// The value is compared directly with IsSoundOn(), so callers pass 0 or 1. Elements that are not
// videos are skipped, and unlike the separation this leaves the selection alone.
void CCommandRemoveAudioFromVideo::SetSound(int on) {
    for (const auto& element : m_videos) {
        if (!CTVideo::Narrow(element))
            continue;
        if (CAudioProperty* sound = AudioOf(element.get()); sound && sound->IsSoundOn() != on)
            sound->SetSoundOn(on);
    }
    if (CTDocument* document = DocumentOfList(m_videos))
        document->NotifyElementAdded();
    RunCommandEpilogue();
}

void IssueSeparateAudioFromVideoCommand(const NewTrackList& newTracks,
                                        const SoundClipList& audioClips) {
    IssueCommand<CCommandSeparateAudioFromVideo>(newTracks, audioClips);
}

void IssueRemoveAudioFromVideoCommand(const SoundClipList& videos) {
    IssueCommand<CCommandRemoveAudioFromVideo>(videos);
}
