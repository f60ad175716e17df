// Layout of structures and unions: members are placed one after another at
// their alignment (none under packing), bit-fields share a storage unit of
// their declared type's size until it is full or a member of another unit
// size comes, and the structure's size is rounded up to its alignment.  A
// union places every member at 0 and takes the largest size.  Also the
// bit-field width checks and the type of an enumeration under the auto-enum
// option.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frt/decl.h"
#include "frt/frt.h"
#include "frt/symtab.h"

namespace {

// Member names live until the types of the run are released.
std::deque<std::string>& names() {
  static auto* d = new std::deque<std::string>;
  return *d;
}
// The structures whose member list is being read.
std::vector<TyBlk*>& defining() {
  static auto* v = new std::vector<TyBlk*>;
  return *v;
}

bool is_packed(TyBlk* st) { return def_ty(st)->tbstflg & TB_PACKED; }
bool is_reversed(TyBlk* st) { return def_ty(st)->tbstflg & TB_REVBITS; }

bool being_defined(TyBlk* st) {
  TyBlk* d = def_ty(st);
  return std::find(defining().begin(), defining().end(), d) != defining().end();
}

// A structure or union type that has no members (declared, not defined).
bool no_members(TyBlk* st) {
  TyBlk* d = def_ty(st);
  return !mem_list(d) && !being_defined(d) && d->tbstsize <= 0;
}

void round_to(long* off, TyBlk* t) { *off += pad_len(*off, ty_code(t)); }

// The checks of a member's type: 0 valid, -1 when the member becomes int.
int sm_memder(TyBlk* st, TyBlk* t, int16_t file, int32_t line) {
  bool first_array = true;
  for (TyBlk* e = t; e; e = tb_next(e)) {
    if (tb_isstruct(e)) {
      if (def_ty(e) == def_ty(st) || being_defined(e)) {
        frt_msg(file, line, 2103, nullptr);  // a structure that contains itself
        return -1;
      }
      if (no_members(e)) {
        frt_msg(file, line, 2105, nullptr);
        return -1;
      }
      if (is_packed(e) != is_packed(st)) frt_msg(file, line, 1410, nullptr);
      return 0;
    }
    if (tb_isfunc(e)) {
      frt_msg(file, line, 2111, nullptr);
      return -1;
    }
    if (tb_isarray(e)) {
      if (first_array && e->tbeleno == 0) {
        frt_msg(file, line, 2127, nullptr);
        return -1;
      }
      first_array = false;
      continue;
    }
    if (tb_isvoid(e)) {
      frt_msg(file, line, 2142, nullptr);
      return -1;
    }
    break;
  }
  return 0;
}

// Little-endian numbering of the bits on the CPU types that have it.
bool bits_from_top(TyBlk* st) {
  FeCominf* c = fe_cominf;
  bool le = c && (c->cpu_type == 6 || c->cpu_type == 7) && c->endian == 1;
  return le || is_reversed(st);
}

void widen_class(TyBlk* st, TyBlk* t) {
  TyBlk* d = def_ty(st);
  if (is_packed(d)) return;
  int a = ty_align(ty_code(t));
  int have = ty_align(d->tbtype & 0xFF);
  if (a <= have) return;
  int cls = a >= 8 ? 0x96 : a >= 4 ? 0x94 : 0x92;
  d->tbtype = (uint16_t)((d->tbtype & 0xFF00) | cls);
}

}  // namespace

TyBlk* st_new(bool is_union) {
  TyBlk* st = mk_tyblk(0x90, nullptr);
  st->tbflag = (uint8_t)(is_union ? TB_UNION : TB_STRUCT);
  return st;
}

void st_reset() {
  names().clear();
  defining().clear();
}

void st_begin(TyBlk* st) { defining().push_back(def_ty(st)); }

void sm_dits(TyBlk* t, bool named, int* width, int16_t file, int32_t line) {
  int code = ty_code(t) & 0xFF;
  if (*width < 0) {
    frt_msg(file, line, 2104, nullptr);
    *width = -1;
    return;
  }
  if (code >= 0x10) {
    frt_msg(file, line, 2112, nullptr);
    *width = -1;
    return;
  }
  int bits = intTYPE(code);
  if (*width > bits) {
    frt_msg(file, line, 2113, nullptr);
    *width = -1;
    return;
  }
  if (*width == 0 && named) {
    frt_msg(file, line, 2122, nullptr);
    *width = -1;
  }
}

void st_close_unit(StLayout* lay) {
  if (lay->unitbits && lay->bitpos) lay->offset += lay->unitbits / 8;
  lay->bitpos = lay->unitbits = 0;
}

void mk_member(TyBlk* st, TyBlk* t, const char* name, int32_t namelen, StLayout* lay, int width, bool is_union,
               int16_t file, int32_t line) {
  TyBlk* d = def_ty(st);
  if (sm_memder(st, t, file, line) != 0) {
    t = tb_basic(0x04);
  } else if (TyBlk* s = strip_xy(t)) {
    t = s;
  }
  MemBlk* m = nullptr;
  if (name) {
    m = tb_newmem();
    names().emplace_back(name, (size_t)namelen);
    m->stnamep = names().back().c_str();
    m->stnamel = namelen;
    m->stsymtno = next_symno();
    m->stfileno = file;
    m->stlineno = line;
    m->sttype = t;
    if (t->tbrefcnt >= 0) ++t->tbrefcnt;
    // The first member placed takes in whatever the list already holds;
    // later ones continue from the end found before.
    MemBlk** tail = lay->tail ? lay->tail : reinterpret_cast<MemBlk**>(&d->tbnext);
    for (; *tail; tail = &(*tail)->stnext)
      lay->member_names.emplace((*tail)->stnamep, (size_t)(*tail)->stnamel);
    if (!lay->member_names.emplace(m->stnamep, (size_t)namelen).second) frt_msg(file, line, 2114, nullptr);
    *tail = m;
    lay->tail = &m->stnext;
  }
  widen_class(st, t);
  if (tb_isstruct(t) && is_reversed(t) != is_reversed(st)) frt_msg(file, line, 1030, nullptr);
  long size = get_size(t);
  bool packed = is_packed(st);
  if (is_union) {
    if (m && width >= 0) {
      m->stbitflg = 1;
      m->stbitsz = (int8_t)width;
      m->stbitoff = (int8_t)(is_reversed(st) ? 8 * size - width : 0);
    }
    d->tbstsize = (int32_t)std::max<long>(d->tbstsize, size);
    return;
  }
  if (width < 0) {
    if (lay->bitpos) lay->offset += lay->unitbits / 8;
    if (!packed) round_to(&lay->offset, t);
    if (m) m->ststroff = (int32_t)lay->offset;
    lay->offset += size;
    lay->bitpos = lay->unitbits = 0;
  } else {
    int v = (int)(8 * size);
    if (lay->unitbits == 0) {
      lay->unitbits = v;
      lay->bitpos = 0;
      if (!packed) round_to(&lay->offset, t);
    } else if (lay->unitbits == v) {
      if (lay->bitpos + width > v) {
        lay->offset += v / 8;
        lay->bitpos = 0;
      }
    } else {
      lay->offset += lay->unitbits / 8;
      lay->bitpos = 0;
      lay->unitbits = v;
      if (!packed) round_to(&lay->offset, t);
    }
    if (m) {
      m->stbitflg = 1;
      m->stbitsz = (int8_t)width;
      m->ststroff = (int32_t)lay->offset;
      m->stbitoff = (int8_t)(bits_from_top(st) ? v - lay->bitpos - width : lay->bitpos);
    }
    if (lay->bitpos + width == v) {
      lay->offset += v / 8;
      lay->bitpos = lay->unitbits = 0;
    } else {
      lay->bitpos += width;
    }
  }
  if (lay->unitbits == 0 && (lay->offset < 0 || lay->offset > 0x7FFFFFFFL)) {
    frt_msg(file, line, 3031, nullptr);
    frt_exit(4);
  }
}

void st_finish(TyBlk* st, StLayout* lay, bool is_union, int16_t file, int32_t line) {
  TyBlk* d = def_ty(st);
  auto& v = defining();
  auto it = std::find(v.begin(), v.end(), d);
  if (it != v.end()) v.erase(it);
  long size;
  int align = ty_align(d->tbtype & 0xFF);
  if (is_union) {
    size = d->tbstsize;
  } else {
    size = lay->offset;
    if (lay->unitbits) size += lay->unitbits / 8;
  }
  if (!is_packed(d) && align > 1 && size % align) size += align - size % align;
  if (size < 0 || size > 0x7FFFFFFFL) {
    frt_msg(file, line, 3031, nullptr);
    frt_exit(4);
  }
  d->tbstsize = (int32_t)size;
}

MemBlk* st_member(TyBlk* st, const char* name, int32_t namelen) {
  for (MemBlk* m = mem_list(st); m; m = m->stnext)
    if (m->stnamel == namelen && std::memcmp(m->stnamep, name, (size_t)namelen) == 0) return m;
  return nullptr;
}

int enum_code(int64_t lowest, int64_t highest) {
  if (!fe_cominf || fe_cominf->auto_enum != 1) return 0x04;
  if (lowest >= 0 && highest <= 255) return 0x01;
  if (lowest >= -128 && highest <= 127) return 0x00;
  if (lowest >= 0 && highest <= 65535) return 0x03;
  if (lowest >= -32768 && highest <= 32767) return 0x02;
  return 0x04;
}
