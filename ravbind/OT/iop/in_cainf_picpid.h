// The PIC/PID block of the $iop reader: whether a unit was compiled as
// position-independent code, and with position-independent data through a
// base register.  The first unit that states a setting fixes the link's; a
// later unit that differs is told and ends the link.
#pragma once
#include <cstdint>

#include "OT/setup/in_reader_state.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

int in_Cmplinfv3_PicPidDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
const PICPID_INF& in_PicPid_State(const INReaderState& reader);
