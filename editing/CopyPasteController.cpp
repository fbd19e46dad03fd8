/*
 * Copies timeline clips into a hidden document that mirrors the source rows, with times counted
 * from the start of the copied range. Copy collects the clips, empties the clipboard, computes the
 * range and track span, then clones; the cloning reads the computed values, so that order matters.
 * Cut runs Copy and then hands lists of clips to one command. Paste clones the clipboard's clips
 * again and leaves the originals there, so the same contents can be pasted repeatedly.
 */
#include "editing/CopyPasteController.h"

#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "editing/ElementEditCommands.h"

#include <algorithm>
#include <cstdlib>

namespace {

const CTimeStamp& LeftTime(const CTDocument& document) {
    return document.GetLeftHandle()->GetTime();
}
const CTimeStamp& RightTime(const CTDocument& document) {
    return document.GetRightHandle()->GetTime();
}

int TrackIndexOf(const CTDocument& document, const CTElement& element) {
    return document.IndexOfChild(element.GetParent());
}

} // namespace

CCopyPasteController::Mode CCopyPasteController::CollectCopyElements(const CTDocument& document,
                                                                     ElementList& out) {
    // A time selection wins even when it holds no clips; selected clips outside it are then
    // ignored.
    if (document.HasTimeSelection()) {
        document.CollectElementsInSelection(out);
        return Mode::kRange;
    }
    document.CollectSelected(out);
    return Mode::kSelection;
}

bool CCopyPasteController::CanCopy() {
    const CTDocument* document = GetCurrentDocument();
    return document && CanCopy(*document);
}

bool CCopyPasteController::CanCopy(const CTDocument& document) {
    ElementList elements;
    CollectCopyElements(document, elements);
    return !elements.empty();
}

bool CCopyPasteController::CanCut() {
    const CTDocument* document = GetCurrentDocument();
    return document && CanCut(*document);
}

bool CCopyPasteController::CanCut(const CTDocument& document) {
    return document.HasTimeSelection() || document.GetSelectedElementCount() > 0;
}

bool CCopyPasteController::CanPaste(const CTDocument& document) {
    if (!document.GetAnimationClipboard().empty())
        return true;
    const CCopyPasteController* controller = document.GetCopyPasteController();
    const CTDocument* clips = controller ? controller->GetClipboardDocument() : nullptr;
    return clips && clips->GetChildCount() > 0;
}

void CCopyPasteController::ResetClipboard() {
    // The range times are not reset here and keep their old values until ComputeCopyRange sets
    // them.
    m_clipboard = std::make_unique<CTDocument>(CTDocument::ForClipboard{});
    m_trackCount = 0;
    m_firstTrack = 0;
    m_lastTrack = 0;
}

bool CCopyPasteController::Copy() {
    const CTDocument* document = GetCurrentDocument();
    if (!document)
        return false;
    ElementList elements;
    const Mode mode = CollectCopyElements(*document, elements);
    if (elements.empty())
        return false;
    ResetClipboard();
    ComputeCopyRange(*document, elements, mode);
    FillClipboard(*document, elements, mode);
    return true;
}

void CCopyPasteController::ComputeCopyRange(const CTDocument& document, const ElementList& elements,
                                            Mode mode) {
    // Needs a non-empty list, which Copy checks before calling.
    const CTElement& first = *elements.front();
    m_firstTrack = m_lastTrack = TrackIndexOf(document, first);
    if (mode == Mode::kRange) {
        // The handles bound the range, not the clips, so empty time before the first clip is kept
        // when pasting.
        m_rangeBegin = LeftTime(document);
        m_rangeEnd = RightTime(document);
    } else {
        m_rangeBegin = first.GetBegin();
        m_rangeEnd = first.GetEnd();
    }
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const CTElement& element = *elements[i];
        if (mode == Mode::kSelection) {
            if (element.GetBegin().IsBefore(m_rangeBegin))
                m_rangeBegin = element.GetBegin();
            if (element.GetEnd().IsAfter(m_rangeEnd))
                m_rangeEnd = element.GetEnd();
        }
        const int index = TrackIndexOf(document, element);
        m_firstTrack = std::min(m_firstTrack, index);
        m_lastTrack = std::max(m_lastTrack, index);
    }
    // Tracks between the outer ones count too: clips on tracks 2 and 4 give 3, and the clipboard
    // keeps an empty middle track.
    m_trackCount = std::abs(m_lastTrack - m_firstTrack) + 1;
}

void CCopyPasteController::FillClipboard(const CTDocument& document, const ElementList& elements,
                                         Mode mode) {
    for (int i = 0; i < m_trackCount; ++i)
        m_clipboard->AddChild(CreateTrackElement(m_clipboard.get(), 0));
    const CTimeStamp& left = LeftTime(document);
    const CTimeStamp& right = RightTime(document);
    for (const auto& element : elements) {
        std::shared_ptr<CTElement> clone =
            element->ClonePart(mode == Mode::kSelection ? 1 : 0, left, right);
        if (clone)
            AddClipboardClone(clone, TrackIndexOf(document, *element) - m_firstTrack);
    }
}

void CCopyPasteController::AddClipboardClone(const std::shared_ptr<CTElement>& clone,
                                             int clipboardTrack) {
    // A clip that begins at 12 s in a range from 10 s is stored at 2 s; Paste adds the target time
    // back.
    clone->MoveTo(clone->GetBegin().Minus(m_rangeBegin));
    clone->SetDocument(m_clipboard.get());
    if (const auto track =
            std::dynamic_pointer_cast<CTTrack>(m_clipboard->GetChildAt(clipboardTrack)))
        track->AddChild(clone);
}

bool CCopyPasteController::Cut() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return true;
    // Copy runs while the clips are still in place. Its result is ignored because an empty time
    // selection copies nothing but can still have later clips to shift.
    Copy();
    BuildCutCommand(*document);
    return true;
}

void CCopyPasteController::BuildCutCommand(const CTDocument& document) {
    ElementList collected;
    // The document has not changed since Copy, so the same clips are collected again.
    const Mode mode = CollectCopyElements(document, collected);
    ElementList removed;
    ElementList pieces;
    ElementList shifted;
    const CTimeStamp& left = LeftTime(document);
    const CTimeStamp& right = RightTime(document);
    for (const auto& element : collected) {
        // A clip that is not editable has been copied but stays where it is.
        if (!element->IsEditable())
            continue;
        removed.push_back(element);
        if (mode == Mode::kRange)
            element->GetPiecesOutside(pieces, left, right);
    }
    if (mode == Mode::kRange) {
        // Clips that begin exactly at the right handle are shifted too, since they follow the
        // removed range directly.
        ElementList all;
        document.CollectAllElements(all);
        for (const auto& element : all)
            if (element->IsEditable() && !element->GetBegin().IsBefore(right))
                shifted.push_back(element);
    }
    // A cut that would change nothing is no edit.
    if (removed.empty() && pieces.empty() && shifted.empty())
        return;
    IssueCutElementCommand(removed, pieces, shifted, left, right);
}

bool CCopyPasteController::Paste(const CTimeStamp& at, int targetTrack) {
    CTDocument* document = GetCurrentDocument();
    if (!document || !m_clipboard)
        return true;
    // A range from 10 s to 15 s pasted at 20 s tests the span from 20 s to 25 s on each track.
    const CTimeStamp pasteEnd = at.Plus(m_rangeEnd.Minus(m_rangeBegin));

    // The block moves up a track while any of the tracks it would cover holds a clip in its span.
    int t = targetTrack;
    // With two copied tracks and target 3, tracks 3 and 2 are tested; a clip on either lowers t to
    // 2, which tests 2 and 1. Track 0 is not tested, and since each pass lowers t or stops, the
    // loop ends at 0 at the latest.
    for (bool moved = true; moved && t > 0;) {
        moved = false;
        for (int k = 0; k < m_trackCount; ++k) {
            const int index = t - k;
            if (index < 1)
                break;
            const auto track = std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(index));
            if (track && track->OverlapsRange(at, pasteEnd, 0)) {
                --t;
                moved = true;
                break;
            }
        }
    }
    // Tracks 1 to t can take the block and the rest must be created: three copied tracks with t at
    // 1 need two new ones.
    const int newTracks = std::max(0, m_trackCount - t);

    ElementList clones;
    std::vector<int> offsets;
    for (int i = 0; i < m_clipboard->GetChildCount(); ++i) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(m_clipboard->GetChildAt(i));
        if (!track)
            continue;
        for (const auto& element : track->GetChildren()) {
            std::shared_ptr<CTElement> clone = element->Clone();
            if (!clone)
                continue;
            clone->MoveTo(element->GetBegin().Plus(at));
            clone->SetDocument(document);
            // Each paste generates identifiers for its own clones, so that clips from two pastes
            // can be told apart.
            clone->GenerateID();
            clones.push_back(clone);
            // Offsets count upwards from the bottom copied track: with three tracks, clipboard
            // tracks 0, 1 and 2 give 2, 1 and 0. Entries match the clones by index.
            offsets.push_back(m_trackCount - 1 - i);
        }
    }
    if (!clones.empty())
        IssuePasteElementCommand(newTracks, t, clones, offsets);
    return true;
}
