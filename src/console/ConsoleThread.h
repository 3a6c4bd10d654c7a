// The worker behind a console run: starts the program on pipes, reads and
// cuts its output, and hands every event to the owner's handlers on the main
// thread: the lines in batches that it does not wait for, every other event
// as a synchronised call, all in one queue and so in their order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/LineCutter.h"
#include "platform/WakeUp.h"

namespace platform {
class TConsoleProcess;
class TFileLayer;
class TOutputStream;
}  // namespace platform

class TConsoleThread {
public:
    // On the main thread: copies the settings and the handlers, finds the
    // program and its arguments through `files`, and opens the log file (an
    // OnError at once when it cannot be made). The thread starts with
    // resume().
    TConsoleThread(TGUI2Console& owner, const TConsoleProperties& properties,
                   const TConsoleHandlers& handlers, platform::TFileLayer& files);
    // Waits for the thread, which must have finished or been told to stop.
    ~TConsoleThread();
    TConsoleThread(const TConsoleThread&) = delete;
    TConsoleThread& operator=(const TConsoleThread&) = delete;

    // Starts the body. `wake` asks the main thread, from the worker, to call
    // serve(): when lines or a synchronised call come to an empty queue, and
    // once when the body has returned.
    void resume(std::function<void()> wake);
    // Asks the run to end; from any thread. Lines not yet delivered are
    // not delivered any more.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // From now on no handler is called and no log line written (main thread).
    void setDetached() { detached_ = true; }
    // The OnDone handler has returned: the body is about to end.
    bool doneReturned() const { return doneReturned_; }
    bool finished() const;
    // Main thread: one of this worker's handlers is running now.
    bool inCall() const { return inCall_; }
    // Main thread: waits until the body has returned, carrying out its
    // synchronised calls meanwhile.
    void waitServing();
    // Main thread: delivers what the queue holds, line by line, and runs
    // its synchronised calls, for a few milliseconds at most; what is left
    // then comes at the next turn of the event loop.
    void serve();

private:
    using TClock = std::chrono::steady_clock;

    // Lines cut on the worker, in memory of their own: the cutter's lines
    // hold only until its next cut.
    struct TLineBatch {
        std::string bytes;                // short lines, one after another
        std::vector<std::uint32_t> ends;  // where each of them ends in `bytes`
        TGrowingBytes whole;              // or one long line, in the cutter's memory taken over
        std::size_t wholeSize = 0;
        bool endsInPiece = false;  // the last line of `bytes` is a piece of one that goes on
        std::size_t next = 0;      // the first line not yet delivered
        std::size_t count() const { return wholeSize > 0 ? 1 : ends.size(); }
        std::string_view line(std::size_t i) const;
        std::size_t footprint() const;
        void clear();
    };
    // One entry of the queue to the main thread: lines, or a call.
    struct TItem {
        std::unique_ptr<TLineBatch> lines;
        const std::function<void()>* call = nullptr;
    };

    void Execute();
    void readLoop();
    std::size_t readChunk();
    void cut(std::string_view bytes);
    // Adds the unfinished line's bytes to the batch as a piece, where
    // pieces are wanted and the line is long enough to go in pieces.
    void addPiece();
    void idleStep();
    // How long loop A may wait for output: -1 while no handler hears of
    // silence.
    int waitMs() const;
    TClock::duration timeOutPeriod() const;
    TLineBatch& batch();
    // Queues the batch being filled, if it holds lines.
    void sendBatch();
    // Queues `item` and wakes the main thread if it is not at the queue
    // already; waits first while the queue is full. A handler's failure
    // not yet told to the worker comes out here as EConsoleIOError.
    void push(TItem item);
    // Runs `call` on the main thread after every line queued before it, and
    // waits for it; an exception thrown there comes back here as
    // EConsoleIOError.
    void sync(const std::function<void()>& call);
    // Main thread: delivers the batch's lines until it is done (true) or
    // `giveBack` has passed (false, lines left).
    bool deliver(TLineBatch& batch, TClock::time_point giveBack);
    void answer(const std::function<void()>& call);  // main thread
    // Main thread, gathered for one write; a piece goes without a line end.
    void logLine(std::string_view line, bool endsLine = true);
    void flushLog();  // main thread

    std::string commandLine() const;

    TGUI2Console& owner_;
    const TConsoleProperties properties_;
    const TConsoleHandlers handlers_;
    const bool piecesWanted_;
    bool detached_ = false;     // main thread only
    bool inCall_ = false;       // main thread only
    bool serving_ = false;      // main thread only
    bool linesFailed_ = false;  // main thread only: a line's handler failed
    std::atomic<bool> terminated_{false};
    platform::TSignalFd stop_;  // raised with terminated_, for the worker's wait
    std::atomic<bool> doneReturned_{false};
    bool promptSeen_ = false;
    TClock::time_point silentSince_;
    std::vector<char> buffer_;
    TLineCutter cutter_;
    std::unique_ptr<TLineBatch> batch_;  // being filled by the worker
    std::string logBytes_;               // lines with their line ends, for one write
    std::unique_ptr<platform::TOutputStream> log_;
    std::unique_ptr<platform::TConsoleProcess> process_;
    std::vector<std::string> environment_;  // taken at creation when Environment is empty
    std::string program_;                   // found at creation
    std::vector<std::string> arguments_;

    // The queue between the threads, the call's answer, and the end of the
    // body.
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // for the main thread: an item came, or the end
    std::condition_variable room_;     // for the worker: room in the queue, or an answer
    std::deque<TItem> queue_;
    std::size_t queuedBytes_ = 0;
    bool workerWaits_ = false;  // for room in the queue
    std::vector<std::unique_ptr<TLineBatch>> spare_;
    bool looking_ = false;  // the main thread comes to the queue again without a wake-up
    bool answered_ = false;
    std::string answerError_;
    std::string lineError_;  // a line's handler failed; not yet told to the worker
    bool finished_ = false;
    std::function<void()> wake_;
    std::thread thread_;
};
