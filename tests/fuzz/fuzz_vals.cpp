// vals: any text gives a number, and a plain decimal within range gives
// itself.
#include <cstdlib>
#include <string>

#include "runner/script/ScriptText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int32_t v = vals(text);
    const bool plain = !text.empty() && text.size() < 10 &&
                       text.find_first_not_of("0123456789") == std::string::npos;
    if (plain && v != std::int32_t(std::strtol(text.c_str(), nullptr, 10))) std::abort();
    return 0;
}
