// The undoable edits of a clip's volume envelope: points added and removed, fades applied to
// several clips, and finished drags of a point or of the line.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"

#include <memory>
#include <vector>

class CAudioProperty;
class CTElement;
struct CAudioControlPoint;

using AudioPointList = std::vector<std::shared_ptr<CAudioControlPoint>>;
using AudioClipList = std::vector<std::shared_ptr<CTElement>>;

// Clips and points are held by shared pointer: an entry of the history must never reach an
// object that was deleted while it waited.
class CCommandAudioAddControlPoint : public CCommand {
public:
    CCommandAudioAddControlPoint(std::shared_ptr<CTElement> clip,
                                 std::shared_ptr<CAudioControlPoint> point);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: ADD_AUDIO_CONTROL_POINT"; }

private:
    std::shared_ptr<CTElement> m_clip;
    std::shared_ptr<CAudioControlPoint> m_point;
};

class CCommandAudioEffectAdd : public CCommand {
public:
    CCommandAudioEffectAdd(AudioClipList clips, int effectId);
    void Execute() override;
    void Undo() override { Restore(m_pointsBefore); }
    // Puts back the faded points; the fade is never computed twice.
    void Redo() override { Restore(m_pointsAfter); }
    CString GetName() const override { return L"COMMAND: ADD_AUDIO_EFFECT"; }

private:
    void Restore(const AudioPointList& points);

    AudioClipList m_clips;
    int m_effectId;
    // Of all clips together: each envelope takes back only its own points.
    AudioPointList m_pointsBefore;
    AudioPointList m_pointsAfter;
};

class CCommandAudioRemoveControlPoints : public CCommand {
public:
    CCommandAudioRemoveControlPoints(std::shared_ptr<CTElement> clip, AudioPointList points);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_AUDIO_CONTROL_POINTS"; }

private:
    std::shared_ptr<CTElement> m_clip;
    AudioPointList m_points;
};

// The drag already moved the point; Execute only tells the views.
class CCommandAudioUpdateControlPoint : public CCommand {
public:
    CCommandAudioUpdateControlPoint(std::shared_ptr<CTElement> clip,
                                    std::shared_ptr<CAudioControlPoint> point,
                                    const CTimeStamp& initialTime, const CTimeStamp& newTime,
                                    int initialPercent, int newPercent);
    void Execute() override;
    void Undo() override { Apply(m_initialTime, m_initialPercent); }
    void Redo() override { Apply(m_newTime, m_newPercent); }
    CString GetName() const override { return L"COMMAND: UPDATE_AUDIO_CONTROL_POINT"; }

private:
    void Apply(const CTimeStamp& time, int percent);

    std::shared_ptr<CTElement> m_clip;
    std::shared_ptr<CAudioControlPoint> m_point;
    CTimeStamp m_initialTime;
    CTimeStamp m_newTime;
    int m_initialPercent;
    int m_newPercent;
};

// The right point is none for a drag of the line after the last point.
class CCommandAudioUpdateControlLine : public CCommand {
public:
    CCommandAudioUpdateControlLine(std::shared_ptr<CTElement> clip,
                                   std::shared_ptr<CAudioControlPoint> left,
                                   std::shared_ptr<CAudioControlPoint> right,
                                   int initialLeftPercent, int initialRightPercent,
                                   int newLeftPercent, int newRightPercent);
    void Execute() override;
    void Undo() override { Apply(m_initialLeftPercent, m_initialRightPercent); }
    void Redo() override { Apply(m_newLeftPercent, m_newRightPercent); }
    CString GetName() const override { return L"COMMAND: UPDATE_AUDIO_CONTROL_LINE"; }

private:
    void Apply(int leftPercent, int rightPercent);

    std::shared_ptr<CTElement> m_clip;
    std::shared_ptr<CAudioControlPoint> m_left;
    std::shared_ptr<CAudioControlPoint> m_right;
    int m_initialLeftPercent;
    int m_initialRightPercent;
    int m_newLeftPercent;
    int m_newRightPercent;
};

// Each issues its command as one undo step. Main thread only.
void IssueAudioAddControlPointCommand(const std::shared_ptr<CTElement>& clip,
                                      const std::shared_ptr<CAudioControlPoint>& point);
void IssueAudioEffectAddCommand(const AudioClipList& clips, int effectId);
void IssueAudioRemoveControlPointsCommand(const std::shared_ptr<CTElement>& clip,
                                          const AudioPointList& points);
void IssueAudioUpdateControlPointCommand(const std::shared_ptr<CTElement>& clip,
                                         const std::shared_ptr<CAudioControlPoint>& point,
                                         const CTimeStamp& initialTime, const CTimeStamp& newTime,
                                         int initialPercent, int newPercent);
void IssueAudioUpdateControlLineCommand(const std::shared_ptr<CTElement>& clip,
                                        const std::shared_ptr<CAudioControlPoint>& left,
                                        const std::shared_ptr<CAudioControlPoint>& right,
                                        int initialLeftPercent, int initialRightPercent,
                                        int newLeftPercent, int newRightPercent);
