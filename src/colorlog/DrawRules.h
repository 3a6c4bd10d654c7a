// The colour rules of one control, in collection order, and the rhythm in
// which their lists are parsed.
#pragma once

#include <memory>
#include <vector>

#include "colorlog/ColorRule.h"

class TDrawRules {
public:
    TDrawRules() = default;
    TDrawRules(const TDrawRules&) = delete;
    TDrawRules& operator=(const TDrawRules&) = delete;

    TColorRule& Add();
    int Count() const { return int(items_.size()); }
    TColorRule& operator[](int i) { return *items_[std::size_t(i)]; }
    const TColorRule& operator[](int i) const { return *items_[std::size_t(i)]; }
    // Replaces every rule by a copy of Source's rules.
    void Assign(const TDrawRules& Source);
    // Brings the parsed forms up to date: every paint while no rule has
    // lines, every second paint once one has.
    void ParseRules();

private:
    bool needParse_ = true;
    std::vector<std::unique_ptr<TColorRule>> items_;
};
