// The front end's view of the shared compiler library.
//
// The front end works on one in-memory copy of the compilation's common
// parameter record (`FeCominf`), holding just the fields it reads or writes.
// fe_cmn.cpp is the only file that binds this view to the shared library: it
// fills the view from the .cmn file, writes it back, and routes messages,
// temporary files and line reading through the library.  Everything else in
// the front end sees only the declarations below.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// One entry of the file-number list: the source files of the compilation by number.
struct FeFileInfo {
  FeFileInfo* next = nullptr;
  int16_t fileno = 0;
  std::string name;
};

// One entry of the change-message list.
struct FeChangeMsg {
  int32_t first = 0, last = 0;
  uint8_t level = 0;
  uint16_t all_level = 0;
};

// One entry of the file-inline list.
struct FeFileInline {
  std::string file_name, text;
  uint32_t global_register = 0;
};

// One record of the section list: number and name.
struct FeSection {
  int32_t number = 0;
  std::string name;
};

// One TBR section of the record's TBR list: the number a function's table is
// matched by and the name that follows "$TBR" (empty for the default one).
struct FeTbrSection {
  int32_t number = 0;
  std::string name;
};

struct FeCominf {
  std::string filename;             // source file
  int16_t optimize = 0;
  uint16_t list_file_info = 0;
  int16_t list_file = 0;
  int32_t list_file_width = 0;      // 0: 132 columns
  int32_t list_file_length = 0;     // lines per page, 0: no paging
  int16_t tab_clum_number = 8;      // tab width of the listing
  int16_t object_code = 1;
  int16_t debug = 0;
  int16_t cpu_type = 0;
  int16_t string = 0;               // "string info"
  int16_t comment_nest = 0;
  int16_t language = 2;             // character code: 0 EUC, 1 SJIS, 2 none
  int8_t fpu_type = 0;
  std::string list_file_name;
  std::vector<std::string> macro;   // predefined and -D macros: "NAME" or "NAME=VALUE"
  std::vector<std::string> include_dir;
  uint32_t spare_word = 0;          // internal-number counter at the end
  std::string message_file_name;
  std::string il_file_name_frt, symbol_file_name, switch_file_name, initial_file_name;
  std::string debug_file_name_1, asm_source_file, unit_file_name, blk_file_name;
  std::string dwarf_info_file, object_list_file;
  int32_t label = 0, symbol = 0;
  int32_t warning = 0, error = 0, source_line = 0, info_message_number = 0;
  FeFileInfo* file_name_no_list = nullptr;
  std::string compile_start_time;   // "dd-Mon-yyyy hh:mm:ss"
  int32_t phase = 0;
  uint32_t extra_option_f = 0;      // the front end's trace word
  bool has_cpp = false;             // the C++ record is present
  uint8_t cpp_debug = 0;            // its byte 3
  std::string cpp_source_name;      // its text at 0x20 (file opened in place of the source)
  std::string cpp_listing_info;     // its word 0x24 (listing-information file)
  std::string cpp_debug_index;      // its word 0x14 (index of the debug file's symbol places)
  uint8_t double_float = 0;
  uint8_t information = 0;
  int32_t switch_table_number = 0;
  uint32_t global_register = 0;
  int8_t fpu = 0;                   // "fpu info"
  uint8_t gbr = 0;                  // "gbr info": 0 the GBR built-ins are refused
  uint8_t offset10 = 0;
  uint8_t ifunc = 0;                // every function is an ifunc function
  int8_t extra_register = 0;        // floating registers that pass parameters
  int8_t struct_register = 0;       // members examined for a structure in floating registers
  uint8_t compiler = 0;             // 1: C++ mode
  uint8_t dwarf = 0;
  int32_t stack_size = -1;
  std::vector<FeFileInline> file_inline;
  int16_t file_counter = 0;         // 0x1d0: file numbers handed out in a file-inline group
  uint8_t file_inline_append = 0;   // byte 0x1d2
  uint8_t pack = 0, bit_order = 0, dsp_option = 0;
  uint8_t endian = 0;               // "endian info": 1 little-endian
  uint8_t auto_enum = 0;            // "auto enum info": 1 smallest enumeration type
  uint8_t change_message = 0;
  std::vector<FeChangeMsg> change_message_list;
  uint8_t message_level_work = 0;
  uint8_t advance_mode = 0, tbr = 0, ansi = 0;
  // The message-information file (the patch list file of the defect passes):
  // 0x228 set in a check pass (the file is written at a clean end), 0x229 set
  // in an avoidance pass (the file is read at start-up).
  uint8_t msgfile_write = 0, msgfile_read = 0;
  std::string patchlist_file;
  uint32_t reset_1a4 = 0, reset_1b0 = 0;
  // Read by the pragma handlers; the section list grows by #pragma section.
  int16_t pic = 0, pid = 0;
  int8_t nest_inline = 0;           // #pragma inline is obeyed when not 0
  uint8_t abs_p = 4, abs_c = 4, abs_d = 4, abs_b = 4;  // 4: not set
  int32_t section_name_num = 0;
  std::vector<FeSection> sections;  // the record's list, then the ones added here
  std::vector<FeTbrSection> tbr_sections;  // likewise for the TBR list
  // The entry function of #pragma entry: form (0 none), stack value (0x1a3, 0x1a8).
  uint8_t entry_form = 0;
  int32_t entry_stack = 0;
};

// The record of this run; null before Cominf_Read.
extern FeCominf* fe_cominf;

// Reads the .cmn file into fe_cominf (ends the process with a numbered message on failure).
FeCominf* fe_cominf_read(const char* path);
// Pushes a record {switch number, offset of its table in the switch file} at
// the head of the COMINF switch-table list; false when memory runs out.
bool fe_switch_push(int32_t number, int32_t offset);
// Appends a record {offset, value, flags, symbol} to the COMINF inline
// offset list (the inline-asm offset list with asm_list) and adds `nodes` to
// COMINF's node-of-all-inline count (which sticks at 0xFFFFFFFF); false
// when memory runs out.
bool fe_inline_push(bool asm_list, int32_t offset, int32_t value, uint8_t flags, int32_t symbol, uint32_t nodes);
// The symbol numbers of the functions COMINF's inline offset list holds by
// `#pragma inline` (not the ones chosen by node count), in list order.
std::vector<uint32_t> fe_pragma_inline_symbols();
// COMINF's inline node number: the node count below which a function is
// offered for inlining automatically (0: none is).
int32_t fe_inline_node_number();
// Writes fe_cominf back to the .cmn file.
void fe_cominf_write(const char* path);
// Gives fe_cominf (and the library's record behind it) back; fe_cominf becomes null.
void fe_cominf_free();
// Frees a file-number list.
void fe_fileinfo_free(FeFileInfo* list);
// The {switch number, offset of its table in the switch file} pairs of the
// COMINF switch-table list, as the statement parser recorded them.
std::vector<std::pair<int32_t, uint32_t>> fe_switch_offsets();
// Writes a record to a .cmn file (test programs build their inputs with it).
bool fe_cominf_write_record(const FeCominf& rec, const char* path);

// Appends one message record to the message file and counts it in fe_cominf.
void fe_msg_output(const char* file, int32_t line, int msgno, const char* insertion);
// When set, messages go to this function instead of the message file and are
// counted by their number (used by in-process tests and the fuzz targets).
extern void (*fe_msg_hook)(const char* file, int32_t line, int msgno, const char* insertion);

// Temporary files: a new "wb+" stream in the temporary folder, or null.
FILE* fe_tmp_create();
void fe_tmp_closeall();

// Reads one line (with its line feed) into buf: length, 0 at end of file,
// -1 on a read error, -2 when it does not fit.
long fe_read_line(char* buf, long room, FILE* fp);

// Path comparison with '/' and '\' equal.
bool fe_path_equal(const std::string& a, const std::string& b);

void fe_sig_install();

// The message-information file through the shared library, which reports its
// own failures (fatal ones end the process with status 9).
void fe_msgfile_init();      // the tables, and this source's entries when 0x229 is set
void fe_msgfile_write();     // the file
void fe_msgfile_free();      // the tables
