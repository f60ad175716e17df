/*
 * KX_DumpCominf: prints the current COMINF record field by field, in the order
 * the back end's developers read it, with each value in its own form (names for
 * the coded settings, ON/OFF for flags, the lists one element per line), then
 * the option predicates and the CPU predicates.
 */
#include "BackMain/back_cominf.h"

#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prints the settings record to standard output as a readable listing. The name table fixes the
// sequence; each name is looked up in the field descriptions, and its value is printed by a branch
// chosen first by name for composite settings, then by storage kind, then by name again for coded
// values. What matches no branch is shown as ON or OFF. After the fields come the results of the
// option and CPU predicates, so stored settings and the answers derived for the back end can be
// compared in one listing.
const char* const kOrder[] = {
    "filename", "optimize", "list_file_info", "list_file_width", "list_file_length", "list_file", "object_code",
    "object_file", "debug", "cpu_type", "pic", "string", "comment_nest", "speed", "section_name_num",
    "section_name_list", "language", "endian", "division", "aggressive", "inline", "inline_node_number",
    "debug_line", "code_size", "machl_save", "fpu_type", "list_file_name", "object_file_name", "macro",
    "include_dir", "pre_include_file_name", "p_section_name", "c_section_name", "d_section_name", "b_section_name",
    "message_file_name", "il_file_name_frt", "il_file_name_mdl", "symbol_file_name", "switch_file_name",
    "initial_file_name", "debug_file_name_1", "debug_file_name_2", "register_file_name", "pseudo_file_name_1",
    "pseudo_file_name_2", "pseudo_data_file", "offset_info_file", "offset_code_file", "asm_symbol_file_1",
    "asm_symbol_file_2", "asm_source_file", "literal_pool_file", "log_file_name", "label", "symbol",
    "user_define_symbol", "inline_offset_list", "inline_asm_offset_list", "switch_table_list", "p_section_offset",
    "warning", "error", "source_line", "p_section", "c_section", "d_section", "b_section", "external_reference",
    "external_define", "file_name_no_list", "compile_start_time", "func_table_entry", "original_list_file", "phase",
    "version", "copyright", "extra_option_c", "cpp", "double_float", "extra_register", "information", "align16",
    "nest_inline_number", "out_code", "switch_table_number", "global_register", "abs16", "loop", "return_ext", "fpu",
    "denormal", "round_to_near", "object_list_file", "info_message_number", "node_of_all_inline", "goptimize",
    "dwarf", "dwarf_info_file", "compiler", "lang", "struct_register", "case", "fpscr", "libmk_file", "map_file",
    "gbr", "offset10", "ifunc", "align32", "nomessage", "tab_clum_number", "pid", "shift_runtime",
    "block_copy_runtime", "approxdiv", "lit_align32", "patch_k155", "fdivpatch", "btpatch", "volatile_loop", "pack",
    "unaligned", "bit_order", "auto_enum", "saved_cont_register", "regsave", "logic_gbr", "dsp_option", "kelmor",
    "repeat", "change_message", "fix_round", "delete_vacant_loop", "const_var_propagate", "global_alloc",
    "infinite_loop", "const_load", "schedule", "struct_alloc", "max_unroll", "opt_range", "global_volatile",
    "advance_mode", "file_inline", "softpipe", "scope", "tbr", "abs_p", "abs_c", "abs_d", "abs_b", "abs_r",
    "evable_reg", "ansi", "map_only", "misra", "misra_file", "misra_option", "fdiv", "align4", "nouse_div_inst",
    "alias", "float_order", "restrain_copy_prop"};

// Fields whose number is meant to be read as a number. A numeric field that is added to the print
// order but neither listed here nor given its own branch is printed as ON or OFF, which would hide
// its value.
const char* const kDecimal[] = {
    "list_file_width", "list_file_length", "section_name_num", "aggressive", "inline", "inline_node_number", "label",
    "symbol", "user_define_symbol", "p_section_offset", "warning", "error", "source_line", "p_section", "c_section",
    "d_section", "b_section", "external_reference", "external_define", "func_table_entry", "phase",
    "nest_inline_number", "switch_table_number", "info_message_number", "node_of_all_inline", "struct_register",
    "tab_clum_number", "pid", "max_unroll"};

// As wide as the column that Label pads to, so continuation lines start under the values of the
// first line.
const char kIndent[] = "                     "; /* 21 blanks */

bool IsOneOf(const char* name, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::strcmp(name, list[i])) return true;
    return false;
}

// Pads a label to the 21-character value column, or adds one blank if it already fills the column.
// The two labels returned unchanged are exactly 21 characters long, so their values follow with no
// blank between. The restrain_copy_prop label, 25 characters, gets two blanks.
std::string Label(const char* label) {
    std::string l = label;
    if (!std::strcmp(label, "<switch table number>") || !std::strcmp(label, "<info message number>")) return l;
    if (!std::strcmp(label, "<restrain_copy_prop info>")) return l + "  ";
    if (l.size() < 21)
        l.resize(21, ' ');
    else
        l += ' ';
    return l;
}

// Picks the v-th name, counting from 0: with the CPU names, 2 gives KXD. A negative value or one
// past the list matches no position and yields the <NULL> text, so an unexpected setting stays
// printable.
const char* Named(long v, std::initializer_list<const char*> names) {
    long i = 0;
    for (const char* n : names)
        if (i++ == v) return n;
    return "<NULL>";
}

// Tests for nonzero, not for 1, so callers can pass a masked bit such as v & 16 directly.
const char* OnOff(long v) { return v ? "ON" : "OFF"; }

// The order of the branches matters. Composite settings come first and bring their own headings,
// so they print even if the description has no dump label. Next, fields without a label are
// dropped, and then strings, texts and lists are taken by kind before the value is treated as a
// number.
void DumpField(const COMINF* c, const char* name) {
    const CominfField* f = Cominf_FindField(name);
    // A name in the print order without a description is passed over silently.
    if (!f) return;
    const void* address = Cominf_FieldAddress(c, *f);
    long v = static_cast<long>(Cominf_FieldValue(c, *f));
    std::string label = f->dump_label ? Label(f->dump_label) : "";
    // Points into label, which therefore has to live to the end of the function.
    const char* l = label.c_str();
    std::string n = name;
    if (n == "list_file_info") {
        // One value holds five switches, one per bit: 5 prints ON for source (1) and statics (4)
        // and OFF for object, include and macro.
        std::printf("<list file info>     source  %s\n", OnOff(v & 1));
        std::printf("%sobject  %s\n%sstatics %s\n%sinclude %s\n%smacro   %s\n", kIndent, OnOff(v & 2), kIndent,
                    OnOff(v & 4), kIndent, OnOff(v & 8), kIndent, OnOff(v & 16));
    } else if (n == "section_name_list") {
        std::printf("<section name list>\n");
        // Each section takes five lines: one with its number and name length, then size and
        // alignment for the P, C, D and B parts, whose letters run in step with the array index k.
        // An empty list leaves just the heading.
        for (const CominfSection* s = c->section_name_list; s; s = s->next) {
            std::printf("%ssection No.%d  length %d\n", kIndent, s->number, s->name_length);
            const char parts[] = "PCDB";
            for (int k = 0; k < 4; ++k)
                std::printf("%s [%c] section size %d  align %d\n", kIndent, parts[k], s->size[k], s->align[k]);
        }
    } else if (n == "macro" || n == "include_dir") {
        std::printf("%s\n", n == "macro" ? "<macro>" : "<include dir>");
        // Both lists have the same element type, so one loop serves them and the field name
        // selects heading and list.
        const CominfString* list = n == "macro" ? c->macro : c->include_dir;
        for (; list; list = list->next) std::printf("%s%s\n", kIndent, list->string ? list->string : "<NULL>");
    } else if (n == "pre_include_file_name") {
        std::printf("<pre include file name>\n");
        for (const CominfPreInclude* p = c->pre_include_file_name; p; p = p->next)
            std::printf("%s%s\n", kIndent, p->string ? p->string : "<NULL>");
    } else if (n == "inline_offset_list" || n == "inline_asm_offset_list") {
        // Without a dump label the field name itself becomes the heading, so the list is still
        // recognisable.
        std::printf("%s\n", f->dump_label ? f->dump_label : name);
        const CominfInlineOffset* o = n == "inline_offset_list" ? c->inline_offset_list : c->inline_asm_offset_list;
        for (; o; o = o->next)
            std::printf("%soffset(%d)  %s  symbol No.%d\n", kIndent, o->offset, o->flags & 1 ? "Auto  " : "Pragma",
                        o->symbol);
    } else if (n == "switch_table_list") {
        std::printf("%s\n", f->dump_label ? f->dump_label : name);
        for (const CominfSwitchTable* t = c->switch_table_list; t; t = t->next)
            std::printf("%sNo.%d  offset(%d)  label(%d)\n", kIndent, t->number, t->offset, t->label);
    } else if (n == "file_name_no_list") {
        std::printf("<file name No list>\n");
        // A missing name is printed as NULL, since a null pointer must not reach the %s
        // conversion.
        for (const CominfFileNo* p = c->file_name_no_list; p; p = p->next)
            std::printf("%sNo.%d  string_No.%d  %s\n", kIndent, p->number, p->second, p->name ? p->name : "NULL");
    } else if (n == "extra_option_c") {
        // This one name stands for the whole group: the f, m, g, p, a and t members are not in the
        // print order and are read straight from the record here. A new member of the group needs
        // its own line in this branch.
        std::printf("<extra option>       c=%x\n", c->extra_option_c);
        std::printf("%sf=%x\n%sm=%x\n%sg=%x\n%sp=%x\n%sa=%x\n", kIndent, c->extra_option_f, kIndent,
                    c->extra_option_m, kIndent, c->extra_option_g, kIndent, c->extra_option_p, kIndent,
                    c->extra_option_a);
        /* a string slot: its 32-bit value as the flag words beside it */
        std::printf("%st=%x\n", kIndent,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(c->extra_option_t) & 0xffffffffu));
    } else if (n == "nomessage") {
        std::printf("<nomessage info>\n");
        for (const CominfRange* r = c->nomessage; r; r = r->next) std::printf("%sMin.%d  Max.%d\n", kIndent, r->min, r->max);
    } else if (n == "dsp_option") {
        // Bit 0 is the general switch and the next four bits are the detailed ones, so 5 shows ON
        // for the heading and for fixed_max. The details are printed even when bit 0 is clear.
        std::printf("<dsp option info>    %s\n", OnOff(v & 1));
        std::printf("     ext_dspc        %s\n     fixed_max       %s\n     fixed_noround   %s\n"
                    "     fixed_const     %s\n",
                    OnOff(v & 2), OnOff(v & 4), OnOff(v & 8), OnOff(v & 16));
    } else if (!f->dump_label) {
        return;
    } else if (f->kind == CF_STRING) {
        // For this kind the field holds a pointer to the text, so the address is that of a pointer
        // and is read once more.
        const char* s = *static_cast<char* const*>(address);
        std::printf("%s%s\n", l, s ? s : "<NULL>");
    } else if (f->kind == CF_TEXT) {
        // Here the characters lie in the record itself, so the field address is already the text
        // and needs no null test.
        std::printf("%s%s\n", l, static_cast<const char*>(address));
    } else if (f->kind == CF_LIST || f->kind == CF_RECORD) {
        // Lists and records without a branch of their own show just whether the pointer is set,
        // not their contents.
        std::printf("%s%s\n", l, OnOff(*static_cast<void* const*>(address) != nullptr));
    } else if (IsOneOf(name, kDecimal, sizeof kDecimal / sizeof *kDecimal)) {
        std::printf("%s%ld\n", l, v);
    } else if (n == "object_code") {
        // Values other than 0 and 1 all read as ASSEMBLER, unlike the settings printed through
        // Named, which show <NULL> when out of range.
        std::printf("%s%s\n", l, v == 0 ? "NONE" : v == 1 ? "MACHINE" : "ASSEMBLER");
    } else if (n == "cpu_type") {
        std::printf("%s%s\n", l, Named(v, {"KXA", "KXB", "KXD", "KXDF", "KXE"}));
    } else if (n == "language" || n == "out_code") {
        std::printf("%s%s\n", l, v == 0 ? "EUC" : "SJIS");
    } else if (n == "endian") {
        std::printf("%s%s\n", l, v ? "LITTLE" : "BIG");
    } else if (n == "division") {
        std::printf("%s%s\n", l, Named(v, {"CPU", "PERIPHERAL", "NOMASK", "CPU_NOSET", "CPU_INLINE", "CPU_RUNTIME"}));
    } else if (n == "fpu_type") {
        // The low two bits select the name, so the lookup cannot miss; the full value follows in
        // parentheses to keep higher bits visible. A value of 5 prints DENORMAL0(5).
        std::printf("%s%s(%ld)\n", l, Named(v & 3, {"NO-FPU", "DENORMAL0", "RETURNto0", "DENORL0 & RETURNto0"}), v);
    } else if (n == "abs16") {
        std::printf("%s%s\n", l, Named(v, {"OFF", "RUN", "ALL"}));
    } else if (n == "fpu") {
        std::printf("%s%s\n", l, Named(v, {"NORMAL", "SINGLE", "DOUBLE"}));
    } else if (n == "unaligned") {
        std::printf("%s%s\n", l, Named(v, {"NOSET", "INLINE", "RUNTIME"}));
    } else if (n == "align4") {
        std::printf("%s%s\n", l, Named(v, {"NONE", "ALL", "LOOP", "INMOSTLOOP", "ERROR"}));
    } else if (n == "global_register") {
        // Shown as eight hexadecimal digits with leading zeros, so that single bits can be read
        // off by position.
        std::printf("%s0x%08x\n", l, static_cast<unsigned>(v));
    } else if (n == "extra_register") {
        // Narrowed to 32 bits first because long may be wider, and %x expects an unsigned int.
        std::printf("%sr=%x\n", l, static_cast<unsigned>(static_cast<int32_t>(v)));
    } else {
        // The default for plain switches; a coded setting that ends up here loses everything
        // except zero or nonzero.
        std::printf("%s%s\n", l, OnOff(v));
    }
}

}  // namespace

void KX_DumpCominf(void) {
    // With no current record nothing is printed, not even the banner, and none of the predicates
    // is called.
    if (!KX_Cominf) return;
    std::printf("************ COMINF *************\n");
    for (const char* name : kOrder) DumpField(KX_Cominf, name);
    std::printf("\n");
    // Pairs a printed name with the predicate to call. The width is an int because the * in the
    // format takes its field width from an int argument.
    struct Flag { const char* name; int (*f)(void); int width; };
    const Flag flags[] = {
        {"KX_Option_Is_Speed", KX_Option_Is_Speed, 27}, {"KX_Option_Is_Pic", KX_Option_Is_Pic, 27},
        {"KX_Option_Is_EndianLittle", KX_Option_Is_EndianLittle, 27}, {"KX_Option_Is_MacSave", KX_Option_Is_MacSave, 27},
        {"KX_Option_Is_CaseIfThen", KX_Option_Is_CaseIfThen, 27}, {"KX_Option_Is_CaseTable", KX_Option_Is_CaseTable, 27},
        {"KX_Option_Is_FpuSingle", KX_Option_Is_FpuSingle, 27}, {"KX_Option_Is_FpuDouble", KX_Option_Is_FpuDouble, 27},
        {"KX_Option_Is_Dsp", KX_Option_Is_Dsp, 27}, {"KX_Option_Is_Dspc", KX_Option_Is_Dspc, 27}};
    for (const Flag& p : flags) std::printf("%-*s%s\n", p.width, p.name, OnOff(p.f()));
    // Printed apart from the table because the result is a register value, not a yes or no.
    std::printf("%-27s0x%08x\n", "KX_Option_GlobalRegister", KX_Option_GlobalRegister());
    std::printf("%-30s%s\n", "KX_Option_Is_Tbr", OnOff(KX_Option_Is_Tbr()));
    std::printf("%-30s%s\n", "KX_Option_Is_Map", OnOff(KX_Option_Is_Map()));
    // The pointer may be null, so it is tested before it reaches %s.
    std::printf("%-30s%s\n", "KX_Option_MapPointer", KX_Option_MapPointer() ? KX_Option_MapPointer() : "<NULL>");
    // The wider column of 30 is needed from here on: KX_Option_Is_UnalignRuntime alone has 27
    // characters and would run into its value in the narrower one.
    const Flag more[] = {
        {"KX_Option_Is_SimpleFloatConv", KX_Option_Is_SimpleFloatConv, 30}, {"KX_Option_Is_Debug", KX_Option_Is_Debug, 30},
        {"KX_Option_Is_UnalignInline", KX_Option_Is_UnalignInline, 30},
        {"KX_Option_Is_UnalignRuntime", KX_Option_Is_UnalignRuntime, 30},
        {"KX_Option_Is_GbrUser", KX_Option_Is_GbrUser, 30}, {"KX_Option_Is_GbrAuto", KX_Option_Is_GbrAuto, 30},
        {"KX_Option_Is_ReturnExt", KX_Option_Is_ReturnExt, 30}, {"KX_Option_Is_FixedMax", KX_Option_Is_FixedMax, 30},
        {"KX_Option_Is_FixedNoround", KX_Option_Is_FixedNoround, 30},
        {"KX_Option_Is_FixedConst", KX_Option_Is_FixedConst, 30},
        {"KX_Option_Is_EnableRegister", KX_Option_Is_EnableRegister, 30},
        {"KX_Option_Is_LangCpp", KX_Option_Is_LangCpp, 30}, {"KX_Option_Is_SaveContReg", KX_Option_Is_SaveContReg, 30},
        {"KX_Option_Is_Repeat", KX_Option_Is_Repeat, 30}, {"KX_Option_Is_Inline", KX_Option_Is_Inline, 30}};
    for (const Flag& p : more) std::printf("%-*s%s\n", p.width, p.name, OnOff(p.f()));
    // A count, so it is printed as a decimal number between the switches and the source pointer.
    std::printf("%-30s%d\n", "KX_Option_InlineNo", KX_Option_InlineNo());
    std::printf("%-30s%s\n", "KX_Option_SourcePointer",
                KX_Option_SourcePointer() ? KX_Option_SourcePointer() : "<NULL>");
    std::printf("\n");
    // The CPU predicates have short names and form a block of their own, set off by a blank line
    // and using a column of 18.
    const Flag cpus[] = {{"IS_CPU_ADV", IS_CPU_ADV, 18},       {"IS_CPU_DSP", IS_CPU_DSP, 18},
                         {"IS_CPU_FPU", IS_CPU_FPU, 18},       {"IS_CPU_FR_REG", IS_CPU_FR_REG, 18},
                         {"IS_CPU_DR_REG", IS_CPU_DR_REG, 18}, {"IS_CPU_PROCESSOR", IS_CPU_PROCESSOR, 18}};
    for (const Flag& p : cpus) std::printf("%-*s%s\n", p.width, p.name, OnOff(p.f()));
    // Pushes the buffered text out before returning, so the listing is complete even if the
    // process later ends abnormally.
    std::fflush(stdout);
}
