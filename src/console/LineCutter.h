// The cutting of a program's output into lines, chunk by chunk.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>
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
// happened to be cut into chunks.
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
        using F = std::remove_reference_t<Each>;
        cutEach(
            bytes, [](void* to, std::string_view line) { (*static_cast<F*>(to))(line); },
            const_cast<std::remove_const_t<F>*>(&each));
    }
    // The bytes after the last line end so far.
    std::string_view tail() const { return tail_.view(); }
    void clearTail() { tail_.clear(); }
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
    void cutEach(std::string_view bytes, void (*each)(void*, std::string_view), void* to);

    TGrowingBytes tail_;
    TGrowingBytes finished_;  // the tail that a line end completed, until the next cut
};

// Whether `text` ends with `prompt`, byte for byte; never for an empty prompt.
bool endsWithPrompt(std::string_view text, std::string_view prompt);
