// A run: its start, the line pump, the action button's offers, halts and
// ends, and running the script again.
#include "runner/ScriptRun.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <utility>

#include "platform/Ascii.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/Timer.h"
#include "runner/Commands.h"
#include "runner/ConsoleBlock.h"
#include "runner/FormDesign.h"

TScriptRun::TScriptRun(platform::TCommandLine commandLine, TRunnerServices services,
                       QObject* parent)
    : QObject(parent),
      TRunContext(services.environment),
      commandLine_(std::move(commandLine)),
      services_(services),
      pumpTimer_(std::make_unique<platform::TTimer>()),
      repeatTimer_(std::make_unique<platform::TTimer>()),
      consoleBlock_(std::make_unique<TConsoleBlock>(
          [this](std::string_view mark, std::string_view text, TLinePiece piece) {
              logPiece(mark, text, piece);
          },
          [this] {
              state_.Waiting = false;
              resumePump();
          },
          services.files, services.environment, services.clock,
          [this](const TWorkProgress& progress) { showProgress(progress); })) {
    consoleBlock_->showProgressOnlyWhen([this] {
        return isSignalConnected(QMetaMethod::fromSignal(&TScriptRun::progressChanged));
    });
    const TFormDesign& d = TFormDesign::instance();
    pumpTimer_->setObjectName("Timer1");
    pumpTimer_->setInterval(std::uint32_t(d.integer("Timer1", "interval")));
    pumpTimer_->setEnabled(d.flag("Timer1", "enabled"));
    connect(pumpTimer_.get(), &platform::TTimer::OnTimer, this, &TScriptRun::pumpTick);

    repeatTimer_->setObjectName("Timer2");
    repeatTimer_->setEnabled(d.flag("Timer2", "enabled"));
    connect(repeatTimer_.get(), &platform::TTimer::OnTimer, this, [this] {
        emit repeatDue();
        runNow();
    });

    iconIndex_ = d.integer("Tray1", "imageIndex");
    state_.StartPending = true;
    scriptPath_ = services_.files.anchored(commandLine_.ParamCount() > 0 ? commandLine_.ParamStr(1)
                                                                         : defaultScript());
}

TScriptRun::~TScriptRun() = default;

std::string TLogLine::whole() const {
    std::string line;
    line.reserve(mark.size() + text.size());
    return line.append(mark).append(text);
}

platform::TInstant TLogLine::loggedAt() const {
    if (!loggedAt_) loggedAt_ = clock_->now();
    return *loggedAt_;
}

const std::string& TLogLine::stamp() const {
    if (stamp_.empty()) stamp_ = platform::localTimeStamp(loggedAt());
    return stamp_;
}

void TScriptRun::log(std::string_view text) {
    logMarked({}, text);
}

void TScriptRun::logPiece(std::string_view mark, std::string_view text, TLinePiece piece) {
    if (piece == TLinePiece::Last && lineInPieces_) {
        endPiecedLine(text);
        return;
    }
    // Pieces are never joined to a line logged between them.
    if (piece == TLinePiece::Whole && lineInPieces_) endPiecedLine({});
    if (piece != TLinePiece::Piece) {
        const TLogLine line(mark, text, services_.clock);
        for (auto& sink : logSinks_) sink.take(line);
        return;
    }
    TLogLine line(lineInPieces_ ? std::string_view() : mark, text, services_.clock);
    line.continued = lineInPieces_;
    line.goesOn = true;
    if (!lineInPieces_) piecedMark_ = mark;
    lineInPieces_ = true;
    if (wholeSinks_) piecedText_.append(text);
    for (auto& sink : logSinks_)
        if (sink.takesPieces) sink.take(line);
}

void TScriptRun::endPiecedLine(std::string_view text) {
    lineInPieces_ = false;
    TLogLine last({}, text, services_.clock);
    last.continued = true;
    std::optional<TLogLine> whole;
    if (wholeSinks_) {
        piecedText_.append(text);
        whole.emplace(piecedMark_, piecedText_.view(), services_.clock);
    }
    for (auto& sink : logSinks_) {
        if (sink.takesPieces)
            sink.take(last);
        else if (whole)
            sink.take(*whole);
    }
    piecedText_.release();
}

void TScriptRun::addLogSink(std::function<void(const TLogLine&)> sink, bool takesPieces) {
    logSinks_.push_back({std::move(sink), takesPieces});
    wholeSinks_ = wholeSinks_ || !takesPieces;
}

TScriptRun::TActivity TScriptRun::activity() const {
    if (ended_) return TActivity::Ended;
    // "Stop" stays offered after its program has ended: what counts is
    // whether a block still holds the pump.
    if (offer_ == TClickOffer::Stop && consoleBlock_->holdsWait())
        return TActivity::RunningConsoleProgram;
    if (offer_ == TClickOffer::Continue || offer_ == TClickOffer::Close ||
        offer_ == TClickOffer::Ok)
        return TActivity::WaitingForClick;
    if (halted_) return TActivity::Halted;
    if (pumpTimer_->Enabled() || pumpHeld_) return TActivity::Running;
    if (repeatTimer_->Enabled()) return TActivity::WaitingForRepeat;
    return TActivity::Idle;
}

void TScriptRun::start() {
    if (repeatTimer_->Enabled() || !state_.StartPending) return;
    state_.StartPending = false;
    beginRun();
    log("Pimbrel start...");
    std::string name = commandLine_.ParamStr(1);
    log(name);
    if (commandLine_.ParamCount() == 0) {
        log("ERROR: There are no parameters found");
        name = defaultScript();
        log("Try to find " + name);
    }
    if (name == "/?") {
        log("Quick help:");
        for (const std::string& line : quickHelp()) log(line);
        log("Have a nice job!");
        offerClick(TClickOffer::Ok);
        state_.Ready = true;
        state_.Finished = false;
        state_.Waiting = false;
        return;
    }
    if (!enterScriptFolder()) return;
    // The file named at the start, wherever GOTODIR has gone since; its
    // letter case is looked up again, as the file may be new.
    if (!state_.ScriptFile.open(services_.files.resolve(scriptPath_))) {
        const std::string& self = commandLine_.programPath;
        log("ERROR: Can not find " + name);
        log("NOTE: Type \"" + self.substr(std::size_t(rpos(self, '/'))) +
            " /?\" for the quick help");
        log("Script halt");
        if (commandLine_.ParamCount() == 0) emit associationOffered();
        halted_ = true;
        emit halted();
        return;
    }
    pumpHeld_ = false;
    pumpTimer_->setEnabled(true);
    state_.Ready = true;
    state_.Finished = false;
    state_.Waiting = false;
}

bool TScriptRun::enterScriptFolder() {
    if (!enterScriptFolder_) return true;
    // Once only: GOTODIR's folder holds for the runs after the first, as it
    // does without the option. A script asked to run in its folder never
    // runs anywhere else, so a failure halts this run and the next tries
    // again.
    const std::string folder = platform::folderPart(scriptPath_);
    int error = 0;
    if (!services_.files.setCurrentFolder(folder, error)) {
        log("ERROR: Can not enter the script's folder " + platform::controlsShown(folder) + ": " +
            platform::systemMessage(error));
        haltRun();
        return false;
    }
    enterScriptFolder_ = false;
    return true;
}

std::string TScriptRun::defaultScript() const {
    // Beside the program: its path with ".pmb" in place of its extension,
    // or appended when it has none.
    const std::string& self = commandLine_.programPath;
    int slash = rpos(self, '/');
    int dot = rpos(self, '.');
    return (dot > slash ? self.substr(0, std::size_t(dot - 1)) : self) + ".pmb";
}

void TScriptRun::beginRun() {
    countRun();
    halted_ = false;
    // The program of the run before would run on into this one.
    if (consoleBlock_->programRunning()) consoleBlock_->stop();
    // A question of the run before is void: its box closes now, and the
    // user's next answer belongs to this run.
    services_.dialogs.abandon();
    emit runStarted();
}

bool TScriptRun::mayFeed() const {
    return state_.Ready && !state_.Finished && !state_.Waiting && state_.ScriptFile.isOpen();
}

void TScriptRun::holdPump() {
    // Nothing can run until the wait ends: a pump that ticked on would only
    // wake the program a hundred times a second to find that out.
    if (!pumpTimer_->Enabled()) return;
    pumpTimer_->setEnabled(false);
    pumpHeld_ = true;
}

void TScriptRun::resumePump() {
    // Afresh, so the next line comes one tick after the wait ended. A pump
    // stopped by someone else (lines fed by hand) stays stopped.
    if (!pumpHeld_ || ended_ || !mayFeed()) return;
    pumpHeld_ = false;
    pumpTimer_->setEnabled(true);
}

void TScriptRun::pumpTick() {
    try {
        auto read = platform::TTextFile::TRead::Wait;
        if (mayFeed()) {
            // A pipe or device that has not said the rest of the line yet:
            // the next tick asks again, and meanwhile signals and "Exit" act.
            std::string line;
            read = state_.ScriptFile.tryReadLine(line);
            if (read == platform::TTextFile::TRead::Wait) return;
            if (read == platform::TTextFile::TRead::Line) Operation(std::move(line));
        }
        if (mayFeed() && (read == platform::TTextFile::TRead::End || state_.ScriptFile.eof())) {
            state_.ScriptFile.close();
            if (repeatTimer_->Enabled()) {
                pumpTimer_->setEnabled(false);
                emit repeatWaitStarted();
            } else {
                closeWith(0);
            }
        }
    } catch (const platform::EInOutError& e) {
        // The script (or a file a command did not test) failed under us:
        // say so and halt, as any run that cannot go on.
        log(std::string("ERROR: ") + e.what());
        haltRun();
    }
    // A tick inside the line (a box, a long command letting events in) may
    // have held the pump while the line was busy.
    if (mayFeed())
        resumePump();
    else
        holdPump();
}

void TScriptRun::Operation(std::string Line) {
    state_.Ready = false;
    if (Line.empty() || Line[0] == '*') {
        state_.Ready = true;
        return;
    }
    TScriptLine line;
    line.rest = std::move(Line);
    line.word = upstr(cutField(line.rest));
    bool handled = false;
    const TRunWatch watch(*this);
    for (const TCommand& c : commandTable()) {
        if (line.word != c.name) continue;
        handled = true;
        if (!c.run(*this, line)) return;
        // A modal box let "Run now", the repeat or "Exit" in: this line
        // belongs to a run that is gone.
        if (!watch.stillCurrent()) return;
    }
    if (!handled) log("ERROR: Unknown command " + line.word + "(" + line.rest + ")");
    state_.Ready = true;
}

void TScriptRun::offerClick(TClickOffer offer) {
    offer_ = offer;
    emit offerChanged();
}

void TScriptRun::clickAction() {
    if (offer_ == TClickOffer::None) return;  // nothing is offered: no click
    if (offer_ == TClickOffer::Stop) consoleBlock_->stop();
    state_.Waiting = false;
    if (state_.Finished) {
        state_.ScriptFile.close();
        closeWith(0);
        return;
    }
    if (commandLine_.ParamStr(1) == "/?") {
        closeWith(0);
        return;
    }
    offerClick(TClickOffer::None);
    resumePump();
}

void TScriptRun::haltRun() {
    state_.Ready = false;
    halted_ = true;
    log("Script halt");
    emit halted();
}

void TScriptRun::haltOnIoError(int error) {
    const TRunWatch watch(*this);
    services_.dialogs.errorBox(platform::ioErrorText(error), "Pimbrel");
    // "Run now", the repeat or "Exit" came while the box was open: the run
    // this error belonged to is gone.
    if (!watch.stillCurrent()) return;
    state_.Ready = false;
    halted_ = true;
    emit halted();
}

void TScriptRun::closeWith(int exitCode) {
    // The log never ends inside an open block: a program stopped earlier
    // still writes its closing line.
    if (!ended_) consoleBlock_->waitForEnd();
    exitWith(exitCode);
}

void TScriptRun::exitWith(int exitCode) {
    if (ended_) return;
    ended_ = true;
    exitCode_ = exitCode;
    countRun();
    // A box left open would hold the program until it is answered.
    services_.dialogs.abandon();
    pumpTimer_->setEnabled(false);
    pumpHeld_ = false;
    repeatTimer_->setEnabled(false);
    emit ended(exitCode);
}

void TScriptRun::scheduleRepeat(std::uint32_t interval) {
    repeatTimer_->setInterval(interval);
    repeatTimer_->setEnabled(true);
}

void TScriptRun::setIcon(int imageIndex) {
    iconIndex_ = imageIndex;
    emit iconChanged(imageIndex);
}

void TScriptRun::startConsoleBlock(const std::string& command) {
    consoleBlock_->start(command);
    state_.Waiting = true;
    offerClick(TClickOffer::Stop);
}

void TScriptRun::runNow() {
    if (runNowHeld_) {
        runNowWaiting_ = true;
        return;
    }
    emit runNowStarting();
    repeatTimer_->setEnabled(false);
    state_.StartPending = true;
    start();
}

void TScriptRun::holdRunNow(bool hold) {
    if (hold) {
        runNowHeld_ = true;
        emit holdingInput(true);
        return;
    }
    emit holdingInput(false);
    runNowHeld_ = false;
    if (!runNowWaiting_) return;
    runNowWaiting_ = false;
    // After the line that held it has returned, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!ended_) runNow();
        },
        Qt::QueuedConnection);
}

void TScriptRun::showProgress(const TWorkProgress& progress) {
    emit progressChanged(progress);
}

void TScriptRun::letEventsIn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
