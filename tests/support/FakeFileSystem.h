// An in-memory file system for tests: the same answers as the real one, plus
// records of what was made and removed and failures made to order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

// Differences from the real one, each kept because no test needs more:
// there are no links and no owners; a system entry behaves as a fifo
// without a reader (writes fail with ENXIO); once the current folder is
// removed every relative path fails with ENOENT, "." included; and a file
// grown by setSize keeps no bytes past its old end, so appending to it fails
// with EFBIG instead of storing gigabytes. A source changed while it is
// copied is seen by its bytes, size and time (the real one looks at its size
// and times), and no copy is ever under way to hold a temporary file.
class FakeFileSystem final : public platform::TFileSystem {
public:
    enum class Op {
        search,
        stat,
        createFile,
        openAppend,
        append,  // the write of an opened file
        deleteFile,
        makeFolder,
        removeFolder,
        setCurrentFolder,
        copyFile
    };

    // An empty root folder "/", which is current; `now` stamps what changes.
    FakeFileSystem();
    ~FakeFileSystem() override;

    bool search(const std::string& folder, const std::string& mask,
                std::vector<platform::TFileInfo>& entries, int& error) override;
    bool searchKeepingFailures(const std::string& folder, const std::string& mask,
                               std::vector<platform::TFileInfo>& entries, int& error) override;
    bool stat(const std::string& path, platform::TFileInfo& info, int& error) override;
    bool createFile(const std::string& path, int& error) override;
    std::unique_ptr<platform::TAppendFile> openAppend(const std::string& path, int& error) override;
    bool deleteFile(const std::string& path, int& error) override;
    bool makeFolder(const std::string& path, int& error) override;
    bool removeFolder(const std::string& path, int& error) override;
    bool setCurrentFolder(const std::string& path, int& error) override;
    std::string currentFolder() override;
    // One node is one entry: the fake has no links.
    bool sameEntry(const std::string& a, const std::string& b) override;
    using platform::TFileSystem::copyFile;
    bool copyFile(const std::string& from, const std::string& to,
                  const platform::TCopyProgress& progress, int& error) override;
    void removeAbandonedCopies(const std::string& folder) override;

    // --- Arranging and looking: no failures, no records. Each returns false
    // when the path cannot hold what is asked (a file on the way, or no
    // such entry). Missing folders on the way are made.
    bool addFile(const std::string& path, std::string bytes);
    bool addFolder(const std::string& path);
    bool addSystemEntry(const std::string& path);
    bool setReadOnly(const std::string& path, bool readOnly);
    bool setTime(const std::string& path, std::int64_t seconds);  // since the epoch, UTC
    bool setSize(const std::string& path, std::uint64_t size);    // grows with zeros, or cuts
    // The bytes of a file; nullopt for anything else, or a file grown past
    // its kept bytes.
    std::optional<std::string> contents(const std::string& path) const;
    // The time (seconds since the epoch, UTC) given to whatever is made or
    // changed from now on.
    void setNow(std::int64_t seconds) { now_ = seconds; }

    // --- Failures: a failing call changes nothing and records nothing.
    // The next call of `op` fails with `error`.
    void failNext(Op op, int error);
    // Every call naming `path` (either path of a copy) fails with `error`
    // until clearFailures(), and a search of its folder cannot describe it.
    void failAt(const std::string& path, int error);
    void clearFailures();

    // Called at the start of every copy, before anything is looked at, with
    // the source as given: a test may change the files or the program while
    // a copy is under way.
    void onCopy(std::function<void(const std::string& from)> hook) { onCopy_ = std::move(hook); }
    // Slowed copies: each copy reports its progress every `piece` bytes and
    // calls `eachPiece` with the bytes copied before each report, where a
    // test moves its clock on as a slow disk would.
    void slowCopies(std::uint64_t piece, std::function<void(std::uint64_t copied)> eachPiece) {
        slowPiece_ = piece;
        eachPiece_ = std::move(eachPiece);
    }

    // --- Records, absolute paths in call order. Made: files created or
    // emptied, folders made, copy targets written. Removed: files deleted,
    // folders removed.
    const std::vector<std::string>& made() const { return made_; }
    const std::vector<std::string>& removed() const { return removed_; }

private:
    struct Node;
    struct Place;
    class AppendFile;

    std::string absolute(const std::string& path) const;
    bool locate(const std::string& path, Place& place, int& error) const;
    // The existing file at `path` that may be changed: null with ENOENT when
    // nothing is there, EISDIR for a folder, EACCES for a read-only file.
    Node* writableFile(const std::string& path, Place& place, int& error) const;
    Node* find(const std::string& path) const;
    Node* makeParents(const std::string& path, std::string& name);
    bool injected(Op op, const std::string& path, int& error);
    bool injected(Op op, const std::string& first, const std::string& second, int& error);
    void describe(const Node& node, std::string name, platform::TFileInfo& info) const;

    std::unique_ptr<Node> root_;
    std::string current_ = "/";
    bool currentGone_ = false;  // current_ was removed: relative paths lead nowhere
    std::int64_t now_;
    std::map<Op, int> next_;
    std::map<std::string, int> at_;
    std::vector<std::string> made_;
    std::vector<std::string> removed_;
    std::function<void(const std::string&)> onCopy_;
    std::uint64_t slowPiece_ = 0;  // 0: one report per attempt
    std::function<void(std::uint64_t)> eachPiece_;
};
