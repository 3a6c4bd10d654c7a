// TForm1: the components from the design, and what the window shows of its
// run.
#include "runner/Form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "colorlog/ColorMemo.h"
#include "colorlog/FindBar.h"
#include "colorlog/LogSave.h"
#include "platform/Association.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Panel.h"
#include "platform/Screen.h"
#include "runner/DesignedFont.h"
#include "runner/FormDesign.h"
#include "runner/HiddenRunNotice.h"
#include "runner/InputHold.h"
#include "runner/Progress.h"
#include "runner/ScriptRun.h"

namespace {
void setFontColor(QWidget* w, TColor color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::ButtonText, toQColor(color));
    pal.setColor(QPalette::WindowText, toQColor(color));
    w->setPalette(pal);
}

// The caption with its mnemonic, its first letter: Alt+C for "Continue" and
// "Close" (the button offers one at a time), Alt+S, Alt+O. The run and the
// terminal keep the bare caption.
QString buttonText(TClickOffer offer) {
    const QString caption = QString::fromLatin1(clickCaption(offer));
    return caption.isEmpty() ? caption : "&" + caption;
}
}  // namespace

TForm1::TForm1(TScriptRun& run, QWidget* parent) : QWidget(parent), run_(run) {
    buildComponents();
    // Half the screen as the design counts it, in the display's pixels; the
    // window's size is logical, so at a scale of 2 it takes twice the pixels
    // and shows as many lines as at 1. Never larger than the screen.
    const QRect screen = platform::screenGeometry();
    const QSize pixels = platform::screenPixels();
    resize(QSize(pixels.width() / 2, pixels.height() / 2).boundedTo(screen.size()));
    // Centred on the desktop, as the designed position asks.
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);

    // The run may outlive its window.
    run_.addLogSink([self = QPointer<TForm1>(this)](const TLogLine& line) {
        if (!self) return;
        if (line.mark.empty())
            self->logView_->appendLine(line.text);
        else
            self->logView_->appendLine(line.whole());
    });
    notice_ = std::make_unique<THiddenRunNotice>(
        run_, THiddenRunNotice::TWindow{[this] { return !isVisible() || isMinimized(); },
                                        [this] { return logView_->lineCount() - 1; },
                                        [this](const QString& title, const QString& text) {
                                            trayIcon_->showMessage(title, text);
                                        }});
    connect(trayIcon_, &platform::TTrayIcon::messageClicked, this, &TForm1::showNoticedLine);
    connect(&run_, &TScriptRun::offerChanged, this, &TForm1::showOffer);
    connect(&run_, &TScriptRun::iconChanged, this, &TForm1::showIcon);
    connect(&run_, &TScriptRun::repeatWaitStarted, trayIcon_,
            &platform::TTrayIcon::HideApplication);
    connect(&run_, &TScriptRun::runNowStarting, trayIcon_, &platform::TTrayIcon::ShowApplication);
    connect(&run_, &TScriptRun::associationOffered, associateButton_,
            [this] { associateButton_->setVisible(true); });
    connect(&run_, &TScriptRun::holdingInput, this, &TForm1::holdInput);
    connect(&run_, &TScriptRun::progressChanged, this, &TForm1::showProgress);
    connect(&run_, &TScriptRun::ended, this, &QWidget::close);
}

TForm1::~TForm1() = default;

void TForm1::buildComponents() {
    const TFormDesign& d = TFormDesign::instance();
    setObjectName("Form1");
    setWindowTitle(d.text("Form1", "caption"));
    setFont(designedFont("Form1"));
    setWindowIcon(QIcon(d.text("Image1", "picture")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    logView_ = new TColorMemo(this);
    logView_->setObjectName("Memo1");
    logView_->setFont(designedFont("Memo1"));
    logView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d.loadColorRules("Memo1", logView_->ColorRules());
    layout->addWidget(logView_, 1);

    findBar_ = new TFindBar(*logView_, this);
    layout->addWidget(findBar_);

    panel_ = new platform::TPanel(this);
    panel_->setObjectName("Panel1");
    panel_->setFixedHeight(d.integer("Panel1", "height"));
    layout->addWidget(panel_);

    actionButton_ = new QToolButton(panel_);
    actionButton_->setObjectName("Button1");
    actionButton_->setAutoRaise(d.flag("Button1", "flat"));
    actionButton_->setGeometry(d.integer("Button1", "left"), d.integer("Button1", "top"),
                               d.integer("Button1", "width"), d.integer("Button1", "height"));
    actionButton_->setCursor(Qt::PointingHandCursor);
    QFont buttonFont = font();
    buttonFont.setUnderline(true);
    actionButton_->setFont(buttonFont);
    setFontColor(actionButton_, clNavy);
    actionButton_->setText(d.text("Button1", "caption"));
    actionButton_->setEnabled(d.flag("Button1", "enabled"));
    connect(actionButton_, &QToolButton::clicked, &run_, &TScriptRun::clickAction);
    // Red while pressed, navy again when let go.
    connect(actionButton_, &QToolButton::pressed, this,
            [this] { setFontColor(actionButton_, RGB(255, 0, 0)); });
    connect(actionButton_, &QToolButton::released, this,
            [this] { setFontColor(actionButton_, RGB(0, 0, 128)); });
    buildButtonKeys();

    associateButton_ = new QPushButton(d.text("regbutt1", "caption"), panel_);
    associateButton_->setObjectName("regbutt1");
    associateButton_->setGeometry(d.integer("regbutt1", "left"), d.integer("regbutt1", "top"),
                                  d.integer("regbutt1", "width"), d.integer("regbutt1", "height"));
    associateButton_->setVisible(d.flag("regbutt1", "visible"));
    connect(associateButton_, &QPushButton::clicked, this, &TForm1::associateScripts);

    picture_ = new QLabel(panel_);
    picture_->setObjectName("Image1");
    picture_->setFixedSize(d.integer("Image1", "width"), d.integer("Image1", "height"));
    picture_->setPixmap(QPixmap(d.text("Image1", "picture")));
    picture_->setAlignment(Qt::AlignCenter);
    panel_->alignRight(picture_);
    buildProgress();

    menu_ = new QMenu(this);
    menu_->setObjectName("PopupMenu1");
    runNowAction_ = menu_->addAction("Run now");
    runNowAction_->setObjectName("Runnow1");
    iconMenu_ = menu_->addMenu("Icon");
    iconMenu_->setObjectName("Icon1");
    buildIconMenu();
    exitAction_ = menu_->addAction("Exit");
    exitAction_->setObjectName("Exit1");
    connect(runNowAction_, &QAction::triggered, &run_, &TScriptRun::runNow);
    connect(exitAction_, &QAction::triggered, &run_, [this] { run_.exitWith(0); });
    buildFindAndSave();

    trayIcon_ = new platform::TTrayIcon(this, this);
    trayIcon_->setObjectName("Tray1");
    trayIcon_->setHint(d.text("Tray1", "hint"));
    trayIcon_->setImages(&iconImages_);
    trayIcon_->setImageIndex(run_.iconIndex());
    trayIcon_->setMinimizeToTray(d.flag("Tray1", "minimizeToTray"));
    trayIcon_->setPopupMenu(menu_);
    trayIcon_->setVisible(d.flag("Tray1", "visible"));
    showIcon(run_.iconIndex());
}

void TForm1::buildProgress() {
    // Right of the button and of the association button, which share the
    // left end, up to the picture.
    const TFormDesign& d = TFormDesign::instance();
    const int left = std::max(d.integer("Button1", "left") + d.integer("Button1", "width"),
                              d.integer("regbutt1", "left") + d.integer("regbutt1", "width")) +
                     8;
    auto* area = new QWidget(panel_);
    area->setObjectName("Progress1");
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 4, 0);
    progressText_ = new QLabel(area);
    progressText_->setObjectName("ProgressText1");
    // A long text is cut rather than widening the window.
    progressText_->setMinimumWidth(0);
    progressText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(progressText_, 1);
    fileBar_ = new QProgressBar(area);
    fileBar_->setObjectName("FileBar1");
    fileBar_->setRange(0, 100);
    fileBar_->setFixedWidth(120);
    fileBar_->setMaximumHeight(16);
    fileBar_->setVisible(false);
    row->addWidget(fileBar_);
    panel_->fillFrom(area, left);
}

void TForm1::showProgress(const TWorkProgress& progress) {
    progressText_->setText(QString::fromStdString(::progressText(progress)));
    fileBar_->setVisible(progress.fileBar);
    if (progress.fileBar) fileBar_->setValue(filePercent(progress));
}

void TForm1::buildButtonKeys() {
    // The log keeps Return, Space and Tab as an editor's: the keys that press
    // the button are ones it does not type. They are on only while the
    // button offers a click, so at any other time they reach the log as
    // before.
    for (QKeyCombination key : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, &TForm1::pressButton);
        pressKeys_.push_back(shortcut);
    }
    stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopKey_->setEnabled(false);
    connect(stopKey_, &QShortcut::activated, this, &TForm1::pressButton);
    // The mnemonic presses at once, as the other keys do: Qt's own delayed
    // click could land on the next offer, after a console program ended in
    // between.
    actionButton_->installEventFilter(this);
}

void TForm1::buildFindAndSave() {
    // Window-wide, so that they work from the log and the bar alike; the
    // bar's field takes F3, Return and Esc for itself.
    findAction_ = new QAction("Find\u2026", this);
    findAction_->setObjectName("Find1");
    findAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findAction_, &QAction::triggered, findBar_, &TFindBar::open);
    auto* findNext = new QAction("Find next", this);
    findNext->setShortcut(QKeySequence(Qt::Key_F3));
    connect(findNext, &QAction::triggered, findBar_, &TFindBar::findNext);
    auto* findPrevious = new QAction("Find previous", this);
    findPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(findPrevious, &QAction::triggered, findBar_, &TFindBar::findPrevious);
    saveLogAction_ = new QAction("Save log\u2026", this);
    saveLogAction_->setObjectName("SaveLog1");
    saveLogAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveLogAction_, &QAction::triggered, this, &TForm1::saveLog);
    for (QAction* a : {findAction_, findNext, findPrevious, saveLogAction_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    // Items of the log itself, between the memo's own and the window's.
    logView_->addContextAction(findAction_);
    logView_->addContextAction(saveLogAction_);
    logView_->setExtraMenu(menu_);
}

void TForm1::saveLog() {
    // While a long command holds the window's input, its box would stop the
    // command inside its step until closed: the key is dropped as a click is.
    if (inputHold_) return;
    platform::TDialogs& dialogs = run_.services().dialogs;
    const std::string path = dialogs.saveFileName("Save log", "pimbrel.log");
    if (path.empty()) return;
    int error = 0;
    if (!::saveLog(logView_->store(), path, error))
        dialogs.errorBox("Cannot save the log to " + path + ": " + platform::systemMessage(error),
                         "Pimbrel");
}

void TForm1::pressButton() {
    // While a long command holds the window's input, a key is dropped as a
    // click is: the hold sees only the window's widgets, not the shortcuts.
    if (inputHold_ || !actionButton_->isEnabled()) return;
    // A key is a whole click, press and release, so the button flashes red
    // as under the mouse.
    actionButton_->click();
}

void TForm1::buildIconMenu() {
    const TFormDesign& d = TFormDesign::instance();
    for (const QString& path : d.list("ImageList1", "images")) iconImages_.emplace_back(path);
    for (const QJsonObject& item : d.items("Icon1")) {
        int index = item.value("imageIndex").toInt();
        QAction* a = iconMenu_->addAction(item.value("caption").toString());
        a->setObjectName(item.value("name").toString());
        a->setData(index);
        if (index >= 0 && std::size_t(index) < iconImages_.size())
            a->setIcon(iconImages_[std::size_t(index)]);
        connect(a, &QAction::triggered, this, [this, index] { run_.setIcon(index); });
    }
}

void TForm1::showOffer() {
    const TClickOffer offer = run_.offer();
    actionButton_->setText(buttonText(offer));
    actionButton_->setEnabled(offer != TClickOffer::None);
    for (QShortcut* key : pressKeys_) key->setEnabled(offer != TClickOffer::None);
    stopKey_->setEnabled(offer == TClickOffer::Stop);
}

void TForm1::showIcon(int imageIndex) {
    // The window and the application take the icon's picture too, with the
    // program's own at the sizes a dock draws.
    trayIcon_->setImageIndex(imageIndex);
    QIcon icon = platform::withProgramSizes(trayIcon_->currentIcon());
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TForm1::associateScripts() {
    // Per user, where the old program wrote the machine's registry: no
    // right beyond the user's own is needed, and nothing is logged.
    const TRunnerServices& services = run_.services();
    std::string error;
    if (!platform::associateScripts(run_.commandLine().programPath, services.environment, error))
        services.dialogs.errorBox(error, "Pimbrel");
}

void TForm1::holdInput(bool held) {
    if (held)
        inputHold_ = std::make_unique<TInputHold>(*this);
    else
        inputHold_.reset();
}

void TForm1::showNoticedLine() {
    trayIcon_->ShowApplication();
    const std::int64_t line = notice_->noticedLine();
    if (line < 0 || line >= logView_->lineCount()) return;
    const std::int64_t start = logView_->lineIndex(line);
    logView_->setSelection(start, start + logView_->lineLength(start));
    logView_->scrollToCaret();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    run_.start();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closed by the user, not by the run's end: that is "Exit".
    run_.exitWith(0);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == actionButton_ && event->type() == QEvent::Shortcut) {
        pressButton();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    menu_->popup(event->globalPos());
}
