// The cutting of a program's output into lines, chunk by chunk.
#pragma once

#include <cstddef>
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
    void cut(std::string_view bytes, std::vector<std::string_view>& lines);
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
    TGrowingBytes tail_;
    TGrowingBytes finished_;  // the tail that a line end completed, until the next cut
    TGrowingBytes piece_;     // the last piece taken, until the next cut
    bool open_ = false;       // the unfinished line's pieces went out
    bool dropping_ = false;   // a piece held a NUL: the rest of its line is dropped
};

// Whether `text` ends with `prompt`, byte for byte; never for an empty prompt.
bool endsWithPrompt(std::string_view text, std::string_view prompt);
