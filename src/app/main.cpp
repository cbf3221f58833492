// SPDX-License-Identifier: MIT
// lumetra: the desktop program.
#include <QApplication>
#include <cstdio>

#include "command_line.h"
#include "lumetra_app.h"
#include "main_window.h"
#include "notifier.h"
#include "unattended.h"

// Settles the runs that need no window, then prepares the seams and hands over to the application
// object. The version is answered before QApplication exists, so it works without a display; help
// and command line errors wait for Qt's argument list. A bad command line exits with 2, otherwise
// the application's own status is returned.
int main(int argc, char** argv) {
    if (lumetra::ui::AsksForVersion(argc, argv)) {
        std::fputs(lumetra::ui::VersionLine().c_str(), stdout);
        return 0;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumetra"));

    const lumetra::ui::CommandLine cl = lumetra::ui::ParseCommandLine(QApplication::arguments());
    if (cl.help) {
        std::fputs(lumetra::ui::Usage().c_str(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "lumetra: %s\n%s", cl.error.c_str(), lumetra::ui::Usage().c_str());
        return 2;
    }

    lumetra::ui::UiSeams seams = lumetra::ui::DefaultSeams();
    // Nobody is there to close a message box in an unattended run: notices go to stderr.
    lumetra::StderrNotifier stderrNotifier;
    const bool unattended = !cl.screenshot.empty() || cl.exitWhenShown;
    // Must come before the application object is built, because that keeps its own copy of the
    // seams.
    if (unattended) seams.notifier = &stderrNotifier;

    lumetra::ui::LumetraApp app(seams);
    if (cl.choice) app.SetChoice(*cl.choice);
    app.SetDirect(cl.direct);
    // Capturing by reference holds because the hook runs inside InitInstance, while the command
    // line is still in scope.
    app.SetWindowHook([&cl](lumetra::ui::MainWindow& window) {
        if (!cl.screenshot.empty()) lumetra::ui::ScreenshotAfterFirstRefresh(window, cl.screenshot);
        if (cl.exitWhenShown) lumetra::ui::QuitWhenShown(window);
    });
    app.InitInstance();
    return app.ExitStatus();
}
