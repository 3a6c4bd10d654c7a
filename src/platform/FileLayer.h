// The file system as scripts written for the old platform expect it: a name
// finds its file in any letter case, "\" separates folders as "/" does, and
// what is created keeps the name as written. Every path the runner touches
// goes through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

// A program and the arguments it is started with.
struct TProgramCall {
    std::string program;                 // "" when no program was found
    std::vector<std::string> arguments;  // the first names the program: see programCall()
};

class TFileLayer final : public TFileSystem {
public:
    explicit TFileLayer(TFileSystem& disk) : disk_(disk) {}

    // `path` with "/" between its parts and each part the name it finds: the
    // exact name when that exists, else the first name in byte order that
    // equals it without regard to the case of a-z, else the part as written.
    // Past a part that finds nothing the rest stays as written too. "." and
    // ".." are taken as they stand.
    std::string resolve(std::string_view path);

    // `path` with "/" between its parts, made absolute against the current
    // folder: the same entry whichever folder is made current later. Letter
    // case is left to resolve(), which may find another file by then.
    std::string anchored(std::string_view path);

    // The program a console would start for `name`: a path (one with "/" or
    // "\\") resolved as any other, a bare name looked up in the folders of
    // `searchPath` (PATH's form) in order, in each the exact name first, else
    // one equal to it without regard to case. Only an executable file
    // counts; "" when there is none.
    std::string findProgram(const std::string& name, const std::string& searchPath);

    // An argument for a program: the existing entry it names only through
    // this layer (another letter case, "\\" between folders) as that entry's
    // path, anything else unchanged.
    std::string programArgument(const std::string& argument);

    // What a console starts for `words`, a program's name and its
    // arguments: the program findProgram() finds for the first word, and
    // each word after it through programArgument(). The first argument is
    // the found file's name for a bare name and its path for a path; the
    // first word as written when nothing was found.
    TProgramCall programCall(const std::vector<std::string>& words, const std::string& searchPath);

    // The file system's calls, each path resolved first; a search resolves
    // its folder and matches the mask without regard to case. A network
    // path is refused with ENOENT by every one of them, as a share that
    // cannot be reached.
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

    // Deletes the entry `name` that a search of `folder` delivered: the
    // name is joined to the resolved folder as it stands, never resolved
    // again, so a "\" inside it cannot lead out of the folder.
    bool deleteFoundFile(const std::string& folder, const std::string& name, int& error);

    // A copy between paths taken exactly as written, for a caller that
    // found both names with this layer's searches (the copy engine, which
    // picks the target name itself and must not land on a case twin).
    bool copyFileExact(const std::string& from, const std::string& to,
                       const TCopyProgress& progress, int& error);

private:
    // The name of the entry `part` finds in `folder` ("" is the current
    // folder, otherwise it ends in "/"); false when it finds none.
    bool existingName(const std::string& folder, std::string_view part, std::string& name);

    TFileSystem& disk_;
};

// Whether a mask holds "*" or "?"; without them it names one entry.
bool hasWildcards(std::string_view mask);

// Whether `path` begins with two separators of either kind: the old
// platform's network share (\\SERVER\SHARE), which no local folder may
// stand in for.
bool isNetworkPath(std::string_view path);

// `path` up to and including its last "/" or "\"; "" when it has neither.
std::string folderPart(std::string_view path);

}  // namespace platform
