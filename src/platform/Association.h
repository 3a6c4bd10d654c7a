// The desktop's association of script files with the program, per user, in
// the places the freedesktop.org standards name: a MIME type for *.pmb
// in any letter case, a desktop entry that opens such a file with the
// program, the program's icon for both, and the entry as the type's
// default application.
#pragma once

#include <string>

namespace platform {

class TEnvironment;

// The type, the entry's file name and the icon's name.
inline constexpr const char* kScriptMimeType = "application/x-korvessa-pimbrel";
inline constexpr const char* kDesktopEntry = "korvessa-pimbrel.desktop";
inline constexpr const char* kIconName = "korvessa-pimbrel";

// Writes what is missing or different under $XDG_DATA_HOME and
// $XDG_CONFIG_HOME (~/.local/share and ~/.config by default) and refreshes
// the desktop's caches where their tools are installed; a file that is
// already as it should be is left alone, byte for byte. False with a
// message when a write fails, what was written before it staying, and
// before anything is written when a folder needs HOME and HOME is unset,
// empty or relative.
bool associateScripts(const std::string& programPath, const TEnvironment& environment,
                      std::string& error);

// The characters for which the desktop entry standard has an Exec argument
// quoted.
inline constexpr const char* kExecReserved = " \t\n\"'\\><~|&;$*?#()`";

// The Exec line's program part: the path as it is, or in double quotes when
// it holds a reserved character, escaped as a desktop entry's value; a %
// written twice.
std::string desktopExecQuoted(const std::string& path);

}  // namespace platform
