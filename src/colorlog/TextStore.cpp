// Chunked line storage and char-index arithmetic of TTextStore.
#include "colorlog/TextStore.h"

#include <algorithm>

namespace {

// Small logs stay small; big ones allocate rarely. Lines of more than a quarter
// of the largest chunk get a chunk of their own, sized exactly.
constexpr std::size_t kFirstChunkCapacity = 4 * 1024;
constexpr std::size_t kMaxChunkCapacity = 1024 * 1024;
constexpr std::size_t kOwnChunkThreshold = kMaxChunkCapacity / 4;

constexpr std::int64_t kSeparatorLength = 2;  // CR LF

}  // namespace

TTextStore::TTextStore() : starts_{0}, nextChunkCapacity_(kFirstChunkCapacity) {}

void TTextStore::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    starts_.assign(1, 0);
    starts_.shrink_to_fit();
    maxLineLength_ = 0;
    nextChunkCapacity_ = kFirstChunkCapacity;
}

void TTextStore::startChunk(std::size_t minCapacity) {
    if (!chunks_.empty()) {
        // A chunk closed with much room left is shrunk; the line that did not fit is
        // larger than the room, so the copy costs less than a few times that line.
        std::vector<char>& last = chunks_.back().bytes;
        if (last.capacity() - last.size() > last.capacity() / 8) last.shrink_to_fit();
    }
    std::size_t capacity = minCapacity;
    if (minCapacity <= kOwnChunkThreshold) {
        capacity = std::max(minCapacity, nextChunkCapacity_);
        nextChunkCapacity_ = std::min(kMaxChunkCapacity, nextChunkCapacity_ * 2);
    }
    Chunk chunk{starts_.back(), {}};
    chunk.bytes.reserve(capacity);
    chunks_.push_back(std::move(chunk));
}

void TTextStore::appendLine(std::string_view bytes) {
    // Grow the table before touching the chunks so a failed allocation leaves the
    // store unchanged.
    if (starts_.size() == starts_.capacity()) starts_.reserve(starts_.capacity() * 2);
    if (!bytes.empty()) {
        if (chunks_.empty() ||
            chunks_.back().bytes.capacity() - chunks_.back().bytes.size() < bytes.size())
            startChunk(bytes.size());
        std::vector<char>& target = chunks_.back().bytes;
        target.insert(target.end(), bytes.begin(), bytes.end());
    }
    starts_.push_back(starts_.back() + bytes.size());
    maxLineLength_ = std::max(maxLineLength_, bytes.size());
}

const TTextStore::Chunk& TTextStore::chunkAt(std::uint64_t streamOffset) const {
    auto after = std::upper_bound(
        chunks_.begin(), chunks_.end(), streamOffset,
        [](std::uint64_t offset, const Chunk& chunk) { return offset < chunk.firstByte; });
    return *std::prev(after);
}

std::size_t TTextStore::lineLength(std::size_t i) const {
    if (i >= lineCount()) return 0;
    return static_cast<std::size_t>(starts_[i + 1] - starts_[i]);
}

std::string_view TTextStore::line(std::size_t i) const {
    const std::size_t length = lineLength(i);
    if (length == 0) return {};
    const Chunk& chunk = chunkAt(starts_[i]);
    return {chunk.bytes.data() + (starts_[i] - chunk.firstByte), length};
}

std::int64_t TTextStore::textLength() const {
    const std::size_t n = lineCount();
    if (n == 0) return 0;
    return static_cast<std::int64_t>(starts_[n]) +
           kSeparatorLength * static_cast<std::int64_t>(n - 1);
}

std::int64_t TTextStore::lineIndex(std::size_t line) const {
    const std::size_t n = lineCount();
    if (line < n)
        return static_cast<std::int64_t>(starts_[line]) +
               kSeparatorLength * static_cast<std::int64_t>(line);
    if (line == n) return textLength();
    return -1;
}

std::size_t TTextStore::lineFromChar(std::int64_t ch) const {
    const std::size_t n = lineCount();
    if (n == 0 || ch <= 0) return 0;
    // Largest line whose first char is at or before ch.
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (lineIndex(mid) <= ch)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

std::string TTextStore::textRange(std::int64_t from, std::int64_t to) const {
    const std::int64_t length = textLength();
    from = std::clamp<std::int64_t>(from, 0, length);
    to = std::clamp<std::int64_t>(to, 0, length);
    std::string out;
    if (from >= to) return out;
    out.reserve(static_cast<std::size_t>(to - from));

    std::size_t i = lineFromChar(from);
    std::int64_t pos = from;
    while (pos < to) {
        const std::int64_t start = lineIndex(i);
        const std::int64_t end = start + static_cast<std::int64_t>(lineLength(i));
        if (pos < end) {
            const std::int64_t stop = std::min(to, end);
            out.append(line(i).substr(static_cast<std::size_t>(pos - start),
                                      static_cast<std::size_t>(stop - pos)));
            pos = stop;
            continue;
        }
        // Inside the separator after line i.
        out.push_back(pos == end ? '\r' : '\n');
        ++pos;
        if (pos == end + kSeparatorLength) ++i;
    }
    return out;
}
