// Reads the design data compiled in from resources/.
#include "runner/FormDesign.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/Resources.h"

namespace {
// A value that is missing or not an array gives an empty list. An element that is not a string
// becomes an empty line and still keeps its place.
std::vector<std::string> strings(const QJsonValue& v) {
    std::vector<std::string> out;
    for (const QJsonValue& s : v.toArray()) out.push_back(s.toString().toStdString());
    return out;
}

// The match is exact and case-sensitive, so a missing or misspelt name also ends at the default.
TKeyDrawingType drawingType(const QString& name) {
    if (name == "dtKeyShow") return dtKeyShow;
    if (name == "dtEventDraw") return dtEventDraw;
    if (name == "dtBeginLineEnd") return dtBeginLineEnd;
    return dtBeginEnd;  // the default of a rule
}

// c starts as the fallback, so a name for which colorFromName sets nothing leaves that colour in
// place.
TColor namedColor(const QString& name, TColor fallback) {
    TColor c = fallback;
    colorFromName(name.toStdString(), c);
    return c;
}
}  // namespace

// Read and parsed once, on the first call; later calls return the same object. Either failure ends
// the program through qFatal, so callers need no error path.
const TFormDesign& TFormDesign::instance() {
    static const TFormDesign design = [] {
        // The icons and pictures of the design are in the same resource file.
        Q_INIT_RESOURCE(pimbrel);
        std::string bytes, error;
        if (!platform::readResource(":/Form1.json", bytes, error))
            qFatal("The window's design :/Form1.json cannot be read: %s", error.c_str());
        QJsonParseError parse{};
        // fromRawData does not copy: bytes has to stay alive and unchanged until the parse is
        // done.
        QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())), &parse);
        if (parse.error != QJsonParseError::NoError)
            qFatal("The window's design :/Form1.json is broken: %s",
                   qPrintable(parse.errorString()));
        // Valid JSON whose top level is not an object gives an empty root here, and then each
        // lookup falls back.
        return TFormDesign(doc.object());
    }();
    return design;
}

QJsonObject TFormDesign::object(const char* component) const {
    return root_.value(component).toObject();
}

// The fallback also stands in for a value of the wrong type: "24" in quotes or 2.5 is not taken as
// an integer.
int TFormDesign::integer(const char* component, const char* key, int fallback) const {
    return object(component).value(key).toInt(fallback);
}

bool TFormDesign::flag(const char* component, const char* key, bool fallback) const {
    return object(component).value(key).toBool(fallback);
}

QString TFormDesign::text(const char* component, const char* key) const {
    return object(component).value(key).toString();
}

// Entries that are not strings stay as empty ones, so positions hold: the icon menu's imageIndex
// counts into such a list.
QStringList TFormDesign::list(const char* component, const char* key) const {
    QStringList out;
    for (const QJsonValue& v : object(component).value(key).toArray()) out << v.toString();
    return out;
}

QList<QJsonObject> TFormDesign::items(const char* component) const {
    QList<QJsonObject> out;
    for (const QJsonValue& v : object(component).value("items").toArray()) out << v.toObject();
    return out;
}

void TFormDesign::loadColorRules(const char* component, TDrawRules& rules) const {
    for (const QJsonValue& v : object(component).value("colorRules").toArray()) {
        QJsonObject r = v.toObject();
        TColorRule& rule = rules.Add();
        rule.KeyDrawingType = drawingType(r.value("KeyDrawingType").toString());
        // The cast keeps the low eight bits, so the design has to stay within 0 to 255: 256 would
        // become 0.
        rule.ZOrder = std::uint8_t(r.value("ZOrder").toInt(0));
        // The colour the new rule already has is passed as the fallback, so a design without this
        // key keeps it.
        rule.DefKeyColor = namedColor(r.value("DefKeyColor").toString(), rule.DefKeyColor);
        rule.KeyBrushColor = namedColor(r.value("KeyBrushColor").toString(), rule.KeyBrushColor);
        rule.keywordLines() = strings(r.value("Keywords"));
        rule.begEndLines() = strings(r.value("KeyBegEndLst"));
        rule.lineEndLines() = strings(r.value("KeyLineEndLst"));
    }
}
