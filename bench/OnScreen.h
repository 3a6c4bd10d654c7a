// What a window shows, for the benches that check it before they time it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// What the window system holds of `widget`: the backing store, not a fresh rendering.
inline QImage onScreen(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
