// The $iop reader's record of one link (setup/in_reader_state.h) and the
// reader's dumps of what it read.
#pragma once
#include <cstdint>

#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_picpid.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/setup/in_reader_state.h"

// Empties the block-location table and the current image's header state.
void in_Clear_Block_Table(INReaderState& st);
// Under OPT_SETUP 2101, the item of every reader, or the reader's own item
// where it has one: its heading, its block's place and a hex dump of it.
void in_dumpBlock(const char* reader, const uint8_t* start, INBlockLocation block, uint32_t ownItem = 0);
// The link's CPU kind: "CPU:", the names of its bits and the mask
// (in_cainf_dump.cpp).
void in_Dump_CPU_Kind(uint32_t mask);
// What the information pass built: the object files and their module
// records, every section sub with its object size and records, the three
// symbol hashes and every symbol with its record (OPT_SETUP 2100).
void in_Dump_Opt_Setup(const OTPassContext& cx);
