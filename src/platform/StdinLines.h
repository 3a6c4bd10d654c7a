// Standard input cut into lines and handed out one per request, from the
// event loop; end of input is told apart from an empty line.
#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

class TStdinLines : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(std::optional<std::string>)>;  // nullopt: end of input
    using Ticket = std::uint64_t;

    explicit TStdinLines(int fd = 0, QObject* parent = nullptr);
    ~TStdinLines() override;

    // The next line (without "\n" and a "\r" before it), delivered from the
    // event loop, never from inside this call. Requests are answered in the
    // order they were made.
    Ticket request(Reply reply);
    // Withdraws a request that has not been answered: its reply is never
    // called and the line it would have had goes to the next request.
    void cancel(Ticket ticket);
    // Waits in a nested event loop, as a modal box would; nullopt at the end
    // of input, or when cancelWaits() ended the wait.
    std::optional<std::string> waitLine();
    // Ends every waitLine() in progress at once and withdraws its request.
    void cancelWaits();
    bool isTerminal() const;
    // The bytes looked at for line ends so far, for the tests that show each
    // byte is looked at once.
    std::uint64_t scannedBytes() const { return scanned_; }

private:
    void readSome();
    void deliver();

    struct TRequest {
        Ticket ticket;
        Reply reply;
    };
    struct TWait {
        Ticket ticket;
        std::function<void()> end;  // quits the wait's loop without a line
    };

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string partial_;
    std::deque<std::string> lines_;
    std::deque<TRequest> waiting_;
    std::vector<TWait> waits_;
    Ticket nextTicket_ = 1;
    std::uint64_t scanned_ = 0;
    bool eof_ = false;
    bool deliveryQueued_ = false;
};

}  // namespace platform
