// CTextBase and CTextContainer: the nodes of a caption's rich-text tree (a text object holds
// paragraphs, a paragraph holds characters).
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CDC;
struct ID2D1DeviceContext;
struct IDWriteFactory;

// Every node answers the same operations; containers forward them to their children, the
// character (canvas/CharacterInfo.h) acts on itself.
class CTextBase {
public:
    explicit CTextBase(CTextBase* parent) : m_parent(parent) {}
    CTextBase(const CTextBase&) = delete;
    CTextBase& operator=(const CTextBase&) = delete;

    // The node that made this one; not owned. A character moved into another paragraph by an
    // edit keeps the paragraph it was made for.
    CTextBase* GetParent() const { return m_parent; }

    // --- virtual operations, in interface order ---------------------------------------------
    virtual ~CTextBase() = default;
    virtual void SetSelected(int selected) = 0;
    // Editor drawing; offset is the editor's vertical scroll, clip the visible rows.
    virtual void DrawDirect2D(ID2D1DeviceContext* context, IDWriteFactory* factory, int offset,
                              const RECT& clip) = 0;
    // Caption-list drawing, moved up by offset.
    virtual void DrawGdiPlus(CDC& dc, int offset) = 0;
    // The style setters act on selected characters only.
    virtual void SetBold(int bold) = 0;
    virtual void SetItalic(int italic) = 0;
    virtual void SetUnderline(int underline) = 0;
    virtual void SetSpareStyle(int style) = 0;
    virtual void SetExtraText(const CString& text) = 0;
    virtual void SetColorValue(int color) = 0;
    virtual void SetSizeValue(int size) = 0;
    virtual void SetPreviewFace(const CString& face) = 0;
    virtual void SetPreviewColor(int color) = 0;
    virtual void SetPreviewSize(int size) = 0;
    virtual CString GetText() const = 0;
    virtual CString GetSelectedText() const = 0;
    virtual void SetScale(float scale) = 0;
    virtual void SetGreyed(int greyed) = 0;
    // From a node of the same class; containers copy deeply.
    virtual void Assign(const CTextBase& source) = 0;
    virtual int IsContainer() const = 0;
    virtual int IsSelected() const = 0;
    virtual int HasContent() const = 0;
    virtual int HasSelection() const = 0;

    // The caption format's names for the slots above, as the containers forward them.
    void SetExtraStyle(int style) { SetSpareStyle(style); }
    void SetFontFamily(const CString& family) { SetExtraText(family); }
    void SetFontSize(int size) { SetSizeValue(size); }
    void SetListFace(const CString& face) { SetPreviewFace(face); }
    void SetListColor(int color) { SetPreviewColor(color); }
    void SetListHeight(int height) { SetPreviewSize(height); }
    void SetDimmed(int dimmed) { SetGreyed(dimmed); }
    int HasCharacters() const { return HasContent(); }

protected:
    CTextBase* m_parent; // not owned
};

using TextNodePtr = std::shared_ptr<CTextBase>;

// An ordered list of child nodes with the forwarding behaviour of every container.
class CTextContainer : public CTextBase {
public:
    using CTextBase::CTextBase;

    // --- tree operations ----------------------------------------------------------------------
    // Before the 1-based position (the first child for a position below 1); appended when the
    // position is past the last child.
    void InsertChildAt(int position, TextNodePtr child);
    // 0-based; nothing for an index outside the list.
    void RemoveChildAt(int index);
    // 0-based, inclusive; nothing unless 0 <= first <= last < count.
    void RemoveChildRange(int first, int last);
    // SetSelected(1) on 0-based children first to last, with the guards of RemoveChildRange.
    void SelectChildRange(int first, int last);
    void RemoveAllChildren() {
        NoteChange();
        m_children.clear();
    }
    void AppendChild(TextNodePtr child) {
        NoteChange();
        m_children.push_back(std::move(child));
    }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    const TextNodePtr& GetChild(int index) const { return m_children[static_cast<size_t>(index)]; }
    const std::vector<TextNodePtr>& GetChildren() const { return m_children; }

    // --- node operations ----------------------------------------------------------------------
    void SetSelected(int selected) override;
    void DrawDirect2D(ID2D1DeviceContext* context, IDWriteFactory* factory, int offset,
                      const RECT& clip) override;
    void DrawGdiPlus(CDC& dc, int offset) override;
    void SetBold(int bold) override;
    void SetItalic(int italic) override;
    void SetUnderline(int underline) override;
    void SetSpareStyle(int style) override;
    void SetExtraText(const CString& text) override;
    void SetColorValue(int color) override;
    void SetSizeValue(int size) override;
    void SetPreviewFace(const CString& face) override;
    void SetPreviewColor(int color) override;
    void SetPreviewSize(int size) override;
    CString GetText() const override;
    CString GetSelectedText() const override;
    void SetScale(float scale) override;
    void SetGreyed(int greyed) override;
    void Assign(const CTextBase&) override {}
    int IsContainer() const override { return 1; }
    int IsSelected() const override { return 0; }
    int HasContent() const override;
    int HasSelection() const override;
    // Grows at every change made through this container's operations (the selection aside), so
    // that what a view measured of the text is known to hold while the count stays.
    unsigned GetChangeCount() const { return m_changeCount; }

protected:
    void NoteChange() { ++m_changeCount; }
    // f on every container child and every selected character child.
    template <class F>
    void ForSelectedStyleTargets(F&& f) {
        for (const TextNodePtr& child : m_children)
            if (child->IsContainer() || child->IsSelected())
                f(*child);
    }

    std::vector<TextNodePtr> m_children;

private:
    unsigned m_changeCount = 0;
};
