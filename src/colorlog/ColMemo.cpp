// TColorMemo, and the one place where a TColor becomes a QColor.
#include "colorlog/ColMemo.h"

#include <QGuiApplication>
#include <QPalette>

QColor toQColor(TColor color) {
    if (isSystemColor(color)) {
        QPalette pal = QGuiApplication::palette();
        // A system colour's low byte is an index, not red, so it must be handled before the split
        // below.
        switch (color & 0xFF) {
            case 5:
                return pal.color(QPalette::Base);
            case 8:
                return pal.color(QPalette::Text);
            default:
                return pal.color(QPalette::Window);
        }
    }
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColorMemo::TColorMemo(QWidget* parent) : TMemo(parent) {}
