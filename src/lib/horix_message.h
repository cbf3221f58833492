// SPDX-License-Identifier: MIT
// The message layer: one request/reply exchange described by type descriptors.
#pragma once

#include <cstdint>

#include "horix.h"

extern "C" {

// Fixed areas of one exchange; both live on the stack of HORIX_msgSend.
enum { HORIX_MSG_REQUEST_AREA = 2048, HORIX_MSG_REPLY_AREA = 1024, HORIX_ERROR_RECORD_SIZE = 8 };

// Sends one message: converts `reqLen` bytes of the host-form request record along reqDesc
// (both null/0 for no payload), exchanges it through HORIX_get (direction 0) or HORIX_set
// (any other direction), and decodes the reply into repRec (repRecSize bytes, at least 8)
// along repDesc (null: no reply payload expected). Board errors become 10000 + class or
// 20000 + code (class 6).
int HORIX_msgSend(uint8_t category, uint8_t action, uint16_t direction, uint32_t reqLen,
                  const void* reqRec, const uint8_t* reqDesc, const uint8_t* repDesc, void* repRec,
                  uint32_t repRecSize, HORIX_BoardObj* board);
// Message id category*256+action, dest 1, through HORIX_get or HORIX_set.
int HORIX_msgTransact(uint8_t category, uint8_t action, uint16_t direction, const void* req,
                      uint32_t reqLen, void* rep, uint32_t repCap, uint32_t* repLen,
                      HORIX_BoardObj* board);
// Clears repRec, then converts the reply along repDesc (or the error record for status
// 30007). Returns 0 or 20.
int HORIX_msgDecode(int status, uint32_t repLen, void* repRec, uint32_t repRecSize, const void* rep,
                    const uint8_t* repDesc);

// Diagnostics on standard error.
void HORIX_hexDump(const void* data, uint32_t size);
void HORIX_descDump(const uint8_t* desc);

}  // extern "C"
