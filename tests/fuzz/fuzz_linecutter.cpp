// The worker's line cutting on random chunk borders: the lines delivered
// are those of the whole output cut at once, and so is the tail; and so
// are they when long lines are taken in pieces and joined again.
#include <cstdlib>
#include <cstring>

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

    TLineCutter pieced;
    got.clear();
    std::string open;  // the pieces of the unfinished line
    const std::size_t threshold = 1 + seed % 16;
    step = seed;
    at = 0;
    while (at < output.size()) {
        step = step * 1103515245u + 12345u;
        const std::size_t n = 1 + (step >> 16) % 64;
        std::vector<std::string_view> lines;
        pieced.cut(std::string_view(output).substr(at, n), lines);
        for (std::string_view line : lines) {
            if (line.empty() && open.empty()) std::abort();  // an empty line is left out
            got.push_back(open.append(line));
            open.clear();
        }
        if (open.empty() != !pieced.lineOpen()) std::abort();
        open.append(pieced.takePiece(threshold));
        at += n;
    }
    auto beforeNul = [](std::string_view bytes) {
        if (bytes.empty()) return bytes;
        const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
        return nul ? bytes.substr(0, std::size_t(static_cast<const char*>(nul) - bytes.data()))
                   : bytes;
    };
    // Of the unfinished line only what stands before a NUL can ever be
    // delivered; the bytes after it are not kept once it was in a piece.
    if (got != expected || open.append(beforeNul(pieced.tail())) != beforeNul(whole.tail()))
        std::abort();
    return 0;
}
