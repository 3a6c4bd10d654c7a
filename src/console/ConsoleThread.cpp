// The worker's run: pipes, program, read loop, line cutting, time-outs, end.
#include "console/ConsoleThread.h"

#include <algorithm>
#include <chrono>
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

// A time-out step comes after this many milliseconds of silence, or a
// multiple of it: the first at or above TimeOutDelay.
constexpr int kStepMs = 5;
// One read takes up to this much of what waits in the pipe, and is cut
// whole: a line rarely spans two reads, and crosses into the cutter's memory
// only then.
constexpr std::size_t kReadBytes = 64 * 1024;
// Bytes of lines the main thread may be behind by before the worker waits
// for it, and so the program for the worker: memory stays flat however long
// the main thread is busy. A few reads' worth: more only holds more, as a
// main thread that keeps up never lets the queue grow.
constexpr std::size_t kQueueLimit = 256 * 1024;
// A worker that waited for room goes on once the queue is down to this:
// one wake-up of it per two reads delivered, not one per batch, and lines
// enough left to cover the wake-up.
constexpr std::size_t kQueueResume = kQueueLimit / 2;
// A line begun in earlier reads and at least this long goes over in the
// cutter's memory, not copied.
constexpr std::size_t kAdoptBytes = 64 * 1024;
// A line that has grown to this without its end goes on in pieces, where
// they are wanted: a line of a hundred megabytes is then never held.
constexpr std::size_t kPieceBytes = 1024 * 1024;
// Log lines shorter than this are gathered with their line ends.
constexpr std::size_t kLogJoinLimit = 64 * 1024;
// How long the main thread delivers before the event loop gets its turn,
// for painting and for "Stop"; the clock is read once per this many lines.
constexpr auto kGiveBack = std::chrono::milliseconds(5);
constexpr std::size_t kLinesPerClock = 64;
constexpr std::size_t kSpareBatches = 4;
constexpr std::size_t kSpareBytes = 256 * 1024;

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
    : owner_(owner),
      properties_(properties),
      handlers_(handlers),
      // A prompt is looked for at the end of the unfinished line, which
      // must then stay whole.
      piecesWanted_(handlers_.OnLine && handlers_.OnLinePart && properties_.Prompt.empty()) {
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

void TConsoleThread::Terminate() {
    terminated_ = true;
    stop_.raise();
}

bool TConsoleThread::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::string_view TConsoleThread::TLineBatch::line(std::size_t i) const {
    if (wholeSize > 0) return whole.view().substr(0, wholeSize);
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(start, ends[i] - start);
}

std::size_t TConsoleThread::TLineBatch::footprint() const {
    return bytes.size() + ends.size() * sizeof(std::uint32_t) + wholeSize;
}

void TConsoleThread::TLineBatch::clear() {
    bytes.clear();
    ends.clear();
    whole.release();
    wholeSize = 0;
    endsInPiece = false;
    next = 0;
}

void TConsoleThread::waitServing() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || finished_; });
        if (finished_) return;
        lock.unlock();
        serve();
        lock.lock();
    }
}

void TConsoleThread::serve() {
    // A handler's own event loop (a box it opens) must not deliver the
    // lines that follow the one it is handling.
    if (serving_) return;
    serving_ = true;
    struct TServed {
        bool& serving;
        ~TServed() { serving = false; }
    } served{serving_};
    const auto giveBack = TClock::now() + kGiveBack;
    std::unique_lock lock(mutex_);
    bool first = true;
    while (!queue_.empty()) {
        if (!first && TClock::now() >= giveBack) {
            // Still looking: the wake-up is our own, for the next turn.
            lock.unlock();
            wake_();
            return;
        }
        first = false;
        TItem item = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (item.call) {
            answer(*item.call);
            lock.lock();
            continue;
        }
        const bool whole = deliver(*item.lines, giveBack);
        lock.lock();
        if (!whole) {
            queue_.push_front(std::move(item));
            continue;
        }
        queuedBytes_ -= item.lines->footprint();
        if (spare_.size() < kSpareBatches && item.lines->bytes.capacity() <= kSpareBytes) {
            item.lines->clear();
            spare_.push_back(std::move(item.lines));
        }
        if (workerWaits_ && queuedBytes_ <= kQueueResume) room_.notify_all();
    }
    looking_ = false;
}

bool TConsoleThread::deliver(TLineBatch& batch, TClock::time_point giveBack) {
    const std::size_t count = batch.count();
    std::size_t sinceClock = 0;
    while (batch.next < count) {
        // A stop, or a handler that failed, ends the delivery of every line
        // still waiting.
        if (terminated_ || linesFailed_) {
            batch.next = count;
            break;
        }
        if (++sinceClock == kLinesPerClock) {
            sinceClock = 0;
            if (TClock::now() >= giveBack) {
                flushLog();
                return false;
            }
        }
        const bool piece = batch.endsInPiece && batch.next + 1 == count;
        const std::string_view line = batch.line(batch.next++);
        if (detached_ || !handlers_.OnLine) continue;
        if (log_) logLine(line, !piece);
        std::string error;
        inCall_ = true;
        try {
            (piece ? handlers_.OnLinePart : handlers_.OnLine)(owner_, line);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unknown error in a handler";
        }
        inCall_ = false;
        if (!error.empty()) {
            linesFailed_ = true;
            std::lock_guard lock(mutex_);
            lineError_ = std::move(error);
            room_.notify_all();
        }
    }
    flushLog();
    return true;
}

void TConsoleThread::answer(const std::function<void()>& call) {
    std::string error;
    {
        // A line's handler failed after the worker had queued this call:
        // the call is that failure's answer instead.
        std::lock_guard lock(mutex_);
        error.swap(lineError_);
    }
    if (error.empty()) {
        inCall_ = true;
        try {
            call();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unknown error in a handler";
        }
        inCall_ = false;
    }
    std::lock_guard lock(mutex_);
    answerError_ = std::move(error);
    answered_ = true;
    room_.notify_all();
}

void TConsoleThread::logLine(std::string_view line, bool endsLine) {
    if (line.size() < kLogJoinLimit) {
        logBytes_.append(line);
        if (endsLine) logBytes_ += "\r\n";
        if (logBytes_.size() >= kLogJoinLimit) flushLog();
        return;
    }
    // A long one is not copied for it.
    flushLog();
    log_->write(line);
    if (endsLine) log_->write("\r\n");
}

void TConsoleThread::flushLog() {
    if (logBytes_.empty()) return;
    log_->write(logBytes_);
    logBytes_.clear();
}

TConsoleThread::TLineBatch& TConsoleThread::batch() {
    if (!batch_) {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            batch_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!batch_) batch_ = std::make_unique<TLineBatch>();
    return *batch_;
}

void TConsoleThread::sendBatch() {
    if (!batch_ || batch_->count() == 0) return;
    push({std::move(batch_), nullptr});
}

void TConsoleThread::push(TItem item) {
    const std::size_t bytes = item.lines ? item.lines->footprint() : 0;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        if (bytes > 0 && queuedBytes_ >= kQueueLimit && lineError_.empty()) {
            workerWaits_ = true;
            room_.wait(lock, [&] { return queuedBytes_ <= kQueueResume || !lineError_.empty(); });
            workerWaits_ = false;
        }
        if (!lineError_.empty()) {
            std::string error;
            error.swap(lineError_);
            throw EConsoleIOError(error);
        }
        queue_.push_back(std::move(item));
        queuedBytes_ += bytes;
        wake = !looking_;
        looking_ = true;
    }
    if (!wake) return;
    changed_.notify_all();  // a main thread in waitServing
    wake_();
}

void TConsoleThread::sync(const std::function<void()>& call) {
    {
        std::lock_guard lock(mutex_);
        answered_ = false;
    }
    push({nullptr, &call});
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return answered_; });
    if (!answerError_.empty()) {
        std::string error;
        error.swap(answerError_);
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
        buffer_.assign(std::max(bufferBytes(properties_.BufferSize), kReadBytes), '\0');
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
    batch_.reset();  // lines of a failed run that never went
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
    silentSince_ = TClock::now();
    cutter_.clearTail();
    for (;;) {  // while the program runs
        readChunk();
        int error = 0;
        // Blocks until output comes, the program ends, a stop comes or a
        // handler is due to hear of the silence: a silent program costs no
        // wake-up.
        const int ended = process_->waitEnded(waitMs(), error, stop_.fd());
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
    if (!terminated_ && (!cutter_.tail().empty() || cutter_.lineOpen())) {
        cut("\n");
        sendBatch();
    }
}

std::size_t TConsoleThread::readChunk() {
    if (process_->available() == 0) {
        idleStep();
        return 0;
    }
    silentSince_ = TClock::now();
    int error = 0;
    const long n = process_->read(buffer_.data(), buffer_.size(), error);
    if (n <= 0) return 0;
    cut(std::string_view(buffer_.data(), std::size_t(n)));
    addPiece();
    sendBatch();
    // The unfinished line stays in the cutter alone: a program that writes
    // megabytes without a line end costs one copy of them, not one per read.
    if (!cutter_.tail().empty()) promptSeen_ = endsWithPrompt(cutter_.tail(), properties_.Prompt);
    return std::size_t(n);
}

void TConsoleThread::cut(std::string_view bytes) {
    // Kept here until the cut is done: a member written for every line would
    // share its cache line with what the main thread writes for every line.
    bool prompt = promptSeen_;
    const bool prompts = !properties_.Prompt.empty();
    cutter_.cut(bytes, [&](std::string_view line) {
        // Asked before the line's memory may go to the main thread.
        if (prompts) prompt = endsWithPrompt(line, properties_.Prompt);
        if (line.size() >= kAdoptBytes && !cutter_.completed().empty() &&
            line.data() == cutter_.completed().data()) {
            sendBatch();
            TLineBatch& whole = batch();
            whole.whole = cutter_.takeCompleted();
            whole.wholeSize = line.size();
            sendBatch();
            return;
        }
        TLineBatch& to = batch();
        to.bytes.append(line);
        to.ends.push_back(std::uint32_t(to.bytes.size()));
    });
    promptSeen_ = prompt;
}

void TConsoleThread::addPiece() {
    if (!piecesWanted_) return;
    const std::string_view piece = cutter_.takePiece(kPieceBytes);
    if (piece.empty()) return;
    TLineBatch& to = batch();
    to.bytes.append(piece);
    to.ends.push_back(std::uint32_t(to.bytes.size()));
    to.endsInPiece = true;
}

TConsoleThread::TClock::duration TConsoleThread::timeOutPeriod() const {
    const int steps = (int(properties_.TimeOutDelay) + kStepMs - 1) / kStepMs;
    return std::chrono::milliseconds(std::max(steps, 1) * kStepMs);
}

int TConsoleThread::waitMs() const {
    // Silence matters only where someone hears of it.
    const bool heard =
        properties_.AutoTerminate || handlers_.OnTimeOut || (promptSeen_ && handlers_.OnPrompt);
    if (!heard) return -1;
    const auto left = timeOutPeriod() - (TClock::now() - silentSince_);
    if (left <= TClock::duration::zero()) return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void TConsoleThread::idleStep() {
    const auto now = TClock::now();
    if (now - silentSince_ < timeOutPeriod()) return;
    silentSince_ = now;
    if (promptSeen_) {
        // The prompt is the unfinished line, or none when the last read
        // ended with its line; the cutter keeps it while the handler runs.
        const std::string_view line = cutter_.tail();
        if (handlers_.OnPrompt)
            sync([&] {
                if (!detached_) handlers_.OnPrompt(owner_, line);
            });
        promptSeen_ = false;
    } else if (properties_.AutoTerminate) {
        // The lines read before the silence are delivered first, as they
        // were when each went over in a call of its own.
        sync([] {});
        Terminate();
    } else if (handlers_.OnTimeOut) {
        bool kill = false;
        sync([&] {
            if (!detached_) handlers_.OnTimeOut(owner_, kill);
        });
        if (kill) Terminate();
    }
}
