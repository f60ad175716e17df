// The producer data of the DWARF writer: the compilation directory and the
// text naming the compiler and the target processor, prepared once per
// compilation when the first debug record is written.
#pragma once
#include <cstdint>

struct FeCominf;

struct DbgProducerState {
  const FeCominf* cominf = nullptr;
  uint32_t counter[2] = {0, 0};
  struct Mark {
    uint8_t mark;
    uint32_t value;
  } marks[49] = {};
  uint32_t block[49] = {};
  uint8_t block_byte = 0;
  const char* comp_dir = nullptr;   // the directory buffer
  const char* producer = nullptr;   // the producer buffer
};
extern DbgProducerState dbg_producer;

// The tool identification that starts every producer text.
extern const char DBG_TOOL_ID[];

// The display name of the target processor for the record's cpu type, FPU,
// DSP and advance-mode settings, or null when the cpu type has none.
const char* dbg_displayName(int cpu_type, bool fpu, bool dsp, int advance_mode);

// Fills dbg_producer from fe_cominf.  An unreadable working directory is
// message 3322 at the current token's position and the end of the run (level 4).
void dbg_initProducer();
