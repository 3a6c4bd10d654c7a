// The process environment as a store whose names match without regard to the
// case of a-z, the way scripts expect; values are 8-bit strings.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The value of the variable, whole, or "" when it is not set. An exact-case
// match wins over other spellings of the same name.
std::string getEnv(std::string_view name);

// Sets the variable. An existing variable of the same name in another letter
// case is overwritten under its own spelling, so that programs started later,
// which look names up exactly, still find it. Returns false when the store
// refuses the name (empty, or holding "=").
bool setEnv(std::string_view name, std::string_view value);

}  // namespace platform
