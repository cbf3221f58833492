// SPDX-License-Identifier: MIT
// Writes the metrics to a file for node_exporter's textfile collector, replacing it whole so that
// a reader never sees half a file.
#pragma once

#include <string>

#include "safe_file.h"

namespace lumetra::exporter {

// Writes `text` to a hidden temporary file beside `path` (its name does not end in .prom, so the
// collector skips it), flushes it to disk, gives it the old file's mode or, for a new file,
// makes it readable by all (0644: node_exporter runs as another user) and renames it over
// `path`. A `path` that is a symbolic link or anything else but a regular file is refused and
// left alone. False with `error` set when any step fails; `path` is then left as it was.
// `written`, when given, receives the file written, for RemoveTextfile.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error,
                         FileIdentity* written = nullptr);

// Removes the textfile at exit, only when `path` still names the regular file last written.
bool RemoveTextfile(const std::string& path, const FileIdentity& written);

}  // namespace lumetra::exporter
