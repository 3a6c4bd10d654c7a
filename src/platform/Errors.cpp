// The system's wording of errors.
#include "platform/Errors.h"

#include <cstring>

namespace platform {

std::string systemMessage(int code) {
    char buf[256];
    // The GNU strerror_r may return a static text instead of filling buf.
    return ::strerror_r(code, buf, sizeof buf);
}

}  // namespace platform
