// The environment stores and the one rule of spellings they share.
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/Ascii.h"

// Finds variables without regard to letter case in two stores, the process's own environ and a
// list in memory. In both, get and set turn away refused names, collect the matching spellings
// through spellingsOf and work on the first, which is the exact one if present. set also removes
// the other spellings.
extern char** environ;

namespace platform {
namespace {

bool refused(std::string_view name) {
    return name.empty() || name.find('=') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

std::string_view beforeNul(std::string_view value) {
    return value.substr(0, value.find('\0'));
}

// Of the names that `eachName` hands out, those that spell `name` in any
// letter case, the exact spelling first; the order of the others is kept.
// Only the matches are copied: expand asks once per reference.
template <typename EachName>
std::vector<std::string> spellingsOf(EachName eachName, std::string_view name) {
    // Copies, so that callers may change the store afterwards. For "Path" in a store holding PATH,
    // then Path, the result is Path, PATH.
    std::vector<std::string> found;
    eachName([&](std::string_view candidate) {
        if (!equalsIgnoringCase(candidate, name)) return;
        if (candidate == name)
            found.insert(found.begin(), std::string(candidate));
        else
            found.emplace_back(candidate);
    });
    return found;
}

auto processNames() {
    return [](auto visit) {
        // environ itself may be null. A name ends at the first "=", so "A=b=c" yields "A"; an
        // entry without one is passed over.
        for (char** e = environ; e && *e; ++e)
            if (const char* eq = std::strchr(*e, '='))
                visit(std::string_view(*e, std::size_t(eq - *e)));
    };
}

auto memoryNames(const TMemoryEnvironment::Variables& entries) {
    return [&entries](auto visit) {
        for (const auto& entry : entries) visit(std::string_view(entry.first));
    };
}

}  // namespace

std::string TProcessEnvironment::get(std::string_view name) const {
    if (refused(name)) return {};
    auto names = spellingsOf(processNames(), name);
    if (names.empty()) return {};
    // getenv compares exactly, so it is given the stored spelling and not the caller's.
    const char* value = std::getenv(names.front().c_str());
    return value ? std::string(value) : std::string();
}

bool TProcessEnvironment::set(std::string_view name, std::string_view value) {
    if (refused(name)) return false;
    auto names = spellingsOf(processNames(), name);
    std::string target = names.empty() ? std::string(name) : names.front();
    // Starts at 1 to spare the target. With PATH, then Path stored, setting "path" removes Path
    // and writes PATH.
    for (std::size_t i = 1; i < names.size(); ++i) ::unsetenv(names[i].c_str());
    return ::setenv(target.c_str(), std::string(beforeNul(value)).c_str(), 1) == 0;
}

TProcessEnvironment& processEnvironment() {
    static TProcessEnvironment environment;
    return environment;
}

std::vector<std::string> TProcessEnvironment::entries() const {
    std::vector<std::string> out;
    // Entries are copied whole, even those without "=", which processNames skips.
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

std::string TMemoryEnvironment::get(std::string_view name) const {
    if (refused(name)) return {};
    auto names = spellingsOf(memoryNames(variables_), name);
    if (names.empty()) return {};
    for (const auto& [n, value] : variables_)
        if (n == names.front()) return value;
    return {};
}

bool TMemoryEnvironment::set(std::string_view name, std::string_view value) {
    if (refused(name)) return false;
    auto names = spellingsOf(memoryNames(variables_), name);
    std::string target = names.empty() ? std::string(name) : names.front();
    std::erase_if(variables_, [&](const auto& e) {
        return e.first != target && equalsIgnoringCase(e.first, name);
    });
    for (auto& [n, v] : variables_)
        if (n == target) {
            // Overwritten in place, so the variable keeps its position in entries().
            v = beforeNul(value);
            return true;
        }
    // Reached only when no spelling was stored, so the name goes in as the caller wrote it.
    variables_.emplace_back(target, beforeNul(value));
    return true;
}

std::vector<std::string> TMemoryEnvironment::entries() const {
    std::vector<std::string> out;
    out.reserve(variables_.size());
    for (const auto& [name, value] : variables_) out.push_back(name + "=" + value);
    return out;
}

}  // namespace platform
