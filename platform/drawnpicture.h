#pragma once

#include <QPainter>
#include <QPixmap>

#include <functional>

// A square picture drawn by code on a transparent ground with smoothed edges: the programs'
// own pictures where the desktop's theme has none.
[[nodiscard]] QPixmap drawnPicture(int size, const std::function<void(QPainter&)>& paint);
