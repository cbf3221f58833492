// Unattended runs: screenshots for the run command and the documentation, start-up timing.
#include "unattended.h"

#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "draventa_dlg.h"

namespace lumetra::ui {

void ScreenshotAfterFirstRefresh(CDraventaDlg& window, const std::string& path) {
    auto* w = &window;
    QObject::connect(w, &CDraventaDlg::started, w, [w] {
        if (w->IsSerial()) QTimer::singleShot(0, w, &CDraventaDlg::RefreshAll);
    });
    QObject::connect(
        w, &CDraventaDlg::refreshed, w,
        [w, path] {
            // Let the refreshed texts be painted before grabbing.
            QTimer::singleShot(50, w, [w, path] {
                const bool saved = w->grab().save(QString::fromStdString(path), "PNG");
                if (saved)
                    std::printf("%s\n", path.c_str());
                else
                    std::fprintf(stderr, "lumetra: could not save %s\n", path.c_str());
                std::fflush(stdout);
                w->close();
            });
        },
        Qt::SingleShotConnection);
}

void QuitWhenShown(CDraventaDlg& window) {
    auto* w = &window;
    QObject::connect(
        w, &CDraventaDlg::started, w,
        [w] {
            QTimer::singleShot(0, w, [w] {
                std::printf("lumetra: main window shown\n");
                std::fflush(stdout);
                w->close();
            });
        },
        Qt::SingleShotConnection);
}

}  // namespace lumetra::ui
