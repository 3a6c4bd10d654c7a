// The file system of the machine, through POSIX calls.
#pragma once

#include "platform/FileSystem.h"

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
// copyFile syncs the new file to the disk before the rename: the copy engine
// later trusts a target whose size and time match the source, so a target
// whose metadata outlived a crash but whose bytes did not would never be
// copied again. The folder is not synced: a rename lost in a crash leaves
// the old target, which the next run copies over again. A crash in the middle
// can leave a temporary ".pimbrel-XXXXXX" file in the target's folder.
//
// The read-only checks look before they act, so a file made read-only by
// another process at that moment can still be written; the system's own
// permission checks still apply.
class TPosixFileSystem final : public TFileSystem {
public:
    bool search(const std::string& folder, const std::string& mask, std::vector<TFileInfo>& entries,
                int& error) override;
    bool stat(const std::string& path, TFileInfo& info, int& error) override;
    bool createFile(const std::string& path, int& error) override;
    std::unique_ptr<TAppendFile> openAppend(const std::string& path, int& error) override;
    bool deleteFile(const std::string& path, int& error) override;
    bool makeFolder(const std::string& path, int& error) override;
    bool removeFolder(const std::string& path, int& error) override;
    bool setCurrentFolder(const std::string& path, int& error) override;
    std::string currentFolder() override;
    bool copyFile(const std::string& from, const std::string& to, int& error) override;
};

}  // namespace platform
