// An in-memory file system for tests.
#include "FakeFileSystem.h"

#include <algorithm>

#include <cerrno>

using platform::TFileInfo;

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and "" or "/" gives no parts at all. "."
// and ".." stay in the list; absolute() and locate() each resolve them in their own way.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// No names means the root, the one path that ends in a slash. Code that adds a name behind a
// joined path has to allow for that.
std::string joinPath(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += "/" + n;
    return out.empty() ? "/" : out;
}

// A fixed start, so that nothing a test sees depends on the clock:
// 2000-01-01 12:00:00 UTC.
constexpr std::int64_t kStartTime = 946728000;

}  // namespace

// A node does not know its own name: the name is its key in the parent's `children`. The parent
// owns it through that map, so erasing or replacing the entry destroys the node and whatever is
// below it, and raw Node pointers last only until then.
struct FakeFileSystem::Node {
    enum class Kind { file, folder, system };
    Kind kind = Kind::file;
    std::string bytes;
    std::uint64_t hole = 0;  // zero bytes behind `bytes` that are counted but not kept
    bool readOnly = false;
    std::int64_t time = 0;   // seconds since the epoch, UTC
    Node* parent = nullptr;  // null for the root only
    std::map<std::string, std::unique_ptr<Node>> children;
};

// What locate() found. A null `node` beside a set `folder` means that the last part is free: a
// caller can add it as `name` in `folder`. The pointers are borrowed from the tree and go stale
// once the entry is erased.
struct FakeFileSystem::Place {
    Node* folder = nullptr;  // the folder that holds `name`; null for the root
    std::string name = "/";  // the last part: a key of `folder` unless `dotted`
    Node* node = nullptr;    // what is there, if anything
    std::string absolute;
    bool trailingSlash = false;
    bool dotted = true;  // the last part is ".", ".." or the root: never added or erased
};

FakeFileSystem::FakeFileSystem() : root_(std::make_unique<Node>()), now_(kStartTime) {
    root_->kind = Node::Kind::folder;
    root_->time = now_;
}

// Defined here, where Node is a complete type: the unique_ptr to the root could not be destroyed
// from the header, which only declares Node.
FakeFileSystem::~FakeFileSystem() = default;

// Works on the text alone and never looks at the tree, so the path need not exist. With "/jobs"
// current, "../a/./b" becomes "/a/b"; a ".." at the root stays at the root. The keys of `at_` are
// made this way, so different spellings of a path meet the same failure.
std::string FakeFileSystem::absolute(const std::string& path) const {
    std::vector<std::string> names;
    auto walk = [&](const std::string& p) {
        for (auto& part : splitPath(p)) {
            if (part == ".") continue;
            if (part == "..") {
                if (!names.empty()) names.pop_back();
                continue;
            }
            names.push_back(part);
        }
    };
    if (path.empty() || path[0] != '/') walk(current_);
    walk(path);
    return joinPath(names);
}

// Walks the tree itself, so "/gone/../a" fails with ENOENT where absolute() would answer "/a".
// Each part before the last must be an existing folder. A missing last part is still a success,
// with a null `node`, and the caller decides whether that is an error.
bool FakeFileSystem::locate(const std::string& path, Place& place, int& error) const {
    place = Place{};
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    bool relative = path[0] != '/';
    if (relative && currentGone_) {
        error = ENOENT;
        return false;
    }
    place.trailingSlash = path.size() > 1 && path.back() == '/';
    // With the root current this makes "//name", which is harmless because splitPath() drops the
    // empty part.
    std::vector<std::string> parts = splitPath(relative ? current_ + "/" + path : path);
    std::vector<std::string> names;
    Node* at = root_.get();  // always a folder: a part that is not one stops the walk
    place.node = at;         // the root, until a part leads elsewhere
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part == "." || part == "..") {
            // `names` grows and shrinks in step with `at`, so a node with a parent has at least
            // one name to pop. At the root neither moves.
            if (part == ".." && at->parent) {
                at = at->parent;
                names.pop_back();
            }
            if (last) {
                place.folder = at->parent;
                place.name = part;
                place.node = at;
                place.dotted = true;
            }
            continue;
        }
        auto it = at->children.find(part);
        Node* child = it == at->children.end() ? nullptr : it->second.get();
        names.push_back(part);
        if (last) {
            place.folder = at;
            place.name = part;
            place.node = child;
            place.dotted = false;
            break;
        }
        if (!child) {
            error = ENOENT;
            return false;
        }
        if (child->kind != Node::Kind::folder) {
            error = ENOTDIR;
            return false;
        }
        at = child;
    }
    // A slash behind an existing file is an error, but behind a missing name it passes:
    // makeFolder() accepts "new/", while createFile() and copyFile() refuse it themselves.
    if (place.trailingSlash && place.node && place.node->kind != Node::Kind::folder) {
        error = ENOTDIR;
        return false;
    }
    place.absolute = joinPath(names);
    return true;
}

FakeFileSystem::Node* FakeFileSystem::find(const std::string& path) const {
    Place place;
    int error = 0;
    return locate(path, place, error) ? place.node : nullptr;
}

// Prepares a place for the add functions: the folder is returned and the last part goes into
// `name`. The path is resolved by absolute(), so this works even after the current folder was
// removed. Null means that the path is the root or that something other than a folder is on the
// way; folders made before that point stay.
FakeFileSystem::Node* FakeFileSystem::makeParents(const std::string& path, std::string& name) {
    std::vector<std::string> parts = splitPath(absolute(path));
    if (parts.empty()) return nullptr;
    name = parts.back();
    parts.pop_back();
    Node* at = root_.get();
    for (const auto& part : parts) {
        // The lookup adds an empty slot for a missing name. It is filled at once, since the rest
        // of the class follows the children without testing them for null.
        auto& slot = at->children[part];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->kind = Node::Kind::folder;
            slot->time = now_;
            slot->parent = at;
        }
        if (slot->kind != Node::Kind::folder) return nullptr;
        at = slot.get();
    }
    return at;
}

bool FakeFileSystem::injected(Op op, const std::string& path, int& error) {
    return injected(op, path, path, error);
}

// A failure from failNext() goes first and is used up by this call; one from failAt() stays. When
// both apply, the call gets the failNext() error and a repeated call gets the failAt() one.
// `error` is left alone when nothing is injected.
bool FakeFileSystem::injected(Op op, const std::string& first, const std::string& second,
                              int& error) {
    if (auto it = next_.find(op); it != next_.end()) {
        error = it->second;
        next_.erase(it);
        return true;
    }
    for (const auto* path : {&first, &second}) {
        if (auto it = at_.find(absolute(*path)); it != at_.end()) {
            error = it->second;
            return true;
        }
    }
    return false;
}

// The name comes from the caller because a node has none, and because a search lists one folder
// under names such as "." and "..".
void FakeFileSystem::describe(const Node& node, std::string name, TFileInfo& info) const {
    info = TFileInfo{};
    info.name = std::move(name);
    info.folder = node.kind == Node::Kind::folder;
    info.system = node.kind == Node::Kind::system;
    info.hidden = platform::isHiddenName(info.name);
    info.readOnly = node.readOnly;
    info.time = node.time;
    // The hole counts here, so a file of 3 kept bytes grown to 10 reports 10. Folders and system
    // entries report 0.
    info.size = node.kind == Node::Kind::file ? node.bytes.size() + node.hole : 0;
}

// The strict form of the search: one entry that cannot be described fails the whole call and
// empties the list. With several such entries, the first in search order gives the error. Entries
// outside the mask were left out before and cannot fail it.
bool FakeFileSystem::search(const std::string& folder, const std::string& mask,
                            std::vector<TFileInfo>& entries, int& error) {
    if (!searchKeepingFailures(folder, mask, entries, error)) return false;
    for (const TFileInfo& entry : entries) {
        if (entry.error != 0) {
            error = entry.error;
            entries.clear();
            return false;
        }
    }
    return true;
}

bool FakeFileSystem::searchKeepingFailures(const std::string& folder, const std::string& mask,
                                           std::vector<TFileInfo>& entries, int& error) {
    // Cleared before the first check, so a failed search leaves no entries of an earlier one
    // behind.
    entries.clear();
    const std::string path = folder.empty() ? "." : folder;
    if (injected(Op::search, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    if (!place.node || place.node->kind != Node::Kind::folder) {
        error = place.node ? ENOTDIR : ENOENT;
        return false;
    }
    auto add = [&](const Node& node, const std::string& name) {
        if (!platform::maskMatches(mask, name)) return;
        describe(node, name, entries.emplace_back());
    };
    add(*place.node, ".");
    // The root has no parent and stands in as its own "..". Both dot entries pass through the mask
    // like other names.
    add(place.node->parent ? *place.node->parent : *place.node, "..");
    for (const auto& [name, child] : place.node->children) {
        // A failing path is an entry its folder's search cannot describe.
        if (auto it = at_.find(absolute(place.absolute + "/" + name));
            it != at_.end() && platform::maskMatches(mask, name)) {
            TFileInfo& failed = entries.emplace_back();
            failed.name = name;
            failed.hidden = platform::isHiddenName(name);
            failed.error = it->second;
            continue;
        }
        add(*child, name);
    }
    // The map yields its names in byte order and the dot entries were put in front; the platform's
    // own order replaces that.
    platform::sortSearchOrder(entries);
    return true;
}

// Compares node addresses, so two spellings of one path are the same entry. The test of `first`
// keeps two missing paths from counting as equal.
bool FakeFileSystem::sameEntry(const std::string& a, const std::string& b) {
    const Node* first = find(a);
    return first && first == find(b);
}

// Asks for no injected failures and ignores the read-only flag. What it removes is recorded like a
// deleteFile(), and the folder's time changes only if something was removed.
void FakeFileSystem::removeAbandonedCopies(const std::string& folder) {
    Node* node = find(folder.empty() ? "." : folder);
    if (!node || node->kind != Node::Kind::folder) return;
    const std::string path = absolute(folder.empty() ? "." : folder);
    for (auto it = node->children.begin(); it != node->children.end();) {
        if (it->second->kind == Node::Kind::file && platform::isTemporaryCopyName(it->first)) {
            // Recorded before the erase, which destroys the key that `it->first` refers to. The
            // root is handled apart to avoid "//name".
            removed_.push_back(path == "/" ? "/" + it->first : path + "/" + it->first);
            it = node->children.erase(it);
            node->time = now_;
        } else {
            ++it;
        }
    }
}

bool FakeFileSystem::stat(const std::string& path, TFileInfo& info, int& error) {
    if (injected(Op::stat, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    if (!place.node) {
        error = ENOENT;
        return false;
    }
    describe(*place.node, platform::entryName(path), info);
    return true;
}

// An existing file is emptied in place, which keeps its node and its folder's time; a new file
// stamps the folder too. Both count as made. A missing parent folder is an error here, unlike in
// addFile().
bool FakeFileSystem::createFile(const std::string& path, int& error) {
    if (injected(Op::createFile, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    if (Node* node = place.node) {
        if (node->kind == Node::Kind::folder || node->readOnly) {
            error = node->kind == Node::Kind::folder ? EISDIR : EACCES;
            return false;
        }
        if (node->kind == Node::Kind::system) {
            error = ENXIO;
            return false;
        }
        node->bytes.clear();
        node->hole = 0;
        node->time = now_;
    } else {
        if (place.trailingSlash) {
            error = EISDIR;
            return false;
        }
        auto file = std::make_unique<Node>();
        file->time = now_;
        file->parent = place.folder;
        place.folder->children[place.name] = std::move(file);
        place.folder->time = now_;
    }
    made_.push_back(place.absolute);
    return true;
}

// System entries pass this check: openAppend() then refuses them with ENXIO, while deleteFile()
// removes them.
FakeFileSystem::Node* FakeFileSystem::writableFile(const std::string& path, Place& place,
                                                   int& error) const {
    if (!locate(path, place, error)) return nullptr;
    Node* node = place.node;
    if (!node) {
        error = ENOENT;
        return nullptr;
    }
    if (node->kind == Node::Kind::folder || node->readOnly) {
        error = node->kind == Node::Kind::folder ? EISDIR : EACCES;
        return nullptr;
    }
    return node;
}

// Holds the file's path, not its node: a file removed while open takes the
// bytes nowhere, as an unlinked file would.
class FakeFileSystem::AppendFile final : public platform::TAppendFile {
public:
    AppendFile(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool writeAndClose(std::string_view bytes, int& error) override {
        // The write has its own operation, so a test can let the opening succeed and the write
        // fail.
        if (fs_.injected(Op::append, path_, error)) return false;
        Node* node = fs_.find(path_);
        // Checked before the hole, so an empty write succeeds even on a grown file, and it leaves
        // the time as it was.
        if (!node || bytes.empty()) return true;
        if (node->hole > 0) {
            error = EFBIG;
            return false;
        }
        node->bytes.append(bytes);
        node->time = fs_.now_;
        return true;
    }

private:
    FakeFileSystem& fs_;
    std::string path_;
};

std::unique_ptr<platform::TAppendFile> FakeFileSystem::openAppend(const std::string& path,
                                                                  int& error) {
    if (injected(Op::openAppend, path, error)) return nullptr;
    Place place;
    Node* node = writableFile(path, place, error);
    if (!node) return nullptr;
    if (node->kind == Node::Kind::system) {
        error = ENXIO;
        return nullptr;
    }
    // The absolute path is handed over, so a change of the current folder between opening and
    // writing does not lead the bytes elsewhere.
    return std::make_unique<AppendFile>(*this, place.absolute);
}

bool FakeFileSystem::deleteFile(const std::string& path, int& error) {
    if (injected(Op::deleteFile, path, error)) return false;
    Place place;
    if (!writableFile(path, place, error)) return false;
    place.folder->children.erase(place.name);
    place.folder->time = now_;
    removed_.push_back(place.absolute);
    return true;
}

bool FakeFileSystem::makeFolder(const std::string& path, int& error) {
    if (injected(Op::makeFolder, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    // Whatever is there counts, files included. "." and ".." and the root exist too and stop here,
    // so the code below has a real name and a folder to add it to.
    if (place.node) {
        error = EEXIST;
        return false;
    }
    auto folder = std::make_unique<Node>();
    folder->kind = Node::Kind::folder;
    folder->time = now_;
    folder->parent = place.folder;
    place.folder->children[place.name] = std::move(folder);
    place.folder->time = now_;
    made_.push_back(place.absolute);
    return true;
}

bool FakeFileSystem::removeFolder(const std::string& path, int& error) {
    if (injected(Op::removeFolder, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    Node* node = place.node;
    if (!node || node->kind != Node::Kind::folder) {
        error = node ? ENOTDIR : ENOENT;
        return false;
    }
    // The answers Linux gives for these three.
    if (place.dotted) {
        // `name` is still "/" only when the path had no parts, which is the root written plainly.
        // "/.." ends in ".." and so gives ENOTEMPTY.
        error = place.name == "." ? EINVAL : place.name == ".." ? ENOTEMPTY : EBUSY;
        return false;
    }
    if (!node->children.empty()) {
        error = ENOTEMPTY;
        return false;
    }
    // Comparing with the current folder alone is enough: a folder above it still holds a child and
    // was refused as not empty. Making the folder again does not clear the flag; only
    // setCurrentFolder() does, and by then it needs an absolute path.
    if (place.absolute == current_) currentGone_ = true;
    place.folder->children.erase(place.name);
    place.folder->time = now_;
    removed_.push_back(place.absolute);
    return true;
}

bool FakeFileSystem::setCurrentFolder(const std::string& path, int& error) {
    if (injected(Op::setCurrentFolder, path, error)) return false;
    Place place;
    if (!locate(path, place, error)) return false;
    if (!place.node || place.node->kind != Node::Kind::folder) {
        error = place.node ? ENOTDIR : ENOENT;
        return false;
    }
    current_ = place.absolute;
    currentGone_ = false;
    return true;
}

std::string FakeFileSystem::currentFolder() {
    return currentGone_ ? "" : current_;
}

// Takes a snapshot of the source, checks the target, reports progress, then compares the source
// with the snapshot before anything is stored. The tree and the records change only at the end, so
// a failed copy leaves no partial target.
bool FakeFileSystem::copyFile(const std::string& from, const std::string& to,
                              const platform::TCopyProgress& progress, int& error) {
    // Runs ahead of the injected failures, so a hook that calls failNext() or failAt() can make
    // this very copy fail.
    if (onCopy_) onCopy_(from);
    if (injected(Op::copyFile, from, to, error)) return false;
    // The source as the copy finds it; taken whole first, since the source
    // and the target may be the same file.
    auto take = [&](Node& copy) {
        Place source;
        if (!locate(from, source, error)) return false;
        if (!source.node || source.node->kind != Node::Kind::file) {
            error = !source.node                              ? ENOENT
                    : source.node->kind == Node::Kind::folder ? EISDIR
                                                              : EINVAL;
            return false;
        }
        copy.bytes = source.node->bytes;
        copy.hole = source.node->hole;
        copy.readOnly = source.node->readOnly;
        copy.time = source.node->time;
        return true;
    };
    Node copy;
    if (!take(copy)) return false;
    Place target;
    if (!locate(to, target, error)) return false;
    if (Node* node = target.node) {
        if (node->kind == Node::Kind::folder || node->readOnly) {
            error = node->kind == Node::Kind::folder ? EISDIR : EACCES;
            return false;
        }
    } else if (target.trailingSlash) {
        error = ENOENT;  // the temporary file would go in a folder that is not there
        return false;
    }
    // Once per attempt, or once per piece of a slowed copy, as the real one
    // reports the pieces of a large file; a source that changed meanwhile is
    // taken again.
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t size = copy.bytes.size() + copy.hole;
        if (slowPiece_ == 0) {
            if (progress) progress(size);
        } else {
            for (std::uint64_t copied = 0; copied < size;) {
                // The last piece is cut to what is left: 10 bytes in pieces of 4 report 4, 8 and
                // 10. An empty file reports nothing here, but gives one report of 0 when copies
                // are not slowed.
                copied += std::min(slowPiece_, size - copied);
                if (eachPiece_) eachPiece_(copied);
                if (progress) progress(copied);
            }
        }
        Node now;
        if (!take(now)) return false;
        if (now.bytes == copy.bytes && now.hole == copy.hole && now.time == copy.time &&
            now.readOnly == copy.readOnly)
            break;
        // The last permitted attempt also ends with the comparison, so a source that changes
        // during every attempt fails with EAGAIN. Otherwise the newer snapshot becomes what is
        // copied, and the progress starts over.
        if (attempt == platform::kCopyAttempts) {
            error = EAGAIN;
            return false;
        }
        copy = std::move(now);
    }
    // The progress may have changed the files: the target is found again.
    if (!locate(to, target, error)) return false;
    // The snapshot carries no parent, so it is set here. The copy keeps the source's time and
    // read-only flag; only the target's folder gets the present time. An existing target node is
    // replaced, not rewritten.
    copy.parent = target.folder;
    target.folder->children[target.name] = std::make_unique<Node>(std::move(copy));
    target.folder->time = now_;
    made_.push_back(target.absolute);
    return true;
}

// Replaces an existing file by a fresh node, so its read-only flag and any hole are gone, even if
// it was read-only. A folder at the path is refused. An existing parent folder keeps its time.
bool FakeFileSystem::addFile(const std::string& path, std::string bytes) {
    std::string name;
    Node* folder = makeParents(path, name);
    if (!folder) return false;
    auto& slot = folder->children[name];
    if (slot && slot->kind == Node::Kind::folder) return false;
    slot = std::make_unique<Node>();
    slot->bytes = std::move(bytes);
    slot->time = now_;
    slot->parent = folder;
    return true;
}

bool FakeFileSystem::addFolder(const std::string& path) {
    std::string name;
    Node* folder = makeParents(path, name);
    if (!folder) return false;
    auto& slot = folder->children[name];
    // An existing folder is a success and stays as it is, contents and time included.
    if (slot) return slot->kind == Node::Kind::folder;
    slot = std::make_unique<Node>();
    slot->kind = Node::Kind::folder;
    slot->time = now_;
    slot->parent = folder;
    return true;
}

bool FakeFileSystem::addSystemEntry(const std::string& path) {
    std::string name;
    Node* folder = makeParents(path, name);
    if (!folder) return false;
    auto& slot = folder->children[name];
    if (slot && slot->kind == Node::Kind::folder) return false;
    slot = std::make_unique<Node>();
    slot->kind = Node::Kind::system;
    slot->time = now_;
    slot->parent = folder;
    return true;
}

bool FakeFileSystem::setReadOnly(const std::string& path, bool readOnly) {
    Node* node = find(path);
    if (!node) return false;
    node->readOnly = readOnly;
    return true;
}

// Holds until a later change to the entry stamps it with `now_`.
bool FakeFileSystem::setTime(const std::string& path, std::int64_t seconds) {
    Node* node = find(path);
    if (!node) return false;
    node->time = seconds;
    return true;
}

// With 3 kept bytes, size 10 gives a hole of 7, then size 5 a hole of 2, and size 2 cuts the bytes
// and ends the hole. The time is not touched.
bool FakeFileSystem::setSize(const std::string& path, std::uint64_t size) {
    Node* node = find(path);
    if (!node || node->kind != Node::Kind::file) return false;
    if (size <= node->bytes.size()) {
        node->bytes.resize(size);
        node->hole = 0;
    } else {
        node->hole = size - node->bytes.size();
    }
    return true;
}

std::optional<std::string> FakeFileSystem::contents(const std::string& path) const {
    Node* node = find(path);
    if (!node || node->kind != Node::Kind::file || node->hole > 0) return std::nullopt;
    return node->bytes;
}

// One failure is held per operation: a second call before the first is used replaces it.
void FakeFileSystem::failNext(Op op, int error) {
    next_[op] = error;
}

// A relative path is resolved against the folder current now; a later setCurrentFolder() does not
// move the failure. The path need not exist yet.
void FakeFileSystem::failAt(const std::string& path, int error) {
    at_[absolute(path)] = error;
}

void FakeFileSystem::clearFailures() {
    next_.clear();
    at_.clear();
}
