// The undoable edits of how a visual element is composed: its blend mode, its image transform
// (a live edit, or the pane's reset), and an annotation's mosaic degree.
#pragma once

#include "document/TimeStamp.h"
#include "editing/MergeableEdits.h"

#include <memory>

class CAnnotationProperty;
class CImageProperty;
class CTElement;

// The blend mode and the mosaic degree the two resets put back.
inline constexpr int kResetBlendMode = 0;
inline constexpr int kResetMosaicDegree = 15;

// The pane's reset: opacity 100 and no rotation; the image page also centres the offsets, the
// annotation page keeps them. Scale and crop stay.
void ApplyImagePropertyResetValues(CImageProperty& image, int annotation);

class CCommandUpdateImageBlendMode : public CCommand {
public:
    CCommandUpdateImageBlendMode(std::shared_ptr<CTElement> element, int oldMode, int newMode,
                                 void* sender);
    void Execute() override { Apply(m_newMode, m_sender); }
    void Undo() override { Apply(m_oldMode, nullptr); }
    void Redo() override { Apply(m_newMode, nullptr); }
    CString GetName() const override { return L"COMMAND: BLEND_MODE_UPDATE"; }

private:
    void Apply(int mode, void* sender);

    std::shared_ptr<CTElement> m_element;
    int m_oldMode;
    int m_newMode;
    void* m_sender; // the issuing pane, only passed on
};

// A live transform edit the pane has already applied. Stepped rotation edits of one box on one
// element fold into one history entry.
class CCommandUpdateImageProperty : public CImagePropertyStepEdit {
public:
    CCommandUpdateImageProperty(std::shared_ptr<CTElement> element, const CTimeStamp& time,
                                const CImageProperty& before, const CImageProperty& after,
                                int zStep, int yStep, int xStep);
    void Execute() override { RunCommandEpilogue(); }
    void Undo() override { Apply(m_before); }
    void Redo() override { Apply(m_after); }
    CString GetName() const override { return kImagePropertyEditName; }

    const void* GetEditTarget() const override { return m_element.get(); }
    // Box 0 the Z, 1 the Y, 2 the X rotation step.
    int GetStepFlag(int box) const override;
    void TakeNewImageOf(const CImagePropertyStepEdit& newer) override;

private:
    void Apply(const std::shared_ptr<CImageProperty>& image);

    std::shared_ptr<CTElement> m_element;
    CTimeStamp m_time;
    int m_stepFlags[3];
    std::shared_ptr<CImageProperty> m_before;
    std::shared_ptr<CImageProperty> m_after;
};

class CCommandResetImagePropertyValue : public CCommand {
public:
    CCommandResetImagePropertyValue(std::shared_ptr<CTElement> element, const CTimeStamp& time,
                                    const CImageProperty& beforeImage, int beforeMode,
                                    const CImageProperty& afterImage, int afterMode);
    void Execute() override { Apply(m_afterImage, m_afterMode); }
    void Undo() override { Apply(m_beforeImage, m_beforeMode); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: RESET_IMAGE_PROPERTY"; }

private:
    void Apply(const std::shared_ptr<CImageProperty>& image, int mode);

    std::shared_ptr<CTElement> m_element;
    CTimeStamp m_time;
    std::shared_ptr<CImageProperty> m_beforeImage;
    int m_beforeMode;
    std::shared_ptr<CImageProperty> m_afterImage;
    int m_afterMode;
};

class CCommandResetAnnotationPropertyValue : public CCommand {
public:
    CCommandResetAnnotationPropertyValue(std::shared_ptr<CTElement> element, const CTimeStamp& time,
                                         const CImageProperty& beforeImage, int beforeMode,
                                         int beforeDegree, const CImageProperty& afterImage,
                                         int afterMode, int afterDegree);
    void Execute() override { Apply(m_afterImage, m_afterMode, m_afterDegree); }
    void Undo() override { Apply(m_beforeImage, m_beforeMode, m_beforeDegree); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND : RESET_ANNOTATION_PROPERTY"; }

private:
    void Apply(const std::shared_ptr<CImageProperty>& image, int mode, int degree);

    std::shared_ptr<CTElement> m_element;
    CTimeStamp m_time;
    std::shared_ptr<CImageProperty> m_beforeImage;
    int m_beforeMode;
    int m_beforeDegree;
    std::shared_ptr<CImageProperty> m_afterImage;
    int m_afterMode;
    int m_afterDegree;
};

// The slider already set the degree while it moved; Execute only marks the document.
class CCommandUpdateAnnotationMosaicDegree : public CCommand {
public:
    CCommandUpdateAnnotationMosaicDegree(std::shared_ptr<CAnnotationProperty> annotation,
                                         int oldDegree, int newDegree);
    void Execute() override { RunCommandEpilogue(); }
    void Undo() override { Apply(m_oldDegree); }
    void Redo() override { Apply(m_newDegree); }
    CString GetName() const override { return L"COMMAND_UPDATE_ANNOTATION_MOSAIC_DEGREE"; }

private:
    void Apply(int degree);

    std::shared_ptr<CAnnotationProperty> m_annotation;
    int m_oldDegree;
    int m_newDegree;
};

// Each issues its command as one undo step. Main thread only.
void IssueUpdateImageBlendModeCommand(const std::shared_ptr<CTElement>& element, int oldMode,
                                      int newMode, void* sender);
void IssueUpdateImagePropertyCommand(const std::shared_ptr<CTElement>& element,
                                     const CTimeStamp& time, const CImageProperty& before,
                                     const CImageProperty& after, int zStep, int yStep, int xStep);
// The after mode is always the reset mode.
void IssueResetImagePropertyValueCommand(const std::shared_ptr<CTElement>& element,
                                         const CTimeStamp& time, const CImageProperty& beforeImage,
                                         int beforeMode, const CImageProperty& afterImage);
// The after mode and degree are always the reset ones.
void IssueResetAnnotationPropertyValueCommand(const std::shared_ptr<CTElement>& element,
                                              const CTimeStamp& time,
                                              const CImageProperty& beforeImage, int beforeMode,
                                              int beforeDegree, const CImageProperty& afterImage);
void IssueUpdateAnnotationMosaicDegreeCommand(
    const std::shared_ptr<CAnnotationProperty>& annotation, int oldDegree, int newDegree);
