// SPDX-License-Identifier: MIT
// The program's pictures, drawn in code: refresh arrows, application icon, choice banner.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace lumetra::ui {

// 12 by 12 (logical pixels) blue circular two-arrow picture on light grey, drawn for `dpr`.
QPixmap RefreshPixmap(qreal dpr);
// The application icon (several sizes).
QIcon AppIcon();
// The banner across the top of the connection choice dialog, `width` by `height` logical pixels.
QPixmap ChoiceBanner(int width, int height, qreal dpr);

}  // namespace lumetra::ui
