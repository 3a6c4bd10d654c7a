// The console block of RUNDOS over the console component.
#include "runner/ConsoleBlock.h"

#include <algorithm>
#include <utility>

#include "console/GUI2Console.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Timer.h"
#include "runner/Progress.h"

TConsoleBlock::TConsoleBlock(TLog log, std::function<void()> released, platform::TFileLayer& files,
                             const platform::TEnvironment& environment,
                             const platform::TClock& clock, TShowProgress progress)
    : log_(std::move(log)),
      released_(std::move(released)),
      environment_(environment),
      clock_(clock),
      progress_(std::move(progress)),
      progressTimer_(std::make_unique<platform::TTimer>()),
      console_(std::make_unique<TGUI2Console>()) {
    progressTimer_->setInterval(std::uint32_t(kConsoleProgressEvery.count()));
    QObject::connect(progressTimer_.get(), &platform::TTimer::OnTimer, progressTimer_.get(),
                     [this] { showProgress(); });
    console_->setObjectName("Console1");
    console_->setFiles(files);
    TConsoleProperties& settings = console_->properties();
    settings.AutoTerminate = false;
    settings.PipeSize = TPipeSize::ps256k;
    settings.BufferSize = TBufferSize::bs1k;
    settings.TimeOutDelay = 50;
    console_->handlers().OnLine = [this](TGUI2Console&, std::string_view line) {
        if (std::exchange(lineInPieces_, false)) {
            log_("<: ", line, TLinePiece::Last);
            return;
        }
        ++lines_;
        log_("<: ", line, TLinePiece::Whole);
    };
    console_->handlers().OnLinePart = [this](TGUI2Console&, std::string_view piece) {
        if (!std::exchange(lineInPieces_, true)) ++lines_;
        log_("<: ", piece, TLinePiece::Piece);
    };
}

TConsoleBlock::~TConsoleBlock() = default;

void TConsoleBlock::start(const std::string& command) {
    console_->properties().Command = command;
    // The variables as SET has left them, in the block the component takes.
    std::string variables;
    for (const std::string& entry : environment_.entries()) variables += entry + '\0';
    console_->properties().Environment = std::move(variables);
    log_({}, "<: DOS Console", TLinePiece::Whole);
    const unsigned block = ++blocks_;
    // Each block's end knows which block it closes: only the one that holds
    // the wait may end it.
    console_->handlers().OnDone = [this, block](TGUI2Console&) { done(block); };
    waitingBlock_ = block;
    lines_ = linesShown_ = 0;
    lineInPieces_ = false;
    started_ = clock_.monotonic();
    progressTimer_->setInterval(std::uint32_t(kConsoleProgressEvery.count()));
    // Nobody to show it to, no timer to wake the program for it.
    progressTimer_->setEnabled(progress_ && (!progressWanted_ || progressWanted_()));
    console_->Start();
}

void TConsoleBlock::stop() {
    console_->Stop();
    waitingBlock_ = 0;
}

bool TConsoleBlock::programRunning() const {
    return console_->Running();
}

void TConsoleBlock::waitForEnd() {
    console_->WaitForEnd();
}

void TConsoleBlock::showProgress() {
    const std::chrono::milliseconds elapsed = clock_.monotonic() - started_;
    const std::chrono::milliseconds intoStep = elapsed % kConsoleTimeStep;
    TWorkProgress progress;
    progress.kind = TWorkProgress::TKind::Console;
    progress.elapsed = elapsed - intoStep;
    progress.lines = lines_;
    if (progress_) progress_(progress);
    const bool linesCame = lines_ != linesShown_;
    linesShown_ = lines_;
    const std::chrono::milliseconds next =
        linesCame ? kConsoleProgressEvery : kConsoleTimeStep - intoStep;
    progressTimer_->setInterval(std::uint32_t(std::max<std::int64_t>(next.count(), 1)));
}

void TConsoleBlock::done(unsigned block) {
    // A program that ends (stopped or not) has nothing more to show; the
    // late end of one stopped before the last block's start is not the
    // last block's.
    if (block == blocks_ && progressTimer_->Enabled()) {
        progressTimer_->setEnabled(false);
        if (progress_) progress_(TWorkProgress{});
    }
    if (block == waitingBlock_) {
        waitingBlock_ = 0;
        released_();
    }
    // A line a stop cut short stays unfinished; the log ends it.
    lineInPieces_ = false;
    log_({}, "DOS Console :>", TLinePiece::Whole);
}
