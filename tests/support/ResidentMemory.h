// What this test process holds resident, from /proc/self.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The kilobytes that a field of /proc/self/status gives ("VmRSS", "VmHWM"),
// or -1.
inline long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Sets the peak of resident memory back to what is resident now.
inline bool resetPeakMemory() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their allocators keep what was freed for a while
#else
constexpr bool kSanitized = false;
#endif
