// Producer set-up of the DWARF writer.
#include "frt/dbg_producer.h"

#include <cstring>
#include <string>

#include "cmn/cominf.h"
#include "frt/frt.h"
#include "platform/dir.h"

// Prepares the compilation directory and the producer text for the DWARF writer. dbg_initProducer
// resets the shared dbg_producer, then points it at two static buffers, whose text stays valid
// until the next call overwrites it. The processor name in the producer text comes from
// dbg_displayName, which works from its arguments alone.
DbgProducerState dbg_producer;

const char DBG_TOOL_ID[] = "Mordask KXC:V09.04.03.000:";

namespace {
char g_comp_dir[1026];
// The identification and a display name of up to 14 characters.
char g_producer[sizeof DBG_TOOL_ID + 14];
}  // namespace

// The first match wins, so the order settles overlaps: cpu type 1 with FPU, DSP and advance mode 2
// gives KX-DSP, because the DSP test stands before the KXM-FPU one. Type 3 matches nothing and
// gives null.
const char* dbg_displayName(int cpu_type, bool fpu, bool dsp, int advance_mode) {
  const bool adv0 = advance_mode & 1, adv1 = advance_mode & 2;
  if (cpu_type == 1 && fpu && !adv1) return "KX-BF";
  if (cpu_type == 2 && fpu) return "KX-DF";
  if (cpu_type == 1 && dsp) return "KX-DSP";
  if (cpu_type == 2 && dsp && !adv0) return "KXD-DSP";
  if (cpu_type == 2 && adv0 && !dsp) return "KX-GL";
  if (cpu_type == 2 && adv0 && dsp) return "KXGL-DSP";
  if (cpu_type == 4 && adv0) return "KX-G";
  if (cpu_type == 1 && adv1 && !fpu) return "KX-M";
  if (cpu_type == 1 && adv1 && fpu) return "KXM-FPU";
  switch (cpu_type) {
    case 0: return "KX-A";
    case 1: return "KX-B";
    case 2: return "KX-D";
    case 4: return "KX-E";
    case 5: return "KX-N";
    default: return nullptr;
  }
}

void dbg_initProducer() {
  dbg_producer.cominf = fe_cominf;
  dbg_producer.counter[0] = dbg_producer.counter[1] = 0;
  memset(dbg_producer.marks, 0, sizeof dbg_producer.marks);

  // -prefix_map names the folder as every checkout names it
  const std::string dir = Cominf_MapPath(Cominf_GetCurrent(), Plat_CurrentDirectory());
  // The terminating null needs a byte too, so the longest path that fits has 1025 characters.
  if (dir.empty() || dir.size() >= sizeof g_comp_dir) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3322, nullptr);
    frt_exit(4);
  }
  memcpy(g_comp_dir, dir.c_str(), dir.size() + 1);
  dbg_producer.comp_dir = g_comp_dir;

  const FeCominf* c = fe_cominf;
  const char* name = c ? dbg_displayName(c->cpu_type, (c->fpu_type & 4) != 0, (c->dsp_option & 1) != 0,
                                         c->advance_mode)
                       : nullptr;
  memcpy(g_producer, DBG_TOOL_ID, sizeof DBG_TOOL_ID);
  if (name) strncat(g_producer, name, sizeof g_producer - sizeof DBG_TOOL_ID);
  memset(dbg_producer.block, 0, sizeof dbg_producer.block);
  dbg_producer.block_byte = 0;
  dbg_producer.producer = g_producer;
}
