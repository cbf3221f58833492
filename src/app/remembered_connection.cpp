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
const QString kOnHostKey = QStringLiteral("connection/on_host");
const QString kHostKey = QStringLiteral("connection/host");
const QString kHostModuleKey = QStringLiteral("connection/host_module");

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

// A port, host or module is shown in the dialog and used as a path or an argument: no control
// character (C0, DEL, C1); empty when it does not hold.
std::string TextHeld(const QSettings& settings, const QString& key) {
    const std::string text = StoredText(settings, key).toStdString();
    return text.size() <= RememberedConnection::kMaxText && TerminalSafe(text) == text ? text : std::string();
}

}  // namespace

RememberedConnection LoadRememberedConnection(const QSettings& settings) {
    RememberedConnection r;
    r.board = WholeIn(StoredText(settings, kBoardKey), RememberedConnection::kMaxBoard, 0);
    r.instance = WholeIn(StoredText(settings, kInstanceKey), RememberedConnection::kMaxInstance, 0);
    r.serial = StoredText(settings, kSerialKey) == QLatin1String("true");
    r.port = TextHeld(settings, kPortKey);
    r.onHost = StoredText(settings, kOnHostKey) == QLatin1String("true");
    r.host = TextHeld(settings, kHostKey);
    r.hostModule = TextHeld(settings, kHostModuleKey);
    return r;
}

void StoreRememberedConnection(QSettings& settings, const RememberedConnection& choice) {
    settings.setValue(kBoardKey, QString::number(choice.board));
    settings.setValue(kInstanceKey, QString::number(choice.instance));
    settings.setValue(kSerialKey, choice.serial ? QStringLiteral("true") : QStringLiteral("false"));
    settings.setValue(kPortKey, QString::fromStdString(choice.port));
    settings.setValue(kOnHostKey, choice.onHost ? QStringLiteral("true") : QStringLiteral("false"));
    settings.setValue(kHostKey, QString::fromStdString(choice.host));
    settings.setValue(kHostModuleKey, QString::fromStdString(choice.hostModule));
    settings.sync();
}

}  // namespace lumetra::ui
