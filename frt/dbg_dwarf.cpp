// DWARF 2 debugging-information file writer.
#include "frt/dbg_dwarf.h"

#include <cstring>

#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "frt/dbg_producer.h"
#include "frt/dbg_records.h"
#include "frt/frt.h"

// Collects abbreviations and entries in dw_state while a unit is parsed and turns them into one
// ELF image at its end. dw_begin_unit has to come first after dw_reset, because dw_image takes the
// first abbreviation and the first entry as those of the compile unit. Later entries follow in
// document order, children after their parent and closed by dw_end_children, and refer to each
// other by pointer. dw_image turns these pointers and the base-type indexes into section offsets,
// and dw_write_file hands the bytes to db1_buf.
DwState dw_state;

namespace {

struct BaseType {
  const char* name;
  uint8_t encoding;
  uint8_t size;   // 0: decided by the floating-point settings
  uint8_t scale;  // fraction bits of a fixed-point type
};
// Positions carry meaning: rows 0 to 18 are the ordinary types, rows 19 to 22 the fixed-point
// ones, and base_size tests 12 and 13. Moving a row means changing dw_image and base_size too.
const BaseType kBase[DW_BASE_COUNT] = {
    {"char", 6, 1, 0},           {"signed char", 6, 1, 0},       {"unsigned char", 8, 1, 0},
    {"short", 5, 2, 0},          {"signed short", 5, 2, 0},      {"unsigned short", 7, 2, 0},
    {"int", 5, 4, 0},            {"signed int", 5, 4, 0},        {"unsigned int", 7, 4, 0},
    {"long", 5, 4, 0},           {"signed long", 5, 4, 0},       {"unsigned long", 7, 4, 0},
    {"double", 4, 0, 0},         {"long double", 4, 0, 0},       {"float", 4, 0, 0},
    {"bool", 2, 4, 0},           {"long long", 5, 8, 0},         {"signed long long", 5, 8, 0},
    {"unsigned long long", 7, 8, 0}, {"__fixed", 0x80, 2, 15},   {"long __fixed", 0x80, 4, 31},
    {"__accum", 0x80, 4, 15},    {"long __accum", 0x80, 8, 31},
};

// Just rows 12 to 14 have size 0 and reach the settings. With fpu 1 all three take 4 bytes;
// double_float shortens double but leaves long double at 8; fpu 2 widens float to 8.
uint8_t base_size(int i) {
  if (kBase[i].size) return kBase[i].size;
  const FeCominf* c = fe_cominf;
  const int fpu = c ? c->fpu : 0;
  const bool dbl_float = c && c->double_float;
  if (i == 12) return (fpu == 1 || dbl_float) ? 4 : 8;
  if (i == 13) return fpu == 1 ? 4 : 8;
  return fpu == 2 ? 8 : 4;  // float
}

// The flag is set before the exit, so a dw_write_file call that still follows returns without
// writing.
[[noreturn]] void out_of_memory() {
  dw_state.mem_exhausted = true;
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3021, nullptr);
  frt_exit(4);
}

// Bytes of the file under construction, numbers in the target byte order.
struct Out {
  std::vector<uint8_t> b;
  bool big;
  void u8(uint32_t v) { b.push_back((uint8_t)v); }
  Bytes_Order order() const { return big ? Bytes_Order::Big : Bytes_Order::Little; }
  void u16(uint32_t v) { Bytes_Append16(b, v, order()); }
  void u32(uint32_t v) { Bytes_Append32(b, v, order()); }
  // Overwrites four bytes that must already be in the buffer; used for lengths and offsets known
  // only later.
  void put32(size_t at, uint32_t v) {
    Bytes_Put32(&b[at], v, order());
  }
  void uleb(uint32_t v) {
    // A 32-bit value needs at most 5 bytes, and the encoder stores a 0 behind them, so 6 would be
    // enough.
    uint8_t t[8];
    raw(t, (size_t)dw_uleb(v, t));
  }
  void sleb(int32_t v) {
    uint8_t t[8];
    raw(t, (size_t)dw_sleb(v, t));
  }
  void raw(const void* data, size_t n) {
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < n; ++i) b.push_back(p[i]);
  }
  void str(const std::string& s) {
    raw(s.data(), s.size());
    b.push_back(0);
  }
};

// The list stops at the first slot whose state is not 2, and two zero bytes close it. Attribute
// codes can need two bytes: DW_AT_MORDASK_scale, 0x2000, goes out as 80 40.
void write_abbrev(Out& o, const DwAbbrev& a, uint32_t code) {
  o.uleb(code);
  o.uleb(a.tag);
  o.u8(a.children);
  for (const DwSpec& s : a.attrs) {
    if (s.state != 2) break;
    o.uleb(s.attr);  // single bytes below 0x80
    o.uleb(s.form);
  }
  o.u8(0);
  o.u8(0);
}

bool any_used(int from, int to) {
  for (int i = from; i <= to; ++i)
    if (dw_state.base[i].used) return true;
  return false;
}

}  // namespace

// Replacing the state frees both deques, so every DwAbbrev and DwEntry pointer taken before this
// call is dead afterwards.
void dw_reset() {
  dw_state = DwState();
  dbg_records_reset();
}

DwAbbrev* dw_new_abbrev() {
  try {
    return &dw_state.abbrevs.emplace_back();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

DwEntry* dw_reserve_entry() {
  try {
    return &dw_state.store.emplace_back();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

void dw_place_entry(DwEntry* e) {
  try {
    dw_state.order.push_back(e);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

DwEntry* dw_new_entry() {
  DwEntry* e = dw_reserve_entry();
  dw_place_entry(e);
  return e;
}

void dw_begin_unit() {
  if (!dbg_producer.producer) dbg_initProducer();
  DwAbbrev* a = dw_new_abbrev();
  a->tag = DW_TAG_compile_unit;
  a->children = 1;
  const uint32_t cu[4][2] = {{DW_AT_comp_dir, DW_FORM_string},
                                {DW_AT_language, DW_FORM_data2},
                                {DW_AT_name, DW_FORM_string},
                                {DW_AT_producer, DW_FORM_string}};
  for (int i = 0; i < 4; ++i) a->attrs[i] = DwSpec{cu[i][0], 2, (uint8_t)cu[i][1]};
  // The counter must still be 0 here: dw_image gives code 1 special treatment and never renumbers
  // it.
  a->code = ++dw_state.abbrev_counter;
  DwEntry* e = dw_new_entry();
  e->abbrev = a;
  e->abbrev_code = a->code;
  e->number = DW_FIRST_ENTRY;
  // The next counted entry becomes 51, which keeps entry numbers clear of the base-type indexes.
  dw_state.entry_counter = DW_FIRST_ENTRY;
  // values[i] belongs to attrs[i] of the abbreviation, so these four lines follow the order of the
  // table above.
  e->values[0].str = dbg_producer.comp_dir ? dbg_producer.comp_dir : "";
  e->values[1].num = 1;  // C89
  // the source as given, in the folder -prefix_map names
  e->values[2].str = fe_cominf ? Cominf_MapPath(Cominf_GetCurrent(), fe_cominf->filename) : "";
  e->values[3].str = dbg_producer.producer ? dbg_producer.producer : "";
  dw_state.begun = true;
}

// All blocks share one abbreviation without attributes, made at the first block. The caller has to
// close the block with dw_end_children.
void dw_begin_block() {
  if (!dw_state.block_abbrev) {
    DwAbbrev* a = dw_new_abbrev();
    a->tag = DW_TAG_lexical_block;
    a->children = 1;
    a->code = ++dw_state.abbrev_counter;
    dw_state.block_abbrev = a;
  }
  DwEntry* e = dw_new_entry();
  e->abbrev = dw_state.block_abbrev;
  e->abbrev_code = e->abbrev->code;
  e->number = ++dw_state.entry_counter;
}

// With abbrev_code left at 0 the entry is written as a single zero byte, though it still uses up
// an entry number.
void dw_end_children() {
  DwEntry* e = dw_new_entry();
  e->number = ++dw_state.entry_counter;
}

// Indexes outside the table, DW_BASE_VOID among them, are ignored. A type that is not marked
// before dw_image gets no entry.
void dw_use_base(int index) {
  if (index >= 0 && index < DW_BASE_COUNT) dw_state.base[index].used = 1;
}

// Seven bits per byte, lowest first, with 0x80 on all but the last: 300 becomes AC 02. The loop
// runs once even for 0, which gives one zero byte.
int dw_uleb(uint32_t value, uint8_t* buf) {
  int n = 0;
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    if (value) byte |= 0x80;
    buf[n++] = byte;
  } while (value);
  buf[n] = 0;
  return n;
}

int dw_sleb(int32_t value, uint8_t* buf) {
  int n = 0;
  for (;;) {
    uint8_t byte = value & 0x7f;
    value >>= 7;  // arithmetic: the sign stays
    // Stops only when the rest is pure sign and bit 0x40 of this byte shows the same sign. So -2
    // is the single byte 7E, while 64 needs C0 00, since 40 alone would read back as negative.
    bool done = (value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40));
    if (!done) byte |= 0x80;
    buf[n++] = byte;
    if (done) break;
  }
  buf[n] = 0;
  return n;
}

// Returns the number of bytes consumed. If the fifth byte still has its continuation bit, decoding
// ends there and 5 is returned.
uint32_t dw_read_uleb(const uint8_t* bytes, uint32_t* out) {
  uint32_t v = 0;
  uint32_t n = 0;
  for (; n < 5; ++n) {
    v |= (uint32_t)(bytes[n] & 0x7f) << (7 * n);
    if (!(bytes[n] & 0x80)) {
      ++n;
      break;
    }
  }
  if (out) *out = v;
  return n;
}

void dw_copy_reversed(const void* source, void* destination, int n) {
  const uint8_t* s = (const uint8_t*)source;
  uint8_t* d = (uint8_t*)destination;
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    // Both ends are read before either is written, so source and destination may be the same
    // buffer.
    uint8_t a = s[i], b = s[j];
    d[i] = b;
    d[j] = a;
  }
  if (n % 2) d[n / 2] = s[n / 2];
}

std::vector<uint8_t> dw_image() {
  DwState& st = dw_state;
  // An endian setting of 0 means big, which is also the choice when there are no settings.
  Out o{{}, fe_cominf ? fe_cominf->endian == 0 : true};
  // ELF header.
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, (uint8_t)(o.big ? 2 : 1), 1};
  o.raw(ident, 16);
  o.u16(1);   // relocatable
  o.u16(42);  // machine
  o.u32(1);
  o.u32(0);   // entry
  o.u32(0);   // program headers
  const size_t shoff_at = o.b.size();
  o.u32(0);   // section header offset, patched below
  o.u32(0);   // flags
  o.u16(52);
  o.u16(0);
  o.u16(0);
  o.u16(40);
  o.u16(4);
  o.u16(3);

  // .debug_abbrev
  const size_t abbrev_start = o.b.size();
  // Base types have no abbreviation in st.abbrevs; up to two are made here, depending on which
  // groups were marked as used.
  st.base_written = any_used(0, 18);
  st.fixed_written = any_used(19, 22);
  const uint32_t raise = (uint32_t)st.base_written + (uint32_t)st.fixed_written;
  // The base-type abbreviations take the codes directly after 1, so all later ones move up. With
  // both groups written they use 2 and 3, and a stored code 2 goes out as 4. The stored codes stay
  // unchanged.
  auto raised = [&](const DwAbbrev* a) { return a->code == 1 ? 1 : a->code + raise; };
  if (!st.abbrevs.empty()) write_abbrev(o, st.abbrevs.front(), 1);
  if (st.base_written) {
    DwAbbrev a;
    a.tag = DW_TAG_base_type;
    a.attrs[0] = {DW_AT_name, 2, DW_FORM_string};
    a.attrs[1] = {DW_AT_encoding, 2, DW_FORM_data1};
    a.attrs[2] = {DW_AT_byte_size, 2, DW_FORM_data1};
    write_abbrev(o, a, 2);
  }
  if (st.fixed_written) {
    DwAbbrev a;
    a.tag = DW_TAG_base_type;
    a.attrs[0] = {DW_AT_name, 2, DW_FORM_string};
    a.attrs[1] = {DW_AT_encoding, 2, DW_FORM_data1};
    a.attrs[2] = {DW_AT_byte_size, 2, DW_FORM_data1};
    a.attrs[3] = {DW_AT_MORDASK_scale, 2, DW_FORM_data1};
    write_abbrev(o, a, 2 + st.base_written);
  }
  for (size_t i = 1; i < st.abbrevs.size(); ++i) write_abbrev(o, st.abbrevs[i], raised(&st.abbrevs[i]));
  o.u8(0);
  const size_t abbrev_size = o.b.size() - abbrev_start;

  // .debug_info
  const size_t S = o.b.size();
  o.u32(0);  // unit length, patched below
  o.u16(2);
  o.u32(0);
  o.u8(4);
  struct Fixup {
    size_t at;
    const DwEntry* target;
  };
  std::vector<Fixup> fixups;
  auto write_entry = [&](DwEntry& e) {
    // The unit header takes 11 bytes, so a written entry never has offset 0; the reference code
    // below uses 0 to mean not yet written.
    e.offset = (uint32_t)(o.b.size() - S);
    if (e.abbrev_code == 0 || !e.abbrev) {
      o.u8(0);
      return;
    }
    o.uleb(raised(e.abbrev));
    for (int i = 0; i < DW_SLOTS; ++i) {
      const DwSpec& s = e.abbrev->attrs[i];
      if (s.state != 2) break;
      const DwValue& v = e.values[i];
      switch (s.form) {
        case DW_FORM_data2: o.u16((uint32_t)v.num & 0xffff); break;
        case DW_FORM_data4: o.u32((uint32_t)v.num); break;
        case DW_FORM_string: o.str(v.str); break;
        case DW_FORM_block1: o.raw(v.block.data(), v.block.size()); break;
        case DW_FORM_data1:
        case DW_FORM_flag: o.u8((uint32_t)v.num & 0xff); break;
        case DW_FORM_sdata: o.sleb((int32_t)v.num); break;
        case DW_FORM_udata: o.uleb((uint32_t)v.num); break;
        case DW_FORM_ref_addr:
          if (e.base_type && s.attr == DW_AT_type) {
            // Base entries are written before all entries but the first, so their offsets are
            // known by now. An index outside the table gives 0.
            const int64_t idx = v.num;
            o.u32(idx >= 0 && idx < DW_BASE_COUNT ? st.base[idx].offset : 0);
          } else if (v.ref && v.ref->offset) {
            o.u32(v.ref->offset);
          } else {
            // The target comes later in the document, as with a reserved structure. Its place is
            // noted and filled in after the last entry.
            fixups.push_back({o.b.size(), v.ref});
            o.u32(0);
          }
          break;
        default: break;
      }
    }
  };
  if (!st.order.empty()) write_entry(*st.order.front());
  if (st.base_written) {
    for (int i = 0; i <= 18; ++i) {
      if (!st.base[i].used) continue;
      st.base[i].offset = (uint32_t)(o.b.size() - S);
      o.u8(2);
      o.str(kBase[i].name);
      o.u8(kBase[i].encoding);
      o.u8(base_size(i));
    }
  }
  if (st.fixed_written) {
    for (int i = 19; i <= 22; ++i) {
      if (!st.base[i].used) continue;
      st.base[i].offset = (uint32_t)(o.b.size() - S);
      o.u8(2 + st.base_written);
      o.str(kBase[i].name);
      o.u8(kBase[i].encoding);
      o.u8(base_size(i));
      o.u8(kBase[i].scale);
    }
  }
  // Starts at 1 because the compile unit's entry already went out ahead of the base types, which
  // makes them its first children.
  for (size_t i = 1; i < st.order.size(); ++i) write_entry(*st.order[i]);
  const size_t info_size = o.b.size() - S;
  // The length field does not count its own four bytes.
  o.put32(S, (uint32_t)(info_size - 4));
  for (const Fixup& f : fixups) o.put32(f.at, f.target ? f.target->offset : 0);

  // .shstrtab
  const size_t str_start = o.b.size();
  static const char names[] = "\0.debug_abbrev\0.debug_info\0.shstrtab";
  o.raw(names, sizeof names);  // 37 bytes with the final 0
  const size_t str_size = o.b.size() - str_start;

  // Section headers.
  const size_t shoff = o.b.size();
  // ELF requires section 0 to be all zero: ten words, matching the entry size of 40 given in the
  // header.
  for (int k = 0; k < 10; ++k) o.u32(0);
  // Name offset, section type, file offset and size. The name offsets point into the string above:
  // .debug_abbrev at 1, .debug_info at 15, .shstrtab at 27.
  const uint32_t sec[3][4] = {{1, 1, (uint32_t)abbrev_start, (uint32_t)abbrev_size},
                              {15, 1, (uint32_t)S, (uint32_t)info_size},
                              {27, 3, (uint32_t)str_start, (uint32_t)str_size}};
  for (const auto& s : sec) {
    o.u32(s[0]);
    o.u32(s[1]);
    o.u32(0);
    o.u32(0);
    o.u32(s[2]);
    o.u32(s[3]);
    o.u32(0);
    o.u32(0);
    o.u32(1);
    o.u32(0);
  }
  o.put32(shoff_at, (uint32_t)shoff);
  return o.b;
}

void dw_write_file() {
  if (dw_state.mem_exhausted || !db1_buf || !db1_buf->buffp) return;
  std::vector<uint8_t> img;
  try {
    // The image is complete before the first bufwrt, so running out of memory here leaves no
    // partial image in db1_buf.
    img = dw_image();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  bufwrt(db1_buf, img.data(), (long)img.size());
  buflsh(db1_buf);
}
