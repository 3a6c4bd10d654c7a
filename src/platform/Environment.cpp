// Case-insensitive view of the process environment.
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Names of the environment that spell `name` in any letter case, exact first.
std::vector<std::string> spellingsOf(std::string_view name) {
    std::vector<std::string> found;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        std::string_view candidate(*e, std::size_t(eq - *e));
        if (!sameNameIgnoringCase(candidate, name)) continue;
        if (candidate == name)
            found.insert(found.begin(), std::string(candidate));
        else
            found.emplace_back(candidate);
    }
    return found;
}

}  // namespace

std::string getEnv(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos) return {};
    auto names = spellingsOf(name);
    if (names.empty()) return {};
    const char* value = std::getenv(names.front().c_str());
    return value ? std::string(value) : std::string();
}

bool setEnv(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    // A NUL cannot live in the environment; the value ends there.
    std::string v(value.substr(0, value.find('\0')));
    auto names = spellingsOf(name);
    std::string target = names.empty() ? std::string(name) : names.front();
    for (std::size_t i = 1; i < names.size(); ++i) ::unsetenv(names[i].c_str());
    return ::setenv(target.c_str(), v.c_str(), 1) == 0;
}

}  // namespace platform
