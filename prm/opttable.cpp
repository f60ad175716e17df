// The option table of kxcprm: every option word with its abbreviation (m: the
// shortest accepted prefix, n: the characters compared), its form, its
// sub-options and values, and the action that stores what was matched.  The
// order of the rows decides abbreviations: matching takes the first row that
// fits, so the rows stand in the order the command language was defined in.
#include "prm/opttypes.h"
#include "prm/prm.h"

namespace {

#define CF(f) Target{TGT_CMN, static_cast<uint16_t>(offsetof(COMINF, f))}
#define CW(f) static_cast<uint8_t>(sizeof(COMINF::f))
#define SET(f, v) OptionEntry{ACT_CONST, static_cast<uint16_t>(v), CW(f), CF(f), nullptr}
#define NUM(f) OptionEntry{ACT_NUMBER, 0xFFFF, CW(f), CF(f), nullptr}
#define BITS(f, v) OptionEntry{ACT_BITS, static_cast<uint16_t>(v), 2, CF(f), nullptr}
#define CPPSET(off, v) OptionEntry{ACT_CONST, static_cast<uint16_t>(v), 1, Target{TGT_CPP, off}, nullptr}
#define CALL(h) OptionEntry{ACT_CALL, 0xFFFF, 0, Target{TGT_NONE, 0}, h}
#define NOACT OptionEntry{ACT_NONE, 0xFFFF, 0, Target{TGT_NONE, 0}, nullptr}
#define N(a) a, static_cast<uint8_t>(sizeof(a) / sizeof((a)[0]))

// A keyword sub-option without value: name m/n and its action.
#define KW(name, m, n, act) SubOption{VK_KEYWORD, 1, name, m, n, nullptr, 0, 0, 0, 0, -1, nullptr, 0, act, nullptr}
#define KWG(name, m, n, g, act) SubOption{VK_KEYWORD, 1, name, m, n, nullptr, 0, 0, 0, 0, g, nullptr, 0, act, nullptr}
// A keyword sub-option that takes "=value" from a value table.
#define KWV(name, m, n, rk, vals, act, hook) SubOption{VK_KEYWORD, rk, name, m, n, nullptr, 0, 0, 0, 0, -1, N(vals), act, hook}
// The single row of a non-keyword table (numbers, files, texts).
#define VAL(kind, check, mode, lo, hi, ex, act) SubOption{kind, 1, nullptr, 0, 0, check, mode, lo, hi, ex, -1, nullptr, 0, act, nullptr}
#define VALUE(kind, check, mode, lo, hi, ex, act) OptionValue{kind, check, mode, lo, hi, ex, act}

// Option word rows.  G(x) names a given flag shared by exclusive rows.
#define OPT(name, m, n, kind, list, repeat, group, subs, act, hook) \
  OptionWord{name, m, n, kind, list, repeat, group, subs, act, hook}
#define NOSUBS nullptr, 0
#define OWN -1

enum : int16_t {
  G_LISTFILE = 200, G_DEBUG, G_SPEED, G_SUBCOMMAND, G_LOGO, G_CHARCODE, G_INLINE, G_MESSAGE, G_ALIGN,
  G_LOOP, G_RTNEXT, G_EXCEPTION, G_LITALIGN, G_PATCHMODE, G_SCOPE, G_STUFF, G_END
};

// ---- Part of the table: output, listing, source and message options ----
const OptionValue v_length[] = {VALUE(VK_NUMBER, Chk_Decimal, 3, 40, 255, 0, NUM(list_file_length))};
const OptionValue v_width[] = {VALUE(VK_NUMBER, Chk_Decimal, 3, 80, 132, 0, NUM(list_file_width))};
const OptionValue v_tab[] = {VALUE(VK_NUMBER, Chk_Tab, 0, 0, 0, 0, NUM(tab_clum_number))};
const SubOption s_show[] = {
    KWG("source", 2, 4, 0, BITS(list_file_info, 1)),       KWG("nosource", 4, 6, 0, BITS(list_file_info, 1)),
    KWG("include", 1, 4, 1, BITS(list_file_info, 8)),      KWG("noinclude", 3, 6, 1, BITS(list_file_info, 8)),
    KWG("expansion", 1, 4, 2, BITS(list_file_info, 16)),   KWG("noexpansion", 3, 6, 2, BITS(list_file_info, 16)),
    KWG("object", 1, 4, 3, BITS(list_file_info, 2)),       KWG("noobject", 3, 6, 3, BITS(list_file_info, 2)),
    KWG("statistics", 2, 4, 4, BITS(list_file_info, 4)),   KWG("nostatistics", 4, 6, 4, BITS(list_file_info, 4)),
    KWV("length", 1, 4, 2, v_length, NOACT, nullptr),      KWV("width", 1, 4, 2, v_width, NOACT, nullptr),
    KWV("tab", 1, 3, 2, v_tab, NOACT, nullptr),
};
const SubOption s_listfile[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_ListFileName))};
const SubOption s_objectfile[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_ObjectFileName))};
const SubOption s_code[] = {KW("machinecode", 1, 4, SET(object_code, 1)), KW("asmcode", 1, 4, SET(object_code, 2))};
const OptionValue v_define[] = {VALUE(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_DefineValue))};
const SubOption s_define[] = {
    SubOption{VK_TEXT, 3, nullptr, 0, 0, Chk_Identifier, 0, 0, 0, 0, -1, N(v_define), CALL(Opt_DefineName), nullptr}};
const SubOption s_include[] = {VAL(VK_DIRECTORY, Chk_Any, 0, 0, 0, 0, CALL(Opt_IncludeDir))};
const SubOption s_preinclude[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_PreInclude))};
const SubOption s_preprocessor[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_PreprocessorFile))};
const SubOption s_subcommand[] = {VAL(VK_FILE, Chk_SubcommandFile, 0, 0, 0, 0, NOACT)};
const SubOption s_outcode[] = {KW("euc", 2, 3, SET(out_code, 0)), KW("sjis", 2, 4, SET(out_code, 1))};
const SubOption s_nomessage[] = {VAL(VK_REST, Chk_MessageList, 0, 0, 0, 0, CALL(Opt_NoMessageList))};
const SubOption s_log[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_LogFile))};
const SubOption s_lang[] = {KW("cpp", 2, 3, SET(lang, 1)), KW("c", 1, 1, SET(lang, 2))};
const SubOption s_comment[] = {KW("nonest", 3, 4, SET(comment_nest, 0)), KW("nest", 1, 4, SET(comment_nest, 1))};
const SubOption s_dependfile[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_DependFileName))};
const SubOption s_prefix_map[] = {VAL(VK_FILE, Chk_Any, 0, 0, 0, 0, CALL(Opt_PrefixMap))};
const SubOption s_libmk[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_LibmkFile))};

// ---- target, floating point, sections and addressing ----
const SubOption s_cpu[] = {
    KW("k100", 3, 4, SET(cpu_type, 0)),   KW("k160", 3, 4, SET(cpu_type, 1)),   KW("kxdsp", 5, 5, SET(cpu_type, 8)),
    KW("kxa", 3, 3, SET(cpu_type, 0)),    KW("kxmfpu", 6, 6, SET(cpu_type, 15)), KW("kxm", 3, 3, SET(cpu_type, 14)),
    KW("kxbf", 4, 4, SET(cpu_type, 5)),   KW("kxbdsp", 6, 6, SET(cpu_type, 9)),  KW("kxb", 3, 3, SET(cpu_type, 1)),
    KW("kxgldsp", 7, 7, SET(cpu_type, 12)), KW("kxgl", 4, 4, SET(cpu_type, 11)), KW("kxdf", 4, 4, SET(cpu_type, 3)),
    KW("kxddsp", 6, 6, SET(cpu_type, 10)), KW("kxd", 3, 3, SET(cpu_type, 2)),   KW("kxg", 3, 3, SET(cpu_type, 13)),
    KW("kxe", 3, 3, SET(cpu_type, 4)),
};
const SubOption s_pic[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(pic))};
const SubOption s_endian[] = {KW("big", 1, 3, SET(endian, 0)), KW("little", 1, 4, SET(endian, 1))};
const SubOption s_fpu[] = {KW("single", 1, 4, SET(fpu, 1)), KW("double", 1, 4, SET(fpu, 2))};
const SubOption s_denormalize[] = {KW("off", 3, 3, SET(denormal, 0)), KW("on", 2, 2, SET(denormal, 1))};
const SubOption s_round[] = {KW("zero", 1, 4, SET(round_to_near, 0)), KW("nearest", 1, 4, SET(round_to_near, 1))};
const SubOption s_double[] = {KW("float", 1, 5, SET(double_float, 1))};
const OptionValue v_divmode[] = {VALUE(VK_TEXT, Chk_DivisionMode, 0, 0, 0, 0, CALL(Opt_DivisionMode))};
const SubOption s_division[] = {
    KWV("cpu", 1, 3, 3, v_divmode, SET(division, 3), nullptr),
    KW("peripheral", 1, 4, SET(division, 1)), KW("nomask", 1, 4, SET(division, 2))};
const SubOption s_macsave[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(machl_save))};
const OptionValue v_secname[] = {VALUE(VK_TEXT, Chk_SectionName, 0, 0, 0, 0, CALL(Opt_SectionName))};
const SubOption s_section[] = {
    KWV("program", 1, 4, 2, v_secname, NOACT, Hook_SectionP), KWV("const", 1, 4, 2, v_secname, NOACT, Hook_SectionC),
    KWV("data", 1, 4, 2, v_secname, NOACT, Hook_SectionD),    KWV("bss", 1, 3, 2, v_secname, NOACT, Hook_SectionB)};
const SubOption s_abs[] = {VAL(VK_TEXT, Chk_AbsArea, 0, 0, 0, 0, CALL(Opt_AbsArea))};
const SubOption s_string[] = {KW("const", 1, 4, SET(string, 0)), KW("data", 1, 4, SET(string, 1))};
const SubOption s_tbr[] = {VAL(VK_TEXT, Chk_TbrName, 0, 0, 0, 0, CALL(Opt_TbrName))};
const SubOption s_gbr[] = {KW("auto", 1, 4, SET(gbr, 0)), KW("user", 1, 4, SET(gbr, 1))};
const SubOption s_stuff[] = {KW("const", 1, 5, CALL(Opt_StuffConst)), KW("data", 1, 4, CALL(Opt_StuffData)),
                             KW("bss", 1, 3, CALL(Opt_StuffBss))};
const SubOption s_bss_order[] = {KW("declaration", 3, 11, SET(bss_order, 0)), KW("definition", 3, 10, SET(bss_order, 1))};
const SubOption s_const_volatile[] = {KW("data", 4, 4, SET(const_volatile, 0)), KW("const", 5, 5, SET(const_volatile, 1))};
const SubOption s_align4[] = {KW("all", 3, 3, SET(align4, 1)), KW("loop", 4, 4, SET(align4, 2)),
                              KW("inmostloop", 10, 10, SET(align4, 3))};

// ---- code-generation details, DSP and device patches ----
const SubOption s_pack[] = {KW("1", 1, 1, SET(pack, 1)), KW("4", 1, 1, SET(pack, 4))};
const SubOption s_bit_order[] = {KW("left", 1, 4, SET(bit_order, 0)), KW("right", 1, 5, SET(bit_order, 1))};
const SubOption s_unaligned[] = {KW("inline", 1, 6, SET(unaligned, 1)), KW("runtime", 1, 7, SET(unaligned, 2))};
const SubOption s_blockcopy[] = {KW("inline", 1, 6, SET(block_copy_runtime, 1)), KW("runtime", 1, 7, SET(block_copy_runtime, 2))};
const SubOption s_shift[] = {KW("inline", 1, 6, SET(shift_runtime, 1)), KW("runtime", 1, 7, SET(shift_runtime, 2))};
const SubOption s_regsave[] = {KW("inline", 1, 6, SET(regsave, 1)), KW("runtime", 1, 7, SET(regsave, 2))};
const SubOption s_save_cont_reg[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(saved_cont_register))};
const SubOption s_case[] = {KW("ifthen", 1, 4, SET(CMN_CASE, 1)), KW("table", 1, 4, SET(CMN_CASE, 2))};
const SubOption s_structreg[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 12, 0, NUM(struct_register))};
const SubOption s_fix_round[] = {KW("up", 1, 2, SET(fix_round, 1)), KW("down", 1, 4, SET(fix_round, 0))};
const SubOption s_fpscr[] = {KW("aggressive", 1, 10, SET(fpscr, 0)), KW("safe", 1, 4, SET(fpscr, 1))};
const SubOption s_patch[] = {KW("k155", 4, 4, SET(patch_k155, 1))};
const SubOption s_patchlist[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_PatchListFile))};
const OptionValue v_bugnumber[] = {VALUE(VK_NUMBER, Chk_Decimal, 0, 0, 0, 0, CALL(Opt_AvoidBugNumber))};
const SubOption s_avoid_bug[] = {
    SubOption{VK_TEXT, 2, nullptr, 0, 0, Chk_Identifier, 0, 0, 0, 0, -1, N(v_bugnumber), CALL(Opt_AvoidBugName), nullptr}};

// ---- optimization options ----
const SubOption s_optimize[] = {KW("0", 1, 1, SET(optimize, 0)), KW("1", 1, 1, SET(optimize, 1)),
                                KW("debug_only", 1, 10, SET(optimize, 2))};
const SubOption s_aggressive[] = {VAL(VK_NUMBER, Chk_Hex, 0, 0, 0, 0, NUM(aggressive))};
const SubOption s_inline[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 65535, 0, NUM(inline_node_number))};
const SubOption s_nestinline[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 16, 0, NUM(nest_inline_number))};
const SubOption s_opt_range[] = {KW("all", 1, 3, SET(opt_range, 0)), KW("noloop", 3, 6, SET(opt_range, 1)),
                                 KW("noblock", 3, 7, SET(opt_range, 2))};
const SubOption s_max_unroll[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 1, 32, 0, NUM(max_unroll))};
const SubOption s_del_vacant[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(delete_vacant_loop))};
const SubOption s_cvp[] = {KW("0", 1, 1, SET(const_var_propagate, 0)), KW("1", 1, 1, SET(const_var_propagate, 1))};
const SubOption s_global_alloc[] = {KW("0", 1, 1, SET(global_alloc, 0)), KW("1", 1, 1, SET(global_alloc, 1))};
const SubOption s_struct_alloc[] = {KW("0", 1, 1, SET(struct_alloc, 0)), KW("1", 1, 1, SET(struct_alloc, 1))};
const SubOption s_infinite_loop[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(infinite_loop))};
const SubOption s_const_load[] = {KW("literal", 1, 7, SET(const_load, 3)), KW("inline", 1, 6, SET(const_load, 2))};
const SubOption s_schedule[] = {KW("0", 1, 1, SET(schedule, 0)), KW("1", 1, 1, SET(schedule, 1))};
const SubOption s_global_volatile[] = {VAL(VK_NUMBER, Chk_Decimal, 2, 0, 1, 0, NUM(global_volatile))};
const SubOption s_map[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_MapFile))};
const SubOption s_alias[] = {KW("ansi", 4, 4, SET(alias, 1)), KW("noansi", 6, 6, SET(alias, 0))};
const SubOption s_file_inline[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_FileInline))};
const SubOption s_file_inline_path[] = {VAL(VK_DIRECTORY, Chk_Any, 0, 0, 0, 0, CALL(Opt_FileInlinePath))};

// ---- C++, MISRA, pass-through and internal options ----
const SubOption s_template[] = {KW("none", 1, 4, CPPSET(5, 1)), KW("used", 1, 4, CPPSET(5, 2)), KW("all", 2, 3, CPPSET(5, 3)),
                                KW("static", 1, 6, CPPSET(5, 4)), KW("auto", 2, 4, CPPSET(5, 5))};
const SubOption s_rtti[] = {KW("off", 3, 3, CPPSET(7, 0)), KW("on", 2, 2, CPPSET(7, 1))};
const SubOption s_we[] = {VAL(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_We))};
const SubOption s_wb[] = {VAL(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_Wb))};
const SubOption s_wm[] = {VAL(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_Wm))};
const SubOption s_wx[] = {VAL(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_Wx))};
const OptionValue v_zemtext[] = {VALUE(VK_TEXT, Chk_Any, 0, 0, 0, 0, CALL(Opt_ZemgenText))};
const SubOption s_zemgen[] = {KWV("mem0", 4, 4, 2, v_zemtext, NOACT, Hook_ZemgenMem0),
                              KWV("mem1", 4, 4, 2, v_zemtext, NOACT, Hook_ZemgenMem1),
                              KWV("target", 6, 6, 2, v_zemtext, NOACT, Hook_ZemgenTarget)};
const SubOption s_misra[] = {VAL(VK_REST, Chk_Any, 0, 0, 0, 0, CALL(Opt_Misra))};
const SubOption s_misra1998[] = {VAL(VK_REST, Chk_Any, 0, 0, 0, 0, CALL(Opt_Misra1998))};
const SubOption s_misra2004[] = {VAL(VK_REST, Chk_Any, 0, 0, 0, 0, CALL(Opt_Misra2004))};
const SubOption s_misra_group[] = {VAL(VK_REST, Chk_Any, 0, 0, 0, 0, CALL(Opt_MisraGroup))};
const SubOption s_report_misra[] = {VAL(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_ReportMisraFile))};
const SubOption s_ignore_files[] = {VAL(VK_REST, Chk_Any, 0, 0, 0, 0, CALL(Opt_IgnoreFilesMisra))};
const OptionValue v_extrahex[] = {VALUE(VK_NUMBER, Chk_Hex, 0, 0, 0, 0, CALL(Opt_ExtraWord))};
const OptionValue v_extrafile[] = {VALUE(VK_FILE, Chk_FileName, 0, 0, 0, 0, CALL(Opt_ExtraTemp))};
const OptionValue v_extrareg[] = {VALUE(VK_NUMBER, Chk_Decimal, 2, 1, 8, 0, NUM(extra_register))};
const SubOption s_extra[] = {
    KWV("cnt", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraC),  KWV("frt", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraF),
    KWV("mdl", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraM),  KWV("back", 1, 4, 2, v_extrahex, NOACT, Hook_ExtraB),
    KWV("gen", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraG),  KWV("pep", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraP),
    KWV("asm", 1, 3, 2, v_extrahex, NOACT, Hook_ExtraA),  KWV("temp", 1, 4, 2, v_extrafile, NOACT, nullptr),
    KWV("reg", 1, 3, 2, v_extrareg, NOACT, nullptr)};
const SubOption s_ws[] = {VAL(VK_REST, Chk_Ws, 0, 0, 0, 0, NOACT)};

}  // namespace

const OptionWord Opt_Table[] = {
    OPT("show", 2, 4, 2, true, false, OWN, N(s_show), NOACT, Hook_Show),
    OPT("listfile", 1, 4, 3, false, false, G_LISTFILE, N(s_listfile), SET(list_file, 1), nullptr),
    OPT("nolistfile", 3, 6, 1, false, false, G_LISTFILE, NOSUBS, SET(list_file, 0), nullptr),
    OPT("objectfile", 2, 4, 2, false, false, OWN, N(s_objectfile), NOACT, nullptr),
    OPT("code", 1, 4, 2, false, false, OWN, N(s_code), NOACT, nullptr),
    OPT("debug", 3, 4, 1, false, false, G_DEBUG, NOSUBS, SET(debug, 1), nullptr),
    OPT("nodebug", 5, 6, 1, false, false, G_DEBUG, NOSUBS, SET(debug, 0), nullptr),
    OPT("section", 2, 4, 2, true, false, OWN, N(s_section), NOACT, Hook_Section),
    OPT("optimize", 2, 4, 2, false, false, OWN, N(s_optimize), NOACT, nullptr),
    OPT("define", 3, 4, 2, true, false, OWN, N(s_define), NOACT, Hook_Define),
    OPT("ifunc", 3, 5, 1, false, false, OWN, NOSUBS, SET(ifunc, 1), nullptr),
    OPT("include", 1, 4, 2, true, false, OWN, N(s_include), NOACT, Hook_Include),
    OPT("help", 1, 4, 1, false, false, OWN, NOSUBS, CALL(Opt_Help), nullptr),
    OPT("extra", 5, 5, 2, true, false, OWN, N(s_extra), NOACT, Hook_Extra),
    OPT("cpu", 2, 3, 2, false, false, OWN, N(s_cpu), NOACT, nullptr),
    OPT("pic", 1, 3, 2, false, false, OWN, N(s_pic), NOACT, nullptr),
    OPT("strict_ansi", 4, 11, 1, false, false, OWN, NOSUBS, SET(ansi, 1), nullptr),
    OPT("string", 2, 4, 2, false, false, OWN, N(s_string), NOACT, nullptr),
    OPT("comment", 3, 4, 2, false, false, OWN, N(s_comment), NOACT, nullptr),
    OPT("speed", 2, 4, 1, false, false, G_SPEED, NOSUBS, SET(speed, 1), nullptr),
    OPT("nospeed", 4, 6, 1, false, false, G_SPEED, NOSUBS, SET(speed, 0), nullptr),
    OPT("euc", 1, 3, 1, false, false, G_CHARCODE, NOSUBS, SET(language, 0), nullptr),
    OPT("sjis", 2, 4, 1, false, false, G_CHARCODE, NOSUBS, SET(language, 1), nullptr),
    OPT("latin1", 3, 6, 1, false, false, G_CHARCODE, NOSUBS, SET(language, 2), nullptr),
    OPT("subcommand", 2, 4, 2, false, false, G_SUBCOMMAND, N(s_subcommand), NOACT, nullptr),
    OPT("logo", 4, 4, 1, false, false, G_LOGO, NOSUBS, SET(logo, 1), nullptr),
    OPT("nologo", 6, 6, 1, false, false, G_LOGO, NOSUBS, SET(logo, 0), nullptr),
    OPT("logic_gbr", 4, 9, 1, false, false, OWN, NOSUBS, SET(logic_gbr, 1), nullptr),
    OPT("log", 3, 3, 2, false, false, OWN, N(s_log), NOACT, nullptr),
    OPT("endian", 2, 4, 2, false, false, OWN, N(s_endian), NOACT, nullptr),
    OPT("division", 2, 4, 2, false, false, OWN, N(s_division), NOACT, nullptr),
    OPT("size", 2, 4, 1, false, false, G_SPEED, NOSUBS, SET(speed, 2), nullptr),
    OPT("aggressive", 2, 4, 2, false, false, OWN, N(s_aggressive), NOACT, nullptr),
    OPT("inline", 3, 4, 3, false, false, G_INLINE, N(s_inline), SET(CMN_INLINE, 1), nullptr),
    OPT("noinline", 5, 6, 1, false, false, G_INLINE, NOSUBS, SET(CMN_INLINE, 2), nullptr),
    OPT("preinclude", 4, 4, 2, true, false, OWN, N(s_preinclude), NOACT, nullptr),
    OPT("macsave", 1, 4, 2, false, false, OWN, N(s_macsave), NOACT, nullptr),
    OPT("preprocessor", 4, 4, 3, false, false, OWN, N(s_preprocessor), CPPSET(0, 1), nullptr),
    OPT(" browser", 1, 4, 1, false, false, OWN, NOSUBS, CPPSET(1, 1), nullptr),
    OPT("double", 2, 6, 2, false, false, OWN, N(s_double), NOACT, nullptr),
    OPT("message", 2, 6, 1, false, false, G_MESSAGE, NOSUBS, SET(information, 1), nullptr),
    OPT("nomessage", 4, 6, 3, false, true, G_MESSAGE, N(s_nomessage), SET(information, 0), nullptr),
    OPT("align16", 7, 7, 1, false, false, G_ALIGN, NOSUBS, SET(align16, 1), nullptr),
    OPT("noalign16", 4, 6, 1, false, false, G_ALIGN, NOSUBS, CALL(Opt_NoAlign16), nullptr),
    OPT("nestinline", 2, 6, 2, false, false, OWN, N(s_nestinline), NOACT, nullptr),
    OPT("outcode", 2, 4, 2, false, false, OWN, N(s_outcode), NOACT, nullptr),
    OPT("abs16", 2, 5, 2, true, true, OWN, N(s_abs), NOACT, Hook_Abs16),
    OPT("abs20", 5, 5, 2, true, true, OWN, N(s_abs), NOACT, Hook_Abs20),
    OPT("abs28", 5, 5, 2, true, true, OWN, N(s_abs), NOACT, Hook_Abs28),
    OPT("abs32", 5, 5, 2, true, true, OWN, N(s_abs), NOACT, Hook_Abs32),
    OPT("loop", 2, 4, 1, false, false, G_LOOP, NOSUBS, SET(loop, 1), nullptr),
    OPT("noloop", 4, 6, 1, false, false, G_LOOP, NOSUBS, SET(loop, 0), nullptr),
    OPT("rtnext", 2, 6, 1, false, false, G_RTNEXT, NOSUBS, SET(return_ext, 1), nullptr),
    OPT("nortnext", 4, 8, 1, false, false, G_RTNEXT, NOSUBS, SET(return_ext, 0), nullptr),
    OPT("ecpp", 2, 4, 1, false, false, OWN, NOSUBS, CPPSET(2, 1), nullptr),
    OPT("change_message", 3, 14, 1, false, true, OWN, NOSUBS, CALL(Opt_ChangeMessage), nullptr),
    OPT("misra1998", 9, 9, 4, false, true, OWN, N(s_misra1998), NOACT, nullptr),
    OPT("misra2004", 9, 9, 4, false, true, OWN, N(s_misra2004), NOACT, nullptr),
    OPT("misra_group", 11, 11, 4, false, true, OWN, N(s_misra_group), NOACT, nullptr),
    OPT("misra", 2, 5, 4, false, true, OWN, N(s_misra), NOACT, nullptr),
    OPT("report_misra", 4, 12, 3, false, false, OWN, N(s_report_misra), SET(misra, 1), nullptr),
    OPT("wm", 2, 2, 4, false, true, OWN, N(s_wm), NOACT, nullptr),
    OPT("ws", 2, 2, 2, false, false, G_SUBCOMMAND, N(s_ws), NOACT, Hook_Ws),
    OPT("chgincpath", 2, 4, 1, false, false, OWN, NOSUBS, SET(chgincpath, 1), nullptr),
    OPT("errorpath", 3, 4, 1, false, false, OWN, NOSUBS, SET(errorpath, 1), nullptr),
    OPT("fpu", 2, 3, 2, false, false, OWN, N(s_fpu), NOACT, nullptr),
    OPT("denormalize", 3, 4, 2, false, false, OWN, N(s_denormalize), NOACT, nullptr),
    OPT("round", 1, 4, 2, false, false, OWN, N(s_round), NOACT, nullptr),
    OPT("goptimize", 1, 4, 1, false, false, OWN, NOSUBS, SET(goptimize, 1), nullptr),
    OPT("lang", 2, 4, 2, false, false, OWN, N(s_lang), NOACT, Hook_Lang),
    OPT("struct_alloc", 8, 12, 2, false, false, OWN, N(s_struct_alloc), NOACT, nullptr),
    OPT("structreg", 4, 6, 2, false, false, OWN, N(s_structreg), NOACT, nullptr),
    OPT("case", 2, 4, 2, false, false, OWN, N(s_case), NOACT, nullptr),
    OPT("we", 2, 2, 4, false, true, OWN, N(s_we), NOACT, nullptr),
    OPT("tbr", 3, 3, 3, false, false, OWN, N(s_tbr), SET(tbr, 1), nullptr),
    OPT("template", 1, 8, 2, false, false, OWN, N(s_template), NOACT, nullptr),
    OPT("exception", 2, 9, 1, false, false, G_EXCEPTION, NOSUBS, CPPSET(6, 1), nullptr),
    OPT("noexception", 4, 11, 1, false, false, G_EXCEPTION, NOSUBS, CPPSET(6, 0), nullptr),
    OPT("fpscr", 3, 5, 2, false, false, OWN, N(s_fpscr), NOACT, nullptr),
    OPT("libmk", 5, 5, 2, false, false, OWN, N(s_libmk), NOACT, nullptr),
    OPT("rtti", 4, 4, 2, false, false, OWN, N(s_rtti), NOACT, nullptr),
    OPT("map", 3, 3, 2, false, false, OWN, N(s_map), NOACT, Hook_Map),
    OPT("gbr", 2, 3, 2, false, false, OWN, N(s_gbr), NOACT, nullptr),
    OPT("wb", 2, 2, 4, false, true, OWN, N(s_wb), NOACT, nullptr),
    OPT("shift", 3, 5, 2, false, false, OWN, N(s_shift), NOACT, nullptr),
    OPT("blockcopy", 3, 9, 2, false, false, OWN, N(s_blockcopy), NOACT, nullptr),
    OPT("approxdiv", 2, 9, 1, false, false, OWN, NOSUBS, SET(approxdiv, 1), nullptr),
    OPT("lit_align32", 3, 11, 1, false, false, G_LITALIGN, NOSUBS, SET(lit_align32, 1), nullptr),
    OPT("nolit_align32", 5, 13, 1, false, false, G_LITALIGN, NOSUBS, SET(lit_align32, 0), nullptr),
    OPT("patchlist_file", 14, 14, 2, false, false, OWN, N(s_patchlist), NOACT, nullptr),
    OPT("auto_patch", 10, 10, 1, false, false, G_PATCHMODE, NOSUBS, SET(patch_mode, 3), nullptr),
    OPT("check_patch", 11, 11, 1, false, false, G_PATCHMODE, NOSUBS, SET(patch_mode, 1), nullptr),
    OPT("apply_patch", 11, 11, 1, false, false, G_PATCHMODE, NOSUBS, SET(patch_mode, 2), nullptr),
    OPT("patch", 2, 5, 2, false, false, OWN, N(s_patch), NOACT, nullptr),
    OPT("volatile_loop", 1, 13, 1, false, false, OWN, NOSUBS, SET(volatile_loop, 1), nullptr),
    OPT("pack", 4, 4, 2, false, false, OWN, N(s_pack), NOACT, nullptr),
    OPT("bit_order", 2, 9, 2, false, false, OWN, N(s_bit_order), NOACT, nullptr),
    OPT("auto_enum", 2, 9, 1, false, false, OWN, NOSUBS, SET(auto_enum, 1), nullptr),
    OPT("save_cont_reg", 2, 13, 2, false, false, OWN, N(s_save_cont_reg), NOACT, nullptr),
    OPT("regsave", 2, 7, 2, false, false, OWN, N(s_regsave), NOACT, nullptr),
    OPT("dspc", 2, 4, 1, false, false, OWN, NOSUBS, CALL(Opt_Dspc), nullptr),
    OPT("repeat", 3, 6, 1, false, false, OWN, NOSUBS, SET(repeat, 1), nullptr),
    OPT("fix_round", 2, 9, 2, false, false, OWN, N(s_fix_round), NOACT, nullptr),
    OPT("del_vacant_loop", 3, 15, 2, false, false, OWN, N(s_del_vacant), NOACT, nullptr),
    OPT("const_var_propagate", 7, 19, 2, false, false, OWN, N(s_cvp), NOACT, nullptr),
    OPT("global_alloc", 8, 12, 2, false, false, OWN, N(s_global_alloc), NOACT, nullptr),
    OPT("infinite_loop", 3, 13, 2, false, false, OWN, N(s_infinite_loop), NOACT, nullptr),
    OPT("const_load", 7, 10, 2, false, false, OWN, N(s_const_load), NOACT, nullptr),
    OPT("schedule", 2, 8, 2, false, false, OWN, N(s_schedule), NOACT, nullptr),
    OPT("max_unroll", 3, 10, 2, false, false, OWN, N(s_max_unroll), NOACT, nullptr),
    OPT("opt_range", 5, 9, 2, false, false, OWN, N(s_opt_range), NOACT, nullptr),
    OPT("global_volatile", 8, 15, 2, false, false, OWN, N(s_global_volatile), NOACT, nullptr),
    OPT("align32", 7, 7, 1, false, false, G_ALIGN, NOSUBS, SET(align_mode, 2), nullptr),
    OPT("fdivpatch", 5, 5, 1, false, false, OWN, NOSUBS, SET(fdivpatch, 1), nullptr),
    OPT("fdiv", 3, 4, 1, false, false, OWN, NOSUBS, SET(fdiv, 1), nullptr),
    OPT("file_inline_path", 16, 16, 2, true, false, OWN, N(s_file_inline_path), NOACT, nullptr),
    OPT("file_inline", 3, 11, 2, true, false, OWN, N(s_file_inline), NOACT, nullptr),
    OPT("fixed_max", 7, 9, 1, false, false, OWN, NOSUBS, CALL(Opt_FixedMax), nullptr),
    OPT("fixed_noround", 7, 13, 1, false, false, OWN, NOSUBS, CALL(Opt_FixedNoround), nullptr),
    OPT("fixed_const", 7, 11, 1, false, false, OWN, NOSUBS, CALL(Opt_FixedConst), nullptr),
    OPT("noline", 5, 6, 1, false, false, OWN, NOSUBS, CALL(Opt_NoLine), nullptr),
    OPT("unaligned", 1, 9, 2, false, false, OWN, N(s_unaligned), NOACT, nullptr),
    OPT("softpipe", 2, 8, 1, false, false, OWN, NOSUBS, SET(softpipe, 2), nullptr),
    OPT("scope", 3, 5, 1, false, false, G_SCOPE, NOSUBS, SET(scope, 1), nullptr),
    OPT("noscope", 4, 7, 1, false, false, G_SCOPE, NOSUBS, SET(scope, 0), nullptr),
    OPT("enable_register", 3, 15, 1, false, false, OWN, NOSUBS, SET(evable_reg, 1), nullptr),
    OPT("smap", 2, 4, 1, false, false, OWN, NOSUBS, SET(map_only, 1), nullptr),
    OPT("stuff_gbr", 9, 9, 1, false, false, OWN, NOSUBS, SET(stuff_gbr, 1), nullptr),
    OPT("nostuff", 4, 7, 1, false, false, G_STUFF, NOSUBS, SET(stuff, 0), nullptr),
    OPT("stuff", 3, 5, 3, true, false, G_STUFF, N(s_stuff), SET(stuff, 255), Hook_Stuff),
    OPT("bss_order", 2, 9, 2, false, false, OWN, N(s_bss_order), NOACT, nullptr),
    OPT("ignore_files_misra", 2, 18, 2, true, true, OWN, N(s_ignore_files), NOACT, nullptr),
    OPT("check_language_extension", 7, 24, 1, false, false, OWN, NOSUBS, SET(check_language_extension, 1), nullptr),
    OPT("check_no_prototype_extension", 7, 28, 1, false, false, OWN, NOSUBS, SET(check_no_prototype_extension, 1), nullptr),
    OPT("simple_float_conv", 3, 17, 1, false, false, OWN, NOSUBS, SET(simple_float_conv, 1), nullptr),
    OPT("avoid_bug_number", 16, 16, 2, true, false, OWN, N(s_avoid_bug), NOACT, Hook_AvoidBug),
    OPT("output_message", 14, 14, 1, false, false, OWN, NOSUBS, SET(output_message, 1), nullptr),
    OPT("align4", 6, 6, 2, false, false, OWN, N(s_align4), NOACT, nullptr),
    OPT("cpp_noinline", 12, 12, 1, false, false, OWN, NOSUBS, SET(cpp_noinline, 1), nullptr),
    OPT("const_volatile", 14, 14, 2, false, false, OWN, N(s_const_volatile), NOACT, nullptr),
    OPT("nouse_div_inst", 14, 14, 1, false, false, OWN, NOSUBS, SET(nouse_div_inst, 1), nullptr),
    OPT("alias", 5, 5, 2, false, false, OWN, N(s_alias), NOACT, nullptr),
    OPT("float_order", 11, 11, 1, false, false, OWN, NOSUBS, SET(float_order, 1), nullptr),
    OPT("restrain_copy_prop", 18, 18, 1, false, false, OWN, NOSUBS, SET(restrain_copy_prop, 1), nullptr),
    OPT("zemgen", 6, 6, 3, true, false, OWN, N(s_zemgen), SET(prepass, 1), nullptr),
    OPT("wx", 2, 2, 4, false, true, OWN, N(s_wx), NOACT, nullptr),
    // the toolchain's own: the make rule of each unit, the paths written out
    OPT("dependfile", 10, 10, 3, false, false, OWN, N(s_dependfile), CALL(Opt_DependFile), nullptr),
    OPT("prefix_map", 10, 10, 2, false, true, OWN, N(s_prefix_map), NOACT, nullptr),
};

const int Opt_TableSize = static_cast<int>(sizeof(Opt_Table) / sizeof(Opt_Table[0]));
const int Opt_GroupCount = G_END;
