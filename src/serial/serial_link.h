// The serial port to the PTP module: fixed line settings, bounded writes, reads that never wait.
#pragma once

#include <string>
#include <string_view>

#include "clock.h"

// One open serial device (a real tty or a pseudo-terminal), held for this process alone.
// Every operation on a link that is not open is a no-op returning 0 (or false).
// Only one thread uses a link at a time.
class CSerialLink {
public:
    // `clock` bounds the per-byte write wait; it must outlive the link.
    explicit CSerialLink(lumetra::Clock& clock = lumetra::SystemClock());
    virtual ~CSerialLink();  // closes the port
    CSerialLink(const CSerialLink&) = delete;
    CSerialLink& operator=(const CSerialLink&) = delete;

    // Opens `portName` (a device path such as /dev/ttyUSB0, or a bare name such as ttyUSB0
    // meaning /dev/ttyUSB0) at 115200 baud, 8 data bits, raw, no parity, one stop bit, no flow
    // control, exclusively. True on success or when already open. A failed open leaves nothing
    // open.
    virtual bool Open(std::string_view portName);

    // Writes `count` bytes one at a time; a byte that cannot leave within 1000 ms is dropped and
    // the rest still go. Returns `count` when open and `count` > 0, else 0 (even if bytes were
    // dropped). `bytes` may be null only when `count` <= 0.
    virtual int Write(const void* bytes, int count);

    // Number of bytes received and waiting; 0 when not open.
    virtual int QueuedInput();

    // Copies up to `max` of the waiting bytes into `dest`; never waits for more.
    // Returns the number copied, 0 when nothing waits, the link is closed or the read fails.
    virtual int Read(void* dest, int max);

    // Gives the port back. Harmless on a closed link.
    virtual void Close();

    virtual bool IsOpen() const { return fd_ >= 0; }

    // The descriptor to poll for input, -1 when closed. The link keeps ownership.
    virtual int Fd() const { return fd_; }

    // The device path a port name opens ("ttyS0" -> "/dev/ttyS0"); empty for a name that
    // cannot name a device (empty, ".", "..").
    static std::string DevicePath(std::string_view portName);

private:
    lumetra::Clock& clock_;
    int fd_ = -1;
};
