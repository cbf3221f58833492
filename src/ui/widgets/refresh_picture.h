// SPDX-License-Identifier: MIT
// The small refresh picture in the corner of each group; it reports clicks and, reached with
// Tab, Space or Enter.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace lumetra::ui {

class RefreshPicture : public QWidget {
    Q_OBJECT
public:
    explicit RefreshPicture(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space or Enter with the focus on it does what a click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPixmap picture_;
};

}  // namespace lumetra::ui
