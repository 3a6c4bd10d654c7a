// The modal boxes as Qt's message and input dialogs.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

class QDialog;
class QWidget;

namespace platform {

// Real Qt dialogs, parented to `parent` while open.
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    std::string saveFileName(const std::string& caption, const std::string& suggested) override;
    void abandon() override;

private:
    int run(QDialog& box);
    QWidget* parent_;
    std::vector<QPointer<QDialog>> open_;  // nested boxes, innermost last
};

}  // namespace platform
