// What a long command shows of how far it has come: a copy's files, bytes,
// rate and time left, a console program's time and lines. The window's
// panel and the terminal's progress line show the same text; neither is a
// log line, so the log and standard output never hold it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct TWorkProgress {
    enum class TKind {
        None,     // nothing to show: the command has ended
        Copy,     // COPY, COPYNEW
        Console,  // RUNDOS
    };
    TKind kind = TKind::None;
    // Since the command (or the program) started.
    std::chrono::milliseconds elapsed{0};

    // Copy: the files dealt with (copied, skipped as equal, or failed) of
    // those the mask found, and the bytes dealt with of those the copy
    // writes. The whole listing comes before the first copy, so both totals
    // are known from the start.
    std::uint64_t filesDone = 0, filesFound = 0;
    std::uint64_t bytesDone = 0, bytesToCopy = 0;
    // The file under way, shown as a bar once it has taken over a second.
    bool fileBar = false;
    std::uint64_t fileDone = 0, fileSize = 0;

    // Console: the lines the program has written to the log.
    std::uint64_t lines = 0;
};

// One line of text: "Copied 3 of 40 files, 25.0 MiB of 50.0 MiB, 10.0 MiB/s,
// 3 s left", "Running for 12 s, 3456 lines
// captured"; "" for None. The rate and the
// time left come once a second has passed, when they mean something.
std::string progressText(const TWorkProgress& progress);

// The bar's share of the file under way, 0 to 100.
int filePercent(const TWorkProgress& progress);

// Whether a shown progress is due again: at most ten times a second.
inline constexpr std::chrono::milliseconds kProgressEvery{100};
// A console program's count of lines is shown again a second after lines
// came; its time runs in steps of ten seconds, shown when a step is reached:
// a program that writes nothing for minutes wakes the program once a step,
// not once a second.
inline constexpr std::chrono::milliseconds kConsoleProgressEvery{1000};
inline constexpr std::chrono::milliseconds kConsoleTimeStep{10000};
// A file whose copy takes longer gets a bar of its own.
inline constexpr std::chrono::milliseconds kFileBarAfter{1000};
