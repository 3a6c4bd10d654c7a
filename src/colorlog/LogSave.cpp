// saveLog over TReplacingFile.
#include "colorlog/LogSave.h"

#include "platform/ReplacingFile.h"

// Gathers whole blocks of lines into one buffer, writes it out each time it reaches kWriteSize,
// and commits only after the last write has succeeded, so a failure returns before the commit.
bool saveLog(const TTextStore& store, const std::string& path, int& error) {
    platform::TReplacingFile file;
    if (!file.open(path, error)) return false;
    std::string piece;
    piece.reserve(platform::TReplacingFile::kWriteSize + 64 * 1024);
    const std::size_t lines = store.lineCount();
    for (std::size_t line = 0; line < lines;) {
        const TTextStore::TBlockView block = store.blockOfLine(line);
        // A block holds its lines without separators: each gets its LF here.
        for (std::size_t i = 0; i < block.lines(); ++i) {
            const std::uint64_t start = block.start(i);
            piece.append(block.bytes.data() + start, block.ends[i] - start);
            piece.push_back('\n');
        }
        if (piece.size() >= platform::TReplacingFile::kWriteSize) {
            if (!file.write(piece, error)) return false;
            piece.clear();
        }
        // Moving on by whole blocks means no line is skipped or written twice.
        line = block.firstLine + block.lines();
    }
    if (!piece.empty() && !file.write(piece, error)) return false;
    return file.commit(error);
}
