// SPDX-License-Identifier: MIT
// Writing files without harm: a file is replaced whole through a temporary file created
// exclusively beside it, and whatever exists at the target and is not a regular file (a FIFO,
// a device node, a directory, a symbolic link) is refused, never written through or replaced.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumetra {

// The mode a file gets when it does not exist yet. An existing file keeps its own mode.
struct NewFileMode {
    mode_t mode = 0666;
    // false: `mode` less the process's umask, as open(2) gives it; true: exactly `mode`.
    bool exact = false;
};

// The mode of a new settings file: the owner's alone.
inline constexpr NewFileMode kPrivateFile{0600, true};

// Which file a write produced, so that its writer can later tell whether the path still
// names it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

// What a write did: an empty `error` when it is done; else one line naming the file and the
// reason ("cannot write /x/site.toml: No space left on device"), and the target is as it was.
struct FileWrite {
    std::string error;
    // The reason alone, for a message that names the file itself ("No space left on device",
    // "it is a FIFO, not a regular file; nothing written").
    std::string reason;
    FileIdentity written;
    bool Ok() const { return error.empty(); }
};

// True for "-", which names standard output where a program takes a file name for output.
bool IsStandardOutputName(std::string_view path);

// Why `path` cannot be written by ReplaceFile or AppendToFile (it exists and is not a regular
// file, or it is empty), or "" when it can be tried. Looks at the path itself (lstat).
std::string RefusalFor(const std::string& path);

// Writes `text` to a temporary file created exclusively (never through a link) in the
// target's folder, flushes it to disk, gives it the old file's mode (or `mode` for a new
// file), renames it over `path` and flushes the folder. On any failure the temporary file is
// removed.
FileWrite ReplaceFile(const std::string& path, std::string_view text, NewFileMode mode = {});

// The same, with the existing file's content (when there is a regular file at `path`) kept
// before `text`: appending that either happens whole or not at all. A regular file in a folder
// this process may not write to (a log it owns in someone else's folder) is appended to in
// place instead, never through a link.
FileWrite AppendToFile(const std::string& path, std::string_view text, NewFileMode mode = {});

// A file written piece by piece (a recording): every Write goes out at once.
class StreamingFile {
public:
    StreamingFile() = default;
    ~StreamingFile();
    StreamingFile(StreamingFile&& other) noexcept;
    StreamingFile& operator=(StreamingFile&& other) noexcept;
    StreamingFile(const StreamingFile&) = delete;
    StreamingFile& operator=(const StreamingFile&) = delete;

    // Creates `path`, which must not exist in any form (O_EXCL, never through a link).
    // `existed` tells whether the refusal was for an existing path.
    static StreamingFile CreateNew(const std::string& path, NewFileMode mode, std::string& error,
                                   bool* existed = nullptr);
    // Opens an existing regular file to add to its end; its content so far goes to `content`.
    // Refuses anything else (links are not followed, a FIFO is never waited on).
    static StreamingFile OpenToAppend(const std::string& path, std::string& content, std::string& error);

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Writes all of `text`; false with the reason in `error` (naming the file).
    bool Write(std::string_view text, std::string& error);
    // Flushes to disk and closes; false with the reason in `error`.
    bool Close(std::string& error);
    // Closes and removes the file when the path still names the file this object created
    // (used when nothing worth keeping was written). Quiet: a best effort.
    void Discard();

private:
    int fd_ = -1;
    std::string path_;
    FileIdentity identity_;
    bool created_ = false;
};

// Removes `path` only when it is still the regular file `identity` names. True when removed.
bool RemoveIfStillOurs(const std::string& path, const FileIdentity& identity);

}  // namespace lumetra
