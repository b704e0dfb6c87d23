#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kb::views {

// Our icon drawings (assets/icons/NAME.svg) in one colour. A null pixmap when the
// drawing is missing.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio);
QIcon icon(const QString& name, const QColor& color, int size = 18);
// A checkable button's icon: one colour when off, another when on.
QIcon checkableIcon(const QString& name, const QColor& off, const QColor& on, int size = 18);

// One frame of the spinning "busy" indicator: an open ring turned by `angle` degrees.
QIcon spinnerIcon(const QColor& color, int angle, int size = 16);

}  // namespace kb::views
