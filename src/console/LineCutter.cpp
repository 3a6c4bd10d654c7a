// Output into lines.
#include "console/LineCutter.h"

#include <algorithm>
#include <cstring>

namespace {

void addLine(std::string_view line, std::vector<std::string>& lines) {
    if (std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);
    if (!line.empty()) lines.emplace_back(line);
}

// Where `c` stands next at or after `from`; npos when nowhere.
std::size_t next(std::string_view bytes, char c, std::size_t from) {
    if (from >= bytes.size()) return std::string_view::npos;
    const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
    return at ? std::size_t(static_cast<const char*>(at) - bytes.data()) : std::string_view::npos;
}

}  // namespace

void TLineCutter::cut(std::string_view bytes, std::vector<std::string>& lines) {
    // The next CR and the next LF are each looked for again only once they
    // are passed, so that every byte is scanned once for each.
    std::size_t cr = next(bytes, '\r', 0), lf = next(bytes, '\n', 0);
    std::size_t start = 0;
    for (std::size_t end = std::min(cr, lf); end != std::string_view::npos;
         end = std::min(cr, lf)) {
        const std::string_view piece = bytes.substr(start, end - start);
        if (tail_.empty()) {
            addLine(piece, lines);
        } else {
            // A line begun in earlier chunks is completed where it grew and
            // handed over whole: each of its bytes is copied once, however
            // many chunks it took.
            tail_.append(piece);
            if (std::size_t nul = tail_.find('\0'); nul != std::string::npos) tail_.resize(nul);
            if (!tail_.empty()) lines.push_back(std::move(tail_));
            tail_.clear();
        }
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
        if (cr < start) cr = next(bytes, '\r', start);
        if (lf < start) lf = next(bytes, '\n', start);
    }
    tail_.append(bytes.substr(start));
}

bool endsWithPrompt(std::string_view text, std::string_view prompt) {
    return !prompt.empty() && text.size() >= prompt.size() &&
           text.substr(text.size() - prompt.size()) == prompt;
}
