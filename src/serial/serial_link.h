// SPDX-License-Identifier: MIT
// The serial port to the PTP module: fixed line settings, bounded writes, reads that never wait.
#pragma once

#include <string>
#include <string_view>

#include "clock.h"

namespace lumetra {

// One open serial device (a real tty or a pseudo-terminal), held for this process alone.
// Every operation on a link that is not open is a no-op returning 0 (or false).
// Only one thread uses a link at a time.
class SerialLink {
public:
    // `clock` bounds the per-byte write wait; it must outlive the link.
    explicit SerialLink(lumetra::Clock& clock = lumetra::SystemClock());
    virtual ~SerialLink();  // closes the port
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens `portName` (a device path such as /dev/ttyUSB0, or a bare name such as ttyUSB0
    // meaning /dev/ttyUSB0) at 115200 baud, 8 data bits, raw, no parity, one stop bit, no flow
    // control, exclusively: the port's lock (flock) is held while it is open, and a port whose
    // lock another holds fails with EBUSY. The lock dies with its holder, however it ends.
    // True on success or when already open. A failed open leaves nothing open.
    virtual bool Open(std::string_view portName);

    // Writes `count` bytes one at a time; each has 1000 ms to leave. Returns `count` once all
    // left, 0 when not open or `count` <= 0, and -1 when a byte could not leave in time or the
    // port failed (the rest is not sent). A port error other than a full queue (EIO from an
    // unplugged adapter, a hang-up) also marks the link lost. `bytes` may be null only when
    // `count` <= 0.
    virtual int Write(const void* bytes, int count);

    // Number of bytes received and waiting; 0 when not open.
    virtual int QueuedInput();

    // Copies up to `max` of the waiting bytes into `dest`; never waits for more.
    // Returns the number copied, 0 when nothing waits or the link is closed, and -1 when the
    // read fails or the port has hung up (the link is then lost).
    virtual int Read(void* dest, int max);

    // Gives the port back. Harmless on a closed link.
    virtual void Close();

    virtual bool IsOpen() const { return fd_ >= 0; }

    // The port failed under an open link (read or write error, hang-up): the link has closed
    // it, and a later Open of the same name takes it again once it is back.
    virtual bool Lost() const { return lost_; }
    // Why the last Open failed, as errno (0 after a successful one).
    int OpenError() const { return openError_; }

    // The descriptor to poll for input, -1 when closed. The link keeps ownership.
    virtual int Fd() const { return fd_; }

    // The device path a port name opens ("ttyS0" -> "/dev/ttyS0"); empty for a name that
    // cannot name a device (empty, ".", "..").
    static std::string DevicePath(std::string_view portName);

private:
    void MarkLost();
    bool HungUp() const;

    lumetra::Clock& clock_;
    int fd_ = -1;
    bool lost_ = false;
    int openError_ = 0;
};

}  // namespace lumetra
