// SPDX-License-Identifier: MIT
// AboutBox: the About box.
#pragma once

#include <QDialog>

namespace lumetra::ui {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace lumetra::ui
