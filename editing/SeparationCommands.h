// The undoable edits of a video's sound: putting it on audio clips of its own, or silencing it.
#pragma once

#include "editing/Command.h"

#include <memory>
#include <vector>

class CTDocument;
class CTElement;
class CTTrack;

// A track the separation inserts, at its index among the document's tracks.
struct NewTrackRecord {
    int index = 0;
    std::shared_ptr<CTTrack> track;
};

using NewTrackList = std::vector<NewTrackRecord>;
using SoundClipList = std::vector<std::shared_ptr<CTElement>>;

// The audio clips come prepared: separated, each knowing its destination track (its parent) and
// its source video. The command also holds those tracks and videos, so that no undo or redo
// reaches one that was deleted while the entry waited in the history.
class CCommandSeparateAudioFromVideo : public CCommand {
public:
    CCommandSeparateAudioFromVideo(NewTrackList newTracks, SoundClipList audioClips);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: SEPARATE_AUDIO_FROM_VIDEO"; }

private:
    // The document's time range again, then the views are told and the epilogue runs.
    void Finish(CTDocument* document);

    NewTrackList m_newTracks;
    SoundClipList m_audioClips;
    // Parallel to the audio clips; an entry is empty where the clip names none.
    std::vector<std::shared_ptr<CTElement>> m_destinations;
    std::vector<std::shared_ptr<CTElement>> m_sourceVideos;
};

// Switches only the videos whose sound is in the opposite state; the envelopes stay as they are.
class CCommandRemoveAudioFromVideo : public CCommand {
public:
    explicit CCommandRemoveAudioFromVideo(SoundClipList videos);
    void Execute() override { SetSound(0); }
    void Undo() override { SetSound(1); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_AUDIO_FROM_VIDEO"; }

private:
    void SetSound(int on);

    SoundClipList m_videos;
};

// Each issues its command as one undo step. Main thread only.
void IssueSeparateAudioFromVideoCommand(const NewTrackList& newTracks,
                                        const SoundClipList& audioClips);
void IssueRemoveAudioFromVideoCommand(const SoundClipList& videos);
