#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace tarmelo {

// One of our outline icons (assets/icons/<name>.svg, drawn with `currentColor`) in `color`.
QIcon outlineIcon(const QString& name, const QColor& color, int size = 18);
QPixmap outlinePixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1);
// outlinePixmap drawn anew, never from the kept ones.
QPixmap renderOutlinePixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1);
// The busy indicator: the "loader" icon turned by `angle` degrees about its centre, one frame of
// its spin.
QPixmap spinnerFrame(const QColor& color, int size, qreal devicePixelRatio, qreal angle);

// The application icon (assets/icon.png), read once and shared by the window, its header and the
// about dialog.
QIcon applicationIcon();
// The application icon at the header's 36 × 36.
QPixmap headerLogo();

// A PNG the program carries (its icon, the map icon presets), read by Qt's own PNG reader. Left
// to find a reader itself, Qt first loads every image plugin to ask each whether it reads PNG: a
// dozen libraries at start-up, none of them needed for the first window.
QImage readBundledPng(const QByteArray& bytes);

}  // namespace tarmelo
