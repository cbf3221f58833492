// SPDX-License-Identifier: MIT
#include "remembered_connection.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "utf8_text.h"

namespace lumetra::ui {
namespace {

const QString kBoardKey = QStringLiteral("connection/board");
const QString kInstanceKey = QStringLiteral("connection/instance");
const QString kSerialKey = QStringLiteral("connection/serial");
const QString kPortKey = QStringLiteral("connection/port");

// The stored value as text: a file read back holds texts, a value this process stored keeps
// its type (earlier versions stored numbers and a flag); anything else (a list) is empty.
QString StoredText(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return value.toString();
        default:
            return QString();
    }
}

// A whole decimal number within 0..max, written as digits alone; `fallback` otherwise.
int WholeIn(const QString& text, int max, int fallback) {
    if (text.isEmpty() || text.size() > 9) return fallback;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return fallback;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= max ? value : fallback;
}

// A port name is shown in the dialog and opened as a path: no control character (C0, DEL, C1).
bool PortHolds(const std::string& port) {
    return port.size() <= RememberedConnection::kMaxPort && TerminalSafe(port) == port;
}

}  // namespace

RememberedConnection LoadRememberedConnection(const QSettings& settings) {
    RememberedConnection r;
    r.board = WholeIn(StoredText(settings, kBoardKey), RememberedConnection::kMaxBoard, 0);
    r.instance = WholeIn(StoredText(settings, kInstanceKey), RememberedConnection::kMaxInstance, 0);
    r.serial = StoredText(settings, kSerialKey) == QLatin1String("true");
    const std::string port = StoredText(settings, kPortKey).toStdString();
    if (PortHolds(port)) r.port = port;
    return r;
}

void StoreRememberedConnection(QSettings& settings, const RememberedConnection& choice) {
    settings.setValue(kBoardKey, QString::number(choice.board));
    settings.setValue(kInstanceKey, QString::number(choice.instance));
    settings.setValue(kSerialKey, choice.serial ? QStringLiteral("true") : QStringLiteral("false"));
    settings.setValue(kPortKey, QString::fromStdString(choice.port));
    settings.sync();
}

}  // namespace lumetra::ui
