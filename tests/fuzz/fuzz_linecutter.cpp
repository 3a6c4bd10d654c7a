// The worker's line cutting on random chunk borders: the lines delivered
// are those of the whole output cut at once, and so is the tail.
#include <cstdlib>

#include "FuzzInput.h"
#include "console/LineCutter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    const unsigned seed = in.byte();
    const std::string output = in.rest();
    TLineCutter whole;
    std::vector<std::string_view> wholeLines;
    whole.cut(output, wholeLines);
    const std::vector<std::string> expected(wholeLines.begin(), wholeLines.end());
    TLineCutter chunked;
    std::vector<std::string> got;
    std::size_t at = 0;
    unsigned step = seed;
    while (at < output.size()) {
        step = step * 1103515245u + 12345u;
        const std::size_t n = 1 + (step >> 16) % 64;
        // A chunk's lines hold only until the next chunk comes.
        std::vector<std::string_view> lines;
        chunked.cut(std::string_view(output).substr(at, n), lines);
        got.insert(got.end(), lines.begin(), lines.end());
        at += n;
    }
    if (got != expected || chunked.tail() != whole.tail()) std::abort();
    return 0;
}
