// Standard input cut into lines and handed out one per request, from the
// event loop; end of input is told apart from an empty line.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace platform {

class TStdinLines : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(std::optional<std::string>)>;  // nullopt: end of input

    explicit TStdinLines(int fd = 0, QObject* parent = nullptr);
    ~TStdinLines() override;

    // The next line (without "\n" and a "\r" before it), delivered from the
    // event loop, never from inside this call.
    void request(Reply reply);
    // Waits in a nested event loop, as a modal box would.
    std::optional<std::string> waitLine();
    bool isTerminal() const;
    bool atEnd() const { return eof_ && lines_.empty(); }

private:
    void readSome();
    void deliver();

    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string partial_;
    std::deque<std::string> lines_;
    std::deque<Reply> waiting_;
    bool eof_ = false;
    bool deliveryQueued_ = false;
};

}  // namespace platform
