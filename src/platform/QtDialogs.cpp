// Qt's dialogs, each run as a modal box that abandon() can close.
#include "platform/QtDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {
QString fromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string toBytes(const QString& s) {
    return s.toUtf8().toStdString();
}
}  // namespace

int TQtDialogs::run(QDialog& box) {
    open_.emplace_back(&box);
    const int result = box.exec();
    std::erase_if(open_, [&](const QPointer<QDialog>& d) { return d.isNull() || d == &box; });
    return result;
}

bool TQtDialogs::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, fromBytes(caption), fromBytes(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // System-modal: the question stays above every window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return run(box) == QMessageBox::Yes;
}

std::string TQtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& initial) {
    QInputDialog box(parent_);
    box.setWindowTitle(fromBytes(caption));
    box.setLabelText(fromBytes(prompt));
    box.setTextValue(fromBytes(initial));
    return run(box) == QDialog::Accepted ? toBytes(box.textValue()) : initial;
}

void TQtDialogs::errorBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Critical, fromBytes(caption), fromBytes(text), QMessageBox::Ok,
                    parent_);
    run(box);
}

std::string TQtDialogs::saveFileName(const std::string& caption, const std::string& suggested) {
    QFileDialog box(parent_, fromBytes(caption), QString(),
                    "Text files (*.txt *.log);;All files (*)");
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.selectFile(fromBytes(suggested));
    if (run(box) != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
    // A path is bytes to the file system: the name as the dialog encodes it.
    const QByteArray path = QFile::encodeName(box.selectedFiles().front());
    return std::string(path.constData(), std::size_t(path.size()));
}

void TQtDialogs::abandon() {
    // Innermost first: each box's exec() returns when control is back at it.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (*it) (*it)->done(QDialog::Rejected);
}

}  // namespace platform
