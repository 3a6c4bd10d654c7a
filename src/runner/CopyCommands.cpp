// COPY and COPYNEW: the flat copy of the files a mask matches from one folder
// into another, all of them or only those missing or different there.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/FileLayer.h"
#include "runner/Commands.h"
#include "runner/LongCommand.h"
#include "runner/Progress.h"

namespace {

using platform::TFileInfo;

// Only files count: no folders, no hidden or system entries.
bool counts(const TFileInfo& entry) {
    return entry.error == 0 && !entry.folder && !entry.hidden && !entry.system;
}

// The search of a folder: every entry the mask matches, in search order,
// where names that are equal without regard to case stand side by side.
std::vector<TFileInfo> searchFolder(platform::TFileLayer& files, const std::string& folder,
                                    const std::string& mask) {
    std::vector<TFileInfo> entries;
    int error = 0;
    files.search(folder, mask, entries, error);  // an unreadable folder has nothing to offer
    return entries;
}

// An entry the source's search found but could not describe: reported as a
// copy that failed, unless it would never have been copied by its name.
bool undescribedFile(const TFileInfo& entry) {
    return entry.error != 0 && !entry.hidden && entry.name != "." && entry.name != "..";
}

// What the target folder holds, listed once for the whole command: the
// per-file searches of the old platform would find the same, since no copy
// adds a name another source file could match.
class TTargetFolder {
public:
    explicit TTargetFolder(std::vector<TFileInfo> entries) : entries_(std::move(entries)) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            exact_.emplace(entries_[i].name, i);
            // The first of each spelling in search order, which is byte
            // order among names equal without regard to case.
            folded_.emplace(platform::upcased(entries_[i].name), i);
        }
    }

    // The file of exactly this name (letter case counts), or null.
    const TFileInfo* equalFile(const std::string& name) const {
        auto it = exact_.find(name);
        return it != exact_.end() && counts(entries_[it->second]) ? &entries_[it->second] : nullptr;
    }

    // The name a copy of `name` lands on: its own when it is there, else the
    // first entry equal to it without regard to case (as on the old
    // platform, whose copy replaced that file), else the name itself.
    // `exactOnly` keeps a source's case twin from landing on its sibling.
    std::string landingName(const std::string& name, bool exactOnly) const {
        if (exactOnly || exact_.count(name)) return name;
        auto it = folded_.find(platform::upcased(name));
        return it != folded_.end() ? entries_[it->second].name : name;
    }

private:
    std::vector<TFileInfo> entries_;
    std::unordered_map<std::string, std::size_t> exact_;
    std::unordered_map<std::string, std::size_t> folded_;
};

// Whether `entries[i]` has a neighbour equal to it without regard to case;
// the search order puts such names next to each other.
bool hasCaseTwin(const std::vector<TFileInfo>& entries, std::size_t i) {
    auto twins = [&](std::size_t j) {
        return j < entries.size() && platform::equalsIgnoringCase(entries[i].name, entries[j].name);
    };
    return (i > 0 && twins(i - 1)) || twins(i + 1);
}

// A folder as the old platform's checks found it: entered with a change of
// the current folder, then read back as a full path.
bool enter(platform::TFileLayer& files, const std::string& folder, std::string& full) {
    int error = 0;
    if (!files.setCurrentFolder(folder, error)) return false;
    full = files.currentFolder();
    if (!full.empty() && full.back() != '/') full += '/';
    return true;
}

// The progress of one command, shown through its run at most ten times a
// second and cleared at its end. The clock is read once a file and once a
// MiB of a large one: a copy of many small files pays nothing noticeable.
class TCopyMeter {
public:
    TCopyMeter(TRunContext& run, std::uint64_t filesFound, std::uint64_t bytesToCopy)
        : run_(run),
          clock_(run.services().clock),
          start_(clock_.monotonic()),
          due_(start_ + kProgressEvery) {
        progress_.kind = TWorkProgress::TKind::Copy;
        progress_.filesFound = filesFound;
        progress_.bytesToCopy = bytesToCopy;
    }
    ~TCopyMeter() {
        if (shown_) run_.showProgress(TWorkProgress{});
    }
    TCopyMeter(const TCopyMeter&) = delete;
    TCopyMeter& operator=(const TCopyMeter&) = delete;

    // A file of `size` bytes is copied next.
    void startFile(std::uint64_t size) {
        progress_.fileSize = size;
        progress_.fileDone = 0;
        checked_ = 0;
        look();
        fileStart_ = now_;
    }
    // The file under way has `copied` bytes (from 0 again when it starts over).
    void fileCopied(std::uint64_t copied) {
        progress_.fileDone = copied;
        if (copied >= checked_ && copied - checked_ < kLookEvery) return;
        checked_ = copied;
        look();
    }
    // A file is dealt with: `bytes` of those to copy are done with it.
    void fileDone(std::uint64_t bytes) {
        ++progress_.filesDone;
        bytesDone_ += bytes;
        progress_.fileSize = progress_.fileDone = 0;
    }

private:
    static constexpr std::uint64_t kLookEvery = std::uint64_t(1) << 20;

    void look() {
        now_ = clock_.monotonic();
        if (now_ < due_) return;
        due_ = now_ + kProgressEvery;
        progress_.elapsed = now_ - start_;
        progress_.bytesDone = bytesDone_ + std::min(progress_.fileDone, progress_.fileSize);
        progress_.fileBar = progress_.fileSize > 0 && now_ - fileStart_ >= kFileBarAfter;
        run_.showProgress(progress_);
        shown_ = true;
    }

    TRunContext& run_;
    const platform::TClock& clock_;
    const std::chrono::milliseconds start_;
    std::chrono::milliseconds due_, now_{0}, fileStart_{0};
    std::uint64_t bytesDone_ = 0;  // of the files dealt with
    std::uint64_t checked_ = 0;    // how far into the file the clock was last read
    bool shown_ = false;           // a command done within a tenth of a second shows nothing
    TWorkProgress progress_;
};

}  // namespace

bool copyfiles(TRunContext& run, TScriptLine& Line, bool force) {
    std::string From = run.field(Line);
    std::string To = run.field(Line);
    std::string Mask = run.field(Line);
    // Fields and names are logged with their control bytes shown, so no
    // name can end a log line early.
    const std::string from = platform::controlsShown(From), to = platform::controlsShown(To),
                      mask = platform::controlsShown(Mask);
    run.log(mask + " from " + from + " to " + to);
    run.log(from + "/" + mask + " -> " + to + "/" + mask);

    platform::TFileLayer& files = run.services().files;
    // From is entered from the folder current now, To from From; the
    // searches and copies use the folders so found, whatever the fields'
    // form.
    std::string source, target;
    if (!enter(files, From, source)) {
        run.log("ERROR: Can not find source path " + from);
        run.closeWith(1);
        return false;
    }
    if (!enter(files, To, target)) {
        run.log("ERROR: Can not find target path " + to);
        run.closeWith(1);
        return false;
    }
    run.log("Target drive " + to.substr(0, 1) + ":");
    // A source that cannot be read is no empty one: a backup would pass
    // for done with nothing copied.
    std::vector<TFileInfo> sources;
    int searchError = 0;
    const bool listed = files.searchKeepingFailures(source, Mask, sources, searchError);
    run.log("Scanning...");
    if (!listed) {
        run.log("ERROR: Error copying " + from + "/" + mask);
        return true;
    }
    auto handled = [](const TFileInfo& entry) { return counts(entry) || undescribedFile(entry); };
    if (std::none_of(sources.begin(), sources.end(), handled)) return true;
    // A file copied onto itself would turn a link into a copy and split hard
    // links, for nothing: every file is already equal.
    const bool sameFolder = files.sameEntry(source, target);

    const TTargetFolder targetFolder(searchFolder(files, target, Mask));
    // Whether an equal file is there already, so that the copy leaves it.
    auto upToDate = [&](const TFileInfo& file) {
        const TFileInfo* equal = targetFolder.equalFile(file.name);
        return sameFolder || (equal && !force && platform::sameTimeStep(equal->time, file.time) &&
                              equal->size == file.size);
    };
    std::uint64_t filesFound = 0, bytesToCopy = 0;
    for (const TFileInfo& file : sources) {
        if (!handled(file)) continue;
        ++filesFound;
        if (file.error == 0 && !upToDate(file)) bytesToCopy += file.size;
    }
    TLongCommand longCommand(run);
    TCopyMeter meter(run, filesFound, bytesToCopy);
    const platform::TCopyProgress progress = [&](std::uint64_t copied) {
        meter.fileCopied(copied);
        longCommand.keepShowing();
    };
    bool cleanedTarget = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TFileInfo& file = sources[i];
        if (!handled(file)) continue;
        // "Exit" stops the command here, between two files.
        if (!longCommand.keepShowing()) return false;
        const std::string& N = file.name;
        const std::string n = platform::controlsShown(N);
        if (file.error != 0) {
            run.log("ERROR: Error copying " + from + "/" + n);
            meter.fileDone(0);
            continue;
        }
        if (sameFolder) {
            run.log("Found equal " + from + "/" + n);
            meter.fileDone(0);
            continue;
        }
        if (targetFolder.equalFile(N)) {
            run.log("Found equal " + from + "/" + n);
            if (upToDate(file)) {
                meter.fileDone(0);
                continue;
            }
            run.log("Update " + from + "/" + n + " in " + to);
        } else {
            run.log("New " + from + "/" + n + " in " + to + "/");
        }
        const std::string landing = targetFolder.landingName(N, hasCaseTwin(sources, i));
        // Once per command, before its first copy: what a killed copy left
        // in the target goes.
        if (!cleanedTarget) files.removeAbandonedCopies(target);
        cleanedTarget = true;
        meter.startFile(file.size);
        int error = 0;
        if (!files.copyFileExact(source + N, target + landing, progress, error))
            run.log("ERROR: Error copying " + from + "/" + n);
        meter.fileDone(file.size);
    }
    return true;
}

bool cmdCopy(TRunContext& run, TScriptLine& Line) {
    return copyfiles(run, Line, true);
}

bool cmdCopynew(TRunContext& run, TScriptLine& Line) {
    return copyfiles(run, Line, false);
}
