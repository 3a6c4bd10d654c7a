// Append-only store of 8-bit log lines with edit-control style character indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lines are arbitrary bytes (NUL, LF and invalid UTF-8 included); the store never
// interprets them. Character indexes follow the multi-line edit control convention:
// one char per byte, and a CR LF pair (two chars) between consecutive lines but not
// after the last one.
//
// The bytes of all lines form one logical stream; starts_ holds the stream offset of
// every line (plus the end), which gives lengths and character indexes without
// touching the text. The stream is cut into chunks that each hold whole lines, so a
// line is always contiguous and line() is a view, not a copy. Editing in the middle
// can later be done by rebuilding the chunks and starts_ from the edit point on.
class TTextStore {
public:
    TTextStore();

    // Views returned by line() stay valid until the next appendLine() or clear().
    void appendLine(std::string_view bytes);
    void clear();

    std::size_t lineCount() const { return starts_.size() - 1; }
    std::string_view line(std::size_t i) const;
    std::size_t lineLength(std::size_t i) const;
    // Sum of all line lengths, without separators.
    std::uint64_t byteCount() const { return starts_.back(); }
    // Longest line in bytes.
    std::size_t maxLineLength() const { return maxLineLength_; }

    // Index of the first char of `line`; textLength() for line == lineCount(), -1 past that.
    std::int64_t lineIndex(std::size_t line) const;
    // Line holding char `ch`; the CR LF after a line belongs to it. Out-of-range
    // indexes clamp to the first or last line; an empty store answers 0.
    std::size_t lineFromChar(std::int64_t ch) const;
    std::int64_t textLength() const;
    // Text of chars [from, to) with CR LF between lines; the range is clamped.
    std::string textRange(std::int64_t from, std::int64_t to) const;

private:
    struct Chunk {
        std::uint64_t firstByte;  // stream offset of bytes[0]
        std::vector<char> bytes;  // capacity is reserved once and never grown
    };

    const Chunk& chunkAt(std::uint64_t streamOffset) const;
    void startChunk(std::size_t minCapacity);

    std::vector<Chunk> chunks_;
    std::vector<std::uint64_t> starts_;
    std::size_t maxLineLength_ = 0;
    std::size_t nextChunkCapacity_;
};
