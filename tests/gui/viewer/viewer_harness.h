// SPDX-License-Identifier: MIT
// Shared pieces of the viewer tests: scripted seams, file-dialog answers, image files.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "connection_worker.h"
#include "modal_runner.h"
#include "notifier.h"
#include "timer_host.h"
#include "ui_seams.h"

class QFileDialog;

namespace lumetra::ui {
class ImageUpdateDialog;
}  // namespace lumetra::ui

namespace viewer_test {

using lumetra::ui::ImageUpdateDialog;

// What a file dialog looked like when the scripted user saw it.
struct FileDialogSeen {
    QString proposed;  // the file name offered
    QStringList filters;
    bool save = false;
    bool overwritePrompt = true;
    bool mustExist = false;
};

// Seams whose every answer is scripted: file dialogs take answers from a queue, the update
// dialog is ticked by hand, self-closing boxes are recorded and closed, time is virtual.
class ScriptedSeams {
public:
    ScriptedSeams();

    lumetra::ui::UiSeams Seams();

    // Answers for the coming file dialogs: a path to choose, or nothing to cancel.
    std::deque<std::optional<QString>> fileAnswers;
    std::vector<FileDialogSeen> fileDialogs;
    // Texts of the self-closing boxes shown.
    std::vector<QString> boxes;
    // Called with each update dialog after it was shown; by default RunUpdate.
    std::function<void(ImageUpdateDialog&)> onUpdate;
    // Called with every other dialog; returns its result (Rejected when unset).
    std::function<int(QDialog&)> onOther;
    // Called while a file dialog is open, before it is answered.
    std::function<void()> duringFileDialog;

    lumetra::RecordingNotifier notices;
    lumetra::VirtualClock clock;
    lumetra::ui::ScriptedRunner runner;
    // The connection's thread, for the viewer and the dialogs made without it; made by Connect.
    std::unique_ptr<lumetra::ui::ConnectionWorker> worker;
    // Opens the connection on a new worker; false when it could not be opened.
    bool Connect(lumetra::ui::ConnectionWorker::Opener open);
    // Board 0, instance 0, through the library.
    bool ConnectBoard();
};

// Ticks `dialog` until it closes (at most `maxTicks`), giving the emulator a moment between
// ticks of the waiting phase. Returns the percentage bar after each tick of the waiting phase.
std::vector<int> RunUpdate(ImageUpdateDialog& dialog, int maxTicks = 4000);

// Fires timer `id` of `host`, which must be a ManualTimerHost, and settles.
bool Fire(lumetra::ui::TimerHost& host, int id);
// Waits until every board call asked for so far is done and shown.
void Settle();

// An image file: header words (big-endian), then filler up to `length` bytes, the trailer in
// the last 8 bytes. The first four bytes are `version` when given (the emulator's version).
std::vector<unsigned char> MakeImage(uint32_t kind, std::size_t length, const char* version = nullptr);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::string ReadFile(const std::string& path);

}  // namespace viewer_test
