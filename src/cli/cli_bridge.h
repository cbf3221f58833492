// SPDX-License-Identifier: MIT
// lumetractl bridge: standard input and output joined to lumetrad's local socket, so that
// `ssh host lumetractl bridge` is another host's lumetrad as the ssh user there.
#pragma once

namespace lumetra::cli {

// Copies standard input to lumetrad's socket (LUMETRA_SOCKET, else the default one) and the socket's output to
// standard output until the socket closes (standard input's end is passed on as a half-close)
// or standard output can take no more. kDone then; kFailed with a line on standard error when
// lumetrad cannot be reached or a side fails.
int Bridge();

}  // namespace lumetra::cli
