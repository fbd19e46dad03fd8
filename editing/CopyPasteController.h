// CCopyPasteController: the program's own clipboard of timeline clips (the system clipboard is
// not used). Copied clips live as clones in a hidden clipboard document, with the span of tracks
// and the time range they came from.
#pragma once

#include "document/TDocument.h"
#include "document/TimeStamp.h"

#include <memory>
#include <vector>

class CTElement;

// Copy and Cut read the current document's time selection or, without one, its selected clips;
// Paste clones the contents back at a time and a track, one track higher at a time while the
// block would overlap clips, and on new tracks below the drop row when it runs out of tracks.
// Every change to the current document is an undoable command. Main thread only.
class CCopyPasteController {
public:
    using ElementList = std::vector<std::shared_ptr<CTElement>>;

    // Inline, so that the document that owns one needs none of the clipboard's code until it
    // copies or pastes.
    CCopyPasteController() = default;
    virtual ~CCopyPasteController() = default;
    CCopyPasteController(const CCopyPasteController&) = delete;
    CCopyPasteController& operator=(const CCopyPasteController&) = delete;

    // False, the clipboard unchanged, when there is nothing to copy.
    bool Copy();
    // Copies, then cuts what the copy collected (in range mode also closing the range). True.
    bool Cut();
    // Puts the copied range's begin at `at` and the bottom copied track on `targetTrack` (or
    // higher). The caller makes sure there is a clipboard document with a track.
    bool Paste(const CTimeStamp& at, int targetTrack);
    // Of the current document, or of the one given.
    static bool CanCopy();
    static bool CanCopy(const CTDocument& document);
    // A time selection alone is enough: cutting an empty range closes the gap.
    static bool CanCut();
    static bool CanCut(const CTDocument& document);
    // Copied animations, or a clipboard document with children.
    static bool CanPaste(const CTDocument& document);
    // An empty clipboard document; the track span becomes 0.
    void ResetClipboard();

    // Null until the first copy or reset.
    CTDocument* GetClipboardDocument() const { return m_clipboard.get(); }
    int GetTrackCount() const { return m_trackCount; }
    int GetFirstTrack() const { return m_firstTrack; }
    int GetLastTrack() const { return m_lastTrack; }
    const CTimeStamp& GetRangeBegin() const { return m_rangeBegin; }
    const CTimeStamp& GetRangeEnd() const { return m_rangeEnd; }

private:
    enum class Mode { kRange, kSelection };
    // What Copy and Cut act on: the clips in the time selection (range), else the selected ones.
    static Mode CollectCopyElements(const CTDocument& document, ElementList& out);
    void ComputeCopyRange(const CTDocument& document, const ElementList& elements, Mode mode);
    void FillClipboard(const CTDocument& document, const ElementList& elements, Mode mode);
    void AddClipboardClone(const std::shared_ptr<CTElement>& clone, int clipboardTrack);
    static void BuildCutCommand(const CTDocument& document);

    std::unique_ptr<CTDocument> m_clipboard;
    int m_trackCount = 0;
    int m_firstTrack = 0;
    int m_lastTrack = 0;
    CTimeStamp m_rangeBegin;
    CTimeStamp m_rangeEnd;
};
