// The painter's fill and merge over random lines, rules, selection and view:
// it paints without reading outside the text and leaves the caret shown.
#include <cstdlib>

#include "FakePaintControl.h"
#include "FuzzInput.h"
#include "colorlog/ColorPainter.h"

// One run of the painter is built from the input: up to three rules, then the view's rows, tabs
// and lines. The first visible line and the selection come from the input's size, so they use up
// no bytes. The same control is painted with the flag false and then true, so the second pass
// meets whatever the first one left in it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    TDrawRules rules;
    THotSpot hot;
    TScanState scan;
    TKeyDescrList keys;
    TColorPainter painter{rules, hot, scan, keys};
    FakePaintControl control;
    const unsigned ruleCount = in.byte() % 4;
    for (unsigned i = 0; i < ruleCount; ++i) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = TKeyDrawingType(in.byte() % 4);
        r.ZOrder = std::uint8_t(in.byte() % 8);
        r.PartWord = in.byte() & 1;
        std::vector<std::string> lines{in.piece()};
        r.setKeywords(lines);
        r.setKeyBegEndLst(lines);
        r.setKeyLineEndLst(lines);
    }
    control.rows = std::int64_t(in.byte() % 12);
    control.tabs = in.byte() & 1;
    control.lines = in.pieces();
    std::int64_t total = 0;
    for (const std::string& l : control.lines) total += std::int64_t(l.size()) + 2;
    control.first = control.lines.empty() ? 0 : std::int64_t(size % control.lines.size());
    // Both stay within the text: with size 10 and total 6, the selection starts at 70 % 6 = 4 and
    // takes 130 % 3 = 1 character.
    control.selFrom = total ? std::int64_t(size * 7 % std::size_t(total)) : 0;
    control.selCount =
        total ? std::int64_t(size * 13 % std::size_t(total - control.selFrom + 1)) : 0;
    painter.PaintColors(control, false);
    painter.PaintColors(control, true);
    if (control.caretHidden != 0) std::abort();
    return 0;
}
