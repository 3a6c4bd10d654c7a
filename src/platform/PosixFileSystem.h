// The file system of the machine, through POSIX calls.
#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

// Symbolic links are followed wherever an entry is described: a link to a
// file is that file (its size, time and read-only bit, and copyFile copies
// what it points to), a link to a folder is a folder, and a link that leads
// nowhere (dangling, a loop, or out of reach) is a system entry of size 0,
// so the copy engine skips it instead of failing on it. deleteFile goes by
// that same description (a link to a read-only file is refused) but removes
// only the link. copyFile over a link replaces the link, not the file it
// names, because the rename that makes the copy all-or-nothing works on the
// link itself.
//
// copyFile does not sync each file to the disk: that would make a copy of
// many small files several times slower than rsync, which does not either.
// A target that is not there yet and whose source is small (kSmallNewFile)
// is made under its own name, at 0600 until its bits are set; it reaches
// the source's size only with its last write and gets the source's time
// after that, so a part left by a kill never passes for equal and is copied
// again, and a failed copy removes it. A larger new target is written as a
// file without a name (O_TMPFILE) in the target's folder and named (linkat)
// only once it is whole, its time set: a kill in the middle leaves nothing,
// and the copy costs no rename. Where the file system has no such files,
// and for a target that is there, the copy goes into a temporary
// ".pimbrel-XXXXXX" file renamed over the target, so that a failed copy
// never loses the old file: ext4, XFS and btrfs write a renamed file's
// bytes before the rename itself reaches the disk when it replaces a file,
// and a new file lost in a crash comes back with a size of 0, which the
// copy engine sees as changed and copies again. A crash or a kill in the
// middle can leave such a temporary file; each copy holds a lock on its
// own, and removeAbandonedCopies takes those that nobody holds. Holes in a
// sparse source stay holes in the copy.
//
// The read-only checks look before they act, so a file made read-only by
// another process at that moment can still be written; the system's own
// permission checks still apply.
// search describes the entries of a large folder on a few helper threads,
// which return before it does and touch nothing else.
class TPosixFileSystem final : public TFileSystem {
public:
    // How copyFile writes a target that is not there yet.
    enum class TNewTargets {
        nameless,  // a small one under its name, a larger one without a name where there are such
        named,     // a named temporary file for each, as for a large one where there are no
                   // files without a name (for tests of that way)
    };
    // The largest source whose new target is made under its own name: one
    // copy_file_range call, or eight reads and writes where the kernel
    // cannot copy, is all the time in which a kill can leave a part of it.
    static constexpr std::uint64_t kSmallNewFile = std::uint64_t(1) << 20;
    explicit TPosixFileSystem(TNewTargets newTargets = TNewTargets::nameless)
        : newTargets_(newTargets) {}

    bool search(const std::string& folder, const std::string& mask, std::vector<TFileInfo>& entries,
                int& error) override;
    bool searchKeepingFailures(const std::string& folder, const std::string& mask,
                               std::vector<TFileInfo>& entries, int& error) override;
    bool stat(const std::string& path, TFileInfo& info, int& error) override;
    bool createFile(const std::string& path, int& error) override;
    std::unique_ptr<TAppendFile> openAppend(const std::string& path, int& error) override;
    bool deleteFile(const std::string& path, int& error) override;
    bool makeFolder(const std::string& path, int& error) override;
    bool removeFolder(const std::string& path, int& error) override;
    bool setCurrentFolder(const std::string& path, int& error) override;
    std::string currentFolder() override;
    bool sameEntry(const std::string& a, const std::string& b) override;
    using TFileSystem::copyFile;
    bool copyFile(const std::string& from, const std::string& to, const TCopyProgress& progress,
                  int& error) override;
    void removeAbandonedCopies(const std::string& folder) override;
    // Runs just before a small new target is made under its name, so that a
    // test can have the target appear in that moment.
    void beforeMakingSmallTarget(std::function<void()> hook) { beforeMaking_ = std::move(hook); }

private:
    TNewTargets newTargets_;
    std::function<void()> beforeMaking_;
};

}  // namespace platform
