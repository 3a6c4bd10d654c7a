// Line reader over a descriptor, driven by a socket notifier.
#include "platform/StdinLines.h"

#include <unistd.h>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>

#include "platform/Retry.h"

namespace platform {

// Cuts a descriptor's bytes into lines and pairs them, in order, with the requests waiting for
// them. The notifier is enabled while a request lacks a line; readSome() then reads one chunk,
// moves whole lines from partial_ to lines_, and deliver() answers what it can. Lines beyond the
// requests stay queued, and a request that finds one has deliver() posted to the event loop.
// waitLine() is built on the same requests, with a nested loop that ends on the reply or on
// cancelWaits().
TStdinLines::TStdinLines(int fd, QObject* parent) : QObject(parent), fd_(fd) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    notifier_->setEnabled(false);  // read only while somebody waits
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TStdinLines::readSome);
}

TStdinLines::~TStdinLines() = default;

bool TStdinLines::isTerminal() const {
    return ::isatty(fd_) == 1;
}

TStdinLines::Ticket TStdinLines::request(Reply reply) {
    const Ticket ticket = nextTicket_++;
    waiting_.push_back({ticket, std::move(reply)});
    // A line, or the end, is already at hand and the descriptor may never become readable again,
    // so delivery is posted. One posted call serves every request made before it runs.
    if (!lines_.empty() || eof_) {
        if (!deliveryQueued_) {
            deliveryQueued_ = true;
            QMetaObject::invokeMethod(this, &TStdinLines::deliver, Qt::QueuedConnection);
        }
    } else {
        notifier_->setEnabled(true);
    }
    return ticket;
}

void TStdinLines::cancel(Ticket ticket) {
    std::erase_if(waiting_, [ticket](const TRequest& r) { return r.ticket == ticket; });
    if (waiting_.empty()) notifier_->setEnabled(false);
}

std::optional<std::string> TStdinLines::waitLine() {
    // The loop may end before a line comes (the wait is cancelled, the
    // program is told to quit): the reply then must not reach this frame.
    struct Wait {
        std::optional<std::string> line;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    // Shared with the reply and the entry in waits_, which hold it by value; `loop` is set to null
    // once the wait is over, so neither can touch the dead loop.
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    const Ticket ticket = request([wait](std::optional<std::string> line) {
        wait->line = std::move(line);
        wait->done = true;
        if (wait->loop) wait->loop->quit();
    });
    waits_.push_back({ticket, [wait] {
                          if (wait->loop) wait->loop->quit();
                      }});
    if (!wait->done) loop.exec();
    wait->loop = nullptr;
    std::erase_if(waits_, [ticket](const TWait& w) { return w.ticket == ticket; });
    // Without this the request would stay queued and swallow the next line. After cancelWaits() it
    // is already gone and the call finds nothing.
    if (!wait->done) cancel(ticket);
    return wait->done ? std::move(wait->line) : std::nullopt;
}

void TStdinLines::cancelWaits() {
    // A wait whose reply has already come keeps its line: its request is no longer queued, and
    // `done` is set.
    for (const TWait& w : waits_) {
        cancel(w.ticket);
        w.end();
    }
}

void TStdinLines::readSome() {
    char buf[64 * 1024];
    const ssize_t n = retry([&] { return ::read(fd_, buf, sizeof buf); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A read error other than "nothing yet" counts as the end of input. Bytes after the last LF
    // still make a line, and later requests get nullopt once the lines run out.
    if (n <= 0) {
        eof_ = true;
        notifier_->setEnabled(false);
        if (!partial_.empty()) lines_.push_back(std::move(partial_));
        partial_.clear();
    } else {
        // Only the new bytes are looked at: what came before holds no LF,
        // and a line that comes in many reads would cost their square.
        std::size_t from = partial_.size();
        partial_.append(buf, std::size_t(n));
        std::size_t start = 0, nl;
        // With "ab" kept and "c\r\nd" read, the search starts at 2 and finds the LF at 4: the line
        // is "abc", "d" is kept, and scanned_ grows by 3 + 1, the bytes read. A CR that ended the
        // read before is still in partial_, so it is dropped too.
        while ((nl = partial_.find('\n', from)) != std::string::npos) {
            scanned_ += nl + 1 - from;
            std::size_t end = nl;
            if (end > start && partial_[end - 1] == '\r') --end;
            lines_.push_back(partial_.substr(start, end - start));
            start = from = nl + 1;
        }
        scanned_ += partial_.size() - from;
        partial_.erase(0, start);
    }
    deliver();
}

void TStdinLines::deliver() {
    deliveryQueued_ = false;
    while (!waiting_.empty() && (!lines_.empty() || eof_)) {
        // Taken off the queue before it is called, since a reply may itself make or cancel
        // requests; the loop looks at both queues afresh each time.
        Reply reply = std::move(waiting_.front().reply);
        waiting_.pop_front();
        if (!lines_.empty()) {
            std::string line = std::move(lines_.front());
            lines_.pop_front();
            reply(std::move(line));
        } else {
            reply(std::nullopt);
        }
    }
    notifier_->setEnabled(!waiting_.empty() && !eof_);
}

}  // namespace platform
