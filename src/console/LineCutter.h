// The cutting of a program's output into lines, chunk by chunk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Bytes that grow at their end. A large block grows where the allocator can
// remap its pages instead of copying them, so a line of a hundred megabytes
// costs its bytes once, not once for every doubling.
class TGrowingBytes {
public:
    void append(std::string_view bytes);
    void clear() { size_ = 0; }
    // Gives the memory back.
    void release();
    void swap(TGrowingBytes& other) noexcept {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    std::string_view view() const { return {data_.get(), size_}; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }

private:
    struct TFree {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], TFree> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// A line ends at CR LF, at a CR alone or at an LF alone. What follows the
// last line end is the unfinished tail, kept for the next chunk. A NUL ends
// the line it stands in: the rest of that line is dropped, the lines after
// it are not, so what a program prints never depends on how its output
// happened to be cut into chunks. A line with no end in sight may be handed
// over in pieces before its end comes, so that it is never held whole.
class TLineCutter {
public:
    // Adds a chunk; `lines` gets its complete lines in order, the empty ones
    // left out. The lines are views into `bytes` or into the cutter: nothing
    // is copied for a line that lies whole in its chunk, and each byte of a
    // line begun in earlier chunks is copied once. They hold until the next
    // call.
    void cut(std::string_view bytes, std::vector<std::string_view>& lines) {
        cut(bytes, [&lines](std::string_view line) { lines.push_back(line); });
    }
    // The same, each line handed to `each` as it is found: a chunk of
    // thousands of short lines needs no list of them. `each` may take the
    // completed memory over.
    template <class Each>
    void cut(std::string_view bytes, Each&& each) {
        beginCut();
        // The next CR and the next LF are each looked for again only once
        // they are passed, so that every byte is scanned once for each.
        std::size_t cr = next(bytes, '\r', 0), lf = next(bytes, '\n', 0);
        std::size_t start = 0;
        for (std::size_t end = std::min(cr, lf); end != std::string_view::npos;
             end = std::min(cr, lf)) {
            std::string_view line = bytes.substr(start, end - start);
            if (dropping_)
                line = {};
            else if (!tail_.empty())  // only the first line of a chunk can have begun before it
                line = complete(line);
            line = beforeNul(line);
            // The end of a line handed over in pieces counts even with
            // nothing after them: it is what ends the line.
            if (!line.empty() || open_) each(line);
            open_ = dropping_ = false;
            start = end + 1;
            if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
            if (cr < start) cr = next(bytes, '\r', start);
            if (lf < start) lf = next(bytes, '\n', start);
        }
        if (!dropping_) tail_.append(bytes.substr(start));
    }
    // The bytes after the last line end so far, less the pieces taken.
    std::string_view tail() const { return tail_.view(); }
    // Forgets the unfinished line, pieces taken or not: a new output begins.
    void clearTail() {
        tail_.clear();
        open_ = dropping_ = false;
    }
    // Hands the tail over as a piece of its line once it holds `atLeast`
    // bytes, or any bytes once earlier pieces went. The line's end then
    // completes it with only the bytes after its pieces, and such an end
    // is delivered even when it brings none, as an empty line. A NUL in a
    // piece ends the line there, as in a whole line. Empty when there is
    // nothing to hand over; the piece holds until the next cut.
    std::string_view takePiece(std::size_t atLeast);
    // Pieces of the unfinished line were handed over.
    bool lineOpen() const { return open_; }
    // The memory of the last cut's first line when it had begun in earlier
    // chunks: a line that starts at its start lies in it. Taking it over
    // keeps such a line (megabytes, maybe) valid after the next cut without
    // a copy.
    std::string_view completed() const { return finished_.view(); }
    TGrowingBytes takeCompleted() {
        TGrowingBytes taken;
        taken.swap(finished_);
        return taken;
    }

private:
    // Gives back a finished line's memory beyond what is kept.
    void beginCut();
    // The tail with `rest` added, as the completed memory.
    std::string_view complete(std::string_view rest);
    static std::string_view beforeNul(std::string_view line) {
        // An empty view may have no memory at all, which memchr must not see.
        if (line.empty()) return line;
        if (const void* nul = std::memchr(line.data(), '\0', line.size()))
            line = line.substr(0, std::size_t(static_cast<const char*>(nul) - line.data()));
        return line;
    }
    // Where `c` stands next at or after `from`; npos when nowhere.
    static std::size_t next(std::string_view bytes, char c, std::size_t from) {
        if (from >= bytes.size()) return std::string_view::npos;
        const void* at = std::memchr(bytes.data() + from, c, bytes.size() - from);
        return at ? std::size_t(static_cast<const char*>(at) - bytes.data())
                  : std::string_view::npos;
    }

    TGrowingBytes tail_;
    TGrowingBytes finished_;  // the tail that a line end completed, until the next cut
    TGrowingBytes piece_;     // the last piece taken, until the next cut
    bool open_ = false;       // the unfinished line's pieces went out
    bool dropping_ = false;   // a piece held a NUL: the rest of its line is dropped
};

// Whether `text` ends with `prompt`, byte for byte; never for an empty prompt.
bool endsWithPrompt(std::string_view text, std::string_view prompt);
