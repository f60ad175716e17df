// COMINF: the record of one compilation that every compiler program shares.
//
// The record is kept in memory as an ordinary structure whose members carry
// the names of the record's fields; its file form (a 608-byte little-endian
// image followed by the strings and lists, see cmn/cmnfile.h) is produced and
// consumed field by field through the layout table Cominf_Fields, never by
// copying this structure.  String and list members own what they point to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Size of the fixed image in the file and of the C++ record's image.
inline constexpr int COMINF_IMAGE_SIZE = 608;
inline constexpr int COMINF_CPP_IMAGE_SIZE = 64;
inline constexpr int COMINF_SECTION_IMAGE_SIZE = 76;
inline constexpr int COMINF_TBR_IMAGE_SIZE = 24;
inline constexpr int COMINF_PATCH_IMAGE_SIZE = 12;
// Longest string a string slot can carry (its stored length is this + 1).
inline constexpr int COMINF_STRING_MAX = 32766;

// Section record (list `section_name_list`); stored as a 76-byte image.
struct CominfSection {
  int32_t number;        // section number; -2 for records the back end creates
  int16_t name_length;   // length of `name` without its NUL
  char *name;            // section name, or null
  int32_t size[4];       // program, constant, initialized-data, uninitialized-data sizes
  int32_t second[4];     // a second value per part (0 when the back end creates it)
  int32_t third[4];      // a third value per part (0 when the back end creates it)
  uint8_t align[4];      // alignment per part
  uint32_t work;         // work slot, cleared when read
  CominfSection *next;
  uint8_t flag;          // 0 when the back end creates the record
};

// String node: `macro`, `back_end_options`, `rule_checker_options`,
// `prepass_options`, `prepass_macro`, the C++ front-end options, and the
// include-directory list `include_dir`.
struct CominfString {
  CominfString *next;
  char *string;
};
typedef CominfString CominfIncludeDir;

// Pre-include node (`pre_include_file_name`).
struct CominfPreInclude {
  CominfPreInclude *next;
  char *string;
  int16_t length;        // length of `string` without its NUL
};

// File-number node (`file_name_no_list`).
struct CominfFileNo {
  CominfFileNo *next;
  int16_t number;        // file number
  int16_t second;        // after a read: byte length of `name` including its NUL
  char *name;
};

// Inline-offset node (`inline_offset_list`, `inline_asm_offset_list`).
struct CominfInlineOffset {
  CominfInlineOffset *next;
  int32_t offset;
  int32_t second;
  uint8_t flags;         // bit 0: 1 automatic, 0 by pragma
  int32_t symbol;        // symbol number
};

// Switch-table node (`switch_table_list`).
struct CominfSwitchTable {
  CominfSwitchTable *next;
  int32_t number;
  int32_t offset;
  int32_t label;
};

// Range node (`nomessage`).
struct CominfRange {
  CominfRange *next;
  int32_t min;           // lowest message number
  int32_t max;           // highest message number
};

// Change-message node (`change_message_list`).
struct CominfChangeMessage {
  CominfChangeMessage *next;
  int32_t from;          // first message number
  int32_t to;            // last message number
  uint16_t level;        // level for numbers inside the range
  uint16_t all_level;    // level for every other number (0: none)
};

// File-inline node (`file_inline`).
struct CominfFileInline {
  CominfFileInline *next;
  char *name;            // file name as given in the option
  char *second;          // second string, carried unchanged
  int32_t value;         // carried unchanged
};

// TBR record (`tbr_list`); stored as a 24-byte image.
struct CominfTbr {
  CominfTbr *next;
  int32_t kind;          // 4
  int16_t length;        // length of `text` without its NUL
  char *text;            // the option's value text
  uint32_t zero[2];      // carried unchanged (0)
};

// Patch entry (`avoid_bug_number`); stored as a 12-byte image.
struct CominfPatch {
  CominfPatch *next;
  char *name;            // source file name
  int32_t number;        // defect number
};

// The C++ record (slot `cpp`); stored as a 64-byte image.
struct CominfCpp {
  uint8_t preprocess_only;   // 1: only preprocess, no object
  uint8_t browser_only;      // 1: only browser information
  uint8_t ecpp;              // 1: Embedded C++
  uint8_t reserved;          // 0
  uint8_t flag;              // flag byte, carried unchanged
  uint8_t template_mode;     // 1 none, 2 used, 3 all, 4 static, 5 auto
  uint8_t exception;         // 1 exception handling on
  uint8_t rtti;              // 1 run-time type information on
  char *tkn_file;            // offset 8: work file .tkn
  char *id_file;             // offset 12: work file .id
  char *preprocess_file;     // offset 16: preprocessor output file
  char *debug_work_file;     // offset 20: debugging-information work file
  char *work_file_1;         // offset 24: work file
  CominfString *cpp_front_end_options;  // offset 28
  char *ic_file;             // offset 32: .ic
  char *els_file;            // offset 36: .els
  char *eds_file;            // offset 40: .eds
  char *ti_file;             // offset 44: .ti
  char *ii_file;             // offset 48: .ii
  char *pi_file;             // offset 52: .pi
  char *work_file_2;         // offset 56: work file
  char *td_file;             // offset 60: .td
};

// The record.  Members appear in image order; the comment gives the image
// offset.  Two members differ from the field names because the names are C++
// keywords: `inline_` (field `inline`) and `case_` (field `case`).
struct COMINF {
  char *filename;                          // 0
  int16_t optimize;                        // 4
  uint16_t list_file_info;                 // 6
  int32_t list_file_width;                 // 8
  int32_t list_file_length;                // 12
  int16_t list_file;                       // 16
  int16_t object_code;                     // 18
  int16_t object_file;                     // 20
  int16_t debug;                           // 22
  int16_t cpu_type;                        // 24
  int16_t pic;                             // 26
  int16_t string;                          // 28
  int16_t comment_nest;                    // 30
  int16_t speed;                           // 32
  int32_t section_name_num;                // 36
  CominfSection *section_name_list;        // 40
  int16_t language;                        // 44
  uint8_t endian;                          // 46
  int8_t division;                         // 47
  int32_t aggressive;                      // 48
  int8_t inline_;                          // 52 (field `inline`)
  uint8_t logo;                            // 53
  int32_t inline_node_number;              // 56
  uint8_t debug_line;                      // 60
  uint8_t code_size;                       // 61
  uint8_t machl_save;                      // 62
  int8_t fpu_type;                         // 63
  char *list_file_name;                    // 64
  char *object_file_name;                  // 68
  CominfString *macro;                     // 72
  uint32_t spare_word;                     // 76
  CominfIncludeDir *include_dir;           // 80
  CominfPreInclude *pre_include_file_name; // 84
  char *p_section_name;                    // 88
  char *c_section_name;                    // 92
  char *d_section_name;                    // 96
  char *b_section_name;                    // 100
  char *message_file_name;                 // 104
  char *il_file_name_frt;                  // 108
  char *il_file_name_mdl;                  // 112
  char *symbol_file_name;                  // 116
  char *switch_file_name;                  // 120
  char *initial_file_name;                 // 124
  char *debug_file_name_1;                 // 128
  char *debug_file_name_2;                 // 132
  char *register_file_name;                // 136
  char *pseudo_file_name_1;                // 140
  char *pseudo_file_name_2;                // 144
  char *pseudo_data_file;                  // 148
  char *offset_info_file;                  // 152
  char *offset_code_file;                  // 156
  char *asm_symbol_file_1;                 // 160
  char *asm_symbol_file_2;                 // 164
  char *asm_source_file;                   // 168
  char *literal_pool_file;                 // 172
  char *log_file_name;                     // 176
  int32_t label;                           // 180
  int32_t symbol;                          // 184
  int32_t user_define_symbol;              // 188
  CominfInlineOffset *inline_offset_list;     // 192
  CominfInlineOffset *inline_asm_offset_list; // 196
  CominfSwitchTable *switch_table_list;    // 200
  int32_t p_section_offset;                // 204
  int32_t warning;                         // 208
  int32_t error;                           // 212
  int32_t source_line;                     // 216
  int32_t p_section;                       // 220
  int32_t c_section;                       // 224
  int32_t d_section;                       // 228
  int32_t b_section;                       // 232
  int32_t external_reference;              // 236
  int32_t external_define;                 // 240
  CominfFileNo *file_name_no_list;         // 244
  char compile_start_time[32];             // 248: "dd-Mon-yyyy hh:mm:ss"
  int32_t func_table_entry;                // 280
  char *original_list_file;                // 284
  int32_t phase;                           // 288
  char *version;                           // 292
  char *copyright;                         // 296
  uint32_t extra_option_c;                 // 300
  uint32_t extra_option_f;                 // 304
  uint32_t extra_option_m;                 // 308
  uint32_t extra_option_b;                 // 312
  uint32_t extra_option_g;                 // 316
  uint32_t extra_option_p;                 // 320
  uint32_t extra_option_a;                 // 324
  char *extra_option_t;                    // 328
  CominfCpp *cpp;                          // 332
  uint8_t double_float;                    // 336
  int8_t extra_register;                   // 337
  uint8_t information;                     // 338
  uint8_t align16;                         // 339
  int8_t nest_inline_number;               // 340
  uint8_t out_code;                        // 341
  int32_t switch_table_number;             // 344
  uint32_t global_register;                // 348
  int8_t abs16;                            // 352
  uint8_t loop;                            // 353
  uint8_t return_ext;                      // 354
  int8_t fpu;                              // 355
  uint8_t denormal;                        // 356
  uint8_t round_to_near;                   // 357
  uint8_t compiler;                        // 358
  uint8_t lang;                            // 359
  char *object_list_file;                  // 360
  int32_t info_message_number;             // 364
  int32_t node_of_all_inline;              // 368
  uint8_t chgincpath;                      // 372
  uint8_t errorpath;                       // 373
  uint8_t goptimize;                       // 374
  uint8_t dwarf;                           // 375
  char *dwarf_info_file;                   // 376
  char *unit_file_name;                    // 380
  char *csy_file_name;                     // 384
  char *blk_file_name;                     // 388
  char *cis_file_name;                     // 392
  char *esf_file_name;                     // 396
  char *spare_file_name;                   // 400
  int8_t struct_register;                  // 404
  uint8_t case_;                           // 405 (field `case`)
  uint8_t fpscr;                           // 406
  char *libmk_file;                        // 408
  char *map_file;                          // 412
  uint8_t gbr;                             // 416
  uint8_t offset10;                        // 417
  uint8_t ifunc;                           // 418
  uint8_t func_pragma_mode;                // 419
  int32_t func_pragma_symbol;              // 420
  int32_t func_pragma_value;               // 424
  uint8_t func_pragma2_mode;               // 428
  int32_t func_pragma2_symbol;             // 432
  int32_t func_pragma2_value;              // 436
  int32_t stack_size;                      // 440
  uint8_t align_mode;                      // 444
  CominfString *back_end_options;          // 448
  CominfRange *nomessage;                  // 452
  CominfFileInline *file_inline;           // 456
  CominfTbr *tbr_list;                     // 460
  int16_t driver_pass;                     // 464
  uint8_t driver_pass_state;               // 466
  int16_t tab_clum_number;                 // 468
  int16_t pid;                             // 470
  uint8_t shift_runtime;                   // 472
  uint8_t block_copy_runtime;              // 473
  uint8_t approxdiv;                       // 474
  uint8_t lit_align32;                     // 475
  uint8_t patch_k155;                      // 476
  uint8_t fdivpatch;                       // 477
  uint8_t btpatch;                         // 478
  uint8_t volatile_loop;                   // 479
  uint8_t pack;                            // 480
  int8_t unaligned;                        // 481
  uint8_t bit_order;                       // 482
  uint8_t auto_enum;                       // 483
  uint8_t saved_cont_register;             // 484
  uint8_t regsave;                         // 485
  uint8_t logic_gbr;                       // 486
  uint8_t dsp_option;                      // 487
  uint8_t kelmor;                          // 488
  uint8_t repeat;                          // 489
  uint8_t change_message;                  // 490
  CominfChangeMessage *change_message_list; // 492
  uint8_t message_level_work;              // 496
  uint8_t fix_round;                       // 497
  uint8_t delete_vacant_loop;              // 498
  uint8_t const_var_propagate;             // 499
  uint8_t global_alloc;                    // 500
  uint8_t infinite_loop;                   // 501
  uint8_t const_load;                      // 502
  uint8_t schedule;                        // 503
  uint8_t struct_alloc;                    // 504
  int8_t max_unroll;                       // 505
  uint8_t opt_range;                       // 506
  uint8_t global_volatile;                 // 507
  uint8_t advance_mode;                    // 508
  uint8_t softpipe;                        // 509
  uint8_t scope;                           // 510
  uint8_t tbr;                             // 511
  uint8_t abs_p;                           // 512
  uint8_t abs_c;                           // 513
  uint8_t abs_d;                           // 514
  uint8_t abs_b;                           // 515
  uint8_t abs_r;                           // 516
  uint8_t evable_reg;                      // 517
  uint8_t ansi;                            // 518
  uint8_t map_only;                        // 519
  int32_t align32;                         // 520
  CominfString *rule_checker_options;      // 524
  uint8_t misra;                           // 528
  char *misra_file;                        // 532
  char *misra_option;                      // 536
  char *ignore_files_misra;                // 540
  uint8_t check_language_extension;        // 544
  uint8_t check_no_prototype_extension;    // 545
  uint8_t fdiv;                            // 546
  uint8_t stuff;                           // 547
  uint8_t bss_order;                       // 548
  uint8_t simple_float_conv;               // 549
  uint8_t debug_only;                      // 550
  uint8_t patch_mode;                      // 551
  uint8_t patch_pass;                      // 552
  uint8_t patch_pass_value;                // 553
  char *patchlist_file;                    // 556
  CominfPatch *avoid_bug_number;           // 560
  uint8_t output_message;                  // 564
  uint8_t stuff_gbr;                       // 565
  int8_t align4;                           // 566
  uint8_t cpp_noinline;                    // 567
  uint8_t prepass;                         // 568
  char *prepass_mem0;                      // 572
  char *prepass_mem1;                      // 576
  char *prepass_target;                    // 580
  CominfString *prepass_options;           // 584
  char *prepass_output;                    // 588
  char *prepass_source;                    // 592
  CominfString *prepass_macro;             // 596
  uint8_t const_volatile;                  // 600
  uint8_t nouse_div_inst;                  // 601
  uint8_t alias;                           // 602
  uint8_t float_order;                     // 603
  uint8_t restrain_copy_prop;              // 604
  // Carried after the prepass macros in the variable sections only, with no
  // slot in the fixed image:
  char *dependency_file;                   // -dependfile: the make rule of the unit
  CominfString *prefix_map;                // -prefix_map: "old=new", in the given order
};

// Kinds of the fixed image's fields.
enum CominfKind : uint8_t {
  CF_I8, CF_U8, CF_I16, CF_U16, CF_I32, CF_U32,
  CF_TEXT,    // char array kept in the image (compile_start_time)
  CF_STRING,  // 32-bit slot of a string
  CF_LIST,    // 32-bit slot of a list head
  CF_RECORD,  // 32-bit slot of the C++ record
  CF_PAD,     // padding
};

// One row of the fixed image's layout.
struct CominfField {
  const char *name;        // field name (null for padding)
  uint16_t offset;         // offset in the image
  uint8_t width;           // bytes in the image
  CominfKind kind;
  size_t member;           // offsetof the matching COMINF member (0 for padding)
  const char *dump_label;  // label of the record dump, or null when not printed
  const char *dump_tag;    // extra tag printed after the value ("c=", "r="), or null
};

// Every byte of the image, in offset order, padding included.
extern const CominfField Cominf_Fields[];
extern const size_t Cominf_FieldCount;
// The row of a field by name, or null.
const CominfField *Cominf_FindField(const char *name);
// Numeric value of an integer field of a record (0 for other kinds).
int64_t Cominf_FieldValue(const COMINF *record, const CominfField &field);
// Pointer to the member of a record that a row describes.
void *Cominf_FieldAddress(COMINF *record, const CominfField &field);
const void *Cominf_FieldAddress(const COMINF *record, const CominfField &field);
// Sets an integer, string or text field of a record by name from its text
// (numbers in C notation, so 0x10000 works; "-" leaves a string unset), as the
// test tools that write records take them.  False for a name that is not a
// settable field.
bool Cominf_SetField(COMINF *record, const char *name, const char *value);

// Packs the numeric fields of a record into an image of COMINF_IMAGE_SIZE
// bytes.  Slots (string, list, record) and padding are left as they are in
// `image`, so a caller can start from the image it read.
void Cominf_PackFixed(const COMINF *record, uint8_t *image);
// Unpacks the numeric fields of an image into a record; slots are not touched.
void Cominf_UnpackFixed(COMINF *record, const uint8_t *image);

// Images of the element records (slots written as 0, padding as 0).
void Cominf_PackSection(const CominfSection *s, uint8_t image[COMINF_SECTION_IMAGE_SIZE]);
void Cominf_UnpackSection(CominfSection *s, const uint8_t image[COMINF_SECTION_IMAGE_SIZE]);
void Cominf_PackTbr(const CominfTbr *t, uint8_t image[COMINF_TBR_IMAGE_SIZE]);
void Cominf_UnpackTbr(CominfTbr *t, const uint8_t image[COMINF_TBR_IMAGE_SIZE]);
void Cominf_PackPatch(const CominfPatch *p, uint8_t image[COMINF_PATCH_IMAGE_SIZE]);
void Cominf_UnpackPatch(CominfPatch *p, const uint8_t image[COMINF_PATCH_IMAGE_SIZE]);
void Cominf_PackCpp(const CominfCpp *c, uint8_t image[COMINF_CPP_IMAGE_SIZE]);
void Cominf_UnpackCpp(CominfCpp *c, const uint8_t image[COMINF_CPP_IMAGE_SIZE]);

// The process's current record (null until one is read or created).
COMINF *Cominf_GetCurrent();
void Cominf_SetCurrent(COMINF *record);

// A new record cleared to zero with a cleared C++ record, made the current
// record; the record size and C++ record size for the writer become 608 and
// 64 (what the option processor starts from).  Allocation failure is fatal
// (message 3021, status 9).
COMINF *Cominf_New();
// Frees a record with every string, list element and its C++ record.  When it
// is the current record, there is no current record afterwards; when it is the
// record read last, the writer no longer keeps its images (another record is
// then written from its fields alone).  The trailer read with it stays for the
// next write.
void Cominf_Free(COMINF *record);

// A path as written into the outputs (the $iop information, the debugging
// information): the first -prefix_map entry whose old prefix begins the path
// (ending there or at a separator) gives it the new prefix instead; other
// paths are returned as they are.
std::string Cominf_MapPath(const COMINF *record, const std::string &path);

// Heap copy of a string (null stays null); allocation failure is fatal.
char *Cominf_StrDup(const char *s);
// Append helpers for the lists (the string is copied); they return the node.
CominfString *Cominf_AppendString(CominfString **list, const char *s);
CominfFileNo *Cominf_AppendFileNo(CominfFileNo **list, int16_t number, const char *name);
CominfRange *Cominf_AppendRange(CominfRange **list, int32_t min, int32_t max);
CominfChangeMessage *Cominf_AppendChangeMessage(CominfChangeMessage **list, int32_t from,
                                                int32_t to, uint16_t level, uint16_t all_level);
CominfPatch *Cominf_AppendPatch(CominfPatch **list, const char *name, int32_t number);

// Formats `compile_start_time` from a time value ("dd-Mon-yyyy hh:mm:ss",
// local time, a blank before a single-digit day).
void Cominf_FormatStartTime(char out[32], long long time_value);
