// The colour notation and the rule lists: any text parses to something.
#include "FuzzInput.h"
#include "colorlog/ColorRule.h"
#include "colorlog/Colors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    const unsigned type = in.byte() % 4;
    (void)ParseColor(in.piece());
    TColorRule rule;
    rule.KeyDrawingType = TKeyDrawingType(type);
    std::vector<std::string> lines = in.pieces();
    rule.setKeywords(lines);
    rule.setKeyBegEndLst(lines);
    rule.setKeyLineEndLst(lines);
    (void)rule.ParseLists();
    return 0;
}
