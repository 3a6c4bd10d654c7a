// Output into lines.
#include "console/LineCutter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A finished line's memory is kept for the next one up to this size; a
// larger one is given back once its line has been delivered.
constexpr std::size_t kKeptBytes = 64 * 1024;

std::string_view beforeNul(std::string_view line) {
    if (const void* nul = std::memchr(line.data(), '\0', line.size()))
        line = line.substr(0, std::size_t(static_cast<const char*>(nul) - line.data()));
    return line;
}

// Where `c` stands next at or after `from`; npos when nowhere.
std::size_t next(std::string_view bytes, char c, std::size_t from) {
    if (from >= bytes.size()) return std::string_view::npos;
    const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
    return at ? std::size_t(static_cast<const char*>(at) - bytes.data()) : std::string_view::npos;
}

}  // namespace

void TGrowingBytes::TFree::operator()(char* bytes) const {
    std::free(bytes);
}

void TGrowingBytes::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > capacity_ - size_) {
        const std::size_t wanted =
            std::max({size_ + bytes.size(), capacity_ * 2, std::size_t(256)});
        // realloc, unlike a new block and a copy, lets the allocator move a
        // large block's pages without touching them.
        void* grown = std::realloc(data_.get(), wanted);
        if (!grown) throw std::bad_alloc();
        (void)data_.release();
        data_.reset(static_cast<char*>(grown));
        capacity_ = wanted;
    }
    std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void TGrowingBytes::release() {
    data_.reset();
    size_ = capacity_ = 0;
}

void TLineCutter::cutEach(std::string_view bytes, void (*each)(void*, std::string_view), void* to) {
    if (finished_.capacity() > kKeptBytes)
        finished_.release();
    else
        finished_.clear();
    // The next CR and the next LF are each looked for again only once they
    // are passed, so that every byte is scanned once for each.
    std::size_t cr = next(bytes, '\r', 0), lf = next(bytes, '\n', 0);
    std::size_t start = 0;
    for (std::size_t end = std::min(cr, lf); end != std::string_view::npos;
         end = std::min(cr, lf)) {
        std::string_view line = bytes.substr(start, end - start);
        if (!tail_.empty()) {
            // Only the first line of a chunk can have begun before it.
            tail_.append(line);
            tail_.swap(finished_);
            tail_.clear();
            line = finished_.view();
        }
        line = beforeNul(line);
        if (!line.empty()) each(to, line);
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
