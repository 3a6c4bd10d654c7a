// Files and folders: CREATE, WRITE, DEL, MAKEDIR, DELDIR and GOTODIR.
#include <cerrno>
#include <vector>

#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "runner/Commands.h"
#include "runner/Unit1.h"

namespace {

// A path field: upper-cased, then expanded, as every field but WRITE's text.
std::string pathField(TForm1& Form, TScriptLine& Line) {
    return expand(upstr(cutField(Line.rest)), Form.services().environment);
}

}  // namespace

bool cmdCreate(TForm1& Form, TScriptLine& Line) {
    std::string PathName = pathField(Form, Line);
    Form.log("Create " + PathName);
    int error = 0;
    if (!Form.services().files.createFile(PathName, error)) {
        Form.haltOnIoError(error);
        return false;
    }
    return true;
}

bool cmdWrite(TForm1& Form, TScriptLine& Line) {
    const platform::TEnvironment& environment = Form.services().environment;
    std::string PathName = expand(cutField(Line.rest), environment);
    std::string String = expand(cutField(Line.rest), environment);
    int error = 0;
    std::unique_ptr<platform::TAppendFile> file = Form.services().files.openAppend(PathName, error);
    if (!file) {
        Form.log("ERROR: Can not write to " + PathName);
        return true;
    }
    Form.log("Write to " + PathName + ": \"" + String + "\"");
    if (!file->writeAndClose(String + "\r\n", error)) {
        Form.haltOnIoError(error);
        return false;
    }
    return true;
}

bool cmdDel(TForm1& Form, TScriptLine& Line) {
    std::string PathMask = pathField(Form, Line);
    const std::string folder = platform::folderPart(PathMask);
    const std::string mask = PathMask.substr(folder.size());
    Form.log("Delete " + PathMask);
    platform::TFileLayer& files = Form.services().files;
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
    if (entries.empty()) entries.emplace_back();
    for (const platform::TFileInfo& entry : entries) {
        if (!files.deleteFile(folder + entry.name, error))
            Form.log("ERROR: Error deleting " + folder + entry.name);
    }
    return true;
}

bool cmdMakedir(TForm1& Form, TScriptLine& Line) {
    std::string Path = pathField(Form, Line);
    Form.log("Create directory " + Path);
    int error = 0;
    if (Form.services().files.makeFolder(Path, error)) return true;
    if (error == EEXIST)
        Form.log("ERROR: Directory " + Path + " exist");
    else
        Form.log("ERROR: Error creating directory " + Path);
    return true;
}

bool cmdDeldir(TForm1& Form, TScriptLine& Line) {
    std::string Path = pathField(Form, Line);
    Form.log("Delete directory " + Path);
    int error = 0;
    if (!Form.services().files.removeFolder(Path, error))
        Form.log("ERROR: Error deleting directory " + Path);
    return true;
}

bool cmdGotodir(TForm1& Form, TScriptLine& Line) {
    std::string Path = pathField(Form, Line);
    Form.log("Change directory " + Path);
    platform::TFileLayer& files = Form.services().files;
    int error = 0;
    if (!files.setCurrentFolder(Path, error))
        Form.log("ERROR: Error changing directory " + Path);
    else
        Form.log("RESULT: Current directory " + files.currentFolder());
    return true;
}
