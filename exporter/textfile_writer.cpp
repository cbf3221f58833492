// SPDX-License-Identifier: MIT
// The textfile, through the safe file helper.
#include "textfile_writer.h"

namespace lumetra::exporter {

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error,
                         FileIdentity* written) {
    const FileWrite w = ReplaceFile(path, text, NewFileMode{0644, true});
    // A folder that could not be flushed still holds the new file: it is ours to remove.
    if (written != nullptr && w.written.known) *written = w.written;
    if (!w.Ok()) {
        *error = w.error;
        return false;
    }
    return true;
}

bool RemoveTextfile(const std::string& path, const FileIdentity& written) { return RemoveIfStillOurs(path, written); }

}  // namespace lumetra::exporter
