// SPDX-License-Identifier: MIT
// Scripted seams and image files for the viewer tests.
#include "viewer_harness.h"

#include "board_module_connection.h"

#include "connection_worker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QTest>
#include <cstring>
#include <fstream>
#include <iterator>

#include "self_closing_box.h"
#include "image_update_dialog.h"

using lumetra::ui::ImageUpdateDialog;
using lumetra::ui::SelfClosingBox;

namespace viewer_test {

ScriptedSeams::ScriptedSeams()
    : runner([this](QDialog& d) -> int {
          if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
              FileDialogSeen seen;
              const QStringList selected = fd->selectedFiles();
              seen.proposed = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
              seen.filters = fd->nameFilters();
              seen.save = fd->acceptMode() == QFileDialog::AcceptSave;
              seen.overwritePrompt = !fd->testOption(QFileDialog::DontConfirmOverwrite);
              seen.mustExist = fd->fileMode() == QFileDialog::ExistingFile;
              fileDialogs.push_back(seen);
              // Runs before the queue is looked at, so the hook can still add the answer for this
              // very dialog.
              if (duringFileDialog) duringFileDialog();
              if (fileAnswers.empty()) return QDialog::Rejected;
              // Copied, not referenced, because the pop destroys the queue's element.
              const std::optional<QString> answer = fileAnswers.front();
              fileAnswers.pop_front();
              if (!answer) return QDialog::Rejected;
              fd->selectFile(*answer);
              return QDialog::Accepted;
          }
          if (auto* box = qobject_cast<SelfClosingBox*>(&d)) {
              boxes.push_back(box->Message());
              return QDialog::Accepted;
          }
          if (auto* update = qobject_cast<ImageUpdateDialog*>(&d)) {
              if (onUpdate)
                  onUpdate(*update);
              else
                  RunUpdate(*update);
              return update->result();
          }
          return onOther ? onOther(d) : static_cast<int>(QDialog::Rejected);
      }) {}

bool ScriptedSeams::Connect(lumetra::ui::ConnectionWorker::Opener open) {
    worker = std::make_unique<lumetra::ui::ConnectionWorker>(std::move(open));
    // The worker is kept even when this returns false, so a test can still read its facts.
    return worker->Facts().open && worker->Facts().problem.empty();
}

bool ScriptedSeams::ConnectBoard() {
    return Connect([] { return lumetra::BoardModuleConnection::Open(0, 0); });
}

lumetra::ui::UiSeams ScriptedSeams::Seams() {
    // The pointers lead into this object, which must outlive whatever holds the seams. The factory
    // makes manual hosts only, which is what makes the cast in Fire valid.
    return {&runner, &notices, &clock,
            [] { return std::make_unique<lumetra::ui::ManualTimerHost>(); }};
}

bool Fire(lumetra::ui::TimerHost& host, int id) {
    const bool fired = static_cast<lumetra::ui::ManualTimerHost&>(host).Fire(id);
    Settle();
    return fired;
}

void Settle() { QVERIFY(lumetra::ui::ConnectionWorker::SettleAll()); }

std::vector<int> RunUpdate(ImageUpdateDialog& dialog, int maxTicks) {
    std::vector<int> percents;
    for (int i = 0; i < maxTicks && dialog.isVisible(); ++i) {
        // The emulator programs the images in real time; the dialog's own 500 ms are not waited.
        if (dialog.Phase() == lumetra::UpdatePhase::Programming) QTest::qWait(1);
        // Read after the wait but before the tick, so the tick that ends programming still adds
        // its percentage.
        const bool waiting = dialog.Phase() == lumetra::UpdatePhase::Programming;
        if (!Fire(dialog.Timers(), ImageUpdateDialog::kTickTimer)) break;
        if (waiting) percents.push_back(dialog.PercentBar()->value());
    }
    return percents;
}

std::vector<unsigned char> MakeImage(uint32_t kind, std::size_t length, const char* version) {
    std::vector<unsigned char> bytes(length);
    // The filler runs from 0x40 to 0x7C and repeats every 61 bytes, so blocks of 64 bytes do not
    // look alike: byte 64 is 0x43, not 0x40.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(0x40 + i % 61);
    auto put = [&bytes](std::size_t at, uint32_t v) {
        // A word that does not fit whole is skipped: with length 10, the kind goes to bytes 4 to 7
        // and the length word is left out.
        if (at + 4 > bytes.size()) return;
        bytes[at] = static_cast<unsigned char>(v >> 24);
        bytes[at + 1] = static_cast<unsigned char>(v >> 16);
        bytes[at + 2] = static_cast<unsigned char>(v >> 8);
        bytes[at + 3] = static_cast<unsigned char>(v);
    };
    if (version != nullptr && length >= 4) std::memcpy(bytes.data(), version, 4);
    put(4, kind);
    put(8, static_cast<uint32_t>(length));  // the emulator reads it as the announced length
    // Written last, so it wins where words overlap: at length 12 it replaces the length word at 8.
    // Kind 2 gives 0xC0FFEE02.
    if (length >= 8) put(length - 4, 0xC0FFEE00u + kind);
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty one.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace viewer_test
