// The designed fonts of the window's components.
#include "runner/DesignedFont.h"

#include <QJsonObject>

#include "runner/FormDesign.h"

QFont designedFont(const char* component) {
    QJsonObject f = TFormDesign::instance().object(component).value("font").toObject();
    QFont font;
    QStringList families{f.value("name").toString()};
    if (f.contains("fallback")) families << f.value("fallback").toString();
    font.setFamilies(families);
    if (families.last() == "Monospace") font.setStyleHint(QFont::TypeWriter);
    // A negative height is the character height in pixels.
    int height = f.value("height").toInt(0);
    if (height != 0) font.setPixelSize(height < 0 ? -height : height);
    font.setUnderline(f.value("underline").toBool(false));
    return font;
}
