// The descriptor pool.
#include "colorlog/KeyDescr.h"

// Hands out reusable descriptors: an index past the end appends one record, and freeing only
// resets StartPos, keeping the allocation.
TKeyDescr& TKeyDescrList::at(int& index) {
    if (index < 0) index = 0;
    if (std::size_t(index) >= items_.size()) {
        items_.push_back(std::make_unique<TKeyDescr>());
        index = int(items_.size()) - 1;
    }
    return *items_[std::size_t(index)];
}

void TKeyDescrList::markAllFree() {
    for (auto& r : items_) r->StartPos = TKeyDescr::kFree;
}
