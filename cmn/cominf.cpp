// The COMINF record: its layout table, the packing of the fixed image and of
// the element images, and the record's life (creation, current record, free).
// The layout table lists every byte of the 608-byte image, padding included,
// so that the packing code is a loop over data and the table can be checked
// for gaps and overlaps.
#include "cmn/cominf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cmn/bytes.h"
#include "cmn/message.h"

// Maps a COMINF record in memory to its fixed file image, and looks after the record from creation
// to release. The table gives each stretch of the image an offset, a width, a kind and the
// matching member's place in memory; packing, unpacking, lookup by name and the freeing of strings
// all walk it, so a wrong row affects every one of them. List nodes and the C++ record have pack
// routines with hand-written offsets instead. The append routines build the lists from copies the
// record owns, which Cominf_Free later releases, and one static pointer holds the current record.
const CominfField Cominf_Fields[] = {
    {"filename", 0, 4, CF_STRING, offsetof(COMINF, filename), "<filename>", nullptr},
    {"optimize", 4, 2, CF_I16, offsetof(COMINF, optimize), "<optimize>", nullptr},
    {"list_file_info", 6, 2, CF_U16, offsetof(COMINF, list_file_info), "<list file info>", nullptr},
    {"list_file_width", 8, 4, CF_I32, offsetof(COMINF, list_file_width), "<list file width>", nullptr},
    {"list_file_length", 12, 4, CF_I32, offsetof(COMINF, list_file_length), "<list file length>", nullptr},
    {"list_file", 16, 2, CF_I16, offsetof(COMINF, list_file), "<list file>", nullptr},
    {"object_code", 18, 2, CF_I16, offsetof(COMINF, object_code), "<object code>", nullptr},
    {"object_file", 20, 2, CF_I16, offsetof(COMINF, object_file), "<object file>", nullptr},
    {"debug", 22, 2, CF_I16, offsetof(COMINF, debug), "<debug info>", nullptr},
    {"cpu_type", 24, 2, CF_I16, offsetof(COMINF, cpu_type), "<cpu type>", nullptr},
    {"pic", 26, 2, CF_I16, offsetof(COMINF, pic), "<pic info>", nullptr},
    {"string", 28, 2, CF_I16, offsetof(COMINF, string), "<string info>", nullptr},
    {"comment_nest", 30, 2, CF_I16, offsetof(COMINF, comment_nest), "<comment nest info>", nullptr},
    {"speed", 32, 2, CF_I16, offsetof(COMINF, speed), "<speed info>", nullptr},
    {nullptr, 34, 2, CF_PAD, 0, nullptr, nullptr},
    {"section_name_num", 36, 4, CF_I32, offsetof(COMINF, section_name_num), "<section name num>", nullptr},
    {"section_name_list", 40, 4, CF_LIST, offsetof(COMINF, section_name_list), "<section name list>", nullptr},
    {"language", 44, 2, CF_I16, offsetof(COMINF, language), "<language info>", nullptr},
    {"endian", 46, 1, CF_U8, offsetof(COMINF, endian), "<endian info>", nullptr},
    {"division", 47, 1, CF_I8, offsetof(COMINF, division), "<division info>", nullptr},
    {"aggressive", 48, 4, CF_I32, offsetof(COMINF, aggressive), "<aggressie info>", nullptr},
    {"inline", 52, 1, CF_I8, offsetof(COMINF, inline_), "<inline info>", nullptr},
    {"logo", 53, 1, CF_U8, offsetof(COMINF, logo), nullptr, nullptr},
    {nullptr, 54, 2, CF_PAD, 0, nullptr, nullptr},
    {"inline_node_number", 56, 4, CF_I32, offsetof(COMINF, inline_node_number), "<inline node number>", nullptr},
    {"debug_line", 60, 1, CF_U8, offsetof(COMINF, debug_line), "<debug line info>", nullptr},
    {"code_size", 61, 1, CF_U8, offsetof(COMINF, code_size), "<code size info>", nullptr},
    {"machl_save", 62, 1, CF_U8, offsetof(COMINF, machl_save), "<MACHL save info>", nullptr},
    {"fpu_type", 63, 1, CF_I8, offsetof(COMINF, fpu_type), "<fpu type info>", nullptr},
    {"list_file_name", 64, 4, CF_STRING, offsetof(COMINF, list_file_name), "<list file name>", nullptr},
    {"object_file_name", 68, 4, CF_STRING, offsetof(COMINF, object_file_name), "<object file name>", nullptr},
    {"macro", 72, 4, CF_LIST, offsetof(COMINF, macro), "<macro>", nullptr},
    {"spare_word", 76, 4, CF_U32, offsetof(COMINF, spare_word), nullptr, nullptr},
    {"include_dir", 80, 4, CF_LIST, offsetof(COMINF, include_dir), "<include dir>", nullptr},
    {"pre_include_file_name", 84, 4, CF_LIST, offsetof(COMINF, pre_include_file_name), "<pre include file name>", nullptr},
    {"p_section_name", 88, 4, CF_STRING, offsetof(COMINF, p_section_name), "<P section name>", nullptr},
    {"c_section_name", 92, 4, CF_STRING, offsetof(COMINF, c_section_name), "<C section name>", nullptr},
    {"d_section_name", 96, 4, CF_STRING, offsetof(COMINF, d_section_name), "<D section name>", nullptr},
    {"b_section_name", 100, 4, CF_STRING, offsetof(COMINF, b_section_name), "<B section name>", nullptr},
    {"message_file_name", 104, 4, CF_STRING, offsetof(COMINF, message_file_name), "<message file name>", nullptr},
    {"il_file_name_frt", 108, 4, CF_STRING, offsetof(COMINF, il_file_name_frt), "<IL file name (frt)>", nullptr},
    {"il_file_name_mdl", 112, 4, CF_STRING, offsetof(COMINF, il_file_name_mdl), "<IL file name (mdl)>", nullptr},
    {"symbol_file_name", 116, 4, CF_STRING, offsetof(COMINF, symbol_file_name), "<symbol file name>", nullptr},
    {"switch_file_name", 120, 4, CF_STRING, offsetof(COMINF, switch_file_name), "<switch file name>", nullptr},
    {"initial_file_name", 124, 4, CF_STRING, offsetof(COMINF, initial_file_name), "<initial file name>", nullptr},
    {"debug_file_name_1", 128, 4, CF_STRING, offsetof(COMINF, debug_file_name_1), "<debug file name 1>", nullptr},
    {"debug_file_name_2", 132, 4, CF_STRING, offsetof(COMINF, debug_file_name_2), "<debug file name 2>", nullptr},
    {"register_file_name", 136, 4, CF_STRING, offsetof(COMINF, register_file_name), "<register file name>", nullptr},
    {"pseudo_file_name_1", 140, 4, CF_STRING, offsetof(COMINF, pseudo_file_name_1), "<pseudo file name 1>", nullptr},
    {"pseudo_file_name_2", 144, 4, CF_STRING, offsetof(COMINF, pseudo_file_name_2), "<pseudo file name 2>", nullptr},
    {"pseudo_data_file", 148, 4, CF_STRING, offsetof(COMINF, pseudo_data_file), "<pseudo data file>", nullptr},
    {"offset_info_file", 152, 4, CF_STRING, offsetof(COMINF, offset_info_file), "<offset info file>", nullptr},
    {"offset_code_file", 156, 4, CF_STRING, offsetof(COMINF, offset_code_file), "<offset code file>", nullptr},
    {"asm_symbol_file_1", 160, 4, CF_STRING, offsetof(COMINF, asm_symbol_file_1), "<asm symbol file 1>", nullptr},
    {"asm_symbol_file_2", 164, 4, CF_STRING, offsetof(COMINF, asm_symbol_file_2), "<asm symbol file 2>", nullptr},
    {"asm_source_file", 168, 4, CF_STRING, offsetof(COMINF, asm_source_file), "<asm source file>", nullptr},
    {"literal_pool_file", 172, 4, CF_STRING, offsetof(COMINF, literal_pool_file), "<literal pool file>", nullptr},
    {"log_file_name", 176, 4, CF_STRING, offsetof(COMINF, log_file_name), "<log file name>", nullptr},
    {"label", 180, 4, CF_I32, offsetof(COMINF, label), "<label>", nullptr},
    {"symbol", 184, 4, CF_I32, offsetof(COMINF, symbol), "<symbol>", nullptr},
    {"user_define_symbol", 188, 4, CF_I32, offsetof(COMINF, user_define_symbol), "<user define symbol>", nullptr},
    {"inline_offset_list", 192, 4, CF_LIST, offsetof(COMINF, inline_offset_list), "<inline offset list>", nullptr},
    {"inline_asm_offset_list", 196, 4, CF_LIST, offsetof(COMINF, inline_asm_offset_list), "<inline asm offset list>", nullptr},
    {"switch_table_list", 200, 4, CF_LIST, offsetof(COMINF, switch_table_list), "<switch table list>", nullptr},
    {"p_section_offset", 204, 4, CF_I32, offsetof(COMINF, p_section_offset), "<P section offset>", nullptr},
    {"warning", 208, 4, CF_I32, offsetof(COMINF, warning), "<worning>", nullptr},
    {"error", 212, 4, CF_I32, offsetof(COMINF, error), "<error>", nullptr},
    {"source_line", 216, 4, CF_I32, offsetof(COMINF, source_line), "<source line>", nullptr},
    {"p_section", 220, 4, CF_I32, offsetof(COMINF, p_section), "<P section>", nullptr},
    {"c_section", 224, 4, CF_I32, offsetof(COMINF, c_section), "<C section>", nullptr},
    {"d_section", 228, 4, CF_I32, offsetof(COMINF, d_section), "<D section>", nullptr},
    {"b_section", 232, 4, CF_I32, offsetof(COMINF, b_section), "<B section>", nullptr},
    {"external_reference", 236, 4, CF_I32, offsetof(COMINF, external_reference), "<external reference>", nullptr},
    {"external_define", 240, 4, CF_I32, offsetof(COMINF, external_define), "<external define>", nullptr},
    {"file_name_no_list", 244, 4, CF_LIST, offsetof(COMINF, file_name_no_list), "<file name No list>", nullptr},
    {"compile_start_time", 248, 32, CF_TEXT, offsetof(COMINF, compile_start_time), "<compile start time>", nullptr},
    {"func_table_entry", 280, 4, CF_I32, offsetof(COMINF, func_table_entry), "<func table entry>", nullptr},
    {"original_list_file", 284, 4, CF_STRING, offsetof(COMINF, original_list_file), "<original list file>", nullptr},
    {"phase", 288, 4, CF_I32, offsetof(COMINF, phase), "<phase>", nullptr},
    {"version", 292, 4, CF_STRING, offsetof(COMINF, version), "<version>", nullptr},
    {"copyright", 296, 4, CF_STRING, offsetof(COMINF, copyright), "<copyright>", nullptr},
    {"extra_option_c", 300, 4, CF_U32, offsetof(COMINF, extra_option_c), "<extra option>", "c="},
    {"extra_option_f", 304, 4, CF_U32, offsetof(COMINF, extra_option_f), nullptr, "f="},
    {"extra_option_m", 308, 4, CF_U32, offsetof(COMINF, extra_option_m), nullptr, "m="},
    {"extra_option_b", 312, 4, CF_U32, offsetof(COMINF, extra_option_b), nullptr, nullptr},
    {"extra_option_g", 316, 4, CF_U32, offsetof(COMINF, extra_option_g), nullptr, "g="},
    {"extra_option_p", 320, 4, CF_U32, offsetof(COMINF, extra_option_p), nullptr, "p="},
    {"extra_option_a", 324, 4, CF_U32, offsetof(COMINF, extra_option_a), nullptr, "a="},
    {"extra_option_t", 328, 4, CF_STRING, offsetof(COMINF, extra_option_t), nullptr, "t="},
    {"cpp", 332, 4, CF_RECORD, offsetof(COMINF, cpp), "<C++>", nullptr},
    {"double_float", 336, 1, CF_U8, offsetof(COMINF, double_float), "<double=float>", nullptr},
    {"extra_register", 337, 1, CF_I8, offsetof(COMINF, extra_register), "<extra register>", "r="},
    {"information", 338, 1, CF_U8, offsetof(COMINF, information), "<information>", nullptr},
    {"align16", 339, 1, CF_U8, offsetof(COMINF, align16), "<align16>", nullptr},
    {"nest_inline_number", 340, 1, CF_I8, offsetof(COMINF, nest_inline_number), "<nest inline number>", nullptr},
    {"out_code", 341, 1, CF_U8, offsetof(COMINF, out_code), "<out code info>", nullptr},
    {nullptr, 342, 2, CF_PAD, 0, nullptr, nullptr},
    {"switch_table_number", 344, 4, CF_I32, offsetof(COMINF, switch_table_number), "<switch table number>", nullptr},
    {"global_register", 348, 4, CF_U32, offsetof(COMINF, global_register), "<global_register>", nullptr},
    {"abs16", 352, 1, CF_I8, offsetof(COMINF, abs16), "<abs16 info>", nullptr},
    {"loop", 353, 1, CF_U8, offsetof(COMINF, loop), "<loop info>", nullptr},
    {"return_ext", 354, 1, CF_U8, offsetof(COMINF, return_ext), "<return ext info>", nullptr},
    {"fpu", 355, 1, CF_I8, offsetof(COMINF, fpu), "<fpu info>", nullptr},
    {"denormal", 356, 1, CF_U8, offsetof(COMINF, denormal), "<denormal info>", nullptr},
    {"round_to_near", 357, 1, CF_U8, offsetof(COMINF, round_to_near), "<round to near info>", nullptr},
    {"compiler", 358, 1, CF_U8, offsetof(COMINF, compiler), "<compiler>", nullptr},
    {"lang", 359, 1, CF_U8, offsetof(COMINF, lang), "<lang info>", nullptr},
    {"object_list_file", 360, 4, CF_STRING, offsetof(COMINF, object_list_file), "<object list file>", nullptr},
    {"info_message_number", 364, 4, CF_I32, offsetof(COMINF, info_message_number), "<info message number>", nullptr},
    {"node_of_all_inline", 368, 4, CF_I32, offsetof(COMINF, node_of_all_inline), "<node of all inline>", nullptr},
    {"chgincpath", 372, 1, CF_U8, offsetof(COMINF, chgincpath), nullptr, nullptr},
    {"errorpath", 373, 1, CF_U8, offsetof(COMINF, errorpath), nullptr, nullptr},
    {"goptimize", 374, 1, CF_U8, offsetof(COMINF, goptimize), "<goptimize info>", nullptr},
    {"dwarf", 375, 1, CF_U8, offsetof(COMINF, dwarf), "<dwarf info>", nullptr},
    {"dwarf_info_file", 376, 4, CF_STRING, offsetof(COMINF, dwarf_info_file), "<dwarf info file>", nullptr},
    {"unit_file_name", 380, 4, CF_STRING, offsetof(COMINF, unit_file_name), nullptr, nullptr},
    {"csy_file_name", 384, 4, CF_STRING, offsetof(COMINF, csy_file_name), nullptr, nullptr},
    {"blk_file_name", 388, 4, CF_STRING, offsetof(COMINF, blk_file_name), nullptr, nullptr},
    {"cis_file_name", 392, 4, CF_STRING, offsetof(COMINF, cis_file_name), nullptr, nullptr},
    {"esf_file_name", 396, 4, CF_STRING, offsetof(COMINF, esf_file_name), nullptr, nullptr},
    {"spare_file_name", 400, 4, CF_STRING, offsetof(COMINF, spare_file_name), nullptr, nullptr},
    {"struct_register", 404, 1, CF_I8, offsetof(COMINF, struct_register), "<struct register>", nullptr},
    {"case", 405, 1, CF_U8, offsetof(COMINF, case_), "<case info>", nullptr},
    {"fpscr", 406, 1, CF_U8, offsetof(COMINF, fpscr), "<fpscr info>", nullptr},
    {nullptr, 407, 1, CF_PAD, 0, nullptr, nullptr},
    {"libmk_file", 408, 4, CF_STRING, offsetof(COMINF, libmk_file), "<libmk file>", nullptr},
    {"map_file", 412, 4, CF_STRING, offsetof(COMINF, map_file), "<map file>", nullptr},
    {"gbr", 416, 1, CF_U8, offsetof(COMINF, gbr), "<gbr info>", nullptr},
    {"offset10", 417, 1, CF_U8, offsetof(COMINF, offset10), "<offset10 info>", nullptr},
    {"ifunc", 418, 1, CF_U8, offsetof(COMINF, ifunc), "<ifunc info>", nullptr},
    {"func_pragma_mode", 419, 1, CF_U8, offsetof(COMINF, func_pragma_mode), nullptr, nullptr},
    {"func_pragma_symbol", 420, 4, CF_I32, offsetof(COMINF, func_pragma_symbol), nullptr, nullptr},
    {"func_pragma_value", 424, 4, CF_I32, offsetof(COMINF, func_pragma_value), nullptr, nullptr},
    {"func_pragma2_mode", 428, 1, CF_U8, offsetof(COMINF, func_pragma2_mode), nullptr, nullptr},
    {nullptr, 429, 3, CF_PAD, 0, nullptr, nullptr},
    {"func_pragma2_symbol", 432, 4, CF_I32, offsetof(COMINF, func_pragma2_symbol), nullptr, nullptr},
    {"func_pragma2_value", 436, 4, CF_I32, offsetof(COMINF, func_pragma2_value), nullptr, nullptr},
    {"stack_size", 440, 4, CF_I32, offsetof(COMINF, stack_size), nullptr, nullptr},
    {"align_mode", 444, 1, CF_U8, offsetof(COMINF, align_mode), nullptr, nullptr},
    {nullptr, 445, 3, CF_PAD, 0, nullptr, nullptr},
    {"back_end_options", 448, 4, CF_LIST, offsetof(COMINF, back_end_options), nullptr, nullptr},
    {"nomessage", 452, 4, CF_LIST, offsetof(COMINF, nomessage), "<nomessage info>", nullptr},
    {"file_inline", 456, 4, CF_LIST, offsetof(COMINF, file_inline), "<file inline info>", nullptr},
    {"tbr_list", 460, 4, CF_LIST, offsetof(COMINF, tbr_list), nullptr, nullptr},
    {"driver_pass", 464, 2, CF_I16, offsetof(COMINF, driver_pass), nullptr, nullptr},
    {"driver_pass_state", 466, 1, CF_U8, offsetof(COMINF, driver_pass_state), nullptr, nullptr},
    {nullptr, 467, 1, CF_PAD, 0, nullptr, nullptr},
    {"tab_clum_number", 468, 2, CF_I16, offsetof(COMINF, tab_clum_number), "<tab clum number>", nullptr},
    {"pid", 470, 2, CF_I16, offsetof(COMINF, pid), "<pid info>", nullptr},
    {"shift_runtime", 472, 1, CF_U8, offsetof(COMINF, shift_runtime), "<shift runtime info>", nullptr},
    {"block_copy_runtime", 473, 1, CF_U8, offsetof(COMINF, block_copy_runtime), "<block copy runtime>", nullptr},
    {"approxdiv", 474, 1, CF_U8, offsetof(COMINF, approxdiv), "<approxdiv info>", nullptr},
    {"lit_align32", 475, 1, CF_U8, offsetof(COMINF, lit_align32), "<lit_align32 info>", nullptr},
    {"patch_k155", 476, 1, CF_U8, offsetof(COMINF, patch_k155), "<patch K155 info>", nullptr},
    {"fdivpatch", 477, 1, CF_U8, offsetof(COMINF, fdivpatch), "<fdivpatch info>", nullptr},
    {"btpatch", 478, 1, CF_U8, offsetof(COMINF, btpatch), "<btpatch info>", nullptr},
    {"volatile_loop", 479, 1, CF_U8, offsetof(COMINF, volatile_loop), "<volatile loop info>", nullptr},
    {"pack", 480, 1, CF_U8, offsetof(COMINF, pack), "<pack info>", nullptr},
    {"unaligned", 481, 1, CF_I8, offsetof(COMINF, unaligned), "<unaligned info>", nullptr},
    {"bit_order", 482, 1, CF_U8, offsetof(COMINF, bit_order), "<bit order info>", nullptr},
    {"auto_enum", 483, 1, CF_U8, offsetof(COMINF, auto_enum), "<auto enum info>", nullptr},
    {"saved_cont_register", 484, 1, CF_U8, offsetof(COMINF, saved_cont_register), "<saved cont register>", nullptr},
    {"regsave", 485, 1, CF_U8, offsetof(COMINF, regsave), "<regsave info>", nullptr},
    {"logic_gbr", 486, 1, CF_U8, offsetof(COMINF, logic_gbr), "<logic_gbr info>", nullptr},
    {"dsp_option", 487, 1, CF_U8, offsetof(COMINF, dsp_option), "<dsp option info>", nullptr},
    {"kelmor", 488, 1, CF_U8, offsetof(COMINF, kelmor), "<kelmor info>", nullptr},
    {"repeat", 489, 1, CF_U8, offsetof(COMINF, repeat), "<repeat info>", nullptr},
    {"change_message", 490, 1, CF_U8, offsetof(COMINF, change_message), "<change message info>", nullptr},
    {nullptr, 491, 1, CF_PAD, 0, nullptr, nullptr},
    {"change_message_list", 492, 4, CF_LIST, offsetof(COMINF, change_message_list), nullptr, nullptr},
    {"message_level_work", 496, 1, CF_U8, offsetof(COMINF, message_level_work), nullptr, nullptr},
    {"fix_round", 497, 1, CF_U8, offsetof(COMINF, fix_round), "<fix round info>", nullptr},
    {"delete_vacant_loop", 498, 1, CF_U8, offsetof(COMINF, delete_vacant_loop), "<delete vacant loop>", nullptr},
    {"const_var_propagate", 499, 1, CF_U8, offsetof(COMINF, const_var_propagate), "<const var propagate>", nullptr},
    {"global_alloc", 500, 1, CF_U8, offsetof(COMINF, global_alloc), "<global alloc info>", nullptr},
    {"infinite_loop", 501, 1, CF_U8, offsetof(COMINF, infinite_loop), "<infinite loop info>", nullptr},
    {"const_load", 502, 1, CF_U8, offsetof(COMINF, const_load), "<const load info>", nullptr},
    {"schedule", 503, 1, CF_U8, offsetof(COMINF, schedule), "<schedule info>", nullptr},
    {"struct_alloc", 504, 1, CF_U8, offsetof(COMINF, struct_alloc), "<struct alloc info>", nullptr},
    {"max_unroll", 505, 1, CF_I8, offsetof(COMINF, max_unroll), "<max unroll info>", nullptr},
    {"opt_range", 506, 1, CF_U8, offsetof(COMINF, opt_range), "<opt range info>", nullptr},
    {"global_volatile", 507, 1, CF_U8, offsetof(COMINF, global_volatile), "<global volatile info>", nullptr},
    {"advance_mode", 508, 1, CF_U8, offsetof(COMINF, advance_mode), "<advance mode info>", nullptr},
    {"softpipe", 509, 1, CF_U8, offsetof(COMINF, softpipe), "<softpipe info>", nullptr},
    {"scope", 510, 1, CF_U8, offsetof(COMINF, scope), "<scope info>", nullptr},
    {"tbr", 511, 1, CF_U8, offsetof(COMINF, tbr), "<tbr info>", nullptr},
    {"abs_p", 512, 1, CF_U8, offsetof(COMINF, abs_p), "<abs P info>", nullptr},
    {"abs_c", 513, 1, CF_U8, offsetof(COMINF, abs_c), "<abs C info>", nullptr},
    {"abs_d", 514, 1, CF_U8, offsetof(COMINF, abs_d), "<abs D info>", nullptr},
    {"abs_b", 515, 1, CF_U8, offsetof(COMINF, abs_b), "<abs B info>", nullptr},
    {"abs_r", 516, 1, CF_U8, offsetof(COMINF, abs_r), "<abs R info>", nullptr},
    {"evable_reg", 517, 1, CF_U8, offsetof(COMINF, evable_reg), "<evable reg info>", nullptr},
    {"ansi", 518, 1, CF_U8, offsetof(COMINF, ansi), "<ansi info>", nullptr},
    {"map_only", 519, 1, CF_U8, offsetof(COMINF, map_only), "<map only info>", nullptr},
    {"align32", 520, 4, CF_I32, offsetof(COMINF, align32), "<align32 info>", nullptr},
    {"rule_checker_options", 524, 4, CF_LIST, offsetof(COMINF, rule_checker_options), nullptr, nullptr},
    {"misra", 528, 1, CF_U8, offsetof(COMINF, misra), "<misra info>", nullptr},
    {nullptr, 529, 3, CF_PAD, 0, nullptr, nullptr},
    {"misra_file", 532, 4, CF_STRING, offsetof(COMINF, misra_file), "<misra file>", nullptr},
    {"misra_option", 536, 4, CF_STRING, offsetof(COMINF, misra_option), "<misra option>", nullptr},
    {"ignore_files_misra", 540, 4, CF_STRING, offsetof(COMINF, ignore_files_misra), nullptr, nullptr},
    {"check_language_extension", 544, 1, CF_U8, offsetof(COMINF, check_language_extension), nullptr, nullptr},
    {"check_no_prototype_extension", 545, 1, CF_U8, offsetof(COMINF, check_no_prototype_extension), nullptr, nullptr},
    {"fdiv", 546, 1, CF_U8, offsetof(COMINF, fdiv), "<fdiv info>", nullptr},
    {"stuff", 547, 1, CF_U8, offsetof(COMINF, stuff), nullptr, nullptr},
    {"bss_order", 548, 1, CF_U8, offsetof(COMINF, bss_order), nullptr, nullptr},
    {"simple_float_conv", 549, 1, CF_U8, offsetof(COMINF, simple_float_conv), nullptr, nullptr},
    {"debug_only", 550, 1, CF_U8, offsetof(COMINF, debug_only), nullptr, nullptr},
    {"patch_mode", 551, 1, CF_U8, offsetof(COMINF, patch_mode), nullptr, nullptr},
    {"patch_pass", 552, 1, CF_U8, offsetof(COMINF, patch_pass), nullptr, nullptr},
    {"patch_pass_value", 553, 1, CF_U8, offsetof(COMINF, patch_pass_value), nullptr, nullptr},
    {nullptr, 554, 2, CF_PAD, 0, nullptr, nullptr},
    {"patchlist_file", 556, 4, CF_STRING, offsetof(COMINF, patchlist_file), nullptr, nullptr},
    {"avoid_bug_number", 560, 4, CF_LIST, offsetof(COMINF, avoid_bug_number), nullptr, nullptr},
    {"output_message", 564, 1, CF_U8, offsetof(COMINF, output_message), nullptr, nullptr},
    {"stuff_gbr", 565, 1, CF_U8, offsetof(COMINF, stuff_gbr), nullptr, nullptr},
    {"align4", 566, 1, CF_I8, offsetof(COMINF, align4), "<align4 info>", nullptr},
    {"cpp_noinline", 567, 1, CF_U8, offsetof(COMINF, cpp_noinline), nullptr, nullptr},
    {"prepass", 568, 1, CF_U8, offsetof(COMINF, prepass), nullptr, nullptr},
    {nullptr, 569, 3, CF_PAD, 0, nullptr, nullptr},
    {"prepass_mem0", 572, 4, CF_STRING, offsetof(COMINF, prepass_mem0), nullptr, nullptr},
    {"prepass_mem1", 576, 4, CF_STRING, offsetof(COMINF, prepass_mem1), nullptr, nullptr},
    {"prepass_target", 580, 4, CF_STRING, offsetof(COMINF, prepass_target), nullptr, nullptr},
    {"prepass_options", 584, 4, CF_LIST, offsetof(COMINF, prepass_options), nullptr, nullptr},
    {"prepass_output", 588, 4, CF_STRING, offsetof(COMINF, prepass_output), nullptr, nullptr},
    {"prepass_source", 592, 4, CF_STRING, offsetof(COMINF, prepass_source), nullptr, nullptr},
    {"prepass_macro", 596, 4, CF_LIST, offsetof(COMINF, prepass_macro), nullptr, nullptr},
    {"const_volatile", 600, 1, CF_U8, offsetof(COMINF, const_volatile), nullptr, nullptr},
    {"nouse_div_inst", 601, 1, CF_U8, offsetof(COMINF, nouse_div_inst), "<nouse_div_inst>", nullptr},
    {"alias", 602, 1, CF_U8, offsetof(COMINF, alias), "<alias info>", nullptr},
    {"float_order", 603, 1, CF_U8, offsetof(COMINF, float_order), "<float_ordera info>", nullptr},
    {"restrain_copy_prop", 604, 1, CF_U8, offsetof(COMINF, restrain_copy_prop), "<restrain_copy_prop info>", nullptr},
    {nullptr, 605, 3, CF_PAD, 0, nullptr, nullptr},
};
// The count includes the padding rows, whose name is null and whose member offset is 0, so a loop
// over the table has to test the name or the kind before using a row.
const size_t Cominf_FieldCount = sizeof Cominf_Fields / sizeof Cominf_Fields[0];

// A linear search by exact, case-sensitive name. The names are those of the table, not of the C++
// members: "inline" finds the member inline_ and "case" finds case_. Null comes back for a null
// name or one the table does not hold.
const CominfField *Cominf_FindField(const char *name) {
  if (name == nullptr)
    return nullptr;
  // Padding rows carry a null name, which strcmp must not receive, so that test has to stay in
  // front of the comparison.
  for (size_t i = 0; i < Cominf_FieldCount; ++i)
    if (Cominf_Fields[i].name != nullptr && std::strcmp(Cominf_Fields[i].name, name) == 0)
      return &Cominf_Fields[i];
  return nullptr;
}

// Adds the member offset, not the image offset. The two differ as soon as the compiler lays the
// struct out differently from the file, for instance where a pointer takes 8 bytes in memory
// against a 4-byte slot in the image. For a padding row the result is just the start of the
// record, so look at the kind before reading or writing through it.
void *Cominf_FieldAddress(COMINF *record, const CominfField &field) {
  return reinterpret_cast<char *>(record) + field.member;
}

// The same computation for a record that may only be read; Cominf_FieldValue and Cominf_PackFixed
// go through this overload.
const void *Cominf_FieldAddress(const COMINF *record, const CominfField &field) {
  return reinterpret_cast<const char *>(record) + field.member;
}

// Widens an integer field to 64 bits so that both signed and unsigned 32-bit values survive: a
// CF_U32 holding 0xFFFFFFFF comes back as 4294967295, a CF_I32 holding the same bits as -1.
int64_t Cominf_FieldValue(const COMINF *record, const CominfField &field) {
  const void *p = Cominf_FieldAddress(record, field);
  switch (field.kind) {
  case CF_I8: return *static_cast<const int8_t *>(p);
  case CF_U8: return *static_cast<const uint8_t *>(p);
  case CF_I16: return *static_cast<const int16_t *>(p);
  case CF_U16: return *static_cast<const uint16_t *>(p);
  case CF_I32: return *static_cast<const int32_t *>(p);
  case CF_U32: return *static_cast<const uint32_t *>(p);
  // Strings, texts, lists, the C++ record and padding have no numeric value. Their 0 looks the
  // same as that of an integer field holding zero, so a caller that cares must check the kind
  // itself.
  default: return 0;
  }
}

// Writes only the numbers and the texts. The caller supplies a buffer covering the whole image and
// decides beforehand what the slot and padding bytes contain, because nothing here clears them.
void Cominf_PackFixed(const COMINF *record, uint8_t *image) {
  for (size_t i = 0; i < Cominf_FieldCount; ++i) {
    const CominfField &f = Cominf_Fields[i];
    uint8_t *out = image + f.offset;
    switch (f.kind) {
    case CF_I8:
    case CF_U8:
    case CF_I16:
    case CF_U16:
    case CF_I32:
    case CF_U32: {
      // Narrowing to 32 unsigned bits keeps the two's complement pattern, so one loop serves
      // signed and unsigned fields alike: a CF_I8 of -1 becomes 0xFFFFFFFF and its single byte is
      // written as FF.
      uint32_t v = static_cast<uint32_t>(Cominf_FieldValue(record, f));
      // Stores the low byte first, whatever the byte order of the host, and stops at the field's
      // width. A 16-bit field holding 608 (0x0260) is written as 60 02.
      for (int b = 0; b < f.width; ++b)
        out[b] = static_cast<uint8_t>(v >> (8 * b));
      break;
    }
    case CF_TEXT:
      // The full width is copied, including whatever follows the terminator, so bytes left behind
      // a short text would end up in the file. Cominf_FormatStartTime clears its buffer first for
      // that reason.
      std::memcpy(out, Cominf_FieldAddress(record, f), f.width);
      break;
    default:  // slots and padding keep the bytes of the image
      break;
    }
  }
}

// The counterpart of Cominf_PackFixed. It fills in the numbers and texts and leaves every pointer
// member as it was, so strings, lists and the C++ record have to be supplied separately. The image
// must reach to the end of the last row read, as no length is passed in.
void Cominf_UnpackFixed(COMINF *record, const uint8_t *image) {
  for (size_t i = 0; i < Cominf_FieldCount; ++i) {
    const CominfField &f = Cominf_Fields[i];
    const uint8_t *in = image + f.offset;
    void *p = Cominf_FieldAddress(record, f);
    switch (f.kind) {
    case CF_I8: *static_cast<int8_t *>(p) = static_cast<int8_t>(in[0]); break;
    case CF_U8: *static_cast<uint8_t *>(p) = in[0]; break;
    // The cast decides how the top bit is taken: the bytes FF FF become -1 in a CF_I16 field but
    // 65535 in a CF_U16 one. The kind in the table therefore has to agree with the type of the
    // member.
    case CF_I16: *static_cast<int16_t *>(p) = static_cast<int16_t>(Bytes_Get16(in)); break;
    case CF_U16: *static_cast<uint16_t *>(p) = Bytes_Get16(in); break;
    case CF_I32: *static_cast<int32_t *>(p) = static_cast<int32_t>(Bytes_Get32(in)); break;
    case CF_U32: *static_cast<uint32_t *>(p) = Bytes_Get32(in); break;
    case CF_TEXT: {
      char *t = static_cast<char *>(p);
      std::memcpy(t, in, f.width);
      t[f.width - 1] = '\0';  // a foreign image may lack the terminator
      break;
    }
    // A slot in the image is no usable address, so the pointer members are not assigned from it.
    default: break;
    }
  }
}

// Lays out a section node at fixed offsets: the number at 0, the name length at 4, three arrays of
// four 32-bit values from 12, 28 and 44, four alignment bytes from 60, the work word at 64 and the
// flag at 72. The name's characters and the link to the next node are not part of the image.
void Cominf_PackSection(const CominfSection *s, uint8_t image[COMINF_SECTION_IMAGE_SIZE]) {
  // Zeroing first gives the gaps, such as bytes 6 to 11 and 68 to 71, a fixed content instead of
  // stack leftovers. The size is given by the constant because an array parameter is really a
  // pointer, and sizeof would yield the pointer's size.
  std::memset(image, 0, COMINF_SECTION_IMAGE_SIZE);
  Bytes_Put32(image + 0, static_cast<uint32_t>(s->number));
  Bytes_Put16(image + 4, static_cast<uint16_t>(s->name_length));
  // The four entries of each array are 4 bytes apart, so for i = 2 the values go to offsets 20, 36
  // and 52 while the alignment, one byte each, goes to 62.
  for (int i = 0; i < 4; ++i) {
    Bytes_Put32(image + 12 + 4 * i, static_cast<uint32_t>(s->size[i]));
    Bytes_Put32(image + 28 + 4 * i, static_cast<uint32_t>(s->second[i]));
    Bytes_Put32(image + 44 + 4 * i, static_cast<uint32_t>(s->third[i]));
    image[60 + i] = s->align[i];
  }
  Bytes_Put32(image + 64, s->work);
  image[72] = s->flag;
}

// Reads back the offsets that Cominf_PackSection writes; a change to one needs the same change in
// the other. The node's name and next pointer are left alone, and only its name_length tells how
// long the name is.
void Cominf_UnpackSection(CominfSection *s, const uint8_t image[COMINF_SECTION_IMAGE_SIZE]) {
  s->number = static_cast<int32_t>(Bytes_Get32(image + 0));
  s->name_length = static_cast<int16_t>(Bytes_Get16(image + 4));
  for (int i = 0; i < 4; ++i) {
    s->size[i] = static_cast<int32_t>(Bytes_Get32(image + 12 + 4 * i));
    s->second[i] = static_cast<int32_t>(Bytes_Get32(image + 28 + 4 * i));
    s->third[i] = static_cast<int32_t>(Bytes_Get32(image + 44 + 4 * i));
    s->align[i] = image[60 + i];
  }
  s->work = Bytes_Get32(image + 64);
  s->flag = image[72];
}

// Bytes 0 to 3 and 10 to 15 stay zero, and the node's text is not in the image, only its 16-bit
// length at offset 8.
void Cominf_PackTbr(const CominfTbr *t, uint8_t image[COMINF_TBR_IMAGE_SIZE]) {
  std::memset(image, 0, COMINF_TBR_IMAGE_SIZE);
  Bytes_Put32(image + 4, static_cast<uint32_t>(t->kind));
  Bytes_Put16(image + 8, static_cast<uint16_t>(t->length));
  Bytes_Put32(image + 16, t->zero[0]);
  Bytes_Put32(image + 20, t->zero[1]);
}

// Leaves text and next untouched, so a node fresh from a zeroing allocation keeps them null until
// the caller sets them.
void Cominf_UnpackTbr(CominfTbr *t, const uint8_t image[COMINF_TBR_IMAGE_SIZE]) {
  t->kind = static_cast<int32_t>(Bytes_Get32(image + 4));
  t->length = static_cast<int16_t>(Bytes_Get16(image + 8));
  t->zero[0] = Bytes_Get32(image + 16);
  t->zero[1] = Bytes_Get32(image + 20);
}

// The number at offset 8 is the only member stored; the rest of the image is zero. The name is not
// included and has to travel separately.
void Cominf_PackPatch(const CominfPatch *p, uint8_t image[COMINF_PATCH_IMAGE_SIZE]) {
  std::memset(image, 0, COMINF_PATCH_IMAGE_SIZE);
  Bytes_Put32(image + 8, static_cast<uint32_t>(p->number));
}

// Takes back the number alone. The name in the node stays as it is.
void Cominf_UnpackPatch(CominfPatch *p, const uint8_t image[COMINF_PATCH_IMAGE_SIZE]) {
  p->number = static_cast<int32_t>(Bytes_Get32(image + 8));
}

// Only the eight one-byte options are stored, in this order, at bytes 0 to 7; everything after
// them is zero. The file names and the option list that the C++ record also owns do not appear in
// the image.
void Cominf_PackCpp(const CominfCpp *c, uint8_t image[COMINF_CPP_IMAGE_SIZE]) {
  std::memset(image, 0, COMINF_CPP_IMAGE_SIZE);
  image[0] = c->preprocess_only;
  image[1] = c->browser_only;
  image[2] = c->ecpp;
  image[3] = c->reserved;
  image[4] = c->flag;
  image[5] = c->template_mode;
  image[6] = c->exception;
  image[7] = c->rtti;
}

// Must keep the byte order of Cominf_PackCpp. The string and list members are not touched, so
// unpacking over a record already in use neither frees nor loses what it owns.
void Cominf_UnpackCpp(CominfCpp *c, const uint8_t image[COMINF_CPP_IMAGE_SIZE]) {
  c->preprocess_only = image[0];
  c->browser_only = image[1];
  c->ecpp = image[2];
  c->reserved = image[3];
  c->flag = image[4];
  c->template_mode = image[5];
  c->exception = image[6];
  c->rtti = image[7];
}

// ---------------------------------------------------------------------------
// The record's life.

static COMINF *current_record = nullptr;

// Null until a record has been created or set, and again after the current one is freed. The
// result is borrowed: the caller must not use it past the Cominf_Free of that record.
COMINF *Cominf_GetCurrent() { return current_record; }
// Only the pointer changes. The record that was current before is not freed, so whoever replaces
// it still has to release it, and passing null simply leaves the program without a current record.
void Cominf_SetCurrent(COMINF *record) { current_record = record; }

// Set by the .cmn file module: the writer's sizes go back to 608 and 64.
void Cominf_ResetSizes();
// Set by the .cmn file module: drops what it keeps of a record being freed.
void Cominf_ForgetRecord(const COMINF *record);

// Every record and list node comes from here zeroed, and the rest of the code counts on it: list
// heads, next links and string slots start out null. When memory runs out, message 3021 goes to
// Msg_Fatal with the fatal exit status; callers use the result without testing it.
static void *Alloc(size_t size) {
  void *p = std::calloc(1, size);
  if (p == nullptr)
    Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  return p;
}

// Makes an empty record together with its C++ part and installs it as the current one. A record
// that was current before is neither freed nor remembered, so a caller that still needs it has to
// fetch it with Cominf_GetCurrent first.
COMINF *Cominf_New() {
  COMINF *r = static_cast<COMINF *>(Alloc(sizeof(COMINF)));
  // The C++ part is allocated separately because the record holds only a pointer to it; here it is
  // always present, though Cominf_Free also accepts a record without one.
  r->cpp = static_cast<CominfCpp *>(Alloc(sizeof(CominfCpp)));
  // The sizes are kept outside the record, so without this reset a new record would inherit those
  // of a file read earlier.
  Cominf_ResetSizes();
  current_record = r;
  return r;
}

// Returns a copy the caller owns and releases with free. Null stays null, which keeps an unset
// string distinct from an empty one; an empty string gives a one-byte allocation.
char *Cominf_StrDup(const char *s) {
  if (s == nullptr)
    return nullptr;
  size_t n = std::strlen(s) + 1;
  char *d = static_cast<char *>(std::malloc(n));
  if (d == nullptr)
    Msg_Fatal(nullptr, 3021, nullptr, CMN_EXIT_FATAL);
  // The length n already counts the terminator, so it is copied along with the characters, and the
  // memory needs no clearing beforehand.
  std::memcpy(d, s, n);
  return d;
}

// Adds a zeroed node at the end and returns it for the caller to fill in. The node belongs to the
// list from then on and must not be freed on its own.
template <typename Node> static Node *AppendNode(Node **list) {
  Node *n = static_cast<Node *>(Alloc(sizeof(Node)));
  // Walks along the addresses of the links rather than the nodes, so the empty list needs no
  // special case: list then still points at the head and the assignment sets it. The new node's
  // own link is null from Alloc and ends the list. Each call walks the whole list.
  while (*list != nullptr)
    list = &(*list)->next;
  *list = n;
  return n;
}

// Insertion order is kept. The string is copied, so the caller's buffer may change afterwards, and
// a null string yields a node whose string is null.
CominfString *Cominf_AppendString(CominfString **list, const char *s) {
  CominfString *n = AppendNode(list);
  n->string = Cominf_StrDup(s);
  return n;
}

// The name is copied and the number stored as given, without looking for an entry that already has
// the same one.
CominfFileNo *Cominf_AppendFileNo(CominfFileNo **list, int16_t number, const char *name) {
  CominfFileNo *n = AppendNode(list);
  n->number = number;
  n->name = Cominf_StrDup(name);
  // The stored length includes the terminator: "main.c" gives 7, an empty name 1 and a null name
  // 0, so null and empty remain distinguishable.
  n->second = static_cast<int16_t>(name ? std::strlen(name) + 1 : 0);
  return n;
}

// The bounds are stored as passed in. They are not swapped, merged with existing ranges or checked
// for overlap, so a caller that needs ordered ranges has to arrange that itself.
CominfRange *Cominf_AppendRange(CominfRange **list, int32_t min, int32_t max) {
  CominfRange *n = AppendNode(list);
  n->min = min;
  n->max = max;
  return n;
}

// A node is added even when its range from..to overlaps an earlier one; the order of the list is
// the order of the calls, so a reader can tell which setting came later.
CominfChangeMessage *Cominf_AppendChangeMessage(CominfChangeMessage **list, int32_t from,
                                                int32_t to, uint16_t level, uint16_t all_level) {
  CominfChangeMessage *n = AppendNode(list);
  n->from = from;
  n->to = to;
  n->level = level;
  n->all_level = all_level;
  return n;
}

// Copies the name and stores the number beside it. Duplicates are kept as separate nodes.
CominfPatch *Cominf_AppendPatch(CominfPatch **list, const char *name, int32_t number) {
  CominfPatch *n = AppendNode(list);
  n->name = Cominf_StrDup(name);
  n->number = number;
  return n;
}

// Releases a whole list, calling free_members on each node for what that node owns before the node
// itself goes. An empty list does nothing. The caller's head pointer is not cleared, so it must
// not be used afterwards.
template <typename Node, typename Fn> static void FreeList(Node *n, Fn free_members) {
  while (n != nullptr) {
    // The link has to be saved now, since the node that holds it is gone two lines further down.
    Node *next = n->next;
    free_members(n);
    std::free(n);
    n = next;
  }
}

// Shared by all the lists whose nodes own a single string.
static void FreeStrings(CominfString *list) {
  FreeList(list, [](CominfString *n) { std::free(n->string); });
}

// Releases the record and everything it owns, whether or not it is the current one; null is
// accepted. Every string and node must have its own heap allocation: a string shared between two
// slots would be freed twice.
void Cominf_Free(COMINF *r) {
  if (r == nullptr)
    return;
  // The strings of the main record are found through the table, so a new CF_STRING row is freed
  // without further work. A new list is not: it needs a line of its own below, because the table
  // does not know what its nodes own.
  for (size_t i = 0; i < Cominf_FieldCount; ++i)
    if (Cominf_Fields[i].kind == CF_STRING)
      std::free(*static_cast<char **>(Cominf_FieldAddress(r, Cominf_Fields[i])));
  FreeList(r->section_name_list, [](CominfSection *n) { std::free(n->name); });
  FreeStrings(r->macro);
  FreeStrings(r->include_dir);
  FreeList(r->pre_include_file_name, [](CominfPreInclude *n) { std::free(n->string); });
  // These nodes hold no separately allocated members, so the empty function leaves only the node
  // itself to be freed.
  FreeList(r->inline_offset_list, [](CominfInlineOffset *) {});
  FreeList(r->inline_asm_offset_list, [](CominfInlineOffset *) {});
  FreeList(r->switch_table_list, [](CominfSwitchTable *) {});
  FreeList(r->file_name_no_list, [](CominfFileNo *n) { std::free(n->name); });
  FreeStrings(r->back_end_options);
  FreeList(r->nomessage, [](CominfRange *) {});
  FreeList(r->file_inline, [](CominfFileInline *n) {
    std::free(n->name);
    std::free(n->second);
  });
  FreeList(r->tbr_list, [](CominfTbr *n) { std::free(n->text); });
  FreeList(r->change_message_list, [](CominfChangeMessage *) {});
  FreeStrings(r->rule_checker_options);
  FreeList(r->avoid_bug_number, [](CominfPatch *n) { std::free(n->name); });
  FreeStrings(r->prepass_options);
  FreeStrings(r->prepass_macro);
  // The dependency file name and the prefix map have no row in the table, so the loop above does
  // not reach them and they are released by name.
  std::free(r->dependency_file);
  FreeStrings(r->prefix_map);
  if (CominfCpp *c = r->cpp) {
    // The C++ record has no table, so its string slots are listed by hand. A string member added
    // to it must be added here as well, or it leaks. Slots that were never set are null, which
    // free accepts.
    char **strings[] = {&c->tkn_file, &c->id_file,  &c->preprocess_file, &c->debug_work_file,
                        &c->work_file_1, &c->ic_file, &c->els_file, &c->eds_file,
                        &c->ti_file, &c->ii_file, &c->pi_file, &c->work_file_2, &c->td_file};
    for (char **s : strings)
      std::free(*s);
    FreeStrings(c->cpp_front_end_options);
    std::free(c);
  }
  // Without this, Cominf_GetCurrent would go on handing out a pointer to released memory. Freeing
  // some other record leaves the current one in place.
  if (current_record == r)
    current_record = nullptr;
  // By now the strings and lists of r are gone, so the receiver may use the pointer only to
  // recognise the record, not to follow what it points to.
  Cominf_ForgetRecord(r);
  std::free(r);
}

// Writes local time as day-month-year and hours:minutes:seconds, 20 characters with the usual
// four-digit year. A day below 10 gets a leading blank, the other numbers leading zeros, so the
// columns line up. The result depends on the time zone set for the process.
void Cominf_FormatStartTime(char out[32], long long time_value) {
  // A table of its own keeps the month names English whatever locale is in force, which strftime
  // with %b would not.
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = static_cast<time_t>(time_value);
  struct tm tm_value;
  // The field is written to the file at its full 32 bytes, so the part behind the text must be
  // zero for equal times to give equal images. It also leaves an empty string when the conversion
  // below fails.
  std::memset(out, 0, 32);
  if (localtime_r(&t, &tm_value) == nullptr)
    return;
  // tm_mon runs from 0 to 11 and so indexes the table directly; tm_year counts from 1900, which
  // has to be added back.
  std::snprintf(out, 32, "%2d-%s-%04d %02d:%02d:%02d", tm_value.tm_mday,
                months[tm_value.tm_mon % 12], tm_value.tm_year + 1900, tm_value.tm_hour,
                tm_value.tm_min, tm_value.tm_sec);
}

// Sets one field from text, choosing the conversion by the kind in the table. False means that
// nothing was changed: the name is unknown, the value is null, or the field is a list or the C++
// record, which a single text cannot express.
bool Cominf_SetField(COMINF *record, const char *name, const char *value) {
  const CominfField *f = Cominf_FindField(name);
  if (f == nullptr || value == nullptr)
    return false;
  void *at = Cominf_FieldAddress(record, *f);
  // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is 8 and "10" is ten. Text
  // that does not begin with a number counts as 0 and is still reported as success. The casts
  // below keep the low bits, so "300" in a CF_U8 field becomes 44 and "-1" becomes 255.
  long long v = std::strtoll(value, nullptr, 0);
  switch (f->kind) {
  case CF_I8: *static_cast<int8_t *>(at) = static_cast<int8_t>(v); return true;
  case CF_U8: *static_cast<uint8_t *>(at) = static_cast<uint8_t>(v); return true;
  case CF_I16: *static_cast<int16_t *>(at) = static_cast<int16_t>(v); return true;
  case CF_U16: *static_cast<uint16_t *>(at) = static_cast<uint16_t>(v); return true;
  case CF_I32: *static_cast<int32_t *>(at) = static_cast<int32_t>(v); return true;
  // Reads the text again as an unsigned number, of which the low 32 bits are kept: "4294967295"
  // and "-1" both store 0xFFFFFFFF.
  case CF_U32:
    *static_cast<uint32_t *>(at) = static_cast<uint32_t>(std::strtoull(value, nullptr, 0));
    return true;
  case CF_STRING: {
    char **slot = static_cast<char **>(at);
    // The old string goes before the new one is copied, so value must not point into the field's
    // present text. A lone "-" stands for no string and leaves the slot null, while an empty value
    // stores an empty string.
    std::free(*slot);
    *slot = std::strcmp(value, "-") == 0 ? nullptr : Cominf_StrDup(value);
    return true;
  }
  // The text is cut to fit the width with its terminator, which for the 32-byte start time means
  // at most 31 characters.
  case CF_TEXT:
    std::snprintf(static_cast<char *>(at), f->width, "%s", value);
    return true;
  default:
    return false;
  }
}

// Replaces the leading folder of a path according to the record's "old=new" entries. The first
// entry that matches decides, and its result is not mapped again, so a more specific prefix has to
// stand before a general one. Without a record or a match the path comes back unchanged.
std::string Cominf_MapPath(const COMINF *record, const std::string &path) {
  if (record == nullptr)
    return path;
  for (const CominfString *m = record->prefix_map; m != nullptr; m = m->next) {
    const std::string entry = m->string ? m->string : "";
    // The split is at the first '=', so the old prefix cannot contain one but the new prefix can.
    // Entries without '=' or with nothing before it are skipped; an empty new prefix is allowed
    // and simply removes the old one.
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0)
      continue;
    std::string old_prefix = entry.substr(0, eq);
    // "/a/b/" and "/a/b" name the same folder
    while (old_prefix.size() > 1 && (old_prefix.back() == '/' || old_prefix.back() == '\\'))
      old_prefix.pop_back();
    // The comparison is byte by byte, with no folding of case or of the two separators. A path
    // shorter than the prefix compares unequal and is passed over here, so the code below may rely
    // on the path being at least as long.
    if (path.compare(0, old_prefix.size(), old_prefix) != 0)
      continue;
    // A path equal to the prefix has no next character to test and counts as a match: with
    // "/a/b=/x", the path "/a/b" becomes "/x".
    if (path.size() > old_prefix.size()) {
      const char next = path[old_prefix.size()];
      if (next != '/' && next != '\\' && old_prefix.back() != '/' && old_prefix.back() != '\\')
        continue;  // "/a/bc" does not begin with the folder "/a/b"
    }
    // the root folder "/" keeps its separator before the rest
    size_t rest = old_prefix.size();
    if (old_prefix.back() == '/' || old_prefix.back() == '\\')
      --rest;
    // The rest begins with the separator that followed the old prefix, so none has to be inserted:
    // "/src/=." turns "/src/x.c" into "./x.c". For the root entry "/=/r", rest drops from 1 to 0
    // and "/x.c" becomes "/r/x.c".
    return entry.substr(eq + 1) + path.substr(rest);
  }
  return path;
}
