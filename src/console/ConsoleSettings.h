// What a console run is started with: its settings, the sizes behind them,
// and its handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TGUI2Console;

enum class TPipeSize : std::uint8_t {
    ps1k,
    ps2k,
    ps4k,
    ps8k,
    ps16k,
    ps32k,
    ps64k,
    ps96K,
    ps128k,
    ps256k
};
enum class TBufferSize : std::uint8_t { bs256, bs512, bs1k, bs2k, bs4k, bs8k };
// Milliseconds, 10 to 10000.
using TTimeOutDelay = std::uint16_t;

std::size_t pipeBytes(TPipeSize size);
std::size_t bufferBytes(TBufferSize size);

// Copied whole by each worker when it is made: later changes reach the next
// run only.
struct TConsoleProperties {
    TTimeOutDelay TimeOutDelay = 50;
    TPipeSize PipeSize = TPipeSize::ps128k;
    TBufferSize BufferSize = TBufferSize::bs1k;
    bool AutoTerminate = false;
    std::string LogFile;
    // "NAME=value" entries, each ended by a NUL; empty: the variables of
    // this process as they are at Start.
    std::string Environment;
    std::string Application;
    std::string Command;
    // Output that ends with it and then falls silent is a question to the
    // user (OnPrompt); empty: none is looked for.
    std::string Prompt;
    std::string HomeDirectory;
};

using TStartEvent = std::function<void(TGUI2Console& Sender, const std::string& Command)>;
// A line is a view that holds while the handler runs.
using TSendLine = std::function<void(TGUI2Console& Sender, std::string_view Line)>;
using TPromptEvent = std::function<void(TGUI2Console& Sender, std::string_view Line)>;
using TTimeOut = std::function<void(TGUI2Console& Sender, bool& Kill)>;
using TPreTerminateEvent = std::function<void(TGUI2Console& Sender)>;
using TStatusEvent = std::function<void(TGUI2Console& Sender, const std::string& Status)>;
using TError = std::function<void(TGUI2Console& Sender, const std::string& Error)>;
using TDoneEvent = std::function<void(TGUI2Console& Sender)>;

// The handlers, copied with the settings.
struct TConsoleHandlers {
    TStartEvent OnStart;
    TSendLine OnLine;
    // Where it is set and no Prompt is looked for, a line that grows past a
    // megabyte without its end comes in pieces as they are read, and
    // OnLine then brings the rest of it (maybe empty) at its end: memory
    // stays flat however long a line a program writes.
    TSendLine OnLinePart;
    TPromptEvent OnPrompt;
    TTimeOut OnTimeOut;
    TPreTerminateEvent OnPreTerminate;
    TStatusEvent OnStatus;
    TError OnError;
    TDoneEvent OnDone;
};
