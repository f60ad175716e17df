// Type rules on front-end type codes: ranks, the usual arithmetic conversions,
// the conversion-need table, basic sizes and alignments by target option.
// The tables are data; the routines only index them.
#include "frt/frt.h"

namespace {

// Rank order: c uc s us i ui l ul ll ull f d ld fx lfx ac lac
const int kCodeOfRank[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                             0x09, 0x22, 0x24, 0x26, 0x34, 0x36, 0x44, 0x46};

// 0 or 1: the left type; 2: the right type; -1: none.
const signed char kBal[17][17] = {
    {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 2, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 2, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 0, 2, 2, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, 0, -1, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, -1, 0, 2},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 2, 2, 1, 1, 1, 0},
};

const unsigned char kNeed[17][17] = {
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
};

int rank_of(int code) {
  for (int i = 0; i < 17; ++i)
    if (kCodeOfRank[i] == code) return i;
  return -1;
}

}  // namespace

int ar_rank(int code) {
  int r = rank_of(code);
  return r < 0 ? code : r;
}

int bal_code(int a, int b) {
  int ra = rank_of(a & 0xFF), rb = rank_of(b & 0xFF);
  if (ra < 0 || rb < 0) return -1;
  int pick = kBal[ra][rb];
  if (pick < 0) return -1;
  int code = pick == 2 ? b : a;
  if (rank_of(code & 0xFF) < 4) code = 0x04;
  return code;
}

int cv_rank(int code) {
  FeCominf* c = fe_cominf;
  code &= 0xFF;
  if (c && (code & 0xF0) == 0x20) {
    if (c->fpu == 2 && code == 0x22) code = 0x24;
    else if (c->fpu == 1 && (code == 0x24 || code == 0x26)) code = 0x22;
    else if ((c->double_float & 1) && code == 0x24) code = 0x22;
  }
  int r = rank_of(code);
  return r < 0 ? 0 : r;
}

int cv_need(int a, int b) { return kNeed[cv_rank(a)][cv_rank(b)]; }

int ty_basic_size(int code) {
  FeCominf* c = fe_cominf;
  int fsz = 4, dsz = 8, ldsz = 8;
  if (c) {
    if (c->phase == 1) { fsz = 4; dsz = 8; ldsz = 8; }
    else if (c->double_float & 1) dsz = 4;
    else if (c->fpu == 1) { dsz = 4; ldsz = 4; }
    else if (c->fpu == 2) fsz = 8;
  }
  switch (code & 0xFE) {
    case 0x00: return 1;
    case 0x02: return 2;
    case 0x04: case 0x06: return 4;
    case 0x08: return 8;
    case 0x10: return 1;
    case 0x22: return fsz;
    case 0x24: return dsz;
    case 0x26: return ldsz;
    case 0x34: return 2;
    case 0x36: return 4;
    case 0x44: return 4;
    case 0x46: return 8;
    case 0x80: return 4;
    default: return 0;
  }
}

int ty_align(int code) {
  FeCominf* c = fe_cominf;
  int cpu = c ? c->cpu_type : 0;
  code &= 0xFF;
  switch (code) {
    case 0x00: case 0x01: case 0x90: case 0xA0: return 1;
    case 0x02: case 0x03: case 0x34: case 0x35: case 0x92: case 0xA2: return 2;
    case 0x04: case 0x05: case 0x06: case 0x07: case 0x36: case 0x37: case 0x44: case 0x45:
    case 0x46: case 0x47: case 0x80: case 0x81: case 0x94: case 0xA4: return 4;
    case 0x96: case 0xA6: return 8;
    case 0x08: case 0x09: return (cpu == 6 || cpu == 7) ? 8 : 4;
    case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: {
      if (cpu != 6 && cpu != 7) return 4;
      int base = code & 0xFE;
      if (c && c->phase == 1) return base == 0x22 ? 4 : 8;
      if (base == 0x22) return (c && c->fpu == 2) ? 8 : 4;
      if (base == 0x24) return (c && ((c->double_float & 1) || c->fpu == 1)) ? 4 : 8;
      return (c && c->fpu == 1) ? 4 : 8;
    }
    default: return 0;
  }
}

int pad_len(long offset, int code) {
  int a = ty_align(code);
  if (a == 0 || offset % a == 0) return 0;
  return (int)(a - offset % a);
}
