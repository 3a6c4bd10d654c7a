// Boxes that wait in an event loop as long as their answer asks.
#include "platform/ScriptedDialogs.h"

#include <QEventLoop>
#include <QTimer>

namespace platform {

// Plays modal boxes from a queue of prepared answers, so that code that asks the user can run
// without one. Questions go through next(), which takes the front answer, or a default one when
// none is left, and runs a nested event loop for as long as it asks. Timers and events are handled
// meanwhile, and one of them may call abandon(), which quits the loops listed in open_ and turns
// their answers into the default. Error boxes skip all this and are only recorded.
TScriptedDialogs::Answer TScriptedDialogs::next(const std::string& caption, const std::string& text,
                                                bool& answered) {
    lastCaption_ = caption;
    lastText_ = text;
    Answer a;
    if (!answers_.empty()) {
        a = std::move(answers_.front());
        answers_.pop_front();
    }
    QEventLoop loop;
    open_.push_back(&loop);
    bool timedOut = false;
    // With the loop as context the callback dies with it, so after an abandoned box a late timer
    // can't write to this frame's `timedOut`.
    QTimer::singleShot(a.openForMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    std::erase(open_, &loop);
    answered = timedOut;  // else abandoned: No, or Cancel
    return answered ? a : Answer{};
}

bool TScriptedDialogs::askYesNo(const std::string& text, const std::string& caption) {
    bool answered = false;
    return next(caption, text, answered).yes;
}

std::string TScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) {
    bool answered = false;
    Answer a = next(caption, prompt, answered);
    return a.confirmed ? a.text : initial;
}

std::string TScriptedDialogs::saveFileName(const std::string& caption,
                                           const std::string& suggested) {
    bool answered = false;
    Answer a = next(caption, suggested, answered);
    return a.confirmed ? a.text : std::string();
}

void TScriptedDialogs::errorBox(const std::string& text, const std::string& caption) {
    errors_.push_back(caption + ": " + text);
}

void TScriptedDialogs::abandon() {
    // quit() only tells a loop to end; next() removes its pointer after exec() has returned, so
    // open_ doesn't change during this walk.
    for (QEventLoop* loop : open_) {
        ++abandoned_;
        loop->quit();
    }
}

}  // namespace platform
