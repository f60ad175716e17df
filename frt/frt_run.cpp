// The run frame of kxcfrt: start-up, the parse, the end, and the early end
// on a fatal condition.  The run state decides how much clean-up an early end
// performs, so that a failure during the clean-up does not clean up again.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "cmn/message.h"
#include "frt/cil_gen.h"
#include "frt/cil_msg.h"
#include "frt/cil_symfile.h"
#include "frt/dbg_dwarf.h"
#include "frt/dbg_dwi.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/lexer.h"
#include "frt/lst_listing.h"
#include "frt/parse.h"
#include "frt/symfile.h"
#include "frt/symtab.h"
#include "frt/unit_write.h"

int frt_state = 0;
uint32_t frt_trace = 0;
char** frt_argv = nullptr;

namespace {
uint16_t g_saved_list_options = 0;
uint8_t g_tbr_mode = 0xFF;
bool g_list_open = false;
bool g_unit_opened = false;  // this run opened (and so created) the unit file

// A run that ends with errors, or is cut short, leaves no unit file: the file
// opened at start-up (still empty, or holding a unit the errors make void) is
// closed and removed, so that nothing that looks like a compiled unit stays
// behind for a make file or a later phase to pick up.
void drop_unit_file() {
  if (!g_unit_opened) return;
  g_unit_opened = false;
  if (cif_buf->buffp) {
    fclose(cif_buf->buffp);
    cif_buf->buffp = nullptr;
  }
  std::remove(fe_cominf->unit_file_name.c_str());
}

FILE* open_file(const std::string& name, const char* mode) {
  FILE* fp = name.empty() ? nullptr : File_Open(name.c_str(), mode);
  if (!fp) {
    fe_msg_output(fe_cominf->filename.c_str(), 0, 3300, name.empty() ? nullptr : name.c_str());
    frt_exit(4);
  }
  return fp;
}

void close_file(BufRec* r) {
  if (!r->buffp) return;
  // A write that failed before (a seek flushes too) may leave a stream that
  // closes without an error: it is the output error all the same, and so is
  // the write of what was still buffered (where a full disk fails).
  const bool failed = ferror(r->buffp) != 0 || fflush(r->buffp) != 0;
  const bool closed = fclose(r->buffp) == 0;
  r->buffp = nullptr;
  if (failed || !closed) {
    fe_msg_output(fe_cominf->filename.c_str(), 0, failed ? 3303 : 3301, nullptr);
    frt_exit(4);
  }
}

// One unit-boundary node (0 starts a unit, 1 ends it) and its DPS mark.
void put_unit_node(uint8_t name, int dps) {
  FeIlaNode* n = mk_node();
  n->ndname = name;
  out_tree(n);
  fre_tree(0, n);
  outDPS(dps);
}

// The unit: a unit-start node, the parse of every external declaration and
// definition, a unit-end node.  The parser checks the whole unit and reports
// what it cannot read; the IL stream holds the unit's frame.
void parse_unit() {
  ps_reset();
  ps_tok();
  put_unit_node(0, 0);
  parse_file();
  put_unit_node(1, 0x80);
}

void write_empty_unit() {
  put_unit_node(0, 0);
  put_unit_node(1, 0x80);
}

void generate_bodies(void* context) { cil_putBodies(*static_cast<const CilGenInput*>(context)); }

// The unit file: the symbol file read back into the CIL tables, the IL stream
// generated into trees, then the tables.  A failure on the way removes the
// half-written file and ends the run.
void write_unit(FeCominf* c) {
  if (cif_buf->buffp) {
    fclose(cif_buf->buffp);
    cif_buf->buffp = nullptr;
  }
  cif_buf->buffp = open_file(c->unit_file_name, "wb+");
  cil_msgReset(c->extra_option_f);
  cil_buildTables(sym_buf->buffp, (uint32_t)sym_reccount, c->symbol, sym_intrno);
  CilGenInput in;
  in.ila = ila_buf->buffp;
  in.swi = swi_buf->buffp;
  in.switch_offsets = fe_switch_offsets();
  in.blk = c->optimize == 0 ? blk_buf->buffp : nullptr;
  in.init = int_buf->buffp;
  in.init_start = int_startpos;
  in.labels = c->label > 0 ? (uint32_t)c->label : 0;
  in.optimize = c->optimize != 0;
  // An error found while the trees are generated (a refused built-in
  // operand) raises the error count: the run then ends with level 3, which
  // removes the unit file as an error in parsing does.
  cil_outUnit(cif_buf->buffp, c->unit_file_name.c_str(), c->filename, generate_bodies, &in);
}

int final_level() {
  if (fe_cominf->error) return 3;
  if (fe_cominf->warning) return 2;
  return 0;
}
}  // namespace

uint8_t frt_tbr_limit() { return g_tbr_mode; }

int kxcfrt_main(int argc, char** argv) {
  frt_state = 0;
  frt_trace = 0;
  fe_sig_install();
  frt_argv = argv;
  if (argc < 2) {
    fprintf(stderr, "usage: kxcfrt <file.cmn>\n");
    exit(2 * 4 + 1);
  }
  short r = frt_init(argc, argv);
  frt_state = 1;
  if (r == 0) {
    parse_unit();
    frt_state = 2;
    frt_term(argc, argv);
    frt_exit(final_level());
  }
  if (!fe_cominf->cpp_listing_info.empty() && r == 3) frt_exit(3);
  write_empty_unit();
  int level = final_level();
  frt_state = 2;
  frt_term(argc, argv);
  frt_exit(level);
}

short frt_init(int argc, char** argv) {
  (void)argc;
  FeCominf* c = fe_cominf_read(argv[1]);
  c->label = 0;
  frt_switch_count = 0;
  bool listing_failed = false;
  // Compiling the preprocessing phase's output: its messages stay where they
  // are, with the file numbers they were given, and are not reported again.
  bool preprocessed = !c->cpp_source_name.empty();
  if (preprocessed) Msg_TakeRecorded();
  if (!((c->compiler == 1 && c->debug == 1) || !c->file_inline.empty() || preprocessed)) {
    fe_fileinfo_free(c->file_name_no_list);
    c->file_name_no_list = nullptr;
  }
  c->stack_size = -1;
  c->reset_1a4 = 0;
  c->reset_1b0 = 0;
  frt_trace = c->extra_option_f;
  tok_init();
  if (Ila_InitPool((long)sizeof(FeIlaNode), 4096) != 0) {
    fe_msg_output(c->filename.c_str(), 0, 3021, nullptr);
    frt_exit(4);
  }
  sym_intrno = 0x7FFFFFFF;
  if (c->msgfile_read == 1 || c->msgfile_write == 1) fe_msgfile_init();
  ila_buf->buffp = open_file(c->il_file_name_frt, "wb+");
  sym_buf->buffp = open_file(c->symbol_file_name, "wb+");
  bool append = !c->file_inline.empty() && !c->file_inline_append;
  int_buf->buffp = open_file(c->initial_file_name, append ? "ab+" : "wb+");
  fseek(int_buf->buffp, 0, SEEK_END);
  int_startpos = ftell(int_buf->buffp);
  swi_buf->buffp = open_file(c->switch_file_name, "wb+");
  tmp_buf->buffp = fe_tmp_create();
  if (!tmp_buf->buffp) {
    fe_msg_output(c->filename.c_str(), 0, 3300, nullptr);
    frt_exit(4);
  }
  if (c->list_file) {
    // The source listing belongs to the listing tool; the list file is opened for it.
    bool obj = (c->list_file_info & 2) != 0;
    lst_buf->buffp = open_file(obj ? c->object_list_file : c->list_file_name, obj ? "wb" : "a");
    g_list_open = true;
    // The listing of a source that a preceding language front end read comes
    // from its listing-information file, before any parsing.
    if (!c->cpp_listing_info.empty() && lst_read(lst_buf->buffp, c->list_file_info)) listing_failed = true;
    g_saved_list_options = c->list_file_info;
    c->list_file_info = 0;
    c->list_file = 0;
  }
  dw_reset();
  if (c->compiler == 1) c->cpp_debug = (uint8_t)c->debug;
  if (c->compiler == 1 && c->debug == 1) {
    c->debug = 0;
    dw_read_patch_index();
    db1_buf->buffp = open_file(c->debug_file_name_1, "rb+");
  } else if (c->debug) {
    db1_buf->buffp = open_file(c->debug_file_name_1, "wb");
  }
  if (c->dwarf) {
    dwf_buf->buffp = open_file(c->dwarf_info_file, "wb");
    dwi_begin();
  }
  if (c->object_code == 2) asl_buf->buffp = open_file(c->asm_source_file, "wb+");
  cif_buf->buffp = open_file(c->unit_file_name, "wb");
  g_unit_opened = true;
  if (c->optimize == 0) {
    blk_buf->buffp = open_file(c->blk_file_name, "wb");
    fseek(blk_buf->buffp, 4, SEEK_SET);
  }
  reg_keywords();
  g_tbr_mode = 0xFF;
  if (c->tbr && c->cpu_type == 1) {
    if ((c->advance_mode & 2) && !(c->fpu_type & 4)) g_tbr_mode = 0xA3;
    else if ((c->advance_mode & 2) && (c->fpu_type & 4)) g_tbr_mode = 0xC3;
  }
  if (listing_failed) return 3;
  frt_source_start();
  return 0;
}

// The end of a run, step by step.  A full end (argc non-zero) without errors
// also writes the unit file and the debugging files; an early end from
// frt_exit only flushes and closes what is open and writes COMINF back.
namespace {

void end_source() {
  if (frt_state != 2) return;
  out_glbs();
  pp_term(wd ? wd->wdfile : 1, wd ? wd->wdline : 0);
}

void flush_intermediate_buffers() {
  for (BufRec* b : {ila_buf, sym_buf, int_buf, swi_buf, tmp_buf}) buflsh(b);
}

// The initializers collected in the temporary file follow the .int records.
void append_initializers(FeCominf* c) {
  if (!tmp_buf->buffp || !int_buf->buffp) return;
  rewind(tmp_buf->buffp);
  unsigned char piece[1024];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, tmp_buf->buffp)) > 0) {
    if (fwrite(piece, 1, n, int_buf->buffp) != n) {
      fe_msg_output(c->filename.c_str(), 0, 3303, nullptr);
      frt_exit(4);
    }
  }
  if (ferror(tmp_buf->buffp)) {
    frt_msg(wd ? wd->wdfile : 1, wd ? wd->wdline : 0, 3302, nullptr);
    frt_exit(4);
  }
}

void drop_temporaries() {
  fe_tmp_closeall();
  tmp_buf->buffp = nullptr;
  if (cif_buf->buffp) buflsh(cif_buf);
}

void close_intermediate_files() {
  if (g_list_open) {
    close_file(lst_buf);
    g_list_open = false;
  }
  for (BufRec* b : {ila_buf, sym_buf, int_buf, swi_buf}) close_file(b);
}

void finish_debug_files(FeCominf* c) {
  if (c->debug && db1_buf->buffp) {
    outDPS(0x80);
    buflsh(db1_buf);
    close_file(db1_buf);
  }
  if (c->dwarf && dwf_buf->buffp) {
    dwi_finish();
    buflsh(dwf_buf);
    close_file(dwf_buf);
  }
  if (c->object_code == 2 && asl_buf->buffp) {
    buflsh(asl_buf);
    close_file(asl_buf);
  }
}

// Without optimization the block file starts with its count of block marks.
void finish_block_file(FeCominf* c) {
  if (c->optimize != 0 || !blk_buf->buffp) return;
  buflsh(blk_buf);
  unsigned char cnt[4];
  Bytes_Put32(cnt, cil_gen.block_marks);
  if (fseek(blk_buf->buffp, 0, SEEK_SET) != 0 || fwrite(cnt, 1, 4, blk_buf->buffp) != 4) {
    fe_msg_output(c->filename.c_str(), 0, 3303, nullptr);
    frt_exit(4);
  }
  close_file(blk_buf);
}

void record_unit_counts(FeCominf* c) {
  c->switch_table_number = frt_switch_count + 1;
  c->spare_word = (uint32_t)sym_intrno;
  if (!c->cpp_listing_info.empty()) {
    c->list_file = 1;
    c->list_file_info = g_saved_list_options;
  }
}

// A C++ unit asked for debugging information the C side kept off.
void restore_cpp_debug(FeCominf* c) {
  if (c->compiler != 1 || c->cpp_debug != 1) return;
  c->debug = 1;
  if (db1_buf->buffp) {
    buflsh(db1_buf);
    close_file(db1_buf);
  }
}

// An inlining file compiled with other global registers cannot be used.
void check_file_inline(FeCominf* c) {
  if (c->file_inline_append) return;
  std::vector<FeFileInline> keep;
  for (FeFileInline& e : c->file_inline) {
    if (e.global_register != c->global_register) frt_msg(1, 0, 1314, e.file_name.c_str());
    else keep.push_back(e);
  }
  c->file_inline.swap(keep);
}

void finish_message_file(FeCominf* c, bool complete) {
  if (c->msgfile_read != 1 && c->msgfile_write != 1) return;
  if (complete && c->msgfile_write) fe_msgfile_write();
  fe_msgfile_free();
}

}  // namespace

void frt_term(int argc, char** argv) {
  FeCominf* c = fe_cominf;
  // A full end without errors (so far: writing the unit may still report
  // one): the unit and its debugging files are written.
  auto complete = [&]() { return argc != 0 && c->error == 0; };
  end_source();
  flush_intermediate_buffers();
  append_initializers(c);
  drop_temporaries();
  // With the buffer trace no intermediate file receives data, so there is no
  // stream to generate the unit from.
  if (complete() && frt_state == 2 && !(frt_trace & 0x20)) write_unit(c);
  close_intermediate_files();
  if (complete()) finish_debug_files(c);
  close_file(cif_buf);
  finish_block_file(c);
  record_unit_counts(c);
  if (complete()) restore_cpp_debug(c);
  if (complete()) check_file_inline(c);
  finish_message_file(c, complete());
  fe_cominf_write(argv[1]);
  Ila_FreePool();
}

void tok_release(Token* t) {
  // The lexer copies to the heap the processed bytes of a string literal
  // (outside the preprocess-only run) and the spelling of a name that is not
  // an object or function of the table; the other spellings point into the
  // line buffer or the table.
  if (!t->wdtext || t->wdeof) return;
  bool heap = false;
  if (t->conc == 4) heap = !lx_pp_only;
  else if (t->varc == 1) heap = !(t->wdsym && (t->wdsym->vtidcode == 3 || t->wdsym->vtidcode == 4));
  if (heap) free(t->wdtext);
  t->wdtext = nullptr;
}

void frt_release() {
  src_reset();
  sym_reset();
  Ila_ReleasePool();
  bufreset();
  fe_cominf_free();
}

void (*frt_exit_hook)(int) = nullptr;

void frt_exit(int level) {
  if (frt_exit_hook) frt_exit_hook(level);
  switch (frt_state) {
    case 0:
      frt_state = 4;
      if (fe_cominf) {
        fe_tmp_closeall();
        if (g_list_open && lst_buf->buffp) fclose(lst_buf->buffp);
      }
      break;
    case 1:
      frt_state = 4;
      fe_cominf->source_line = (int32_t)src_lines_read;
      frt_term(0, frt_argv);
      break;
    case 2:
      fe_tmp_closeall();
      break;
    default:
      break;
  }
  if (level >= 3) drop_unit_file();
  fflush(stdout);
  exit(2 * level + 1);
}
