// CTCaption: the timeline element that shows rich text on the video for a time range.
#pragma once

#include "document/TElement.h"

#include <memory>
#include <vector>

class CFont;
class CTextInfo;

// One style run of the project file: characters first to last (global, inclusive) of a kind.
struct CCaptionAttributeRange {
    int kind = 0;
    int first = 0;
    int last = 0;
    bool operator==(const CCaptionAttributeRange&) const = default;
};

// The text before and after an edit, as the caption-edit command takes them; both empty when
// the edit changed nothing.
struct CCaptionTextChange {
    std::shared_ptr<CTextInfo> before;
    std::shared_ptr<CTextInfo> after;
};

// Owns its text. Captions are not played by the engine: the canvas draws them from the text.
// A new caption is selected and marked; one read from a project is neither.
class CTCaption : public CTElement {
public:
    CTCaption(CTContainer* parent, CTDocument* document);
    ~CTCaption() override;

    // --- element operations -------------------------------------------------------------------
    CString GetTypeDisplayName() const override;
    // Disabling also clears the mark.
    void SetEnabled(int enabled) override;
    int HasFreeDuration() const override { return 1; }
    // A caption of no length takes the default caption length first.
    void MoveTo(const CTimeStamp& time) override;
    void FillEngineCell(QorVE::layer::QorVECell&) override {}
    // The element keys, then "attributes" with "text" and "textAttribute".
    void WriteJson(Json::Value& object, int isZip) const override;
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    // A version-3 "text" lacks the break after its last line.
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int ripple) override;
    // Times, properties and text; a fresh name, mark and list state, selected.
    std::shared_ptr<CTElement> Clone() override;
    // Start time, duration and media type, the values lined up in one column.
    CString GetTooltipText() const override;
    void Draw(CDC& dc, POINT origin) override;
    // The body in the caption colour (the marked one while marked); narrow bodies with small
    // corners.
    void DrawBody(CDC& dc, POINT origin) override;
    void DrawAudioPart(CDC&, POINT) override {}
    // The text without breaks, or "Blank Caption" in italics for a caption without any.
    void DrawName(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;

    // --- own operations -----------------------------------------------------------------------
    // The text with a "\r\n" after every paragraph.
    CString GetCaptionText() const;
    // Deletes the whole text as one undo step (a caption-edit command of kind 1); returns the
    // copies before and after, or empty ones when there was nothing to delete.
    CCaptionTextChange ClearText();
    // The caption's entry in the caption list: the time label and the text preview, moved up by
    // the list's scroll.
    void DrawListItem(CDC& dc);
    // The caption's row of the caption library.
    void DrawLibraryRow(CDC& dc) { DrawListItem(dc); }
    // Every run of consecutive positions p..q becomes {kind, p, q}.
    static void BuildAttributeRanges(int kind, const std::vector<int>& positions,
                                     std::vector<CCaptionAttributeRange>& out);
    // Bold runs, then italic, then underline.
    std::vector<CCaptionAttributeRange> GetAttributeRanges() const;

    // --- fields -------------------------------------------------------------------------------
    CTextInfo& GetTextInfo() const { return *m_textInfo; }
    int GetNewMark() const { return m_newMark; }
    void SetNewMark(int mark) { m_newMark = mark; }
    int IsListed() const { return m_listed; }
    void SetListed(int listed) { m_listed = listed; }
    const CTimeStamp& GetListTime() const { return m_listTime; }
    void SetListTime(const CTimeStamp& time) { m_listTime = time; }
    const CRect& GetListTimeRect() const { return m_listTimeRect; }
    void SetListTimeRect(const CRect& rect) { m_listTimeRect = rect; }
    const CRect& GetListTextRect() const { return m_listTextRect; }
    void SetListTextRect(const CRect& rect) { m_listTextRect = rect; }
    int GetListScrollY() const { return m_listScrollY; }
    void SetListScrollY(int scrollY) { m_listScrollY = scrollY; }

    // The label of a caption without text, from the language file.
    static CString BlankCaptionText();

protected:
    bool CanDrawFromBar() const override;
    void AddLook(CClipLook& look) const override;

private:
    void ReadCaptionJson(const Json::Value& object, int version);

    std::unique_ptr<CTextInfo> m_textInfo;
    int m_newMark = 1;
    int m_listed = 1;
    CTimeStamp m_listTime;
    CRect m_listTimeRect;
    CRect m_listTextRect;
    int m_listScrollY = 0;
    CFont* m_blankFont; // shared theme font, not owned
};
