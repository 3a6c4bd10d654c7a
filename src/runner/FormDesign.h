// The designed settings of the window and the run it shows, read from
// resources/Form1.json (QtCore only: the run reads its timers' settings).
#pragma once

#include <QJsonObject>
#include <QString>

#include "colorlog/Colors.h"
#include "colorlog/DrawRules.h"

class TFormDesign {
public:
    // The design compiled into the program.
    static const TFormDesign& instance();
    explicit TFormDesign(const QJsonObject& root) : root_(root) {}

    int integer(const char* component, const char* key, int fallback = 0) const;
    bool flag(const char* component, const char* key, bool fallback = false) const;
    QString text(const char* component, const char* key) const;
    QStringList list(const char* component, const char* key) const;
    QList<QJsonObject> items(const char* component) const;  // its "items"
    QJsonObject object(const char* component) const;        // {} when there is none
    // Fills `rules` as loading a form does: settings and lines, unparsed.
    void loadColorRules(const char* component, TDrawRules& rules) const;

private:
    QJsonObject root_;
};
