// Saving the log: its whole text with LF line ends, written from the store's
// blocks in large writes to a temporary file that takes the chosen name only
// once it is whole.
#pragma once

#include <string>

#include "colorlog/TextStore.h"

// False with an errno value in `error`; the file at `path` is then as it was.
bool saveLog(const TTextStore& store, const std::string& path, int& error);
