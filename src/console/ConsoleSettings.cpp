// The bytes behind the size settings.
#include "console/ConsoleSettings.h"

// Both functions use the enum's value as a table index, so each table must keep its enum's order:
// ps96K, value 7, gives 98304.
std::size_t pipeBytes(TPipeSize size) {
    static constexpr std::size_t bytes[] = {1024,  2048,  4096,  8192,   16384,
                                            32768, 65536, 98304, 131072, 262144};
    return bytes[std::size_t(size)];
}

std::size_t bufferBytes(TBufferSize size) {
    static constexpr std::size_t bytes[] = {256, 512, 1024, 2048, 4096, 8192};
    return bytes[std::size_t(size)];
}
