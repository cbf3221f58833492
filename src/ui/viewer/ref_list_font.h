// SPDX-License-Identifier: MIT
// The reference table list's font: Courier New at 14 pixels, or a font the system really draws
// with fixed pitch.
#pragma once

#include <QFont>
#include <functional>

namespace lumetra::ui {

inline constexpr int kRefListFontPixels = 14;

// "Courier New" (typewriter style hint) at 14 pixels, normal weight, no italic, underline or
// strike-out. Where the system does not draw that with fixed pitch (the family is missing or
// stands for a proportional font), the system's fixed-pitch font at the same size, so that the
// table's columns line up.
QFont RefListFont();

// The choice behind RefListFont: `wanted` when `drawnFixed` says the system draws it with
// fixed pitch, else `fallback`; either at 14 pixels with the plain style above.
QFont ChooseRefListFont(const QFont& wanted, const QFont& fallback,
                        const std::function<bool(const QFont&)>& drawnFixed);

}  // namespace lumetra::ui
