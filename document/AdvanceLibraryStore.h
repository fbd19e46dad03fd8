// CAdvanceLibraryStore: the items of the "Advanced Effects" library (remove colour, colour
// LUTs, clip speed and the mosaic annotation) and the names other parts take from them.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnnotationItem;

// One advance item: its row in the item table, its type id and its display name.
class CAdvanceItem {
public:
    CAdvanceItem(int index, std::int32_t typeId, CString caption)
        : m_index(index), m_typeId(typeId), m_caption(std::move(caption)) {}
    virtual ~CAdvanceItem() = default;
    CAdvanceItem(const CAdvanceItem&) = delete;
    CAdvanceItem& operator=(const CAdvanceItem&) = delete;

    int GetIndex() const { return m_index; }
    std::int32_t GetTypeId() const { return m_typeId; }
    const CString& GetCaption() const { return m_caption; }
    virtual const CAnnotationItem* AsAnnotation() const { return nullptr; }

private:
    int m_index;
    std::int32_t m_typeId;
    CString m_caption;
};

// An annotation kind of the library (types 4 to 7). The track reader matches "annotationtype"
// against the type id; elements write the annotation type, which equals it.
class CAnnotationItem final : public CAdvanceItem {
public:
    static constexpr std::int32_t kMosaicType = 6;

    CAnnotationItem(int index, std::int32_t typeId, CString caption)
        : CAdvanceItem(index, typeId, std::move(caption)), m_annotationType(typeId) {}

    std::int32_t GetAnnotationType() const { return m_annotationType; }
    std::uint32_t GetStyle() const { return m_style; }
    // The theme's mosaic picture for the mosaic, null otherwise; owned by the theme.
    HBITMAP GetImage() const;
    const CAnnotationItem* AsAnnotation() const override { return this; }

private:
    std::int32_t m_annotationType;
    std::uint32_t m_style = 0; // the store never sets it
};

// The process-wide store, made on first use from the advance item table; read-only after.
class CAdvanceLibraryStore {
public:
    // The type ids of the remove-colour and colour-LUT items.
    static constexpr int kRemoveColorType = 1;
    static constexpr int kColorLUTType = 3;

    static CAdvanceLibraryStore* Instance();
    // Deletes the store at shutdown; the next Instance makes a new one.
    static void DestroyInstance();

    const std::vector<std::unique_ptr<CAdvanceItem>>& GetItems() const { return m_items; }
    // The display name of the first item with that type id; empty when there is none.
    CString GetItemText(int type) const;
    // The first item with that type id, or null.
    const CAdvanceItem* FindItem(int type) const;
    // The first annotation item of that annotation type, or null.
    const CAnnotationItem* FindAnnotationItem(int annotationType) const;

private:
    CAdvanceLibraryStore();

    std::vector<std::unique_ptr<CAdvanceItem>> m_items;
};
