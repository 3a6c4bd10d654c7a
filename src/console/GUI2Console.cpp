// The owner's side of a console run: settings, the one-worker rule, the
// tear-down.
#include "console/GUI2Console.h"

#include <mutex>

#include "console/ConsoleThread.h"
#include "platform/FileLayer.h"
#include "platform/PosixFileSystem.h"
#include "platform/WakeUp.h"

namespace {
// Guards the test for a running worker and the making of a new one.
std::mutex& startSection() {
    static std::mutex section;
    return section;
}
}  // namespace

TGUI2Console::TGUI2Console(QObject* owner)
    : QObject(owner),
      disk_(std::make_unique<platform::TPosixFileSystem>()),
      ownFiles_(std::make_unique<platform::TFileLayer>(*disk_)),
      files_(ownFiles_.get()),
      wake_(new platform::TWakeUp([this] { workerWoke(); }, this)) {}

TGUI2Console::~TGUI2Console() {
    if (worker_) {
        worker_->setDetached();
        worker_->Terminate();
        finishWorker();
    }
}

bool TGUI2Console::Stopping() const {
    return worker_ && worker_->Terminated();
}

void TGUI2Console::Start() {
    // A worker on its way out is waited for first, outside the section, so
    // that its last calls (its OnDone) can still be carried out.
    // From inside one of its calls (its OnDone) it cannot be waited for.
    if (worker_ && !worker_->inCall() && (worker_->Terminated() || worker_->doneReturned()))
        finishWorker();
    std::lock_guard section(startSection());
    if (worker_) {
        if (handlers_.OnError) handlers_.OnError(*this, "Process Already Running");
        return;
    }
    worker_ = std::make_unique<TConsoleThread>(*this, properties_, handlers_, *files_);
    platform::TWakeUp* wake = wake_;
    worker_->resume([wake] { wake->wake(); });
}

void TGUI2Console::Stop() {
    if (worker_) worker_->Terminate();
}

void TGUI2Console::WaitForEnd() {
    if (worker_ && !worker_->inCall()) finishWorker();
}

void TGUI2Console::finishWorker() {
    worker_->waitServing();
    worker_.reset();  // joins the thread, which has returned or is returning
}

void TGUI2Console::workerWoke() {
    // A wake-up of a worker that a Start has already ended and forgotten
    // finds the newer one, for which it does no harm.
    if (!worker_) return;
    worker_->serve();
    // The body has returned: the platform thread's on-terminate notification.
    if (worker_ && !worker_->inCall() && worker_->finished()) worker_.reset();
}
