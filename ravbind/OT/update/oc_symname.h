// Names of optimizer-generated symbols ("_str_opt1", "_com_opt2", ...).
#pragma once
#include <cstdint>

#include "OT/setup/ot_passctx.h"

// The next free global name of a kind (0x01 strings, 0x02 same code, 0x04
// indirect-call tables, 0x10/0x20 register save/restore routines, 0x40 cache
// placement, 0x80 short format), in one buffer that the next call overwrites.
// The caller creates the global symbol before it asks for the next name, which
// then passes over it: a kind's names run 1, 2, 3 ... as symbols are made.
// The numbering is the link's own (cx.tables), from the first at its start.
const char* oc_mk_symname(const OTPassContext& cx, uint8_t kind);
