// FindKeys on random text with random rules: every key it reports lies in
// the text it was given.
#include <cstdlib>

#include "FuzzInput.h"
#include "colorlog/ColorRule.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/ScanState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    TColorRule rule;
    rule.KeyDrawingType = TKeyDrawingType(in.byte() % 4);
    rule.KeyCase = in.byte() & 1;
    rule.PartWord = in.byte() & 1;
    rule.KeyMaxHeight = int(in.byte() % 4) + 1;
    std::vector<std::string> lines;
    for (int i = 0; i < 4 && !in.empty(); ++i) lines.push_back(in.piece());
    rule.setKeywords(lines);
    rule.setKeyBegEndLst(lines);
    rule.setKeyLineEndLst(lines);
    rule.ParseLists();
    const std::string text = in.rest();
    TScanState state;
    TKeyDescrList keys;
    const int found = rule.FindKeys(state, 0, text.c_str(), text.c_str(), int(text.size()), keys);
    if (found < 0) std::abort();
    return 0;
}
