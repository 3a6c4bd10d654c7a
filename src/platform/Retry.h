// Calls that a signal may interrupt, retried until they are not.
#pragma once

#include <cerrno>

namespace platform {

// Retries a call that a signal interrupted; the result is the call's own.
template <typename Call>
auto retry(Call call) {
    decltype(call()) r;
    do r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace platform
