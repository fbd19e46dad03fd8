// The two kinds of edit that the undo history folds into the previous one. The caption-text and
// image-property commands derive from these; the history sees only what the rules compare. An
// edit folds only into an edit of the same target (caption or element): otherwise a Redo would
// write one caption's text into another, and the other's edit could no longer be undone.
#pragma once

#include "editing/Command.h"

// Log name of caption-text edits; the command returns the name it stored when made.
inline constexpr const wchar_t* kCaptionEditName = L"EditCaptionInfo";
// Log name of image-property edits (with the blank after the colon).
inline constexpr const wchar_t* kImagePropertyEditName = L"COMMAND: UPDATE_IMAGE_PROPERTY";

// Edit kinds set by the caption text editor; only typing and Backspace merge (CanMergeWith).
enum CaptionEditKind : int {
    kCaptionEditTyped = 0,
    kCaptionEditBackspace = 1,
    kCaptionEditDeleteSelection = 2,
    kCaptionEditCut = 3,
    kCaptionEditPasteOverSelection = 4,
    kCaptionEditTypedOverSelection = 5,
    // Backspace on a selection, or Delete of one character.
    kCaptionEditDeleteOne = 6,
};

class CCaptionTextEdit : public CCommand {
public:
    // The caption the edit changed; only its identity is compared.
    virtual const void* GetEditTarget() const = 0;
    virtual int GetEditKind() const = 0;
    // The caption text after the edit, without formatting.
    virtual CString GetNewPlainText() const = 0;
    // Takes a copy of the newer edit's text after the edit as its own; keeps the rest.
    virtual void TakeNewTextOf(const CCaptionTextEdit& newer) = 0;

    // The caption rule, this edit being the older one: a typed character after typing (the
    // texts alike but for the newer's last character, letter case aside), or a Backspace after
    // a Backspace. The target is compared by the history.
    bool CanMergeWith(const CCaptionTextEdit& newer) const;
};

class CImagePropertyStepEdit : public CCommand {
public:
    // The element the edit changed; only its identity is compared.
    virtual const void* GetEditTarget() const = 0;
    // Whether the edit was one step of the stepped number box 0, 1 or 2 of the image page.
    virtual int GetStepFlag(int box) const = 0;
    // Takes a copy of the newer edit's image property after the edit; keeps the rest.
    virtual void TakeNewImageOf(const CImagePropertyStepEdit& newer) = 0;

    // The image rule: when both edits were steps of the same box, this edit takes the newer's
    // image after the edit and the result is true. The target is compared by the history.
    bool TryMerge(const CImagePropertyStepEdit& newer);
};
