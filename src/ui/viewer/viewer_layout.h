// Arrangement of the board viewer's controls: the three groups, versions, buttons, event list.
#pragma once

#include <span>

class QDialog;
class QListWidget;

namespace lumetra::ui {

// A value field with its label; every value starts as "-".
struct ViewerField {
    int id;
    const char* label;
};

// The viewer's value fields, in the order of their groups.
std::span<const ViewerField> ViewerFields();

// Builds every control of the viewer inside `viewer`, each tagged with its control id, and
// returns the event list (1091).
QListWidget* BuildViewerControls(QDialog& viewer);

}  // namespace lumetra::ui
