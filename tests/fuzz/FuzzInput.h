// Cuts a fuzzer's bytes into the pieces a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}
    bool empty() const { return rest_.empty(); }
    // One byte as a number, 0 when none is left.
    unsigned byte() {
        if (rest_.empty()) return 0;
        unsigned b = static_cast<unsigned char>(rest_[0]);
        rest_.remove_prefix(1);
        return b;
    }
    // The bytes up to the next `separator` (dropped), or all that is left.
    std::string piece(char separator = '\n') {
        std::size_t at = rest_.find(separator);
        std::string out(rest_.substr(0, at));
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return out;
    }
    std::vector<std::string> pieces(char separator = '\n') {
        std::vector<std::string> out;
        while (!rest_.empty()) out.push_back(piece(separator));
        return out;
    }
    std::string rest() {
        std::string out(rest_);
        rest_ = {};
        return out;
    }

private:
    std::string_view rest_;
};
