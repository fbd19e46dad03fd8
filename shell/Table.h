// Table: a growable list of item pointers that may own its items, and its two string lists.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>

// Starts with room for 32 items and grows by 64 when full. An owning table releases every item
// through its deleter when it is emptied or goes. Items are reached by index below the count.
// Not thread-safe.
template <typename T, typename P = T*>
class Table {
public:
    using Deleter = void (*)(P item);

    static constexpr int kInitialSlots = 32;
    static constexpr int kGrowStep = 64;

    // `owning`: the table releases its items through `deleter`.
    explicit Table(bool owning = false, Deleter deleter = nullptr)
        : m_owning(owning), m_deleter(deleter) {
        Reset();
    }
    virtual ~Table() { ReleaseItems(); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Appends the item (takes ownership when the table owns); a null item is ignored.
    void Add(P item) {
        if (!item)
            return;
        if (m_count > m_highestSlot) {
            const int slots = m_highestSlot + 1 + m_growStep;
            auto grown = std::make_unique<P[]>(slots);
            std::copy(m_items.get(), m_items.get() + m_count, grown.get());
            m_items = std::move(grown);
            m_highestSlot = slots - 1;
        }
        m_items[m_count++] = item;
    }
    // Add, then the item moves towards the front one place at a time while before(item, the
    // item ahead) holds, so equal items keep their arrival order. Returns its index, or -1 for
    // a null item.
    template <typename Before>
    int InsertSorted(P item, Before before) {
        if (!item)
            return -1;
        Add(item);
        int index = m_count - 1;
        while (index > 0 && before(m_items[index], m_items[index - 1])) {
            std::swap(m_items[index], m_items[index - 1]);
            --index;
        }
        return index;
    }
    // Releases the items when owning, then starts again empty with 32 slots.
    void RemoveAll() {
        ReleaseItems();
        Reset();
    }

    P operator[](int index) const { return m_items[index]; }
    int GetCount() const { return m_count; }
    // Slots allocated: the highest slot index + 1.
    int GetCapacity() const { return m_highestSlot + 1; }
    bool IsOwning() const { return m_owning; }

private:
    void ReleaseItems() {
        if (m_owning && m_deleter)
            for (int i = 0; i < m_count; ++i)
                m_deleter(m_items[i]);
        m_count = 0;
    }
    void Reset() {
        m_items = std::make_unique<P[]>(kInitialSlots);
        m_count = 0;
        m_highestSlot = kInitialSlots - 1;
        m_growStep = kGrowStep;
    }

    std::unique_ptr<P[]> m_items;
    int m_count = 0;
    int m_highestSlot = kInitialSlots - 1;
    bool m_owning = false;
    int m_growStep = kGrowStep;
    Deleter m_deleter = nullptr;
};

// Releases a string made by DuplicateNarrowString or DuplicateWideString.
inline void DeleteNarrowString(char* text) {
    delete[] text;
}
inline void DeleteWideString(wchar_t* text) {
    delete[] text;
}

// Owning lists of strings made with DuplicateNarrowString / DuplicateWideString.
class CNarrowStringTable : public Table<char, char*> {
public:
    CNarrowStringTable() : Table(true, DeleteNarrowString) {}
};
class CWideStringTable : public Table<wchar_t, wchar_t*> {
public:
    CWideStringTable() : Table(true, DeleteWideString) {}
};
