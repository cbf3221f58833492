// CIpAddressCtrl: an IPv4 address entry of four numeric fields (0 to 255) in one frame.
#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QLineEdit;

class CIpAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // Shows `address` (host byte order) in the four fields; emits nothing.
    void SetAddress(std::uint32_t address);
    // The address shown, host byte order; an empty field counts as 0.
    std::uint32_t Address() const;
    // The address shown as plain dotted decimal ("10.0.0.1").
    QString DottedText() const;
    // Field 0 (first octet) to 3; null for any other index.
    QLineEdit* Part(int index) const;

signals:
    // One of the four numbers was changed by the user (typing, pasting, deleting).
    void addressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPartEdited(int index);

    std::array<QLineEdit*, 4> parts_{};
    bool setting_ = false;
};
