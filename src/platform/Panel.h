// A panel whose children sit where the design puts them; children aligned to
// the right end follow the panel's width.
#pragma once

#include <QFrame>
#include <vector>

namespace platform {

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    void alignRight(QWidget* child);  // keeps `child` at the right end
    // Keeps `child` from `left` to the children at the right end, as high
    // as the panel inside its frame.
    void fillFrom(QWidget* child, int left);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    std::vector<QWidget*> right_;
    QWidget* fill_ = nullptr;
    int fillLeft_ = 0;
};

}  // namespace platform
