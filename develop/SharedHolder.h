// SharedHolder: a counted reference to one object, the record {object, count} shared by every
// copy. Copying takes a reference, destruction or ReleaseSharedHolder gives one back; the last
// one destroys the object through its virtual destructor and frees the record. The count
// changes atomically, so copies may live on different threads (the object itself is not
// guarded).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

template <class T>
class SharedHolder {
public:
    SharedHolder() noexcept = default;
    // Holds object with a count of 1; an empty pointer gives an empty holder.
    explicit SharedHolder(std::unique_ptr<T> object)
        : m_record(object ? new Record{object.get(), {1}} : nullptr) {
        object.release();
    }
    SharedHolder(const SharedHolder& other) noexcept : m_record(other.m_record) {
        if (m_record)
            m_record->count.fetch_add(1, std::memory_order_relaxed);
    }
    SharedHolder(SharedHolder&& other) noexcept
        : m_record(std::exchange(other.m_record, nullptr)) {}
    SharedHolder& operator=(SharedHolder other) noexcept {
        std::swap(m_record, other.m_record);
        return *this;
    }
    ~SharedHolder() { ReleaseSharedHolder(); }

    // Gives this reference back and leaves the holder empty.
    void ReleaseSharedHolder() noexcept {
        Record* record = std::exchange(m_record, nullptr);
        if (record && record->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete record->object;
            delete record;
        }
    }

    T* get() const noexcept { return m_record ? m_record->object : nullptr; }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return m_record != nullptr; }
    std::int32_t UseCount() const noexcept {
        return m_record ? m_record->count.load(std::memory_order_relaxed) : 0;
    }

private:
    struct Record {
        T* object;
        std::atomic<std::int32_t> count;
    };
    Record* m_record = nullptr;
};
