// Binding of the front end's record view to the shared compiler library.
//
// The front end works on an FeCominf copy of the fields it uses; this file
// copies them in from the library's COMINF record after Cominf_Read, keeps the
// library's record in step where the library reads it (the file-number list
// that Msg_Output consults, the counts it raises), and copies the results
// back before Cominf_Write.
#include "frt/fe_cmn.h"
#include "frt/frt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmn/text.h"
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "cmn/message.h"
#include "cmn/patch.h"
#include "cmn/path.h"
#include "cmn/product.h"
#include "cmn/signals.h"
#include "cmn/tmpfile.h"

// Null until fe_cominf_read; owned here and released by fe_cominf_free.
FeCominf* fe_cominf = nullptr;

namespace {

// The library's record that fe_cominf was filled from. While it is null, the routines that need it
// do nothing or return a neutral result.
COMINF* g_rec = nullptr;
bool g_error_limit_reached = false;  // message 3026 given

const auto str = Str_OrEmpty;
// An empty string is stored as a null pointer, not as an allocated empty string.
char* dup(const std::string& s) { return s.empty() ? nullptr : Cominf_StrDup(s.c_str()); }
void set_str(char** slot, const std::string& s) {
  // The slot's old text is freed, so it must be null or come from the C heap.
  std::free(*slot);
  *slot = dup(s);
}

void free_filenos(CominfFileNo* l) {
  while (l) {
    CominfFileNo* n = l->next;
    std::free(l->name);
    std::free(l);
    l = n;
  }
}

// The library's file-number list mirrors the front end's.
void sync_filenos(COMINF* r, const FeCominf& c) {
  // Compares both lists in step first, because to_record runs for every message sent to the
  // library and the list seldom needs rebuilding.
  CominfFileNo* a = r->file_name_no_list;
  const FeFileInfo* b = c.file_name_no_list;
  bool same = true;
  for (; a && b; a = a->next, b = b->next)
    if (a->number != b->fileno || str(a->name) != b->name) { same = false; break; }
  // Both must have ended together; if one list is longer, the lists differ even though the common
  // part matched.
  if (same && !a && !b) return;
  free_filenos(r->file_name_no_list);
  // Cleared before the appends, which start from this head and would otherwise follow freed nodes.
  r->file_name_no_list = nullptr;
  for (const FeFileInfo* e = c.file_name_no_list; e; e = e->next) {
    CominfFileNo* n = Cominf_AppendFileNo(&r->file_name_no_list, e->fileno, e->name.c_str());
    // The length here counts the terminator: "a.c" gives 4.
    n->second = (int16_t)(e->name.size() + 1);
  }
}

// Sections the front end added go to the end of the record's list, zero-filled
// but for number and name.
void sync_sections(COMINF* r, const FeCominf& c) {
  // Counts the entries the record already has and leaves `link` at its end. This relies on the
  // front end's vector beginning with those same entries in the same order, as from_record put
  // them there: with 3 in the record and 5 in the vector, only indexes 3 and 4 are appended.
  // Entries already present are not updated.
  CominfSection** link = &r->section_name_list;
  size_t n = 0;
  while (*link) {
    link = &(*link)->next;
    ++n;
  }
  for (; n < c.sections.size(); ++n) {
    // The zero fill also leaves `next` null, which ends the list after the last addition.
    auto* s = static_cast<CominfSection*>(std::calloc(1, sizeof(CominfSection)));
    s->number = c.sections[n].number;
    // Without the terminator, unlike the length in the file-number list; from_record reads the
    // name back by this length.
    s->name_length = (int16_t)c.sections[n].name.size();
    s->name = Cominf_StrDup(c.sections[n].name.c_str());
    *link = s;
    link = &s->next;
  }
}

// TBR sections the front end added go to the end of the record's TBR list,
// where the back end finds the table of every function the pragma puts in
// one.
void sync_tbr_sections(COMINF* r, const FeCominf& c) {
  // Works by position as sync_sections does, so a second call with nothing new appends nothing.
  CominfTbr** link = &r->tbr_list;
  size_t n = 0;
  while (*link) {
    link = &(*link)->next;
    ++n;
  }
  for (; n < c.tbr_sections.size(); ++n) {
    auto* t = static_cast<CominfTbr*>(std::calloc(1, sizeof(CominfTbr)));
    // The section's number travels in `kind`, and from_record takes it back from there.
    t->kind = c.tbr_sections[n].number;
    t->length = (int16_t)c.tbr_sections[n].name.size();
    t->text = Cominf_StrDup(c.tbr_sections[n].name.c_str());
    *link = t;
    link = &t->next;
  }
}

// With `all` false, only what the front end may change is written, into a record that from_record
// has read. With `all` true, the options and file names are filled in as well, for a newly made
// record.
void to_record(const FeCominf& c, COMINF* r, bool all) {
  if (all) {
    set_str(&r->filename, c.filename);
    r->optimize = c.optimize;
    r->list_file_width = c.list_file_width;
    r->list_file_length = c.list_file_length;
    r->tab_clum_number = c.tab_clum_number;
    r->object_code = c.object_code;
    r->cpu_type = c.cpu_type;
    r->string = c.string;
    r->comment_nest = c.comment_nest;
    r->language = c.language;
    r->fpu_type = c.fpu_type;
    set_str(&r->list_file_name, c.list_file_name);
    // These calls append, so this part must run only once on a record; a second run would double
    // the macros and include directories.
    for (const std::string& m : c.macro) Cominf_AppendString(&r->macro, m.c_str());
    for (const std::string& d : c.include_dir) Cominf_AppendString(&r->include_dir, d.c_str());
    set_str(&r->message_file_name, c.message_file_name);
    set_str(&r->il_file_name_frt, c.il_file_name_frt);
    set_str(&r->symbol_file_name, c.symbol_file_name);
    set_str(&r->switch_file_name, c.switch_file_name);
    set_str(&r->initial_file_name, c.initial_file_name);
    set_str(&r->debug_file_name_1, c.debug_file_name_1);
    set_str(&r->asm_source_file, c.asm_source_file);
    set_str(&r->unit_file_name, c.unit_file_name);
    set_str(&r->blk_file_name, c.blk_file_name);
    set_str(&r->dwarf_info_file, c.dwarf_info_file);
    set_str(&r->object_list_file, c.object_list_file);
    // The field is cleared and at most its size less one is copied, so a terminator remains even
    // when the text is too long.
    std::memset(r->compile_start_time, 0, sizeof r->compile_start_time);
    std::strncpy(r->compile_start_time, c.compile_start_time.c_str(), sizeof r->compile_start_time - 1);
    r->extra_option_f = c.extra_option_f;
    r->double_float = c.double_float;
    r->information = c.information;
    r->fpu = c.fpu;
    r->gbr = c.gbr;
    r->offset10 = c.offset10;
    r->ifunc = c.ifunc;
    r->extra_register = c.extra_register;
    r->struct_register = c.struct_register;
    r->compiler = c.compiler;
    r->dwarf = c.dwarf;
    r->pack = c.pack;
    r->bit_order = c.bit_order;
    r->dsp_option = c.dsp_option;
    r->endian = c.endian;
    r->auto_enum = c.auto_enum;
    r->change_message = c.change_message;
    for (const FeChangeMsg& m : c.change_message_list)
      Cominf_AppendChangeMessage(&r->change_message_list, m.first, m.last, m.level, m.all_level);
    r->advance_mode = c.advance_mode;
    r->tbr = c.tbr;
    r->ansi = c.ansi;
    // The message-file settings are held in fields of other names: msgfile_write in patch_pass and
    // msgfile_read in patch_pass_value. from_record uses the same pairing, and both must change
    // together.
    r->patch_pass = c.msgfile_write;
    r->patch_pass_value = c.msgfile_read;
    set_str(&r->patchlist_file, c.patchlist_file);
    set_str(&r->version, CMN_VERSION_TEXT);
    set_str(&r->copyright, CMN_COPYRIGHT_TEXT);
  }
  // What the front end changes in the record.
  r->list_file_info = c.list_file_info;
  r->list_file = c.list_file;
  r->debug = c.debug;
  r->spare_word = c.spare_word;
  r->label = c.label;
  r->symbol = c.symbol;
  r->warning = c.warning;
  r->error = c.error;
  r->source_line = c.source_line;
  r->info_message_number = c.info_message_number;
  r->switch_table_number = c.switch_table_number;
  r->stack_size = c.stack_size;
  // The front end's file counter is kept in driver_pass; from_record reads it from there.
  r->driver_pass = c.file_counter;
  r->func_pragma_symbol = (int32_t)c.reset_1a4;
  r->func_pragma_mode = c.entry_form;
  r->func_pragma_value = c.entry_stack;
  r->global_register = c.global_register;
  r->section_name_num = c.section_name_num;
  sync_sections(r, c);
  sync_tbr_sections(r, c);
  r->func_pragma2_symbol = (int32_t)c.reset_1b0;
  // Only a record that came with a preprocessor part has a place for this.
  if (r->cpp) r->cpp->reserved = c.cpp_debug;
  sync_filenos(r, c);
  // The file-inline list keeps the entries the front end kept, in order.
  CominfFileInline** link = &r->file_inline;
  // Walks the record's list and the kept entries together, unlinking and freeing each record entry
  // that does not match the next kept one by name and value. With A, B, C in the record and A, C
  // kept, B is compared with C, fails and is freed, then C matches. The kept entries must
  // therefore stay in their original order.
  size_t i = 0;
  for (CominfFileInline* e = r->file_inline; e;) {
    // Read first, as the entry may be freed below.
    CominfFileInline* nx = e->next;
    if (i < c.file_inline.size() && str(e->name) == c.file_inline[i].file_name && (uint32_t)e->value == c.file_inline[i].global_register) {
      *link = e;
      link = &e->next;
      ++i;
    } else {
      std::free(e->name);
      std::free(e->second);
      std::free(e);
    }
    e = nx;
  }
  *link = nullptr;
}

// Copies the record into a newly made view. Macros, include directories, sections and the other
// vectors are appended to, so a view already filled would get them twice.
void from_record(const COMINF* r, FeCominf* c) {
  c->filename = str(r->filename);
  c->optimize = r->optimize;
  c->list_file_info = r->list_file_info;
  c->list_file = r->list_file;
  c->list_file_width = r->list_file_width;
  c->list_file_length = r->list_file_length;
  c->tab_clum_number = r->tab_clum_number;
  c->object_code = r->object_code;
  c->debug = r->debug;
  c->cpu_type = r->cpu_type;
  c->string = r->string;
  c->comment_nest = r->comment_nest;
  c->language = r->language;
  c->fpu_type = r->fpu_type;
  c->list_file_name = str(r->list_file_name);
  for (const CominfString* m = r->macro; m; m = m->next) c->macro.push_back(str(m->string));
  for (const CominfIncludeDir* d = r->include_dir; d; d = d->next) c->include_dir.push_back(str(d->string));
  c->spare_word = r->spare_word;
  c->message_file_name = str(r->message_file_name);
  c->il_file_name_frt = str(r->il_file_name_frt);
  c->symbol_file_name = str(r->symbol_file_name);
  c->switch_file_name = str(r->switch_file_name);
  c->initial_file_name = str(r->initial_file_name);
  c->debug_file_name_1 = str(r->debug_file_name_1);
  c->asm_source_file = str(r->asm_source_file);
  c->unit_file_name = str(r->unit_file_name);
  c->blk_file_name = str(r->blk_file_name);
  c->dwarf_info_file = str(r->dwarf_info_file);
  c->object_list_file = str(r->object_list_file);
  c->label = r->label;
  c->symbol = r->symbol;
  c->warning = r->warning;
  c->error = r->error;
  c->source_line = r->source_line;
  c->info_message_number = r->info_message_number;
  // Appending at the tail keeps the record's order, which sync_filenos compares position by
  // position.
  FeFileInfo* tail = nullptr;
  for (const CominfFileNo* e = r->file_name_no_list; e; e = e->next) {
    auto* n = new FeFileInfo();
    n->fileno = e->number;
    n->name = str(e->name);
    if (tail) tail->next = n; else c->file_name_no_list = n;
    tail = n;
  }
  // The length is bounded by the field, so text that fills it without a terminator is still read
  // correctly.
  c->compile_start_time.assign(r->compile_start_time, strnlen(r->compile_start_time, sizeof r->compile_start_time));
  c->phase = r->phase;
  c->extra_option_f = r->extra_option_f;
  c->has_cpp = r->cpp != nullptr;
  // Without a preprocessor part, these fields keep the values the view was constructed with.
  if (r->cpp) {
    c->cpp_debug = r->cpp->reserved;
    c->cpp_source_name = str(r->cpp->ic_file);
    c->cpp_listing_info = str(r->cpp->els_file);
    c->cpp_debug_index = str(r->cpp->debug_work_file);
  }
  c->double_float = r->double_float;
  c->information = r->information;
  c->switch_table_number = r->switch_table_number;
  c->global_register = r->global_register;
  c->fpu = r->fpu;
  c->gbr = r->gbr;
  c->offset10 = r->offset10;
  c->ifunc = r->ifunc;
  c->extra_register = r->extra_register;
  c->struct_register = r->struct_register;
  c->compiler = r->compiler;
  c->dwarf = r->dwarf;
  c->stack_size = r->stack_size;
  c->pic = r->pic;
  c->nest_inline = r->nest_inline_number;
  c->pid = r->pid;
  c->abs_p = r->abs_p;
  c->abs_c = r->abs_c;
  c->abs_d = r->abs_d;
  c->abs_b = r->abs_b;
  c->section_name_num = r->section_name_num;
  // Names are taken by their stored length, not up to a terminator; a null name gives an empty
  // one.
  for (const CominfSection* e = r->section_name_list; e; e = e->next)
    c->sections.push_back(FeSection{e->number, e->name ? std::string(e->name, (size_t)e->name_length) : std::string()});
  // A length of zero or less gives an empty name; converted to size_t, a negative one would become
  // huge.
  for (const CominfTbr* t = r->tbr_list; t; t = t->next)
    c->tbr_sections.push_back(
        FeTbrSection{t->kind, t->text && t->length > 0 ? std::string(t->text, (size_t)t->length) : std::string()});
  c->entry_form = r->func_pragma_mode;
  c->entry_stack = r->func_pragma_value;
  // The order is kept because to_record later matches these entries against the record's list in
  // sequence.
  for (const CominfFileInline* e = r->file_inline; e; e = e->next)
    c->file_inline.push_back(FeFileInline{str(e->name), str(e->second), (uint32_t)e->value});
  c->file_counter = r->driver_pass;
  c->file_inline_append = r->driver_pass_state;
  c->pack = r->pack;
  c->bit_order = r->bit_order;
  c->dsp_option = r->dsp_option;
  c->endian = r->endian;
  c->auto_enum = r->auto_enum;
  c->change_message = r->change_message;
  for (const CominfChangeMessage* m = r->change_message_list; m; m = m->next)
    c->change_message_list.push_back(FeChangeMsg{m->from, m->to, (uint8_t)m->level, m->all_level});
  c->message_level_work = r->message_level_work;
  c->advance_mode = r->advance_mode;
  c->tbr = r->tbr;
  c->ansi = r->ansi;
  c->msgfile_write = r->patch_pass;
  c->msgfile_read = r->patch_pass_value;
  c->patchlist_file = str(r->patchlist_file);
}

}  // namespace

void fe_fileinfo_free(FeFileInfo* list) {
  while (list) {
    // The link is read before the node that holds it is deleted.
    FeFileInfo* n = list->next;
    delete list;
    list = n;
  }
}

// Both pointers are cleared after release, so the call may be repeated, and fe_cominf_read can
// make it before anything has been read.
void fe_cominf_free() {
  if (fe_cominf) {
    // The list is linked by raw pointers and must be freed while the view can still be followed.
    fe_fileinfo_free(fe_cominf->file_name_no_list);
    delete fe_cominf;
    fe_cominf = nullptr;
  }
  if (g_rec) {
    Cominf_Free(g_rec);
    g_rec = nullptr;
  }
}

// Replaces the view and record of an earlier run, so pointers into the old view end here. The
// returned view stays owned by this module and must not be deleted by the caller.
FeCominf* fe_cominf_read(const char* path) {
  fe_cominf_free();
  // Each run may give message 3026 once; a flag left set would switch the limit off for the next
  // unit.
  g_error_limit_reached = false;
  g_rec = Cominf_Read(CMN_PHASE_FRONT_END, path);
  auto* c = new FeCominf();
  from_record(g_rec, c);
  fe_cominf = c;
  return c;
}

void fe_cominf_write(const char* path) {
  if (!fe_cominf || !g_rec) return;
  to_record(*fe_cominf, g_rec, false);
  // Cominf_Write is given no record, so the one to be written is made current first.
  Cominf_SetCurrent(g_rec);
  Cominf_Write(CMN_PHASE_FRONT_END, path);
}

// Writes a complete record for the driver phase from `rec`, through a temporary library record.
// Neither fe_cominf nor g_rec is used, so no earlier read is needed.
bool fe_cominf_write_record(const FeCominf& rec, const char* path) {
  COMINF* r = Cominf_New();
  to_record(rec, r, true);
  Cominf_Write(CMN_PHASE_DRIVER, path);
  Cominf_Free(r);
  return true;
}

// The order is that of the library's list, where the entry pushed last by fe_switch_push comes
// first. Empty when no record is held.
std::vector<std::pair<int32_t, uint32_t>> fe_switch_offsets() {
  std::vector<std::pair<int32_t, uint32_t>> out;
  if (g_rec)
    for (const CominfSwitchTable* t = g_rec->switch_table_list; t; t = t->next)
      out.emplace_back(t->number, (uint32_t)t->offset);
  return out;
}

// When set, it receives each message in place of the library's Msg_Output, and fe_msg_output keeps
// the counts itself.
void (*fe_msg_hook)(const char*, int32_t, int, const char*) = nullptr;

namespace {
// After this many errors (those of the preprocessing included) the
// compilation stops with message 3026: a file that is no C source would
// otherwise give a message for nearly every byte.
constexpr int32_t kErrorLimit = 100;

// Acts only when the last message raised the error count: going from 99 to 100 stops the
// compilation, while a warning given at 100 does not.
void check_error_limit(const char* file, int32_t line, int32_t errors_before) {
  FeCominf* c = fe_cominf;
  if (!c || g_error_limit_reached || c->error == errors_before || c->error < kErrorLimit) return;
  // Set before the message, because fe_msg_output calls this function again and could otherwise
  // give 3026 repeatedly.
  g_error_limit_reached = true;
  fe_msg_output(file, line, 3026, std::to_string(kErrorLimit).c_str());
  frt_exit(4);
}
}  // namespace

// Two ways out: through the hook, with the counting done here, or through the library, with the
// counts copied back. Both end in check_error_limit, which may end the run, so callers cannot rely
// on control returning.
void fe_msg_output(const char* file, int32_t line, int msgno, const char* insertion) {
  FeCominf* c = fe_cominf;
  if (fe_msg_hook) {
    fe_msg_hook(file, line, msgno, insertion);
    if (!c) return;
    // The thousands digit gives the message's class: 2 is an error, 1 and 5 are warnings, 0 is
    // information. A nonzero message_level_work overrides it: 2114 counts as an error at level 0
    // but as information at level 1. At level 0, a 3026 raises no count.
    int d = msgno / 1000;
    uint8_t lv = c->message_level_work;
    const int32_t before = c->error;
    if (lv == 3 || (lv == 0 && d == 2)) ++c->error;
    else if (lv == 2 || (lv == 0 && (d == 1 || d == 5))) ++c->warning;
    else if (lv == 1 || (lv == 0 && d == 0)) ++c->info_message_number;
    check_error_limit(file, line, before);
    return;
  }
  if (!c || !g_rec) return;
  const int32_t before = c->error;
  // The library needs the current file numbers and counts before it gives the message.
  to_record(*c, g_rec, false);
  Msg_Output(file, line, msgno, insertion);
  // The counts must come back at once, since the next to_record would overwrite the record with
  // the older ones.
  c->warning = g_rec->warning;
  c->error = g_rec->error;
  c->info_message_number = g_rec->info_message_number;
  c->message_level_work = g_rec->message_level_work;
  check_error_limit(file, line, before);
}

// Puts the entry at the head of the list. Without a record there is nothing to keep and the result
// is still true; false means only that memory ran out.
bool fe_switch_push(int32_t number, int32_t offset) {
  if (!g_rec) return true;
  auto* n = static_cast<CominfSwitchTable*>(std::calloc(1, sizeof(CominfSwitchTable)));
  if (!n) return false;
  n->number = number;
  n->offset = offset;
  n->next = g_rec->switch_table_list;
  g_rec->switch_table_list = n;
  return true;
}

// Unlike fe_switch_push, appends at the end, so the entries stay in the order of the calls. The
// result follows the same rule: false only when memory runs out.
bool fe_inline_push(bool asm_list, int32_t offset, int32_t value, uint8_t flags, int32_t symbol, uint32_t nodes) {
  if (!g_rec) return true;
  auto* n = static_cast<CominfInlineOffset*>(std::calloc(1, sizeof(CominfInlineOffset)));
  if (!n) return false;
  n->offset = offset;
  n->second = value;
  n->flags = flags;
  n->symbol = symbol;
  CominfInlineOffset** tail = asm_list ? &g_rec->inline_asm_offset_list : &g_rec->inline_offset_list;
  while (*tail) tail = &(*tail)->next;
  *tail = n;
  // Only entries of the ordinary list add to the node total.
  if (!asm_list) {
    // The total is a signed field used as unsigned. It is added in 64 bits and held at the maximum
    // instead of wrapping: 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF.
    uint32_t had = static_cast<uint32_t>(g_rec->node_of_all_inline);
    uint64_t sum = static_cast<uint64_t>(had) + nodes;
    g_rec->node_of_all_inline = static_cast<int32_t>(sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum));
  }
  return true;
}

std::vector<uint32_t> fe_pragma_inline_symbols() {
  std::vector<uint32_t> out;
  // Picks the entries whose flag bit 0 is clear, in the order they were pushed. The assembler list
  // is not looked at.
  for (const CominfInlineOffset* n = g_rec ? g_rec->inline_offset_list : nullptr; n; n = n->next)
    if ((n->flags & 1) == 0) out.push_back(static_cast<uint32_t>(n->symbol));
  return out;
}

int32_t fe_inline_node_number() { return g_rec ? g_rec->inline_node_number : 0; }

FILE* fe_tmp_create() { return Tmp_Create(); }
void fe_tmp_closeall() { Tmp_CloseAll(); }

// The size is narrowed to 32 bits, so `room` must fit in int32_t.
long fe_read_line(char* buf, long room, FILE* fp) { return File_ReadLine(buf, (int32_t)room, fp); }

bool fe_path_equal(const std::string& a, const std::string& b) {
  // Only a result of exactly 1 counts as equal.
  return Path_Equal((int)a.size(), (int)b.size(), a.c_str(), b.c_str()) == 1;
}

void fe_sig_install() { Sig_Install(0); }

namespace {
// The library reports through the record it holds: bring it up to date first
// and take the counts it raised back afterwards.
template <typename F>
void with_record(F call) {
  // Nothing is called without both the view and the record, so the callbacks may use fe_cominf
  // without a check.
  FeCominf* c = fe_cominf;
  if (!c || !g_rec) return;
  to_record(*c, g_rec, false);
  Cominf_SetCurrent(g_rec);
  call();
  // Unlike fe_msg_output, this neither takes back message_level_work nor applies the error limit.
  c->warning = g_rec->warning;
  c->error = g_rec->error;
  c->info_message_number = g_rec->info_message_number;
}
}  // namespace

void fe_msgfile_init() {
  with_record([] {
    // The tables are set up before MsgFile_WriteEntry is called, which happens only when
    // msgfile_read is 1.
    MsgFile_InitTables();
    if (fe_cominf->msgfile_read == 1) MsgFile_WriteEntry();
  });
}

// Goes through with_record, so it does nothing before fe_cominf_read or after fe_cominf_free.
void fe_msgfile_write() { with_record([] { MsgFile_Write(); }); }

void fe_msgfile_free() { with_record([] { MsgFile_FreeTables(); }); }
