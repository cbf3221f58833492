// SPDX-License-Identifier: MIT
// Image files for the board's update: opened safely, their header checked before anything is
// sent, and read in parts for the upload.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "horix.h"

namespace lumetra {

// An image file starts with a 12-byte header (three big-endian words, the second the image
// kind) and ends with an 8-byte trailer; it is at least both long.
inline constexpr off_t kImageHeaderSize = 12;
inline constexpr off_t kImageTrailerSize = 8;
inline constexpr off_t kImageFileMin = kImageHeaderSize + kImageTrailerSize;

std::string ImageKindText(uint32_t kind);  // "Run-time firmware image", ... or "%08X"

// Why a file cannot be an image of the kind asked for.
enum class ImageProblem {
    None,
    CannotOpen,        // missing, no permission, ...
    NotRegularFile,    // a directory, a FIFO, a device
    TooShort,          // shorter than its header and trailer
    HeaderUnreadable,  // the header could not be read
    WrongKind,         // the header announces another image kind
};

// What an image file is, looked at before anything is sent.
struct ImageCheck {
    bool ok = false;
    ImageProblem why = ImageProblem::None;
    uint32_t kind = 0;    // the kind the header announces (once the header was read)
    std::string version;  // the file's first four bytes: the version the board will show
    // Why not ok, as lumetractl has always printed it ("not a regular file of at least 20
    // bytes"; scripts may look for these words).
    std::string problem;
    // Why not ok, in full for people ("too short (10 bytes): an image file holds at least ...").
    std::string reason;
};
// A regular file of at least 20 bytes whose header announces `expectedKind`.
ImageCheck CheckImageFile(const std::string& path, uint32_t expectedKind);

// An image file open for reading, regular files only: opening a FIFO or a device could block
// or never end, so it is opened without waiting and refused.
class ImageFile {
public:
    explicit ImageFile(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // None when the file can hold an image (its header is not looked at here); else
    // CannotOpen, NotRegularFile or TooShort.
    ImageProblem Problem() const { return problem_; }
    // The problem in words ("cannot be opened: Permission denied", "too short (10 bytes): ...");
    // "" when there is none.
    std::string Reason() const;
    off_t Length() const { return length_; }

    // Reads `n` bytes at `offset`, fewer only at the end of the file; -1 on an error (errno set).
    ssize_t ReadAt(void* dest, size_t n, off_t offset) const;
    // The header's three words, in host order.
    bool ReadHeader(HORIX_US_HeaderObj& header) const;
    // The trailer: its first four bytes as they are, its last four as a word in host order.
    // The end record's image kind is left as it is.
    bool ReadTrailer(HORIX_US_EndObj& end) const;

private:
    int fd_ = -1;
    off_t length_ = 0;
    int error_ = 0;
    ImageProblem problem_ = ImageProblem::None;
};

// A big-endian 32-bit word.
uint32_t LoadBe32(const unsigned char* p);

}  // namespace lumetra
