// How the test helpers talk to a test: one line out for each event, one
// command a line in; the end of input quits the helper.
#pragma once

#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <iostream>
#include <memory>

inline void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// Hands each line of standard input, trimmed, to `command` as it comes.
inline void takeCommands(QCoreApplication& app, std::function<void(const QString&)> command) {
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &app);  // the app owns it
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(
        input, &QSocketNotifier::activated, &app, [&app, pending, command = std::move(command)] {
            char buffer[512];
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) return app.quit();
            pending->append(buffer, got);
            for (qsizetype end; (end = pending->indexOf('\n')) >= 0; pending->remove(0, end + 1))
                command(QString::fromUtf8(pending->left(end)).trimmed());
        });
}
