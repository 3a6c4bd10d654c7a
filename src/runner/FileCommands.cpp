// Files and folders: CREATE, WRITE, DEL, MAKEDIR, DELDIR and GOTODIR.
#include <cerrno>
#include <vector>

#include "platform/Ascii.h"
#include "platform/FileLayer.h"
#include "runner/Commands.h"

using platform::controlsShown;

bool cmdCreate(TRunContext& run, TScriptLine& Line) {
    std::string PathName = run.field(Line);
    run.log("Create " + controlsShown(PathName));
    int error = 0;
    if (!run.services().files.createFile(PathName, error)) {
        run.haltOnIoError(error);
        return false;
    }
    return true;
}

bool cmdWrite(TRunContext& run, TScriptLine& Line) {
    std::string PathName = run.field(Line, TFieldForm::ExpandedOnly);
    std::string String = run.field(Line, TFieldForm::ExpandedOnly);
    int error = 0;
    std::unique_ptr<platform::TAppendFile> file = run.services().files.openAppend(PathName, error);
    if (!file) {
        run.log("ERROR: Can not write to " + controlsShown(PathName));
        return true;
    }
    run.log("Write to " + controlsShown(PathName) + ": \"" + String + "\"");
    if (!file->writeAndClose(String + "\r\n", error)) {
        if (error == EINTR) {
            // A signal cut short the wait for a reader that does not read:
            // it acts first, and "Exit" or "Run now" leave this run behind.
            const TRunWatch watch(run);
            run.letEventsIn();
            if (!watch.stillCurrent()) return false;
        }
        run.haltOnIoError(error);
        return false;
    }
    return true;
}

bool cmdDel(TRunContext& run, TScriptLine& Line) {
    std::string PathMask = run.field(Line);
    const std::string folder = platform::folderPart(PathMask);
    const std::string mask = PathMask.substr(folder.size());
    run.log("Delete " + controlsShown(PathMask));
    platform::TFileLayer& files = run.services().files;
    std::vector<platform::TFileInfo> entries;
    int error = 0;
    if (platform::hasWildcards(mask)) {
        files.search(folder, mask, entries, error);
    } else if (!mask.empty()) {
        // One name is one file, the one it resolves to: a case-insensitive
        // search would also take its case twins, which the script cannot
        // have meant.
        platform::TFileInfo info;
        if (files.stat(PathMask, info, error)) entries.push_back(std::move(info));
    }
    // Nothing found still tries the folder part alone, which fails and says
    // so: the script learns that its mask matched nothing.
    if (entries.empty() && !files.deleteFile(folder, error))
        run.log("ERROR: Error deleting " + controlsShown(folder));
    for (const platform::TFileInfo& entry : entries) {
        if (!files.deleteFoundFile(folder, entry.name, error))
            run.log("ERROR: Error deleting " + controlsShown(folder + entry.name));
    }
    return true;
}

bool cmdMakedir(TRunContext& run, TScriptLine& Line) {
    std::string Path = run.field(Line);
    run.log("Create directory " + controlsShown(Path));
    int error = 0;
    if (run.services().files.makeFolder(Path, error)) return true;
    if (error == EEXIST)
        run.log("ERROR: Directory " + controlsShown(Path) + " exist");
    else
        run.log("ERROR: Error creating directory " + controlsShown(Path));
    return true;
}

bool cmdDeldir(TRunContext& run, TScriptLine& Line) {
    std::string Path = run.field(Line);
    run.log("Delete directory " + controlsShown(Path));
    int error = 0;
    if (!run.services().files.removeFolder(Path, error))
        run.log("ERROR: Error deleting directory " + controlsShown(Path));
    return true;
}

bool cmdGotodir(TRunContext& run, TScriptLine& Line) {
    std::string Path = run.field(Line);
    run.log("Change directory " + controlsShown(Path));
    platform::TFileLayer& files = run.services().files;
    int error = 0;
    if (!files.setCurrentFolder(Path, error))
        run.log("ERROR: Error changing directory " + controlsShown(Path));
    else
        run.log("RESULT: Current directory " + controlsShown(files.currentFolder()));
    return true;
}
