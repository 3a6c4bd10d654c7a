// The text of a long command's progress.
#include "runner/Progress.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Bytes in the binary units a file manager shows, with one decimal.
std::string sizeText(std::uint64_t bytes) {
    // Below 1024 the count is exact and has no decimal.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // 1536 bytes stay at 1.5 KiB; 1048576 go round once and give 1.0 MiB. The test on unit keeps
    // the index inside the table.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// A span in whole seconds: "42 s", "3 min 05 s", "2 h 07 min".
std::string spanText(std::uint64_t seconds) {
    char text[48];
    // The smaller unit is cut, not rounded: 7659 seconds give "2 h 07 min".
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%u s", unsigned(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%u min %02u s", unsigned(seconds / 60),
                      unsigned(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu h %02u min",
                      static_cast<unsigned long long>(seconds / 3600),
                      unsigned(seconds % 3600 / 60));
    return text;
}

std::string copyText(const TWorkProgress& p) {
    std::string text = "Copied " + std::to_string(p.filesDone) + " of " +
                       std::to_string(p.filesFound) + (p.filesFound == 1 ? " file, " : " files, ") +
                       sizeText(p.bytesDone) + " of " + sizeText(p.bytesToCopy);
    const std::uint64_t ms = std::uint64_t(p.elapsed.count());
    // Past this line ms is at least 1000 and bytesDone at least 1, so neither the rate nor the
    // time left divides by zero.
    if (p.elapsed < kFileBarAfter || p.bytesDone == 0) return text;
    const double perSecond = double(p.bytesDone) * 1000 / double(ms);
    text += ", " + sizeText(std::uint64_t(perSecond)) + "/s";
    // The counts are unsigned: without this test, the subtraction would wrap once more is done
    // than was planned.
    if (p.bytesToCopy > p.bytesDone) {
        // Rounded up: "0 s left" while bytes are left would be a lie.
        const double left = double(p.bytesToCopy - p.bytesDone) / perSecond;
        // The cast drops the fraction and the next line adds one if there was any: 25 MiB at 10
        // MiB/s is 2.5, shown as 3 s.
        const auto whole = std::uint64_t(left);
        text += ", " + spanText(whole + (double(whole) < left ? 1 : 0)) + " left";
    }
    return text;
}

}  // namespace

std::string progressText(const TWorkProgress& p) {
    switch (p.kind) {
        case TWorkProgress::TKind::None:
            return {};
        case TWorkProgress::TKind::Copy:
            return copyText(p);
        case TWorkProgress::TKind::Console:
            return "Running for " + spanText(std::uint64_t(p.elapsed.count()) / 1000) + ", " +
                   std::to_string(p.lines) + (p.lines == 1 ? " line captured" : " lines captured");
    }
    return {};
}

int filePercent(const TWorkProgress& p) {
    // An empty file has no share to show, and would divide by zero.
    if (p.fileSize == 0) return 0;
    // The cap holds the result at 100 when fileDone passes fileSize. Multiplying first keeps the
    // share: 3 of 8 bytes give 37, not 0.
    return int(std::min<std::uint64_t>(p.fileDone, p.fileSize) * 100 / p.fileSize);
}
