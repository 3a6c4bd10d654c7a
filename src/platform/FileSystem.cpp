// Search rules shared by the real file system and the test fake.
#include "platform/FileSystem.h"

#include <algorithm>

#include "platform/Ascii.h"

namespace platform {
namespace {

// Not toupper(): it follows the locale, and a Latin-1 one would fold bytes
// above 127 that the old platform left alone. Unsigned, so that those bytes
// sort after the letters.
unsigned char foldAscii(char c) {
    return static_cast<unsigned char>(upcase(c));
}

int dotRank(std::string_view name) {
    if (name == ".") return 0;
    if (name == "..") return 1;
    return 2;
}

}  // namespace

bool maskMatches(std::string_view mask, std::string_view name) {
    if (mask == "*.*") return true;
    // One star to fall back to is enough: a later star can match anything an
    // earlier one could, so retrying only the last star keeps this at
    // O(mask * name) where full backtracking would be exponential.
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t m = 0, n = 0;
    std::size_t starMask = kNone, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || foldAscii(mask[m]) == foldAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != kNone) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

bool searchOrderBefore(std::string_view a, std::string_view b) {
    int ra = dotRank(a), rb = dotRank(b);
    if (ra != rb) return ra < rb;
    // One pass: the first folded difference decides; names equal that way
    // have one length, and their first plain difference decides.
    const std::size_t n = std::min(a.size(), b.size());
    int plain = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = foldAscii(a[i]), fb = foldAscii(b[i]);
        if (fa != fb) return fa < fb;
        if (plain == 0 && a[i] != b[i])
            plain = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return plain < 0;
}

void sortSearchOrder(std::vector<TFileInfo>& entries) {
    std::sort(entries.begin(), entries.end(), [](const TFileInfo& a, const TFileInfo& b) {
        return searchOrderBefore(a.name, b.name);
    });
}

bool TFileSystem::append(const std::string& path, std::string_view bytes, int& error) {
    std::unique_ptr<TAppendFile> file = openAppend(path, error);
    return file && file->writeAndClose(bytes, error);
}

bool isTemporaryCopyName(std::string_view name) {
    const std::string_view prefix(kTemporaryCopyPrefix);
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + long(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool isHiddenName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

std::string entryName(std::string_view path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? "" : "/";
    std::size_t start = path.find_last_of('/', end);
    start = (start == std::string_view::npos) ? 0 : start + 1;
    return std::string(path.substr(start, end + 1 - start));
}

}  // namespace platform
