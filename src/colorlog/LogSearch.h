// Finding a word in the log's store: the matcher, the walk to the next or the
// previous match, and the count of all matches, each done in slices of a
// bounded number of bytes so that a caller on the event loop never holds it
// for long, however long the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colorlog/TextStore.h"

// Matching is by bytes, as the log stores them. Without match case, a to z
// and A to Z match each other and no other byte folds: the rule the program
// uses for commands, variables and key lists, whatever the locale. A match
// lies within one line; matches do not overlap, each line's being taken
// from its start, leftmost first.
class TLogMatcher {
public:
    TLogMatcher() = default;
    TLogMatcher(std::string pattern, bool matchCase);

    bool empty() const { return pattern_.empty(); }
    std::size_t size() const { return pattern_.size(); }
    bool matchCase() const { return matchCase_; }
    // Offset of the first match in `text` at or after `from`; npos if none.
    std::size_t find(std::string_view text, std::size_t from) const;

private:
    std::string pattern_;  // upper-cased without match case
    bool matchCase_ = true;
    bool folds_ = false;  // without match case, and with a letter to fold
    std::array<std::uint32_t, 256> skip_{};
};

// Where a match starts: its line and its byte in the line.
struct TLogMatch {
    std::size_t line = 0;
    std::size_t offset = 0;
    auto operator<=>(const TLogMatch&) const = default;
};

// Calls found(localLine, offset) for each match in lines [fromLine, toLine)
// of the block, in order, until it returns false.
template <typename Found>
void forEachMatch(const TTextStore::TBlockView& block, const TLogMatcher& matcher,
                  std::size_t fromLine, std::size_t toLine, Found&& found) {
    if (matcher.empty() || fromLine >= toLine) return;
    const std::string_view bytes = block.bytes.substr(0, block.ends[toLine - 1]);
    const std::size_t length = matcher.size();
    std::size_t line = fromLine;
    std::size_t pos = block.start(fromLine);
    while (true) {
        const std::size_t at = matcher.find(bytes, pos);
        if (at == std::string_view::npos) return;
        while (block.ends[line] <= at) ++line;
        if (at + length > block.ends[line]) {
            // Across the end of a line, which the store keeps no separator for.
            pos = block.ends[line];
            continue;
        }
        if (!found(line, at - block.start(line))) return;
        pos = at + length;
    }
}

struct TMatchCount {
    std::uint64_t matches = 0;
    std::uint64_t lines = 0;  // lines with at least one match
};
// Matches in lines [fromLine, toLine) of the store, at once.
TMatchCount countMatches(const TTextStore& store, const TLogMatcher& matcher, std::size_t fromLine,
                         std::size_t toLine);

// A walk over the whole store once, from a match position on, that wraps
// at the end (or the start, backwards): forwards it finds the first match at
// or after `from`, backwards the last one before it.
class TFindWalk {
public:
    enum class TStep { Found, NotFound, More };

    TFindWalk() = default;
    TFindWalk(TLogMatch from, bool forward) : from_(from), at_(from.line), forward_(forward) {}

    // Reads about `budget` bytes more, whole blocks at a time: Found with
    // match() set, NotFound once the whole store is read, or More.
    TStep step(const TTextStore& store, const TLogMatcher& matcher, std::uint64_t budget);
    TLogMatch match() const { return match_; }

private:
    TLogMatch from_;
    std::size_t at_ = 0;  // the line to read next
    bool forward_ = true;
    bool wrapped_ = false;
    TLogMatch match_;
};

// The count of every match, made in slices from the first line on and kept
// going as lines are appended; with the count so far of each slice's first
// line, so that the number of any counted match takes one slice to read.
class TMatchCounter {
public:
    void restart();
    // Counts about `budget` bytes more, whole blocks at a time; true once
    // every line of the store is counted.
    bool countSome(const TTextStore& store, const TLogMatcher& matcher, std::uint64_t budget);
    bool finished(const TTextStore& store) const { return counted_ >= store.lineCount(); }
    std::uint64_t matches() const { return matches_; }
    // How many matches come before `m`, once its line is counted.
    std::optional<std::uint64_t> ordinal(const TTextStore& store, const TLogMatcher& matcher,
                                         TLogMatch m) const;

private:
    struct TCheckpoint {
        std::size_t line;
        std::uint64_t before;
    };
    std::size_t counted_ = 0;
    std::uint64_t matches_ = 0;
    std::vector<TCheckpoint> checkpoints_;
};
