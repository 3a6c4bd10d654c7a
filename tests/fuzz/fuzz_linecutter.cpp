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
    std::vector<std::string> expected;
    whole.cut(output, expected);
    TLineCutter chunked;
    std::vector<std::string> got;
    std::size_t at = 0;
    unsigned step = seed;
    while (at < output.size()) {
        step = step * 1103515245u + 12345u;
        const std::size_t n = 1 + (step >> 16) % 64;
        chunked.cut(std::string_view(output).substr(at, n), got);
        at += n;
    }
    if (got != expected || chunked.tail() != whole.tail()) std::abort();
    return 0;
}
