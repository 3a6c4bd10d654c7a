// The colour of the icon in the notification area: ICON and the Icon menu.
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QMenu>

#include "runner/Commands.h"
#include "runner/Design.h"
#include "runner/Unit1.h"

namespace {
// ORDER: the image index of each name in Tray1's image list.
const char* const kIconNames[] = {"YELLOW", "BLUE",  "BW",    "CYAN", "DARK",
                                  "GRAY",   "GREEN", "LIGHT", "RED",  "PINK"};
// One past the last name: the ten names take 0 to 9, so this index belongs to none of them.
constexpr int kNormalIcon = 10;
}  // namespace

// The comparison is exact, so the name must come upper-cased: "RED" gives 8, while "red" or an
// empty name gives 10.
int iconIndex(const std::string& color) {
    for (int i = 0; i < int(std::size(kIconNames)); ++i)
        if (color == kIconNames[i]) return i;
    return kNormalIcon;
}

void TForm1::setupIconMenu() {
    const TFormDesign& d = TFormDesign::instance();
    // Loaded before the menu items, which take their pictures from this list.
    for (const QString& path : d.list("ImageList1", "images")) ImageList1.emplace_back(path);
    for (const QJsonObject& item : d.items("Icon1")) {
        int index = item.value("imageIndex").toInt();
        QAction* a = Icon1->addAction(item.value("caption").toString());
        a->setObjectName(item.value("name").toString());
        // MenuColor reads the index back from here.
        a->setData(index);
        // An index outside the list leaves the entry without a picture.
        if (index >= 0 && std::size_t(index) < ImageList1.size())
            a->setIcon(ImageList1[std::size_t(index)]);
        connect(a, &QAction::triggered, this, [this, a] { MenuColor(a); });
    }
}

// Takes what Tray1 shows now, so callers set the image index first.
void TForm1::showTrayIcon() {
    QIcon icon = Tray1->currentIcon();
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void TForm1::MenuColor(QAction* Sender) {
    Tray1->setImageIndex(Sender->data().toInt());
    showTrayIcon();
}

bool cmdIcon(TForm1& Form, TScriptLine& Line) {
    // Upper-cased before expansion, so a variable's value keeps its case.
    std::string color = expand(upstr(cutField(Line.rest)), Form.services().environment);
    Form.Tray1->setImageIndex(iconIndex(color));
    Form.showTrayIcon();
    return true;
}
