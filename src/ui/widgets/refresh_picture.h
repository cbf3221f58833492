// SPDX-License-Identifier: MIT
// The small refresh picture in the corner of each group: a button drawn as the picture, so that
// the mouse, Tab with Space or Enter, and screen readers (a button with a press action) reach it.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace lumetra::ui {

class RefreshPicture : public QAbstractButton {
    Q_OBJECT
public:
    explicit RefreshPicture(QWidget* parent = nullptr);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter with the focus on it does what Space and a click do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace lumetra::ui
