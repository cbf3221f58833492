// SPDX-License-Identifier: MIT
// Image files: the safe open, the header check with its reasons, and the reads of the upload.
#include "board_image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "board_texts.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// Decides whether a file can be a board image and reads its parts. CheckImageFile opens an
// ImageFile, whose constructor tests type and size once and keeps the result, then reads the
// header and compares its kind with the expected one. The reads share ReadAt, which is given an
// offset each time and moves no file position, so they may come in any order. CheckImageFile looks
// at Problem() first, since a refused file may have no descriptor to read from.
constexpr CodeText kImageKinds[] = {{HORIX_IMAGE_FIRMWARE, "Run-time firmware image"},
                                    {HORIX_IMAGE_FPGA, "Run-time FPGA image"}};

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// "a Run-time FPGA image", or "image kind 00000007" for a kind the board does not name.
std::string KindWords(uint32_t kind) {
    for (const CodeText& row : kImageKinds)
        if (static_cast<uint32_t>(row.code) == kind) return std::string("a ") + row.text;
    return "image kind " + HexDigits(kind, 8);
}

std::string TooShortText(off_t length) {
    return "too short (" + std::to_string(static_cast<long long>(length)) + (length == 1 ? " byte" : " bytes") +
           "): an image file holds at least its " + std::to_string(kImageHeaderSize) + "-byte header and " +
           std::to_string(kImageTrailerSize) + "-byte trailer";
}

}  // namespace

std::string ImageKindText(uint32_t kind) { return board_texts::TextOrHex(kImageKinds, kind); }

// Each byte is widened to 32 bits before its shift: as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit. The bytes 00 00 01 02 give 258 on any host.
uint32_t LoadBe32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

ImageFile::ImageFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st{};
    // fstat runs only after a successful open, so errno belongs to whichever call failed. It asks
    // about the open descriptor, not the path, so type and length are those of the file read
    // later, even if the path is replaced meanwhile.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = errno;
        problem_ = ImageProblem::CannotOpen;
    } else if (!S_ISREG(st.st_mode)) {
        problem_ = ImageProblem::NotRegularFile;
    } else {
        length_ = st.st_size;
        // The length is kept even when the file is refused, because Reason() prints it: 19 bytes
        // are too short, 20 pass.
        if (length_ < kImageFileMin) problem_ = ImageProblem::TooShort;
    }
}

ImageFile::~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ImageFile::Reason() const {
    switch (problem_) {
        case ImageProblem::CannotOpen: return "cannot be opened: " + ErrnoText(error_);
        case ImageProblem::NotRegularFile: return "not a regular file (a directory, device or pipe cannot be an image)";
        case ImageProblem::TooShort: return TooShortText(length_);
        case ImageProblem::None:
        case ImageProblem::HeaderUnreadable:
        case ImageProblem::WrongKind: break;
    }
    return {};
}

ssize_t ImageFile::ReadAt(void* dest, size_t n, off_t offset) const {
    size_t done = 0;
    // pread may give less than asked, so the loop asks for the rest: 5 of 12 bytes at offset 0
    // leave 7 at offset 5. An interrupted call is repeated; another error returns -1 even if
    // earlier bytes already arrived.
    while (done < n) {
        const ssize_t r = ::pread(fd_, static_cast<char*>(dest) + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

bool ImageFile::ReadHeader(HORIX_US_HeaderObj& header) const {
    unsigned char head[kImageHeaderSize];
    if (ReadAt(head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    header = HORIX_US_HeaderObj{LoadBe32(head), LoadBe32(head + 4), LoadBe32(head + 8)};
    return true;
}

bool ImageFile::ReadTrailer(HORIX_US_EndObj& end) const {
    unsigned char tail[kImageTrailerSize];
    // Without the length test, a 5-byte file would be read at offset -3.
    if (length_ < kImageTrailerSize ||
        ReadAt(tail, sizeof tail, length_ - kImageTrailerSize) != static_cast<ssize_t>(sizeof tail))
        return false;
    std::memcpy(end.raw, tail, sizeof end.raw);
    end.value = LoadBe32(tail + 4);
    return true;
}

ImageCheck CheckImageFile(const std::string& path, uint32_t expectedKind) {
    ImageCheck c;
    const ImageFile file(path);
    const auto refuse = [&c](ImageProblem why, std::string problem, std::string reason) {
        c.why = why;
        c.problem = std::move(problem);
        c.reason = std::move(reason);
        return c;
    };
    // Whatever keeps the file from holding an image, lumetractl has always said the same.
    if (file.Problem() != ImageProblem::None)
        return refuse(file.Problem(), "not a regular file of at least 20 bytes", file.Reason());
    unsigned char head[kImageHeaderSize];
    errno = 0;
    const ssize_t got = file.ReadAt(head, sizeof head, 0);
    if (got != static_cast<ssize_t>(sizeof head))
        return refuse(ImageProblem::HeaderUnreadable, "its header cannot be read",
                      "its header cannot be read: " +
                          (got < 0 ? ErrnoText(errno) : std::string("the file ended before it")));
    // Kind and version are stored before the comparison, so a WrongKind result still tells what
    // the file announces.
    c.kind = LoadBe32(head + 4);
    c.version = FieldString(reinterpret_cast<const char*>(head), 4);
    if (c.kind != expectedKind)
        return refuse(ImageProblem::WrongKind,
                      "its header announces a " + ImageKindText(c.kind) + ", not a " + ImageKindText(expectedKind),
                      "wrong image kind: its header announces " + KindWords(c.kind) + ", not " +
                          KindWords(expectedKind));
    c.ok = true;
    return c;
}

}  // namespace lumetra
