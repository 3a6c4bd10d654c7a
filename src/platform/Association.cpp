// The .pmb association in the user's XDG folders.
#include "platform/Association.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/Fd.h"
#include "platform/Process.h"

namespace platform {
namespace {

bool makeFolders(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // Private, as the base-directory rules ask of the folders they make.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "Cannot create folder " + part + ": " + systemMessage(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Where the links that `path` may be lead, as open() follows them; `path`
// itself when it is no link.
std::string throughLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || std::size_t(n) == sizeof target) return path;
        std::string next(target, std::size_t(n));
        if (next[0] != '/') next = path.substr(0, path.find_last_of('/') + 1) + next;
        path = std::move(next);
    }
    return path;
}

// Writes `bytes` to `path` through a temporary file and a rename, unless the
// file holds them already; `changed` tells which. A link is written
// through, as an editor saves a file the user keeps elsewhere (dotfiles),
// and a file that exists keeps its permission bits.
bool writeIfDifferent(const std::string& path, const std::string& bytes, bool& changed,
                      std::string& error) {
    std::string old;
    if (readFile(path, old) && old == bytes) return true;
    const std::string file = throughLinks(path);
    const std::string folder = file.substr(0, file.find_last_of('/'));
    if (!makeFolders(folder, error)) return false;
    struct stat before {};
    const bool existed = ::stat(file.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    const std::string temp = file + ".pimbrel-new";
    TFd fd(retry(
        [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }));
    int e = fd.valid() ? writeAll(fd.get(), bytes.data(), bytes.size()) : errno;
    if (e == 0 && existed && ::fchmod(fd.get(), before.st_mode & 07777) != 0) e = errno;
    if (const int closeError = fd.close(); e == 0) e = closeError;
    if (e == 0 && ::rename(temp.c_str(), file.c_str()) != 0) e = errno;
    if (e != 0) {
        ::unlink(temp.c_str());
        error = "Cannot write " + path + ": " + systemMessage(e);
        return false;
    }
    changed = true;
    return true;
}

// A file of the program's resources, which the install uses too.
std::string resource(const QString& name) {
    QFile file(":/desktop/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string desktopFile(const std::string& programPath) {
    std::string entry = resource("korvessa-pimbrel.desktop.in");
    const std::string placeholder = "@EXEC@";
    if (std::size_t at = entry.find(placeholder); at != std::string::npos)
        entry.replace(at, placeholder.size(), desktopExecQuoted(programPath));
    return entry;
}

// mimeapps.list with our entry as the type's default, everything else as
// it was.
std::string withDefault(const std::string& old) {
    const std::string section = "[Default Applications]";
    const std::string key = std::string(kScriptMimeType) + "=";
    const std::string line = key + kDesktopEntry;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < old.size();) {
        std::size_t end = old.find('\n', start);
        if (end == std::string::npos) end = old.size();
        lines.push_back(old.substr(start, end - start));
        start = end + 1;
    }
    bool inSection = false, sectionSeen = false, done = false;
    std::size_t insertAt = lines.size();
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && l[0] == '[') {
            if (inSection) {
                insertAt = i;
                break;
            }
            inSection = l == section;
            sectionSeen = sectionSeen || inSection;
            if (inSection) insertAt = i + 1;
            continue;
        }
        if (inSection) {
            if (l.compare(0, key.size(), key) == 0) {
                lines[i] = line;
                done = true;
            } else if (!l.empty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (!sectionSeen) {
            if (!lines.empty() && !lines.back().empty()) lines.push_back("");
            lines.push_back(section);
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + long(insertAt), line);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The folder an XDG variable names, else its default in the home folder;
// empty when that is wanted and HOME names no folder: "/.local" is nobody's.
std::string home(const TEnvironment& env, const char* variable, const char* fallback) {
    std::string value = env.get(variable);
    if (!value.empty() && value[0] == '/') return value;  // a relative one is to be ignored
    const std::string user = env.get("HOME");
    if (user.empty() || user[0] != '/') return {};
    return user + "/" + fallback;
}

void refresh(const TEnvironment& env, const std::string& tool, const std::string& folder) {
    for (const std::string& dir : searchFolders(env.get("PATH"))) {
        const std::string program = dir + tool;
        if (!isExecutableFile(program)) continue;
        int error = 0;
        runToEnd({program, {program, folder}, "", env.entries()}, 10000, error);
        return;
    }
}

}  // namespace

std::string desktopExecQuoted(const std::string& path) {
    // A plain window manager's xdg-open takes the Exec line's first word for
    // the program, quotes and all: a path is quoted only when it must be.
    const bool quoted = path.find_first_of(kExecReserved) != std::string::npos;
    std::string out = quoted ? "\"" : "";
    for (char c : path) {
        // Inside quotes these four take a backslash; the value's own escapes
        // come on top, which doubles every backslash.
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += "\\\\";
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '%')
            out += "%%";  // a single % would start a field code
        else
            out += c;
    }
    return quoted ? out + "\"" : out;
}

bool associateScripts(const std::string& programPath, const TEnvironment& environment,
                      std::string& error) {
    const std::string data = home(environment, "XDG_DATA_HOME", ".local/share");
    const std::string config = home(environment, "XDG_CONFIG_HOME", ".config");
    if (data.empty() || config.empty()) {
        error = environment.get("HOME").empty()
                    ? "Cannot find the home folder: HOME is not set"
                    : "Cannot find the home folder: HOME is not an absolute path";
        return false;
    }
    bool mimeChanged = false, desktopChanged = false, iconsChanged = false, defaultChanged = false;
    if (!writeIfDifferent(data + "/mime/packages/korvessa-pimbrel.xml",
                          resource("korvessa-pimbrel.xml"), mimeChanged, error))
        return false;
    // The program's icon and a script's, drawn and rendered at each size.
    const std::string hicolor = data + "/icons/hicolor/";
    const std::string documentIcon = "application-x-korvessa-pimbrel";
    std::vector<std::pair<std::string, std::string>> icons = {
        {QString("icons/%1.svg").arg(kIconName).toStdString(),
         hicolor + "scalable/apps/" + kIconName + ".svg"},
        {"icons/" + documentIcon + ".svg",
         hicolor + "scalable/mimetypes/" + documentIcon + ".svg"}};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = hicolor + std::to_string(size) + "x" + std::to_string(size);
        const std::string png = "-" + std::to_string(size) + ".png";
        icons.push_back(
            {std::string("icons/") + kIconName + png, folder + "/apps/" + kIconName + ".png"});
        icons.push_back(
            {"icons/" + documentIcon + png, folder + "/mimetypes/" + documentIcon + ".png"});
    }
    for (const auto& [name, path] : icons)
        if (!writeIfDifferent(path, resource(QString::fromStdString(name)), iconsChanged, error))
            return false;
    if (!writeIfDifferent(data + "/applications/" + kDesktopEntry, desktopFile(programPath),
                          desktopChanged, error))
        return false;
    std::string old;
    readFile(config + "/mimeapps.list", old);
    if (!writeIfDifferent(config + "/mimeapps.list", withDefault(old), defaultChanged, error))
        return false;
    if (mimeChanged) refresh(environment, "update-mime-database", data + "/mime");
    if (desktopChanged) refresh(environment, "update-desktop-database", data + "/applications");
    if (iconsChanged) refresh(environment, "gtk-update-icon-cache", data + "/icons/hicolor");
    return true;
}

}  // namespace platform
