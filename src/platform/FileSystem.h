// The narrow file-system surface that the file commands and the copy engine
// use, with the search rules (masks, order, time steps) every implementation
// shares.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Paths are plain byte strings used as given: "/" separates, a path that does
// not begin with "/" is taken from the current folder, and no case folding is
// done here.

struct TFileInfo {
    std::string name;  // the entry's own name, no folder
    bool folder = false;
    bool hidden = false;  // name begins with "." (not "." or "..")
    // Neither a regular file nor a folder: fifo, socket, device, dangling link.
    bool system = false;
    bool readOnly = false;  // no write permission for the owner
    // Modification time: whole seconds since the epoch (UTC), rounded down;
    // compared by sameTimeStep.
    std::int64_t time = 0;
    std::uint64_t size = 0;  // full size, never cut to 32 bits; 0 for folders and system entries
    // Not 0 (searchKeepingFailures only): the entry is there but describing
    // it failed with this errno value; only its name, and so `hidden`, is
    // known.
    int error = 0;
};

// Called now and then while a copy goes on, with how far into the file the
// copy has come (bytes, holes of a sparse file included); a copy that starts
// over counts from 0 again.
using TCopyProgress = std::function<void(std::uint64_t copied)>;

// An existing file held open to have bytes added at its end. Closing it
// without writeAndClose adds nothing.
class TAppendFile {
public:
    virtual ~TAppendFile() = default;
    // Adds `bytes` at the end and closes the file: all of them or none. After
    // a failed write the file is cut back to its old size, so it reads as
    // before. False with the write's or the close's error (ENOSPC, EFBIG,
    // EIO...). Once only.
    virtual bool writeAndClose(std::string_view bytes, int& error) = 0;
};

// Every call returns true on success, or false with `error` set to an errno
// value and nothing changed. A file without the owner's write bit is refused
// by every call that would change it (EACCES), whoever runs the program: root
// would otherwise write through the bit, and the old platform's read-only
// attribute stopped everyone.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // Replaces `entries` with the entries of `folder` ("" is the current
    // folder) whose names match `mask`, in search order (see sortSearchOrder);
    // "." and ".." are among them where the mask matches. False with
    // ENOENT, ENOTDIR, EACCES... and no entries when the folder cannot be
    // read.
    virtual bool search(const std::string& folder, const std::string& mask,
                        std::vector<TFileInfo>& entries, int& error) = 0;

    // As search, but an entry that is there and cannot be described (its
    // stat fails with EIO, EACCES...) does not fail the search: it is
    // delivered in its place with `error` set. For a caller that reports
    // each entry on its own, so that one bad entry neither hides the others
    // nor goes unreported.
    virtual bool searchKeepingFailures(const std::string& folder, const std::string& mask,
                                       std::vector<TFileInfo>& entries, int& error) = 0;

    // The entry at `path` itself; `info.name` is the last part of the path.
    // False with ENOENT when nothing is there, ENOTDIR when a folder on the
    // way is a file.
    virtual bool stat(const std::string& path, TFileInfo& info, int& error) = 0;

    // Creates an empty file, or empties an existing one. False with EISDIR
    // for a folder, EACCES for a read-only file, ENOENT when the folder is
    // missing.
    virtual bool createFile(const std::string& path, int& error) = 0;

    // Opens an existing file for adding at its end. Null with ENOENT for a
    // missing file (nothing is created), EISDIR, EACCES, ENXIO for a fifo
    // without a reader.
    virtual std::unique_ptr<TAppendFile> openAppend(const std::string& path, int& error) = 0;

    // openAppend, then writeAndClose.
    bool append(const std::string& path, std::string_view bytes, int& error);

    // Deletes a file or a system entry. False with EISDIR for a folder,
    // EACCES for a read-only file, ENOENT when nothing is there.
    virtual bool deleteFile(const std::string& path, int& error) = 0;

    // Makes one folder; the folder it goes in must exist (ENOENT otherwise).
    // False with EEXIST when anything at all is already there.
    virtual bool makeFolder(const std::string& path, int& error) = 0;

    // Removes an empty folder. False with ENOTEMPTY when it holds anything
    // (never EEXIST, which POSIX also allows), ENOTDIR for a file, ENOENT.
    virtual bool removeFolder(const std::string& path, int& error) = 0;

    // False with ENOENT or ENOTDIR, the current folder unchanged.
    virtual bool setCurrentFolder(const std::string& path, int& error) = 0;

    // The absolute path of the current folder, of any length; "" when it has
    // been removed since it was made current.
    virtual std::string currentFolder() = 0;

    // Whether `a` and `b` both exist and are one entry (the same device and
    // inode, links followed), however differently the paths spell it.
    virtual bool sameEntry(const std::string& a, const std::string& b) = 0;

    // Copies a regular file's bytes into a temporary file in the target's
    // folder, gives it the source's permission bits and modification time,
    // and only then gives it the name `to` (a rename over an old target):
    // `to` is either the old file, nothing, or the whole new one, and a
    // failed copy leaves no temporary file behind. A source whose
    // size, modification time or change time moved while it was copied is
    // copied again, kCopyAttempts times in all; after that the copy fails
    // with EAGAIN. False with ENOENT for a missing source, EISDIR when either
    // is a folder, EINVAL for a source that is a system entry, EACCES for a
    // read-only target (left intact), or the copy's error (ENOSPC, EFBIG...).
    // `progress` is called between the pieces of a large file, and at least
    // once per attempt of a file that is not empty.
    virtual bool copyFile(const std::string& from, const std::string& to,
                          const TCopyProgress& progress, int& error) = 0;
    bool copyFile(const std::string& from, const std::string& to, int& error) {
        return copyFile(from, to, {}, error);
    }

    // Removes from `folder` the temporary files of copies that ended
    // without finishing (killed, or a crash): regular files of this
    // program's own name pattern (isTemporaryCopyName) and owner that no
    // copy under way holds. Nothing else is touched, and a failure leaves
    // the file where it is.
    virtual void removeAbandonedCopies(const std::string& folder) = 0;
};

// How often copyFile copies a source that keeps changing under it.
inline constexpr int kCopyAttempts = 4;

// --- Search rules shared by every implementation, so they cannot drift. ---

// Whether `name` matches `mask`: "*" is any run of bytes (also none), "?" is
// exactly one byte, a-z and A-Z match each other, and every other byte ("["
// and bytes above 127 included) only itself, whatever the locale. The mask
// "*.*" matches every name, also one without a dot. Time is linear in the
// name's length times the mask's, never exponential.
bool maskMatches(std::string_view mask, std::string_view name);

// Whether `a` comes before `b` in search order: "." first, ".." next, then
// byte by byte with a-z taken as A-Z (no locale collation), and names that
// are equal that way in plain byte order.
bool searchOrderBefore(std::string_view a, std::string_view b);
void sortSearchOrder(std::vector<TFileInfo>& entries);

// Whether `name` is of the form copyFile gives its temporary files: the
// prefix and six letters or digits (what mkostemp puts for "XXXXXX").
inline constexpr char kTemporaryCopyPrefix[] = ".pimbrel-";
bool isTemporaryCopyName(std::string_view name);

// True for a name that begins with "." other than "." and "..".
bool isHiddenName(std::string_view name);

// The last part of a path, trailing "/" ignored: "b" for "a/b" and "a/b/",
// "/" for "/".
std::string entryName(std::string_view path);

// The two-second step a modification time falls into: its seconds since the
// epoch (UTC) halved and rounded down, before 1970 too (-1 is in the step of
// -2, not of 0). The old platform's packed times had the same resolution,
// but in local time (where a summer time ends, two times an hour apart
// packed alike) and only from 1980 to 2107 (times outside were clamped and
// so equal).
constexpr std::int64_t timeStep(std::int64_t seconds) {
    return seconds / 2 - (seconds % 2 < 0 ? 1 : 0);
}

// Whether two modification times count as equal: the same two-second step.
constexpr bool sameTimeStep(std::int64_t a, std::int64_t b) {
    return timeStep(a) == timeStep(b);
}

}  // namespace platform
