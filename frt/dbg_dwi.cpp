// Type information file writer.
#include "frt/dbg_dwi.h"

#include <algorithm>
#include <cstring>

#include "cmn/bytes.h"
#include "frt/frt.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

// Builds a compact byte description of symbol types and include nesting in g_dwi and writes it in
// one go at unit end. dwi_begin must come first, since it clears the state and makes the header
// that dwi_image puts in front. dwi_symbol then adds a record per symbol, with dwi_type_code
// coding the type and reporting structures and enumerations to dwi_note_tag. dwi_image joins the
// parts in their fixed order and dwi_finish passes them to dwf_buf.
struct DwiState {
  std::vector<uint8_t> symbols;  // the symbol records
  uint32_t count = 0;
  std::vector<const void*> tags;  // incomplete structures, unions, enumerations
  std::vector<uint8_t> includes;
  uint32_t include_count = 0;
  std::vector<uint8_t> header;
} g_dwi;

bool is_tag(const TyBlk* t) { return tb_isstruct(t) || tb_isenum(t); }

bool qual_const(const TyBlk* t) { return (t->tbtype & TY_CONST) || (t->tbflag & TB_CONST); }
bool qual_volatile(const TyBlk* t) { return (t->tbtype & TY_VOLATILE) || (t->tbflag & TB_VOLATILE); }

// The basic-type byte; 0 for the types the code has no byte for (long long,
// bool and the fixed-point types).
uint8_t basic_byte(const TyBlk* t) {
  const bool sgn = (t->tbflag & TB_SIGNED) != 0;
  switch (t->tbtype & 0xFF) {
    case 0x00: return sgn ? 2 : 1;
    case 0x01: return 3;
    case 0x02: return sgn ? 5 : 4;
    case 0x03: return 6;
    case 0x04: return sgn ? 8 : 7;
    case 0x05: return 9;
    case 0x06: return sgn ? 11 : 10;
    case 0x07: return 12;
    case 0x22: case 0x23: return 14;
    case 0x24: case 0x25: return 15;
    case 0x26: case 0x27: return 16;
    case 0x84: return 20;
    default: return 0;
  }
}

int32_t tag_number(TyBlk* t) {
  SymEntry* s = tb_isenum(t) ? enum_tag(t) : tag_of(t);
  return s ? s->vrsymtno : 0;
}

}  // namespace

// Compares three letters only and writes exactly two characters, without a terminating zero.
void dwi_month(const char* name, char* out) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int m = 0;
  for (int i = 0; i < 12 && name; ++i)
    if (strncmp(name, kMonths[i], 3) == 0) m = i + 1;
  out[0] = (char)('0' + m / 10);
  out[1] = (char)('0' + m % 10);
}

void dwi_write_header(std::vector<uint8_t>& out, const std::string& start_time) {
  out.push_back(0x00);
  for (const char* p = "DISC"; *p; ++p) out.push_back((uint8_t)*p);
  std::string t = start_time;
  // A short or missing time is filled up with '0', so the fixed positions picked below always
  // exist.
  t.resize(20, '0');
  char month[2];
  dwi_month(t.c_str() + 3, month);
  const char digits[12] = {t[9], t[10], month[0], month[1], t[0], t[1], t[12], t[13], t[15], t[16], t[18], t[19]};
  // A day written with a leading space (" 5-Jan-...") still gives two digits.
  for (char d : digits) out.push_back((uint8_t)(d == ' ' ? '0' : d));
}

// Pointers and qualifiers are gathered outermost first into a prefix, followed by what the chain
// ends in. A pointer to a const type with basic byte 7 gives 2 2 1 3 7: class with prefix, prefix
// length 2, pointer, const, type. A typedef name ends the walk even if it stands for a pointer, as
// its symbol number is written instead.
long dwi_type_code(std::vector<uint8_t>& out, TyBlk* type) {
  const size_t start = out.size();
  std::vector<uint8_t> prefix;
  TyBlk* r = type;
  while (r) {
    if (qual_const(r)) prefix.push_back(3);
    if (qual_volatile(r)) prefix.push_back(4);
    if (tb_isptr(r) && !r->tbtdsym) {
      prefix.push_back(1);
      r = tb_next(r);
      continue;
    }
    break;
  }
  // The prefix length is stored in one byte.
  if (prefix.size() > 255) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4504, nullptr);
    frt_exit(5);
  }
  auto put_prefix = [&](uint8_t bare, uint8_t with) {
    if (prefix.empty()) {
      out.push_back(bare);
    } else {
      out.push_back(with);
      out.push_back((uint8_t)prefix.size());
      out.insert(out.end(), prefix.begin(), prefix.end());
    }
  };
  if (!r) {
    put_prefix(1, 2);
    out.push_back(20);  // a chain that ends in a pointer stands for void
  } else if (r->tbtdsym || is_tag(r)) {
    put_prefix(3, 4);
    // Only a tag used directly is noted; behind a typedef name it is not looked at.
    if (!r->tbtdsym) dwi_note_tag(r);
    Bytes_Append16BE(out, (uint32_t)(r->tbtdsym ? r->tbtdsym->vrsymtno : tag_number(r)));
  } else if (tb_isarray(r) || tb_isfunc(r)) {
    put_prefix(5, 6);
    out.push_back(tb_isarray(r) ? 2 : 1);
    // The element or result type follows as a complete code of its own, with its own class byte
    // and prefix.
    dwi_type_code(out, tb_next(r));
  } else {
    put_prefix(1, 2);
    out.push_back(basic_byte(r));
  }
  return (long)(out.size() - start);
}

// Adds the type while it is incomplete and removes it once it is complete. Completion is only
// noticed when the type passes through here again; whatever is left at the end makes dwi_image
// write 0x80 instead of 0x00.
void dwi_note_tag(TyBlk* type) {
  TyBlk* d = tb_isenum(type) ? enum_def(type) : def_ty(type);
  const void* key = tb_isenum(type) ? (const void*)enum_tag(type) : (const void*)tag_of(type);
  // A type without a tag symbol is identified by its definition block.
  if (!key) key = d;
  auto at = std::find(g_dwi.tags.begin(), g_dwi.tags.end(), key);
  const bool complete = tb_isenum(type) ? (d && (d->tbemflg & 1)) : mem_list(type) != nullptr;
  if (!complete && at == g_dwi.tags.end()) g_dwi.tags.push_back(key);
  else if (complete && at != g_dwi.tags.end()) g_dwi.tags.erase(at);
}

void dwi_begin() {
  g_dwi = DwiState();
  dwi_write_header(g_dwi.header, fe_cominf ? fe_cominf->compile_start_time : std::string());
}

void dwi_symbol(int32_t symno, TyBlk* type) {
  // The code goes into a buffer of its own because its length, a 16-bit field, stands before it in
  // the record.
  std::vector<uint8_t> code;
  long n = dwi_type_code(code, type);
  if (n > 65535) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4504, nullptr);
    frt_exit(5);
  }
  Bytes_Append16BE(g_dwi.symbols, (uint32_t)symno);
  Bytes_Append16BE(g_dwi.symbols, (uint32_t)n);
  g_dwi.symbols.insert(g_dwi.symbols.end(), code.begin(), code.end());
  ++g_dwi.count;
}

// Levels are stored from 0, so level 2 becomes 0; file numbers also move down by one.
void dwi_add_include(int level, int fileno) {
  g_dwi.includes.push_back((uint8_t)(level - 2));
  Bytes_Append16BE(g_dwi.includes, (uint32_t)(fileno - 1));
  ++g_dwi.include_count;
}

// The symbol and include blocks are left out altogether when their count is 0; the closing 0x7F is
// always written.
std::vector<uint8_t> dwi_image() {
  std::vector<uint8_t> out = g_dwi.header;
  out.push_back(0x02);
  out.push_back(g_dwi.tags.empty() ? 0x00 : 0x80);
  if (g_dwi.count) {
    out.push_back(0x11);
    Bytes_Append16BE(out, g_dwi.count);
    out.insert(out.end(), g_dwi.symbols.begin(), g_dwi.symbols.end());
  }
  if (g_dwi.include_count) {
    out.push_back(0x01);
    Bytes_Append16BE(out, g_dwi.include_count);
    out.insert(out.end(), g_dwi.includes.begin(), g_dwi.includes.end());
  }
  out.push_back(0x7F);
  return out;
}

void dwi_finish() {
  if (!dwf_buf || !dwf_buf->buffp) return;
  const std::vector<uint8_t> img = dwi_image();
  bufwrt(dwf_buf, img.data(), (long)img.size());
  buflsh(dwf_buf);
}
