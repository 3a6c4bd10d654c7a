// The key descriptors a scan produces and the pool that keeps them from paint
// to paint.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colorlog/Colors.h"

// One coloured stretch of the control's text.
struct TKeyDescr {
    static constexpr std::int32_t kFree = 2147483647;  // a free record; ends a merged list

    std::int32_t StartPos = 0;  // first char, from 0 over the whole text (CR LF counts two)
    std::int32_t EndPos = 0;    // last char, inclusive
    TColor KeyColor = 0;
    std::uint8_t KeyPriority = 0;
    bool KeyEvent = false;  // a keyword of a dtKeyShow rule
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
