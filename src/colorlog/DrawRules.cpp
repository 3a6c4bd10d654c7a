// The rule collection.
#include "colorlog/DrawRules.h"

// Owns the rules and reparses their lists on alternate calls once one has lines, on each call
// until then; copying a collection makes the next call parse.
TColorRule& TDrawRules::Add() {
    items_.push_back(std::make_unique<TColorRule>());
    return *items_.back();
}

void TDrawRules::Assign(const TDrawRules& Source) {
    if (&Source == this) return;
    items_.clear();
    for (const auto& rule : Source.items_) Add().Assign(*rule);
    needParse_ = true;
}

void TDrawRules::ParseRules() {
    if (!needParse_) {
        needParse_ = true;
        return;
    }
    bool any = false;
    for (auto& rule : items_) any = rule->ParseLists() || any;  // every rule, enabled or not
    needParse_ = !any;
}
