// Variables as scripts see them: a store whose names match without regard to
// the case of a-z; values are 8-bit strings. The process's own environment,
// which programs started later inherit, and an in-memory one for tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class TEnvironment {
public:
    virtual ~TEnvironment() = default;
    // The value, whole, or "" when the variable is not set. An exact-case
    // match wins over other spellings of the same name.
    virtual std::string get(std::string_view name) const = 0;
    // Sets the variable. An existing variable of the same name in another
    // letter case is overwritten under its own spelling, so that programs
    // started later, which look names up exactly, still find it; other
    // spellings of the name are removed. A value ends at a NUL, which no
    // environment holds. False when the name is refused (empty, or holding
    // "=" or a NUL).
    virtual bool set(std::string_view name, std::string_view value) = 0;
    // The variables as a program started now gets them: "NAME=value" each.
    virtual std::vector<std::string> entries() const = 0;
};

// The environment of this process.
class TProcessEnvironment : public TEnvironment {
public:
    std::string get(std::string_view name) const override;
    bool set(std::string_view name, std::string_view value) override;
    std::vector<std::string> entries() const override;
};

// The one store of the process, for the program; tests use their own.
TProcessEnvironment& processEnvironment();

// Variables in memory, by the same rules; nothing reaches the process.
class TMemoryEnvironment : public TEnvironment {
public:
    using Variables = std::vector<std::pair<std::string, std::string>>;
    TMemoryEnvironment() = default;
    explicit TMemoryEnvironment(Variables variables) : variables_(std::move(variables)) {}

    std::string get(std::string_view name) const override;
    bool set(std::string_view name, std::string_view value) override;
    std::vector<std::string> entries() const override;
    // Names exactly as stored, in the order they were first set.
    const Variables& variables() const { return variables_; }

private:
    Variables variables_;
};

}  // namespace platform
