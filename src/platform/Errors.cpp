// The system's wording of errors.
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string systemMessage(int code) {
    char buf[256];
    // The GNU strerror_r may return a static text instead of filling buf.
    return ::strerror_r(code, buf, sizeof buf);
}

std::string ioErrorText(int code) {
    switch (code) {
        case ENOENT:
            return "File not found.";
        case ENOTDIR:
            return "Path not found.";
        case ENAMETOOLONG:
            return "Invalid filename.";
        case EMFILE:
        case ENFILE:
            return "Too many open files.";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return "File access denied.";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "Disk full.";
        default:
            return "I/O error " + std::to_string(code) + " (" + systemMessage(code) + ").";
    }
}

}  // namespace platform
