// The path resolver over a small tree in memory, and the mask matcher
// against a plain recursive one on short inputs.
#include <cstdlib>

#include "FakeFileSystem.h"
#include "FuzzInput.h"
#include "platform/Ascii.h"
#include "platform/FileLayer.h"

namespace {

bool reference(std::string_view mask, std::string_view name) {
    if (mask.empty()) return name.empty();
    if (mask[0] == '*')
        return reference(mask.substr(1), name) ||
               (!name.empty() && reference(mask, name.substr(1)));
    if (name.empty()) return false;
    if (mask[0] != '?' && platform::upcase(mask[0]) != platform::upcase(name[0])) return false;
    return reference(mask.substr(1), name.substr(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    const std::string mask = in.piece();
    const std::string name = in.piece();
    if (mask.size() < 12 && name.size() < 12 && mask != "*.*" &&
        platform::maskMatches(mask, name) != reference(mask, name))
        std::abort();

    static FakeFileSystem disk;
    static bool made = false;
    if (!made) {
        for (const char* p : {"/w/Sub/a.txt", "/w/Sub/A.TXT", "/w/b.Txt", "/w/x/y/z"})
            disk.addFile(p, "x");
        made = true;
    }
    platform::TFileLayer layer(disk);
    const std::string path = in.rest();
    const std::string resolved = layer.resolve(path);
    // The same number of parts, each equal to its own as written when case
    // is set aside.
    std::string written = path;
    for (char& c : written)
        if (c == '\\') c = '/';
    if (resolved.size() != written.size() || !platform::equalsIgnoringCase(resolved, written))
        std::abort();
    return 0;
}
