// The worker behind a console run: starts the program on pipes, reads and
// cuts its output, and hands every event to the owner's handlers on the main
// thread, one synchronised call at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/LineCutter.h"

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
    // serve(): for each synchronised call, and once when the body has
    // returned.
    void resume(std::function<void()> wake);
    // Asks the run to end; from any thread.
    void Terminate() { terminated_ = true; }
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
    // Main thread: runs the pending synchronised call, and the ones that
    // follow it closely.
    void serve();

private:
    void Execute();
    void readLoop();
    std::size_t readChunk();
    void idleStep();
    void deliver(const std::vector<std::string_view>& lines);
    void writeLog(std::string_view line);  // main thread, in a handler's call
    std::string commandLine() const;
    // Runs `call` on the main thread and waits for it; an exception thrown
    // there comes back here as EConsoleIOError.
    void sync(const std::function<void()>& call);
    // Main thread: runs the pending call, if there is one.
    bool runPending();

    TGUI2Console& owner_;
    const TConsoleProperties properties_;
    const TConsoleHandlers handlers_;
    bool detached_ = false;  // main thread only
    bool inCall_ = false;    // main thread only
    std::atomic<bool> terminated_{false};
    std::atomic<bool> doneReturned_{false};
    bool promptSeen_ = false;
    std::int32_t idleTime_ = 0;
    std::vector<char> buffer_;
    std::size_t chunkBytes_ = 0;
    TLineCutter cutter_;
    std::vector<std::string_view> lines_;  // views into the buffer or the cutter
    std::string logLine_;                  // a short line with its line end, for the log file
    std::unique_ptr<platform::TOutputStream> log_;
    std::unique_ptr<platform::TConsoleProcess> process_;
    std::vector<std::string> environment_;  // taken at creation when Environment is empty
    std::string program_;                   // found at creation
    std::vector<std::string> arguments_;

    // The synchronised call in flight, and the end of the body.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<const std::function<void()>*> pending_{nullptr};
    std::atomic<bool> served_{false};
    std::string pendingError_;
    bool finished_ = false;
    std::function<void()> wake_;
    std::thread thread_;
};
