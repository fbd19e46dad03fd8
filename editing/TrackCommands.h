// The undoable edits of the document's list of tracks and of one track's own state, and the two
// height edits that are applied without entering the history.
#pragma once

#include "editing/Command.h"
#include "platform/win/Rect.h"

#include <memory>
#include <utility>
#include <vector>

class CTDocument;
class CTTrack;

using TrackList = std::vector<std::shared_ptr<CTTrack>>;

// Puts a new track directly below the drop row.
class CCommandTrackAdd : public CCommand {
public:
    explicit CCommandTrackAdd(std::shared_ptr<CTTrack> track);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND:TRACK_ADD"; }

private:
    std::shared_ptr<CTTrack> m_track;
    int m_position = 1;
};

// Puts a new track above or below the one the track menu was opened on.
class CCommandTrackInsert : public CCommand {
public:
    CCommandTrackInsert(std::shared_ptr<CTTrack> track, int position, int above);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND:TRACK_INSERT"; }

private:
    std::shared_ptr<CTTrack> m_track;
    int m_position = 0;
    int m_above = 0;
};

class CCommandTrackRemove : public CCommand {
public:
    CCommandTrackRemove(std::shared_ptr<CTTrack> track, int position);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND:TRACK_REMOVE"; }

private:
    std::shared_ptr<CTTrack> m_track;
    int m_position = 0;
};

// The positions are ascending and taken before any removal, so inserting in order restores
// every track where it stood.
class CCommandTracksRemove : public CCommand {
public:
    CCommandTracksRemove(TrackList tracks, std::vector<int> positions);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND:TRACKS_REMOVE"; }

private:
    TrackList m_tracks;
    std::vector<int> m_positions;
};

// Never recorded: the track outlives the command.
class CCommandAdjustTrackHeight : public CCommand {
public:
    CCommandAdjustTrackHeight(CTTrack* track, int height);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND:ADJUST_TRACK_HEIGHT"; }

private:
    CTTrack* m_track;
    int m_oldHeight = 0;
    int m_newHeight = 0;
};

// Never recorded; Undo and Redo do nothing.
class CCommandAdjustAllTrackHeights : public CCommand {
public:
    explicit CCommandAdjustAllTrackHeights(int height) : m_height(height) {}
    void Execute() override;
    void Undo() override {}
    void Redo() override {}
    CString GetName() const override { return L"COMMAND:ADJUST_ALL_TRACK_HEIGHTS"; }

private:
    int m_height = 0;
};

class CCommandSetTrackEnable : public CCommand {
public:
    CCommandSetTrackEnable(std::shared_ptr<CTTrack> track, int enable)
        : m_track(std::move(track)), m_enable(enable) {}
    void Execute() override;
    void Undo() override { Apply(!m_enable); }
    void Redo() override { Apply(m_enable); }
    CString GetName() const override { return L"COMMAND:TRACK_SET_ENABLE_DISABLE"; }

private:
    void Apply(int enable);

    std::shared_ptr<CTTrack> m_track;
    int m_enable = 0;
};

class CCommandSetTrackLock : public CCommand {
public:
    CCommandSetTrackLock(std::shared_ptr<CTTrack> track, int lock)
        : m_track(std::move(track)), m_lock(lock) {}
    void Execute() override;
    void Undo() override { Apply(!m_lock, CRect()); }
    void Redo() override { Apply(m_lock, CRect()); }
    CString GetName() const override { return L"COMMAND:TRACK_SET_LOCK_UNLOCK"; }

private:
    void Apply(int lock, const RECT& rect);

    std::shared_ptr<CTTrack> m_track;
    int m_lock = 0;
};

// Each issues its command as one undo step, except the two height issuers, which only execute.
// Main thread only.
void IssueTrackAddCommand(const std::shared_ptr<CTTrack>& track);
void IssueTrackInsertCommand(const std::shared_ptr<CTTrack>& track, int position, int above);
void IssueTrackRemoveCommand(const std::shared_ptr<CTTrack>& track, int position);
void IssueTracksRemoveCommand(const TrackList& tracks, const std::vector<int>& positions);
void IssueAdjustTrackHeightCommand(CTTrack* track, int height);
void IssueAdjustAllTrackHeightsCommand(int height);
void IssueSetTrackEnableCommand(const std::shared_ptr<CTTrack>& track, int enable);
void IssueSetTrackLockCommand(const std::shared_ptr<CTTrack>& track, int lock);
