#pragma once

// The window's pictures and icon, drawn rather than loaded so that they need no image
// plug-in.

#include <QIcon>
#include <QPixmap>

namespace velmor::ui {

enum class Picture { Database, Arrow, Module };

QPixmap drawPicture(Picture which, int size = 32);
// The program's icon, the same drawing as data/velmor.svg.
QIcon appIcon();

}  // namespace velmor::ui
