// Data compiled into the program; the library that holds a resource file
// initialises it (Q_INIT_RESOURCE) before its first read.
#pragma once

#include <string>

namespace platform {

// The bytes of the resource at `path` (":/Form1.json"); false with the
// reason in `error` when it cannot be opened or read.
bool readResource(const std::string& path, std::string& bytes, std::string& error);

}  // namespace platform
