// SPDX-License-Identifier: MIT
// Renders the Ethernet and port settings editors, filled as after a read of the emulator's
// module, to PNG pictures in the directory given (default: the current one).
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "settings_editors.h"

using lumetra::ui::EthernetEditor;
using lumetra::ui::PortSettingsEditor;
using lumetra::ui::SettingsEditor;

namespace {

bool Shoot(SettingsEditor& editor, const std::vector<std::string>& texts, const QString& path) {
    for (std::size_t i = 0; i < texts.size(); ++i) editor.SetSlot(static_cast<int>(i), texts[i]);
    editor.show();
    QApplication::processEvents();
    const bool saved = editor.grab().save(path, "PNG");
    editor.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    EthernetEditor eth;
    PortSettingsEditor port;
    const bool ok =
        Shoot(eth,
              {"No", "192.168.001.010", "255.255.255.000", "192.168.001.001", "192.168.001.010",
               "---.---.---.---", "---.---.---.---"},
              out.filePath(QStringLiteral("editor_ethernet.png"))) &&
        Shoot(port, {"1", "6", "1", "0", "0", "0", "E2E"},
              out.filePath(QStringLiteral("editor_port_settings.png")));
    return ok ? 0 : 1;
}
