// The matcher, the find walk and the match counter over the store's blocks.
#include "colorlog/LogSearch.h"

#include <algorithm>
#include <cstring>

#include "platform/Ascii.h"

// Finds a byte pattern in the store, block by block. TLogMatcher prepares the pattern once;
// forEachMatch runs it over a block's lines, and the counting functions and the find walk each
// give it a callback that says whether to go on. The walk and the counter keep their place between
// calls, so a caller repeats step or countSome with the same matcher until it reports an end. The
// counter has to be restarted when the pattern or lines already counted change, since its totals
// are not recomputed.
TLogMatcher::TLogMatcher(std::string pattern, bool matchCase)
    : pattern_(std::move(pattern)), matchCase_(matchCase) {
    if (matchCase_) return;
    pattern_ = platform::upcased(std::move(pattern_));
    // A pattern without letters, such as "12:30", reads the same folded or not, so find can search
    // for its exact bytes.
    folds_ =
        std::any_of(pattern_.begin(), pattern_.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!folds_ || pattern_.empty()) return;
    // Horspool's shifts, by the text's byte as it folds.
    const std::size_t n = pattern_.size();
    std::array<std::uint32_t, 256> byFolded;
    byFolded.fill(std::uint32_t(n));
    // The last byte is left out, or its shift would be 0 and the search would stand still. For
    // "ABCA" the shifts are A 3, B 2, C 1 and 4 for other bytes.
    for (std::size_t i = 0; i + 1 < n; ++i)
        byFolded[static_cast<unsigned char>(pattern_[i])] = std::uint32_t(n - 1 - i);
    for (std::size_t c = 0; c < 256; ++c)
        skip_[c] = byFolded[static_cast<unsigned char>(platform::upcase(char(c)))];
}

std::size_t TLogMatcher::find(std::string_view text, std::size_t from) const {
    const std::size_t n = pattern_.size();
    // The test of `from` comes first so that the subtraction cannot wrap.
    if (n == 0 || from > text.size() || text.size() - from < n) return std::string_view::npos;
    if (!folds_) {
        // The C library's search is the fastest there is for exact bytes.
        const void* at = ::memmem(text.data() + from, text.size() - from, pattern_.data(), n);
        return at ? std::size_t(static_cast<const char*>(at) - text.data())
                  : std::string_view::npos;
    }
    const char* data = text.data();
    const char last = pattern_[n - 1];
    const std::size_t end = text.size() - n;
    for (std::size_t i = from; i <= end;) {
        const char c = data[i + n - 1];
        if (platform::upcase(c) == last &&
            platform::upcasedEquals(std::string_view(data + i, n - 1),
                                    std::string_view(pattern_.data(), n - 1)))
            return i;
        // The shift depends on the byte under the pattern's end, whether or not it matched: for
        // "ABC" in "xxabc" that is "a" at first, which moves the window by 2, onto the match.
        i += skip_[static_cast<unsigned char>(c)];
    }
    return std::string_view::npos;
}

TMatchCount countMatches(const TTextStore& store, const TLogMatcher& matcher, std::size_t fromLine,
                         std::size_t toLine) {
    TMatchCount count;
    toLine = std::min(toLine, store.lineCount());
    std::size_t line = fromLine;
    while (line < toLine) {
        const TTextStore::TBlockView block = store.blockOfLine(line);
        const std::size_t from = line - block.firstLine;
        const std::size_t to = std::min(block.lines(), toLine - block.firstLine);
        // Local line numbers start again in each block, so the last one seen must be forgotten
        // here.
        std::size_t lastLine = std::size_t(-1);
        forEachMatch(block, matcher, from, to, [&](std::size_t local, std::size_t) {
            ++count.matches;
            if (local != lastLine) ++count.lines;
            lastLine = local;
            return true;
        });
        line = block.firstLine + to;
    }
    return count;
}

TFindWalk::TStep TFindWalk::step(const TTextStore& store, const TLogMatcher& matcher,
                                 std::uint64_t budget) {
    const std::size_t lines = store.lineCount();
    if (matcher.empty() || lines == 0) return TStep::NotFound;
    std::uint64_t read = 0;
    if (forward_) {
        // Testing before the read lets even a budget of 0 get through one block, so repeated calls
        // always advance.
        while (read <= budget) {
            if (at_ >= lines) {
                if (wrapped_) return TStep::NotFound;
                wrapped_ = true;
                at_ = 0;
            }
            // The starting line is read again after the wrap, because its matches before `from_`
            // were passed over the first time.
            if (wrapped_ && at_ > from_.line) return TStep::NotFound;
            const TTextStore::TBlockView block = store.blockOfLine(at_);
            const std::size_t first = at_ - block.firstLine;
            bool found = false;
            forEachMatch(block, matcher, first, block.lines(),
                         [&](std::size_t local, std::size_t off) {
                             const TLogMatch m{block.firstLine + local, off};
                             if (!wrapped_ && m < from_) return true;
                             if (wrapped_ && m >= from_) return false;
                             match_ = m;
                             found = true;
                             return false;
                         });
            if (found) return TStep::Found;
            // The extra 1 makes blocks of empty lines use up budget too.
            read += block.ends.empty() ? 0 : block.ends.back() - block.start(first) + 1;
            at_ = block.firstLine + block.lines();
        }
        return TStep::More;
    }
    while (read <= budget) {
        if (wrapped_ && at_ < from_.line) return TStep::NotFound;
        // The start may lie past the last line; the walk then begins at the end of the store.
        const std::size_t line = std::min(at_, lines - 1);
        const TTextStore::TBlockView block = store.blockOfLine(line);
        const std::size_t last = line - block.firstLine;
        bool found = false;
        // Matches come only from left to right, so each accepted one replaces the one before and
        // the last in the block stands.
        forEachMatch(block, matcher, 0, last + 1, [&](std::size_t local, std::size_t off) {
            const TLogMatch m{block.firstLine + local, off};
            if (!wrapped_ && m >= from_) return false;
            if (wrapped_ && m < from_) return true;
            match_ = m;
            found = true;
            return true;
        });
        if (found) return TStep::Found;
        read += block.ends[last] + 1;
        // The first block is handled apart because stepping to the line before it would wrap below
        // 0.
        if (block.firstLine == 0) {
            if (wrapped_) return TStep::NotFound;
            wrapped_ = true;
            at_ = lines - 1;
        } else {
            at_ = block.firstLine - 1;
        }
    }
    return TStep::More;
}

void TMatchCounter::restart() {
    counted_ = 0;
    matches_ = 0;
    checkpoints_.clear();
}

bool TMatchCounter::countSome(const TTextStore& store, const TLogMatcher& matcher,
                              std::uint64_t budget) {
    std::uint64_t read = 0;
    while (counted_ < store.lineCount() && read <= budget) {
        const TTextStore::TBlockView block = store.blockOfLine(counted_);
        // Lines may have been added to a block already counted in part; starting at the first
        // uncounted line keeps the others from counting twice.
        const std::size_t first = counted_ - block.firstLine;
        // Recorded before the slice is counted, so `before` leaves out its matches; the lines
        // ascend, as the binary search in ordinal needs.
        checkpoints_.push_back({counted_, matches_});
        forEachMatch(block, matcher, first, block.lines(), [&](std::size_t, std::size_t) {
            ++matches_;
            return true;
        });
        read += block.ends.back() - block.start(first) + 1;
        counted_ = block.firstLine + block.lines();
    }
    return finished(store);
}

std::optional<std::uint64_t> TMatchCounter::ordinal(const TTextStore& store,
                                                    const TLogMatcher& matcher, TLogMatch m) const {
    if (m.line >= counted_ || checkpoints_.empty()) return std::nullopt;
    auto it =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), m.line,
                         [](std::size_t line, const TCheckpoint& c) { return line < c.line; });
    --it;
    // With 40 matches before the checkpoint, 3 more in the lines up to `m.line` and 1 earlier in
    // that line, the result is 44; the log's first match gives 0.
    std::uint64_t before = it->before + countMatches(store, matcher, it->line, m.line).matches;
    const TTextStore::TBlockView block = store.blockOfLine(m.line);
    const std::size_t local = m.line - block.firstLine;
    forEachMatch(block, matcher, local, local + 1, [&](std::size_t, std::size_t off) {
        if (off >= m.offset) return false;
        ++before;
        return true;
    });
    return before;
}
