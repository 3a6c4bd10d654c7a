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

void TLineCutter::beginCut() {
    if (finished_.capacity() > kKeptBytes)
        finished_.release();
    else
        finished_.clear();
    if (!open_ && piece_.capacity() > kKeptBytes)
        piece_.release();
    else
        piece_.clear();
}

std::string_view TLineCutter::complete(std::string_view rest) {
    tail_.append(rest);
    tail_.swap(finished_);
    tail_.clear();
    return finished_.view();
}

std::string_view TLineCutter::takePiece(std::size_t atLeast) {
    if (tail_.empty() || (!open_ && tail_.view().size() < atLeast)) return {};
    const std::string_view piece = beforeNul(tail_.view());
    dropping_ = piece.size() < tail_.view().size();
    // The two buffers take turns: the next bytes go where the last piece
    // was, without new memory for each piece.
    tail_.swap(piece_);
    tail_.clear();
    if (!piece.empty()) open_ = true;
    return piece;
}

bool endsWithPrompt(std::string_view text, std::string_view prompt) {
    return !prompt.empty() && text.size() >= prompt.size() &&
           text.substr(text.size() - prompt.size()) == prompt;
}
