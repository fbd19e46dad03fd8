// ScratchRow: a row buffer of the calling thread for as long as it lives, one for each drawing
// made inside the row of another, so that a nested drawing never writes into its caller's row.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace rfd2d {

class ScratchRow {
public:
    explicit ScratchRow(std::size_t bytes) : pool_(Pool()) {
        if (pool_.depth == pool_.rows.size())
            pool_.rows.emplace_back();
        row_ = &pool_.rows[pool_.depth++];
        row_->resize(bytes);
    }
    ~ScratchRow() { --pool_.depth; }
    ScratchRow(const ScratchRow&) = delete;
    ScratchRow& operator=(const ScratchRow&) = delete;
    unsigned char* Data() { return row_->data(); }

private:
    struct Rows {
        // A deque: a new level leaves the others in place.
        std::deque<std::vector<unsigned char>> rows;
        std::size_t depth = 0;
    };
    static Rows& Pool() {
        thread_local Rows rows;
        return rows;
    }
    Rows& pool_;
    std::vector<unsigned char>* row_;
};

} // namespace rfd2d
