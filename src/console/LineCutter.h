// The cutting of a program's output into lines, chunk by chunk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A line ends at CR LF, at a CR alone or at an LF alone. What follows the
// last line end is the unfinished tail, kept for the next chunk. A NUL ends
// the line it stands in: the rest of that line is dropped, the lines after
// it are not, so what a program prints never depends on how its output
// happened to be cut into chunks.
class TLineCutter {
public:
    // Adds a chunk; `lines` gets its complete lines in order, the empty ones
    // left out.
    void cut(std::string_view bytes, std::vector<std::string>& lines);
    // The bytes after the last line end so far.
    const std::string& tail() const { return tail_; }
    void clearTail() { tail_.clear(); }

private:
    std::string tail_;
};

// Whether `text` ends with `prompt`, byte for byte; never for an empty prompt.
bool endsWithPrompt(std::string_view text, std::string_view prompt);
