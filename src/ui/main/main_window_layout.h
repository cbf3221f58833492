// Arrangement of the main window's controls: four columns of group boxes and the grid strip.
#pragma once

#include <span>

#include "module_groups.h"

class QDialog;
class QGridLayout;
class CPropGridCtrl;

namespace lumetra::ui {

// A value field in its group box: the label left of it, and maybe a button beside it.
struct FieldPlace {
    int valueId;
    int labelId;  // 0 when the label needs no id
    int besideId;
    const char* besideText;
};

struct ButtonPlace {
    int id;
    const char* text;
};

struct BoxPlace {
    int column;
    GroupId group;     // gives the caption
    int boxId;         // 0 when the box needs no id
    int pictureId;
    int valueChars;    // width of the value column, in digits
    std::span<const FieldPlace> fields;
    std::span<const ButtonPlace> buttons;
};

std::span<const BoxPlace> MainWindowBoxes();
// The buttons below the first column, as rows of (left, right).
std::span<const ButtonPlace> MainWindowCommandButtons();

// Creates every control of the main window inside `dialog`, tagged with its control id, and
// the grid as a strip on the right. Returns the grid.
CPropGridCtrl* BuildMainWindowControls(QDialog& dialog);

// The label of value field `valueId` (from the group tables), or an empty text.
const char* LabelOf(int valueId);

}  // namespace lumetra::ui
