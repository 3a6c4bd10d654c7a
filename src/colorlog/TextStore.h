// Editable store of 8-bit log lines with edit-control style character indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Lines are arbitrary bytes (NUL, LF and invalid UTF-8 included); appendLine() never
// interprets them. Character indexes follow the multi-line edit control convention:
// one char per byte, and a CR LF pair (two chars) between consecutive lines but not
// after the last one.
//
// Lines live in blocks of bounded size, each block one contiguous byte buffer, so a
// line is always contiguous and line() is a view, not a copy. The blocks are the
// nodes of a treap ordered by position whose nodes also carry the line and byte
// counts of their subtree: finding a line by number or by char index, and replacing
// a block or a run of blocks, cost O(log n). The newest block stays outside the tree
// until it is full, so that appending a line touches one buffer and no tree path.
//
// An edit copies only the one or two blocks it touches (and a neighbour it joins),
// lays their lines out afresh in full blocks, and joins the result with a neighbour
// when the two fit in one: blocks stay half full on average whatever the edits, and
// memory per line stays small.
class TTextStore {
public:
    // What an edit did, for callers that keep state per line or per char: lines
    // [firstLine, firstLine + oldLines) became [firstLine, firstLine + newLines), and
    // chars [from, from + removed) became [from, end).
    struct TEdit {
        std::int64_t from = 0;
        std::int64_t removed = 0;
        std::int64_t end = 0;
        std::size_t firstLine = 0;
        std::size_t oldLines = 0;
        std::size_t newLines = 0;
    };

    TTextStore();
    ~TTextStore();
    TTextStore(TTextStore&&) noexcept;
    TTextStore& operator=(TTextStore&&) noexcept;

    // Views returned by line() stay valid until the next change of the store.
    void appendLine(std::string_view bytes);
    // Inserts `bytes` at char `pos`. CR LF, a lone CR and a lone LF each end a line:
    // text pasted from a Unix program breaks its lines at LF as the user expects,
    // and a line therefore gets CR or LF inside only from appendLine(). A position
    // between the CR and the LF of a line break inserts before the CR. `pos` is
    // clamped to the text; an empty store takes it as one empty line.
    TEdit insert(std::int64_t pos, std::string_view bytes);
    // Erases chars [from, to), clamped; erasing a line break joins its lines, and a
    // range that cuts a CR LF pair takes the whole pair. A store whose text becomes
    // empty holds no line, as a new one, so that the next appended line is the first.
    TEdit erase(std::int64_t from, std::int64_t to);
    // Both at once: [from, to) is erased as by erase() and `bytes` inserted there.
    TEdit replace(std::int64_t from, std::int64_t to, std::string_view bytes);
    void clear();

    std::size_t lineCount() const { return treeLines() + tail_.lines(); }
    std::string_view line(std::size_t i) const;
    std::size_t lineLength(std::size_t i) const { return line(i).size(); }
    // Sum of all line lengths, without separators.
    std::uint64_t byteCount() const { return treeBytes() + tail_.bytes.size(); }
    // Longest line in bytes.
    std::size_t maxLineLength() const;

    // Index of the first char of `line`; textLength() for line == lineCount(), -1 past that.
    std::int64_t lineIndex(std::size_t line) const;
    // Line holding char `ch`; the CR LF after a line belongs to it. Out-of-range
    // indexes clamp to the first or last line; an empty store answers 0.
    std::size_t lineFromChar(std::int64_t ch) const;
    std::int64_t textLength() const;
    // Text of chars [from, to) with CR LF between lines; the range is clamped.
    std::string textRange(std::int64_t from, std::int64_t to) const;

    // One block as it is stored, for a search or a save that walks the text in
    // the store's own large pieces: `bytes` holds its lines back to back, with
    // nothing between them, and `ends` the offset in `bytes` after each line.
    // Valid until the next change of the store.
    struct TBlockView {
        std::string_view bytes;
        std::span<const std::uint64_t> ends;
        std::size_t firstLine = 0;

        std::size_t lines() const { return ends.size(); }
        std::uint64_t start(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    };
    std::size_t blockCount() const;
    // The block holding `line`; an empty view past the last line.
    TBlockView blockOfLine(std::size_t line) const;
    // Bumped by every change but an appended line: what was said of the lines
    // before such a change (a count of matches, say) no longer holds after it.
    std::uint64_t editCount() const { return edits_; }

private:
    struct Block {
        std::vector<char> bytes;          // the lines back to back
        std::vector<std::uint64_t> ends;  // offset in `bytes` after each line
        std::size_t maxLength = 0;

        std::size_t lines() const { return ends.size(); }
        std::uint64_t start(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
        std::string_view line(std::size_t i) const {
            return {bytes.data() + start(i), static_cast<std::size_t>(ends[i] - start(i))};
        }
        // Chars of the block counting a CR LF after every line.
        std::uint64_t chars() const { return bytes.size() + 2 * ends.size(); }
    };
    struct Node;
    class Builder;
    // A block found by line or char: its first line and char in the whole text and
    // how many blocks come before it.
    struct Found {
        const Block* block;
        std::size_t rank;
        std::size_t firstLine;
        std::int64_t firstChar;
    };

    std::size_t treeLines() const;
    std::uint64_t treeBytes() const;
    std::int64_t treeChars() const;
    Found findLine(std::size_t line) const;
    Found findChar(std::int64_t ch) const;
    // Puts the newest block into the tree, so that edits see one sequence of blocks.
    void sealTail(bool shrink);
    std::uint32_t nextPriority();

    std::unique_ptr<Node> root_;
    Block tail_;
    // Size the last full block reached: a new one reserves that much at once.
    std::size_t tailReserve_ = 0;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15u;
    std::uint64_t edits_ = 0;
};
