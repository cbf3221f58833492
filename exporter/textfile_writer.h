// SPDX-License-Identifier: MIT
// Writes the metrics to a file for node_exporter's textfile collector, replacing it whole so that
// a reader never sees half a file.
#pragma once

#include <string>

namespace lumetra::exporter {

// Writes `text` to a hidden temporary file beside `path` (its name does not end in .prom, so the
// collector skips it), flushes it to disk, makes it readable by all (0644: node_exporter runs
// as another user) and renames it over `path`. False with `error` set when any step fails;
// `path` is then left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);

}  // namespace lumetra::exporter
