// Paths of the old platform's scripts on a file system that tells letter case
// apart.
#include "platform/FileLayer.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Process.h"

namespace platform {
namespace {

std::string slashed(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Whether a call on `path` must fail: a network share is never reached
// through a local folder that happens to bear its name.
bool refused(std::string_view path, int& error) {
    if (!isNetworkPath(path)) return false;
    error = ENOENT;
    return true;
}

}  // namespace

std::string TFileLayer::resolve(std::string_view path) {
    std::string written = slashed(path);
    TFileInfo info;
    int error = 0;
    // A path that exists as written has the exact name in every part, which
    // is what the walk below would pick; most paths a run meets are such,
    // and one call settles them.
    if (written.empty() || disk_.stat(written, info, error)) return written;
    std::string out;
    out.reserve(written.size());
    bool found = true;  // every part so far named an entry
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = written.find('/', start);
        std::size_t end = slash == std::string::npos ? written.size() : slash;
        std::string_view part(written.data() + start, end - start);
        if (found && !part.empty() && part != "." && part != "..") {
            std::string name;
            found = existingName(out, part, name);
            out += found ? std::string_view(name) : part;
        } else {
            out += part;
        }
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

bool TFileLayer::existingName(const std::string& folder, std::string_view part, std::string& name) {
    TFileInfo info;
    int error = 0;
    const std::string exact = folder + std::string(part);
    if (disk_.stat(exact, info, error)) {
        name = part;
        return true;
    }
    // A folder on the way that is a file, a loop of links, a name too long:
    // no other spelling can do better.
    if (error != ENOENT) return false;
    // The part as a mask finds at least every name equal to it without
    // regard to case (a "*" or "?" in it finds more, which the test below
    // drops); the search delivers equal names in byte order.
    std::vector<TFileInfo> entries;
    if (!disk_.search(folder, std::string(part), entries, error)) return false;
    for (const TFileInfo& entry : entries) {
        if (equalsIgnoringCase(entry.name, part)) {
            name = entry.name;
            return true;
        }
    }
    return false;
}

std::string TFileLayer::anchored(std::string_view path) {
    std::string written = slashed(path);
    if (written.empty() || written[0] == '/') return written;
    std::string current = disk_.currentFolder();
    if (current.empty()) return written;  // removed: nothing better to anchor to
    if (current.back() != '/') current += '/';
    return current + written;
}

std::string TFileLayer::findProgram(const std::string& name, const std::string& searchPath) {
    if (name.empty() || isNetworkPath(name)) return "";
    if (name.find_first_of("/\\") != std::string::npos) {
        std::string path = resolve(name);
        return isExecutableFile(path) ? path : "";
    }
    for (const std::string& folder : searchFolders(searchPath)) {
        if (isExecutableFile(folder + name)) return folder + name;
        std::vector<TFileInfo> entries;
        int error = 0;
        if (!disk_.search(folder, name, entries, error)) continue;
        for (const TFileInfo& entry : entries) {
            if (equalsIgnoringCase(entry.name, name) && isExecutableFile(folder + entry.name))
                return folder + entry.name;
        }
    }
    return "";
}

std::string TFileLayer::programArgument(const std::string& argument) {
    if (isNetworkPath(argument)) return argument;
    std::string path = resolve(argument);
    if (path == argument) return argument;
    TFileInfo info;
    int error = 0;
    return disk_.stat(path, info, error) ? path : argument;
}

TProgramCall TFileLayer::programCall(const std::vector<std::string>& words,
                                     const std::string& searchPath) {
    TProgramCall call;
    if (words.empty()) return call;
    call.program = findProgram(words[0], searchPath);
    call.arguments.reserve(words.size());
    // The program's own name for itself, as a shell gives it: a bare name
    // stays bare, and both take the found file's letter case, so that what
    // the program shows of itself (ps, its messages) is its real name.
    if (call.program.empty() || words[0].find_first_of("/\\") != std::string::npos)
        call.arguments.push_back(call.program.empty() ? words[0] : call.program);
    else
        call.arguments.push_back(call.program.substr(call.program.rfind('/') + 1));
    for (std::size_t i = 1; i < words.size(); ++i)
        call.arguments.push_back(programArgument(words[i]));
    return call;
}

bool TFileLayer::search(const std::string& folder, const std::string& mask,
                        std::vector<TFileInfo>& entries, int& error) {
    if (refused(folder, error)) {
        entries.clear();
        return false;
    }
    return disk_.search(resolve(folder), mask, entries, error);
}

bool TFileLayer::searchKeepingFailures(const std::string& folder, const std::string& mask,
                                       std::vector<TFileInfo>& entries, int& error) {
    if (refused(folder, error)) return false;
    return disk_.searchKeepingFailures(resolve(folder), mask, entries, error);
}

bool TFileLayer::stat(const std::string& path, TFileInfo& info, int& error) {
    if (refused(path, error)) return false;
    return disk_.stat(resolve(path), info, error);
}

bool TFileLayer::createFile(const std::string& path, int& error) {
    if (refused(path, error)) return false;
    return disk_.createFile(resolve(path), error);
}

std::unique_ptr<TAppendFile> TFileLayer::openAppend(const std::string& path, int& error) {
    if (refused(path, error)) return nullptr;
    return disk_.openAppend(resolve(path), error);
}

bool TFileLayer::deleteFile(const std::string& path, int& error) {
    if (refused(path, error)) return false;
    return disk_.deleteFile(resolve(path), error);
}

bool TFileLayer::deleteFoundFile(const std::string& folder, const std::string& name, int& error) {
    if (refused(folder, error)) return false;
    return disk_.deleteFile(resolve(folder) + name, error);
}

bool TFileLayer::makeFolder(const std::string& path, int& error) {
    // A name that exists in another letter case resolves to it and is
    // refused with EEXIST, as on a file system that ignores case.
    if (refused(path, error)) return false;
    return disk_.makeFolder(resolve(path), error);
}

bool TFileLayer::removeFolder(const std::string& path, int& error) {
    if (refused(path, error)) return false;
    return disk_.removeFolder(resolve(path), error);
}

bool TFileLayer::setCurrentFolder(const std::string& path, int& error) {
    if (refused(path, error)) return false;
    return disk_.setCurrentFolder(resolve(path), error);
}

std::string TFileLayer::currentFolder() {
    return disk_.currentFolder();
}

bool TFileLayer::sameEntry(const std::string& a, const std::string& b) {
    int error = 0;
    if (refused(a, error) || refused(b, error)) return false;
    return disk_.sameEntry(resolve(a), resolve(b));
}

bool TFileLayer::copyFile(const std::string& from, const std::string& to,
                          const TCopyProgress& progress, int& error) {
    if (refused(from, error) || refused(to, error)) return false;
    return disk_.copyFile(resolve(from), resolve(to), progress, error);
}

bool TFileLayer::copyFileExact(const std::string& from, const std::string& to,
                               const TCopyProgress& progress, int& error) {
    if (refused(from, error) || refused(to, error)) return false;
    return disk_.copyFile(from, to, progress, error);
}

void TFileLayer::removeAbandonedCopies(const std::string& folder) {
    if (isNetworkPath(folder)) return;
    disk_.removeAbandonedCopies(resolve(folder));
}

bool hasWildcards(std::string_view mask) {
    return mask.find_first_of("*?") != std::string_view::npos;
}

bool isNetworkPath(std::string_view path) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

std::string folderPart(std::string_view path) {
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

}  // namespace platform
