// Engine layers: one track's cells.
#include "engine/RefCounted.h"
#include "engine_api/Cell.h"
#include "engine_api/ComPtr.h"

#include <new>

namespace QorVE {
namespace {

using layer::QorVECell;
using layer::QorVELayer;

// Holds its own references to the cells, so they live at least as long as the layer lists them.
// The private destructor keeps a layer off the stack and from being deleted from outside.
class Layer final : public impl::RefCounted<QorVELayer> {
public:
    void SetId(INT32 id) override { id_ = id; }
    void SetLength(VETimeStamp length) override { length_ = length; }
    void SetCells(const std::vector<QorVECell*>& cells) override {
        std::vector<ComPtr<QorVECell>> held;
        held.reserve(cells.size());
        for (QorVECell* cell : cells) {
            if (cell)
                held.emplace_back(cell);
        }
        // The new references are taken before the old ones go, so a cell in both lists survives.
        // An empty or all-null list still counts as set.
        cells_ = std::move(held);
        hasCellList_ = true;
    }
    INT32 GetId() const override { return id_; }
    VETimeStamp GetLength() const override { return length_; }
    bool HasCellList() const override { return hasCellList_; }
    // The pointers carry no added reference: they are the layer's own, in the order set.
    std::vector<QorVECell*> GetCells() const override {
        std::vector<QorVECell*> out;
        out.reserve(cells_.size());
        for (const auto& cell : cells_)
            out.push_back(cell.Get());
        return out;
    }

private:
    ~Layer() override = default;

    INT32 id_ = 0;
    VETimeStamp length_;
    std::vector<ComPtr<QorVECell>> cells_;
    bool hasCellList_ = false;
};

} // namespace

layer::QorVELayer* CreateLayer() {
    return new (std::nothrow) Layer();
}

} // namespace QorVE
