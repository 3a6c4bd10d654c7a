// The key descriptors a scan produces and the pool that keeps them from paint
// to paint.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "colorlog/Colors.h"

// One coloured stretch of the control's text. Indexes are 64-bit: a log may
// grow past 2^31 characters and must still colour right.
struct TKeyDescr {
    // A free record; ends a merged list. No index of a real text reaches it.
    static constexpr std::int64_t kFree = std::numeric_limits<std::int64_t>::max();

    std::int64_t StartPos = 0;  // first char, from 0 over the whole text (CR LF counts two)
    std::int64_t EndPos = 0;    // last char, inclusive
    TColor KeyColor = 0;
    std::uint8_t KeyPriority = 0;
    bool KeyEvent = false;  // a keyword of a dtKeyShow rule
    // Inside a match of the find bar: drawn on the painter's find brush.
    bool Marked = false;
};

// The pool of descriptors: records stay from paint to paint and are reused;
// they are freed only with the list.
class TKeyDescrList {
public:
    TKeyDescrList() = default;
    explicit TKeyDescrList(std::size_t capacity) { items_.reserve(capacity); }

    int Count() const { return int(items_.size()); }
    TKeyDescr& operator[](int i) { return *items_[std::size_t(i)]; }
    const TKeyDescr& operator[](int i) const { return *items_[std::size_t(i)]; }
    // The record at `index`; past the end a new record is appended and
    // `index` becomes its index.
    TKeyDescr& at(int& index);
    void markAllFree();

private:
    std::vector<std::unique_ptr<TKeyDescr>> items_;
};
