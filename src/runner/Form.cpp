// TForm1: components from the design, logging, Button1 and the ways the
// window closes.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "colorlog/ColMemo.h"
#include "console/GUI2Console.h"
#include "platform/Association.h"
#include "platform/Dialogs.h"
#include "platform/FileLayer.h"
#include "platform/Panel.h"
#include "platform/Screen.h"
#include "platform/Timer.h"
#include "runner/Design.h"
#include "runner/Unit1.h"

namespace {
// The palette is copied, changed and set back, since a widget hands out its own only for reading.
// Both text roles are set because buttons draw their text with ButtonText and plain widgets with
// WindowText.
void setFontColor(QWidget* w, TColor color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::ButtonText, toQColor(color));
    pal.setColor(QPalette::WindowText, toQColor(color));
    w->setPalette(pal);
}
}  // namespace

// The order matters: FormCreate and all later code use the components without testing for null, so
// they are built first. The commandLine parameter has been moved from by then, so the body reads
// commandLine_. Without a script parameter, defaultScript() supplies the path.
TForm1::TForm1(platform::TCommandLine commandLine, TRunnerServices services, QWidget* parent)
    : QWidget(parent), commandLine_(std::move(commandLine)), services_(services) {
    setupComponents();
    FormCreate();
    scriptPath_ = services_.files.anchored(commandLine_.ParamCount() > 0 ? commandLine_.ParamStr(1)
                                                                         : defaultScript());
}

TForm1::~TForm1() = default;

// Builds the components as children of the form or of Panel1, so Qt deletes them with their
// parents. Sizes, captions and flags come from the design by component name. A component must
// exist before another is handed it: Panel1 before its buttons, PopupMenu1 before Memo1 and Tray1
// take it.
void TForm1::setupComponents() {
    const TFormDesign& d = TFormDesign::instance();
    setObjectName("Form1");
    setWindowTitle(d.text("Form1", "caption"));
    setFont(d.font("Form1"));
    setWindowIcon(QIcon(d.text("Image1", "picture")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Memo1 = new TColorMemo(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(d.font("Memo1"));
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d.loadColorRules("Memo1", Memo1->ColorRules());
    layout->addWidget(Memo1, 1);

    Panel1 = new platform::TPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(d.integer("Panel1", "height"));
    layout->addWidget(Panel1);

    Button1 = new QToolButton(Panel1);
    Button1->setObjectName("Button1");
    Button1->setAutoRaise(d.flag("Button1", "flat"));
    Button1->setGeometry(d.integer("Button1", "left"), d.integer("Button1", "top"),
                         d.integer("Button1", "width"), d.integer("Button1", "height"));
    Button1->setCursor(Qt::PointingHandCursor);
    // Starts from the form's font, set at the top of this method, and adds only the underline.
    QFont buttonFont = font();
    buttonFont.setUnderline(true);
    Button1->setFont(buttonFont);
    setFontColor(Button1, clNavy);
    Button1->setText(d.text("Button1", "caption"));
    Button1->setEnabled(d.flag("Button1", "enabled"));
    // Qt emits released before clicked, so the normal colour is back before Button12Click runs. A
    // click() made by code, as TConsoleFront does, sends the same three signals.
    connect(Button1, &QToolButton::clicked, this, &TForm1::Button12Click);
    connect(Button1, &QToolButton::pressed, this, &TForm1::Button1MouseDown);
    connect(Button1, &QToolButton::released, this, &TForm1::Button1MouseUp);

    regbutt1 = new QPushButton(d.text("regbutt1", "caption"), Panel1);
    regbutt1->setObjectName("regbutt1");
    regbutt1->setGeometry(d.integer("regbutt1", "left"), d.integer("regbutt1", "top"),
                          d.integer("regbutt1", "width"), d.integer("regbutt1", "height"));
    regbutt1->setVisible(d.flag("regbutt1", "visible"));
    connect(regbutt1, &QPushButton::clicked, this, &TForm1::regbutt1Click);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(d.integer("Image1", "width"), d.integer("Image1", "height"));
    Image1->setPixmap(QPixmap(d.text("Image1", "picture")));
    Image1->setAlignment(Qt::AlignCenter);
    Panel1->alignRight(Image1);

    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(std::uint32_t(d.integer("Timer1", "interval")));
    Timer1->setEnabled(d.flag("Timer1", "enabled"));
    connect(Timer1, &platform::TTimer::OnTimer, this, &TForm1::Timer1Timer);

    Timer2 = new platform::TTimer(this);
    Timer2->setObjectName("Timer2");
    // No interval is given here: REPEAT brings its own from the script.
    Timer2->setEnabled(d.flag("Timer2", "enabled"));
    connect(Timer2, &platform::TTimer::OnTimer, this, &TForm1::Timer2Timer);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Runnow1 = PopupMenu1->addAction("Run now");
    Runnow1->setObjectName("Runnow1");
    Icon1 = PopupMenu1->addMenu("Icon");
    Icon1->setObjectName("Icon1");
    setupIconMenu();
    Exit1 = PopupMenu1->addAction("Exit");
    Exit1->setObjectName("Exit1");
    connect(Runnow1, &QAction::triggered, this, &TForm1::Runnow1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    // One menu serves the log, the tray icon and contextMenuEvent, so a change to its actions
    // shows in all three.
    Memo1->setExtraMenu(PopupMenu1);

    Console1 = new TGUI2Console(this);
    Console1->setObjectName("Console1");
    Console1->properties().AutoTerminate = false;
    Console1->properties().PipeSize = TPipeSize::ps256k;
    Console1->properties().BufferSize = TBufferSize::bs1k;
    Console1->properties().TimeOutDelay = 50;
    Console1->handlers().OnLine = [this](TGUI2Console&, const std::string& Line) {
        Console1Line(Line);
    };

    Tray1 = new platform::TabfTrayIcon(this, this);
    Tray1->setObjectName("Tray1");
    Tray1->setHint(d.text("Tray1", "hint"));
    Tray1->setImages(&ImageList1);
    Tray1->setImageIndex(d.integer("Tray1", "imageIndex"));
    Tray1->setMinimizeToTray(d.flag("Tray1", "minimizeToTray"));
    Tray1->setPopupMenu(PopupMenu1);
    Tray1->setVisible(d.flag("Tray1", "visible"));
    showTrayIcon();
}

void TForm1::FormCreate() {
    QRect screen = platform::screenGeometry();
    // Half the screen each way: on 1920 by 1080 the window becomes 960 by 540, and the move below
    // puts it 480 from the left and 270 from the top.
    resize(screen.width() / 2, screen.height() / 2);
    // Centred on the desktop, as the designed position asks.
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
    // Only a mark is left, as the constructor fills scriptPath_ after this method returns.
    state_.StartPending = true;
}

// The memo gets the line first, then the sinks in the order they were added, all before the call
// returns. A sink that keeps the text must copy it, as the view may not outlast the call.
void TForm1::log(std::string_view text) {
    Memo1->appendLine(text);
    for (auto& sink : logSinks_) sink(text);
}

// The sink stays registered with whatever it captures, so those objects must live as long as lines
// are logged.
void TForm1::addLogSink(std::function<void(std::string_view)> sink) {
    logSinks_.push_back(std::move(sink));
}

// Caption and enabled state are set before the signal, because TConsoleFront reads the caption as
// soon as the signal arrives. The caption is more than a label: Button12Click and activity()
// decide by its exact text.
void TForm1::offerButton1(const char* caption) {
    Button1->setText(caption);
    Button1->setEnabled(true);
    emit button1Offered();
}

// One handler for all captions. "Stop" also ends the console program and then goes on like the
// rest. After a PAUSE, "Continue" clears Waiting, finds Finished unset, and leaves the button
// blank and disabled.
void TForm1::Button12Click() {
    if (Button1->text() == "Stop") stopConsole();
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
    Button1->setEnabled(false);
    Button1->setText("");
}

void TForm1::Button1MouseDown() {
    setFontColor(Button1, RGB(255, 0, 0));
}

// The same navy the button was given in setupComponents.
void TForm1::Button1MouseUp() {
    setFontColor(Button1, RGB(0, 0, 128));
}

void TForm1::regbutt1Click() {
    // Per user, where the old program wrote the machine's registry: no
    // right beyond the user's own is needed, and nothing is logged.
    std::string error;
    if (!platform::associateScripts(commandLine_.programPath, services_.environment, error))
        services_.dialogs.errorBox(error, "Pimbrel");
}

// The tests are in order of precedence. A paused run whose Timer1 still ticks counts as waiting
// for a click, and a halted run with a repeat pending counts as Halted, not WaitingForRepeat. An
// enabled button with another caption decides nothing and falls through to the later tests.
TForm1::TActivity TForm1::activity() const {
    if (closing_) return TActivity::Ended;
    if (Button1->isEnabled()) {
        const QString caption = Button1->text();
        if (caption == "Stop") return TActivity::RunningConsoleProgram;
        if (caption == "Continue" || caption == "Close" || caption == "Ok")
            return TActivity::WaitingForClick;
    }
    if (halted_) return TActivity::Halted;
    if (Timer1->Enabled()) return TActivity::Running;
    if (Timer2->Enabled()) return TActivity::WaitingForRepeat;
    return TActivity::Idle;
}

void TForm1::Exit1Click() {
    exitWith(0);
}

void TForm1::closeWith(int exitCode) {
    // The log never ends inside an open block: a program stopped earlier
    // still writes its closing line.
    if (!closing_) Console1->WaitForEnd();
    exitWith(exitCode);
}

// The first exit code wins, since calls made while closing are ignored. It is stored before
// close(), which runs closeEvent at once, and that sends the code out.
void TForm1::exitWith(int exitCode) {
    if (closing_) return;
    exitCode_ = exitCode;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closing_) return;
    // Set before anything below can call back into the form, so that a nested close returns early
    // and closed is emitted once.
    closing_ = true;
    // A command waiting in a dialog compares this number when its box returns, and so learns that
    // its run is over.
    ++runId_;
    // A box left open would hold the program until it is answered.
    services_.dialogs.abandon();
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    emit closed(exitCode_);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, where exec() would wait here for the menu to close.
    PopupMenu1->popup(event->globalPos());
}
