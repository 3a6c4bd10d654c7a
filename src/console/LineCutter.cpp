// Output into lines.
#include "console/LineCutter.h"

namespace {

void addLine(std::string_view line, std::vector<std::string>& lines) {
    if (std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);
    if (!line.empty()) lines.emplace_back(line);
}

}  // namespace

void TLineCutter::cut(std::string_view bytes, std::vector<std::string>& lines) {
    const std::size_t end = bytes.find_last_of("\r\n");
    if (end == std::string_view::npos) {
        tail_.append(bytes);
        return;
    }
    // The tail before this chunk begins the first line.
    std::string first;
    std::string_view text = bytes.substr(0, end + 1);
    std::size_t start = 0;
    bool joined = !tail_.empty();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        std::string_view piece = text.substr(start, i - start);
        if (joined) {
            first = tail_;
            first.append(piece);
            addLine(first, lines);
            joined = false;
        } else {
            addLine(piece, lines);
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    tail_.assign(bytes.substr(end + 1));
}

bool endsWithPrompt(std::string_view text, std::string_view prompt) {
    return !prompt.empty() && text.size() >= prompt.size() &&
           text.substr(text.size() - prompt.size()) == prompt;
}
