// When a run's failure goes to the desktop.
#include "runner/HiddenRunNotice.h"

#include <QPointer>
#include <utility>

#include "platform/Ascii.h"
#include "runner/ScriptRun.h"

namespace {
// The mark of an error line (a console program's own lines come marked
// apart and are never one).
constexpr std::string_view kErrorMark = "ERROR: ";
}  // namespace

THiddenRunNotice::THiddenRunNotice(TScriptRun& run, TWindow window, QObject* parent)
    : QObject(parent), run_(run), window_(std::move(window)) {
    // Before the run comes back into sight for the repeat.
    connect(&run_, &TScriptRun::repeatDue, this,
            [this] { repeatOutOfSight_ = window_.outOfSight(); });
    connect(&run_, &TScriptRun::runStarted, this, [this] {
        startedOutOfSight_ = std::exchange(repeatOutOfSight_, false);
        told_ = false;
        lastError_.clear();
        lastErrorLine_ = -1;
    });
    connect(&run_, &TScriptRun::halted, this, &THiddenRunNotice::halted);
    // The run may outlive this notice.
    run_.addLogSink([self = QPointer<THiddenRunNotice>(this)](const TLogLine& line) {
        if (self) self->logged(line);
    });
}

void THiddenRunNotice::logged(const TLogLine& line) {
    if (!line.mark.empty() || line.text.substr(0, kErrorMark.size()) != kErrorMark) return;
    lastError_ = line.text;
    lastErrorLine_ = window_.lastLogLine();
    if (!told_ && unwatched()) tell(lastError_, lastErrorLine_);
}

void THiddenRunNotice::halted() {
    if (told_ || !unwatched()) return;
    // The error line of the halt, seen while the window was up, or none
    // at all (the error box of a failed read or write).
    if (lastError_.empty())
        tell("Script halt", window_.lastLogLine());
    else
        tell(lastError_, lastErrorLine_);
}

void THiddenRunNotice::tell(const std::string& text, std::int64_t line) {
    told_ = true;
    noticedLine_ = line;
    const std::string& script = run_.scriptPath();
    window_.notify(
        QString::fromStdString(platform::controlsShown(script.substr(script.rfind('/') + 1))),
        QString::fromStdString(text));
}
