// Buffered writer of the intermediate files: every file the front end writes
// piecewise goes through a 1024-byte buffer record, so the many small records
// reach the disk in whole pieces.  No allocation happens on the write path.
#include <cstring>

#include "frt/frt.h"

namespace {
unsigned char g_bufs[12][1024];
BufRec g_recs[12] = {
    {0, g_bufs[0], nullptr, "ila"}, {0, g_bufs[1], nullptr, "sym"}, {0, g_bufs[2], nullptr, "int"},
    {0, g_bufs[3], nullptr, "swi"}, {0, g_bufs[4], nullptr, "tmp"}, {0, g_bufs[5], nullptr, "lst"},
    {0, g_bufs[6], nullptr, "db1"}, {0, g_bufs[7], nullptr, "asl"}, {0, g_bufs[8], nullptr, "dwf"},
    {0, g_bufs[9], nullptr, "cif"}, {0, g_bufs[10], nullptr, "blk"}, {0, g_bufs[11], nullptr, "finl"},
};
}  // namespace

BufRec *ila_buf = &g_recs[0], *sym_buf = &g_recs[1], *int_buf = &g_recs[2], *swi_buf = &g_recs[3],
       *tmp_buf = &g_recs[4], *lst_buf = &g_recs[5], *db1_buf = &g_recs[6], *asl_buf = &g_recs[7],
       *dwf_buf = &g_recs[8], *cif_buf = &g_recs[9], *blk_buf = &g_recs[10], *finl_buf = &g_recs[11];
long int_startpos = 0;

void bufreset() {
  for (BufRec& r : g_recs) {
    r.bufcnt = 0;
    r.buffp = nullptr;
  }
}

void bufwrt(BufRec* rec, const void* data, long length) {
  if (frt_trace & 0x20) {
    printf("****** Buffer Write (%s) ******\n", rec->name);
    printf(" pdb = %08lx ntb =%08lx \n", (unsigned long)(uintptr_t)data, (unsigned long)length);
    frt_hexdump(data, length);
    return;
  }
  // A full buffer goes out only when more bytes follow, as it always has.
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    if (rec->bufcnt == 1024) buflsh(rec);
    const long room = 1024 - rec->bufcnt;
    const long n = length < room ? length : room;
    memcpy(rec->bufptr + rec->bufcnt, p, (size_t)n);
    rec->bufcnt = (int16_t)(rec->bufcnt + n);
    p += n;
    length -= n;
  }
}

void buflsh(BufRec* rec) {
  if (frt_trace & 0x20) {
    printf("----buflsh()----\n");
    return;
  }
  if (rec->bufcnt <= 0) return;
  if (!rec->buffp || fwrite(rec->bufptr, 1, rec->bufcnt, rec->buffp) != (size_t)rec->bufcnt) {
    fe_msg_output(fe_cominf ? fe_cominf->filename.c_str() : "", 0, 3303, nullptr);
    frt_exit(4);
  }
  rec->bufcnt = 0;
}
