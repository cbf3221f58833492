// The reference table list's font: Courier New, 14 by 7, or the nearest fixed-pitch font.
#pragma once

#include <QFont>

namespace lumetra::ui {

// "Courier New" at 14 pixels with characters about 7 pixels wide, normal weight. Where that
// family is missing or not fixed-pitch, the system's fixed-pitch font at the same size, so
// that the table's columns still line up.
QFont RefListFont();

}  // namespace lumetra::ui
