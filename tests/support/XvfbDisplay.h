// An X server of a test's own (Xvfb), for programs that need a real display.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

class XvfbDisplay {
public:
    // `base` is the environment a program shown on the display starts from.
    explicit XvfbDisplay(QProcessEnvironment base) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return;
        // Xvfb picks a free display and says which: tests running side by
        // side never share one.
        server_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!server_.waitForStarted()) return;
        QByteArray said;
        while (!said.contains('\n') && server_.waitForReadyRead(10000))
            said += server_.readAllStandardOutput();
        bool ok = false;
        const int display = said.trimmed().toInt(&ok);
        if (!ok) return;
        env_ = std::move(base);
        env_.insert("DISPLAY", QString(":%1").arg(display));
        running_ = true;
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay() {
        server_.terminate();
        server_.waitForFinished(10000);
    }
    bool running() const { return running_; }
    // The environment of a program shown on this display.
    const QProcessEnvironment& environment() const { return env_; }

protected:
    // What a display that starts more on the server adds to, or takes back.
    QProcessEnvironment env_;
    bool running_ = false;

private:
    QProcess server_;
};
