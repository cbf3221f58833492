// SPDX-License-Identifier: MIT
// Control ids on widgets, so that windows and tests find a control by its number.
#pragma once

#include <QWidget>

namespace lumetra::ui {

// Tags `w` with control id `id` (also its object name "ctl<id>").
void SetControlId(QWidget* w, int id);
// The control id of `w`, 0 when it has none.
int ControlIdOf(const QWidget* w);
// The descendant of `root` tagged with `id` that lies in root's own window (never a control of
// a window it owns), or null.
QWidget* FindControl(const QWidget* root, int id);

}  // namespace lumetra::ui
