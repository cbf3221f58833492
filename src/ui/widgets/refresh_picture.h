// The small refresh picture in the corner of each group; it reports clicks.
#pragma once

#include <QPixmap>
#include <QWidget>

class RefreshPicture : public QWidget {
    Q_OBJECT
public:
    explicit RefreshPicture(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
};
