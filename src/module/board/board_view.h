// SPDX-License-Identifier: MIT
// Everything the board viewer, lumetractl and the exporter know of the board itself, one
// concern a header: status texts, image versions, events, the reference table, the reset,
// image files and the image update.
#pragma once

#include "board_events.h"
#include "board_image_file.h"
#include "board_references.h"
#include "board_reset.h"
#include "board_status.h"
#include "board_update.h"
#include "board_versions.h"
