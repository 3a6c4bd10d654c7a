// The worker's run: pipes, program, read loop, line cutting, time-outs, end.
#include "console/ConsoleThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "console/CommandSplit.h"
#include "console/ConsoleErrors.h"
#include "console/GUI2Console.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/OutputStream.h"
#include "platform/Process.h"

namespace {

constexpr int kStepMs = 5;  // loop A's wait, and the idle time of an empty peek
// How long each side spins for the other before it sleeps.
constexpr auto kNextCallWait = std::chrono::microseconds(100);
constexpr auto kAnswerWait = std::chrono::microseconds(200);
// One read takes up to this much of what waits in the pipe; it is still cut
// and delivered in pieces of the buffer's size, so that each handler's call
// stays as short as the setting makes it, with a third of the system calls
// per byte of a 1 KB buffer gone.
constexpr std::size_t kReadBytes = 64 * 1024;
// Log lines shorter than this are joined to their line end for one write.
constexpr std::size_t kLogJoinLimit = 64 * 1024;

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until `done()` or `limit` has passed; the clock is read now and
// then only, as it costs more than a test of the flag.
template <typename Done>
bool spinUntil(Done done, std::chrono::microseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            spinPause();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

// The variables of a non-empty Environment block: entries ended by NUL.
std::vector<std::string> blockEntries(const std::string& block) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) end = block.size();
        if (end > start) out.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string variable(const std::vector<std::string>& entries, const std::string& name) {
    for (const std::string& e : entries)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
            return e.substr(name.size() + 1);
    return "";
}

}  // namespace

TConsoleThread::TConsoleThread(TGUI2Console& owner, const TConsoleProperties& properties,
                               const TConsoleHandlers& handlers, platform::TFileLayer& files)
    : owner_(owner), properties_(properties), handlers_(handlers) {
    // What the run needs of this process is copied now, on the main thread.
    environment_ = properties_.Environment.empty() ? platform::processEnvironment().entries()
                                                   : blockEntries(properties_.Environment);
    // The program: its name found as a console finds it, the arguments
    // that name files in another letter case or with "\" given as those
    // files; the file layer is the owner's, used on its thread.
    platform::TProgramCall call =
        files.programCall(splitCommandLine(commandLine()), variable(environment_, "PATH"));
    if (!properties_.Application.empty()) call.program = files.resolve(properties_.Application);
    // A name no search found is tried as written, unless it names a network
    // share, which must fail rather than start a local program of its path.
    if (call.program.empty() && !call.arguments.empty() &&
        !platform::isNetworkPath(call.arguments[0]))
        call.program = call.arguments[0];
    if (call.arguments.empty()) call.arguments.push_back(call.program);
    program_ = std::move(call.program);
    arguments_ = std::move(call.arguments);
    if (!properties_.LogFile.empty()) {
        int error = 0;
        log_ = platform::TOutputStream::create(properties_.LogFile, error);
        if (!log_ && handlers_.OnError)
            handlers_.OnError(owner_, "Cannot create file \"" + properties_.LogFile + "\". " +
                                          platform::systemMessage(error));
    }
}

TConsoleThread::~TConsoleThread() {
    if (thread_.joinable()) {
        Terminate();
        waitServing();
        thread_.join();
    }
}

void TConsoleThread::resume(std::function<void()> wake) {
    wake_ = std::move(wake);
    thread_ = std::thread([this] { Execute(); });
}

bool TConsoleThread::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void TConsoleThread::waitServing() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return pending_.load() != nullptr || finished_; });
        if (finished_) return;
        lock.unlock();
        serve();
        lock.lock();
    }
}

bool TConsoleThread::runPending() {
    const std::function<void()>* call = pending_.exchange(nullptr);
    if (!call) return false;
    std::string error;
    inCall_ = true;
    try {
        (*call)();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error in a handler";
    }
    inCall_ = false;
    std::lock_guard lock(mutex_);
    pendingError_ = std::move(error);
    served_ = true;
    changed_.notify_all();
    return true;
}

void TConsoleThread::serve() {
    // While output streams, the next call comes within microseconds: it is
    // taken here rather than after a round through the event loop and a
    // sleep of both threads. The event loop gets its turn at least every
    // few milliseconds, for painting and for "Stop".
    const auto giveBack = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (runPending()) {
        spinUntil([this] { return pending_.load() != nullptr; }, kNextCallWait);
        if (std::chrono::steady_clock::now() >= giveBack) return;
    }
}

void TConsoleThread::sync(const std::function<void()>& call) {
    {
        std::lock_guard lock(mutex_);
        served_ = false;
        pending_ = &call;
        changed_.notify_all();  // a main thread in waitServing takes it at once
    }
    wake_();
    // A main thread that is serving answers within microseconds.
    spinUntil([this] { return served_.load(); }, kAnswerWait);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return served_.load(); });
    if (!pendingError_.empty()) {
        std::string error;
        error.swap(pendingError_);
        throw EConsoleIOError(error);
    }
}

std::string TConsoleThread::commandLine() const {
    if (!properties_.Application.empty() && !properties_.Command.empty())
        return properties_.Application + " " + properties_.Command;
    return properties_.Command;
}

void TConsoleThread::Execute() {
    try {
        chunkBytes_ = bufferBytes(properties_.BufferSize);
        buffer_.assign(std::max(chunkBytes_, kReadBytes), '\0');
        const std::string command = commandLine();
        if (handlers_.OnStart)
            sync([&] {
                if (!detached_) handlers_.OnStart(owner_, command);
            });
        int error = 0;
        bool pipeFailed = false;
        process_ = platform::TConsoleProcess::start(
            {program_, arguments_, properties_.HomeDirectory, environment_},
            pipeBytes(properties_.PipeSize), error, pipeFailed);
        if (!process_) {
            if (pipeFailed) throw EPipeCreate(error);
            throw EProcessCreate(error);
        }
        readLoop();
        if (handlers_.OnPreTerminate)
            sync([&] {
                if (!detached_) handlers_.OnPreTerminate(owner_);
            });
        if (handlers_.OnStatus)
            sync([&] {
                if (!detached_) handlers_.OnStatus(owner_, "Normal Thread Termination");
            });
        process_->kill();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (handlers_.OnError) {
            try {
                sync([&] {
                    if (!detached_) handlers_.OnError(owner_, message);
                });
            } catch (const std::exception&) {
                // The handler that reports errors failed itself: nothing
                // is left to tell.
            }
        }
    }
    // A program is never left running behind its worker, on any path.
    process_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    try {
        sync([&] {
            if (!detached_ && handlers_.OnDone) handlers_.OnDone(owner_);
            // Set on the main thread as the handler returns: a Start right
            // after it must find this worker done, not still running.
            doneReturned_ = true;
        });
    } catch (const std::exception&) {
        // OnDone is the last word; its failure changes nothing.
    }
    doneReturned_ = true;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    wake_();
}

void TConsoleThread::readLoop() {
    idleTime_ = 0;
    cutter_.clearTail();
    for (;;) {  // while the program runs
        readChunk();
        int error = 0;
        const int ended = process_->waitEnded(kStepMs, error);
        if (ended < 0) throw EWaitError(error);
        if (ended == 1 || terminated_) break;
    }
    if (terminated_) return;
    for (;;) {  // what the ended program left in the pipe
        const std::size_t n = readChunk();
        if (n < buffer_.size() || terminated_) break;
    }
    // The program ended by itself: its last line counts even without a line
    // end.
    if (!terminated_ && !cutter_.tail().empty()) {
        lines_.clear();
        cutter_.cut("\n", lines_);
        deliver(lines_);
    }
}

std::size_t TConsoleThread::readChunk() {
    if (process_->available() == 0) {
        idleStep();
        return 0;
    }
    idleTime_ = 0;
    int error = 0;
    const long n = process_->read(buffer_.data(), buffer_.size(), error);
    if (n <= 0) return 0;
    const std::string_view read(buffer_.data(), std::size_t(n));
    for (std::size_t at = 0; at < read.size() && !terminated_; at += chunkBytes_) {
        lines_.clear();
        cutter_.cut(read.substr(at, chunkBytes_), lines_);
        deliver(lines_);
    }
    // The unfinished line stays in the cutter alone: a program that writes
    // megabytes without a line end costs one copy of them, not one per chunk.
    if (!cutter_.tail().empty()) promptSeen_ = endsWithPrompt(cutter_.tail(), properties_.Prompt);
    return std::size_t(n);
}

void TConsoleThread::deliver(const std::vector<std::string_view>& lines) {
    if (lines.empty()) return;
    // The lines of a chunk go over in one synchronised call, one by one.
    std::size_t delivered = 0;
    sync([&] {
        for (std::string_view line : lines) {
            if (terminated_) break;
            ++delivered;
            if (detached_ || !handlers_.OnLine) continue;
            if (log_) writeLog(line);
            handlers_.OnLine(owner_, line);
        }
    });
    if (delivered > 0) promptSeen_ = endsWithPrompt(lines[delivered - 1], properties_.Prompt);
}

void TConsoleThread::writeLog(std::string_view line) {
    // A short line goes out with its line end in one write; a long one is
    // not copied for it.
    if (line.size() < kLogJoinLimit) {
        logLine_.assign(line);
        logLine_ += "\r\n";
        log_->write(logLine_);
    } else {
        log_->write(line);
        log_->write("\r\n");
    }
}

void TConsoleThread::idleStep() {
    idleTime_ += kStepMs;
    if (idleTime_ < std::int32_t(properties_.TimeOutDelay)) return;
    idleTime_ = 0;
    if (promptSeen_) {
        // The prompt is the unfinished line, or none when the last chunk
        // ended with its line; the cutter keeps it while the handler runs.
        const std::string_view line = cutter_.tail();
        if (handlers_.OnPrompt)
            sync([&] {
                if (!detached_) handlers_.OnPrompt(owner_, line);
            });
        promptSeen_ = false;
    } else if (properties_.AutoTerminate) {
        Terminate();
    } else if (handlers_.OnTimeOut) {
        bool kill = false;
        sync([&] {
            if (!detached_) handlers_.OnTimeOut(owner_, kill);
        });
        if (kill) Terminate();
    }
}
