/*
 * The leaves of the LIL dump: base addresses, immediates, constants,
 * identifiers and temporaries with the registers they are bound to, hard
 * registers by their assembler names, dictionary symbols and constants,
 * type attributes and the reference points of memory accesses.
 */
#include <cmath>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/KXC_map.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MDUMP/mdump_kinds.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

// Prints single operands of a LIL tree to a FILE as short text marks. LIL_DumpLeaf switches on the
// node's kind and writes a name and payload, then in most cases optional type attributes and the
// bound register. Symbols, constants, registers and types each have their own printer, and nested
// forms go out through LIL_DumpOperation and LIL_DumpDestination. Two variables carry state
// between calls: g_last_value, which printing updates and LIL_DumpLastValue reads, and
// g_callee_attrs, which the caller switches. Unexpected nodes leave a mark in angle brackets in
// the text, and the dump goes on.
int32_t g_last_value = 0;   /* the last immediate or integer constant printed */
bool g_callee_attrs = true; /* off while a call's callee prints */

// The mark goes into the dump itself and control returns, so each caller decides whether to stop.
// A text that has its own brackets comes out nested, as in <<LEAF>...>.
void Fault(FILE* f, const char* text) { Plat_PrintShiftJis(f, "<%s>", text); }
bool DumpAttr() { return opt_lilgen_dump_attr != 0; }
int32_t Get(const ILNode* n, LilField field) { return Lil_GetField(n, field); }


// The part picks a piece of the register where LIL_DumpRegister knows one: register 60 with part 1
// gives [dr0(fr1)].
void Register(FILE* f, int32_t reg, int32_t part)
{
    std::fputc('[', f);
    LIL_DumpRegister(f, reg, part);
    std::fputc(']', f);
}

void PredicateMark(FILE* f, bool predicate)
{
    if (predicate)
        std::fputs("[Is_Predicate]", f);
}

// An AccessId of 0 counts as no position and prints nothing, as does a null reference point.
void Positions(FILE* f, const RefPoint* r)
{
    if (r && r->AccessId != 0)
        std::fprintf(f, "[@%d.%d]", r->AccessId, r->AccessLength);
}

// Writes nothing when the object or its symbol is absent, so the caller's brackets stay empty:
// opt_id[].
void ObjectSymbolName(FILE* f, const ILNode* n)
{
    const Object* o = Lil_OptObject(n);
    if (o && o->Symbol)
        LIL_DumpSymbol(f, o->Symbol);
}

} // namespace

// Only the low 32 bits are kept. Among constants, attribute codes 5, 6 and 7 set the value; the
// other codes leave the earlier one standing, so read it straight after the operand it is wanted
// for.
int32_t LIL_DumpLastValue(void) { return g_last_value; }
// The switch affects id and opt_id leaves only. Nothing here turns it back on, so whoever switches
// it off must restore it after the callee is printed.
void LIL_DumpSetCalleeSwitch(bool on) { g_callee_attrs = on; }

// Decides the number base of an immediate: operands of and, or, exclusive or and not print in
// hexadecimal. A node that is null or has no parent gives false, which means decimal.
bool LIL_IsLogicalOperand(const ILNode* node)
{
    const ILNode* p = node ? IL_ParentThroughLinks(node) : nullptr;
    if (!p)
        return false;
    const int32_t k = IL_Kind(p);
    return k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR || k == IL_NOT;
}

// The three-bit field in the marks word wins, and LF_NeedRevise counts only when that field is 0.
// With 2 in the field and 1 in LF_NeedRevise the result is 2, printed as [revise_plus].
int32_t LIL_ImmediateReviseMark(const ILNode* n)
{
    const int32_t adjust = (int32_t)(((uint32_t)IL_Word(n, LIL_WORD_IMM_MARKS) >> IMM_STACK_ADJUST_SHIFT) & 7u);
    return adjust ? adjust : Get(n, LF_NeedRevise);
}

// Must run after LIL_DumpImmediate, which stores the printed number: a revise mark clears it
// again, so that LIL_DumpLastValue reports 0 for such an immediate. Values other than 1 and 2
// print nothing and keep the number.
void LIL_DumpRevise(FILE* f, int32_t revise)
{
    if (revise == 1) {
        std::fputs("[revise_minus]", f);
        g_last_value = 0;
    } else if (revise == 2) {
        std::fputs("[revise_plus]", f);
        g_last_value = 0;
    }
}

void LIL_DumpImmediate(FILE* f, const ILNode* n, bool hexadecimal)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE) {
        Fault(f, "IMMEDIATE以外のノードが指定された");
        return;
    }
    std::fputs("immediate", f);
    const int64_t value = Lil_ImmediateValue(n);
    // The high half is taken through an unsigned type, so a negative value keeps its bit pattern:
    // -1 splits into ffffffff and ffffffff.
    const uint32_t low = (uint32_t)value, high = (uint32_t)((uint64_t)value >> 32);
    // Stored before the kind is looked at, so even a toc immediate or one of an unexpected kind
    // replaces the last value.
    g_last_value = (int32_t)low;
    switch (Get(n, LF_KindOfImmediate)) {
    // Decimal is used only for values that fit in 32 signed bits: -1 prints as -1, while
    // 0x100000005 prints as 0x1_00000005. In hexadecimal the high half appears only when it is not
    // zero. The closing bracket waits for the shift mark, so a 5 with the flag set reads [5<<16].
    case 0:
        if (hexadecimal)
            high == 0 ? std::fprintf(f, "[0x%x", low) : std::fprintf(f, "[0x%x_%08x", high, low);
        else if (value >= INT32_MIN && value <= INT32_MAX)
            std::fprintf(f, "[%d", (int32_t)low);
        else
            std::fprintf(f, "[0x%x_%08x", high, low);
        if (IL_Word(n, LIL_WORD_IMMEDIATE_FLAGS) & 1)
            std::fputs("<<16", f);
        std::fputc(']', f);
        return;
    case 22:
        std::fputs("[toc(", f);
        // For this kind word 4 of the node is read as a symbol pointer, and the numeric value is
        // not printed.
        LIL_DumpSymbol(f, IL_WordPtr<DictSymbol>(n, 4));
        std::fputs(")]", f);
        return;
    default: Fault(f, "即値の種類がおかしい"); return;
    }
}

// Shared by temp and opt_temp leaves, which keep these two facts in different words; the caller
// extracts the bits.
void LIL_DumpTempScope(FILE* f, bool global, bool last)
{
    std::fprintf(f, "[%c]", global ? 'G' : 'L');
    if (last)
        std::fputs("[last]", f);
}

// Prints one operand and calls itself for the operands of multiple and lil_mem. A null node writes
// nothing at all, so a missing operand shows as an empty place between the commas.
void LIL_DumpLeaf(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    switch (IL_Kind(n)) {
    case IL_BASE_ADDRESS: {
        std::fputs("base_address[", f);
        LIL_DumpSymbol(f, IL_WordPtr<DictSymbol>(n, 4));
        std::fputc(']', f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        // Register number 0 means that no register is bound. This fits the numbering in
        // LIL_DumpRegister, where r0 is number 1.
        if (const int32_t reg = Get(n, LilField{3, 0, 10, 1}))
            Register(f, reg, Get(n, LilField{5, 0, 4, 1}));
        return;
    }
    case IL_IMMEDIATE:
        LIL_DumpImmediate(f, n, LIL_IsLogicalOperand(n));
        // The order matters: LIL_DumpImmediate sets the last value, and this call may reset it to
        // 0.
        LIL_DumpRevise(f, LIL_ImmediateReviseMark(n));
        if (Get(n, LF_ImmediateIsOffsetFromSP))
            std::fputs("[SPoffset]", f);
        return;
    case IL_LIL_CONST: {
        std::fputs("const", f);
        if (Get(n, LF_LilConstIsOffsetFromSP))
            std::fputs("[SPoffset]", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        // The node may stand for a part of an address: 1 marks the upper 20 bits, 2 the low 8
        // bits, and other values add no mark.
        const int32_t form = Get(n, LF_LilConstAddressPart);
        std::fputs(form == 1 ? "[Up20bit]" : form == 2 ? "[Low8bit]" : "", f);
        std::fputc('[', f);
        LIL_DumpConstant(f, IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM));
        std::fputc(']', f);
        if (const int32_t reg = Get(n, LF_LilConstRequiredRegNo))
            Register(f, reg, Get(n, LF_LilConstRequiredRegPart));
        if (Get(n, LF_LilConstIsOffsetFromGBR))
            std::fputs("[fromGBR]", f);
        if (Get(n, LF_LilConstIsGBRNoNameSymbol))
            std::fputs("[GBRNoNameSymbol]", f);
        return;
    }
    case IL_LIL_ID: {
        std::fputs("id[", f);
        LIL_DumpSymbol(f, IL_WordPtr<DictSymbol>(n, LIL_WORD_ID_SYMBOL));
        std::fputc(']', f);
        // Attributes need both the dump option and the callee switch; the register and the
        // predicate mark below depend on neither.
        if (DumpAttr() && g_callee_attrs)
            LIL_DumpTypeAttributes(f, n);
        if (const int32_t reg = Get(n, LF_LilIdRequiredRegNo))
            Register(f, reg, Get(n, LF_LilIdRequiredRegPart));
        PredicateMark(f, Get(n, LF_LilIdIsPredicate) != 0);
        return;
    }
    case IL_LIL_OPT_ID: {
        std::fputs("opt_id[", f);
        ObjectSymbolName(f, n);
        std::fputc(']', f);
        Positions(f, RP(n));
        if (DumpAttr() && g_callee_attrs)
            LIL_DumpTypeAttributes(f, n);
        // The opt forms get their register through Lil_OptRegNo and Lil_OptRegPart, not from the
        // required-register fields that id and temp use.
        if (const int32_t reg = Lil_OptRegNo(n))
            Register(f, reg, Lil_OptRegPart(n));
        PredicateMark(f, RP(n) && RP_Is(RP(n), RF_IsPredicated));
        return;
    }
    case IL_LIL_TEMP: {
        std::fprintf(f, "temp[#%d]", IL_Word32(n, IL_WORD_LIL_TEMP));
        // One word holds the scope, last-use and predicate bits. Scope and last use print only
        // with attributes on, the predicate mark in either case.
        const uint32_t marks = (uint32_t)IL_Word32(n, LIL_WORD_TEMP_MARKS);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            LIL_DumpTempScope(f, marks & TEMP_GLOBAL, marks & TEMP_LAST_USE);
        }
        if (const int32_t reg = Get(n, LF_LilTempRequiredRegNo))
            Register(f, reg, Get(n, LF_LilTempRequiredRegPart));
        PredicateMark(f, (marks & TEMP_PREDICATE) != 0);
        return;
    }
    case IL_LIL_OPT_TEMP: {
        const RefPoint* r = RP(n);
        // Without a reference point the number falls back to 0, and the scope bits below are then
        // 0 too, which prints as [L].
        std::fprintf(f, "opt_temp[#%d]", r ? (int32_t)r->LilSymbol : 0);
        Positions(f, r);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            const uint32_t w = r ? (uint32_t)r->SymbolWord : 0;
            // Bit 10 is the global mark and bit 11 the last use: a word of 0xc00 gives [G][last],
            // and 0x400 gives [G].
            LIL_DumpTempScope(f, (w >> 10) & 1, (w >> 11) & 1);
        }
        if (const int32_t reg = Lil_OptRegNo(n))
            Register(f, reg, Lil_OptRegPart(n));
        PredicateMark(f, RP(n) && RP_Is(RP(n), RF_IsPredicated));
        return;
    }
    case IL_REG:
        std::fputs("reg", f);
        // There is no test for 0 here, unlike the bound registers above, so an unset number shows
        // as [reg_no=0].
        Register(f, Get(n, LF_RegNo), Get(n, LF_RegPart));
        return;
    case IL_OPT_REG:
        std::fputs("opt_reg", f);
        Register(f, Lil_OptRegNo(n), Lil_OptRegPart(n));
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        return;
    case IL_MULTIPLE:
        std::fputs("multiple", f);
        if (DumpAttr() && ((IL_Header(n) >> 10) & 1))
            std::fputs("[string]", f);
        std::fputc('(', f);
        // A load as first operand is printed as an operation, anything else as a destination; a
        // null operand takes the destination path, because the kind is read only after the null
        // test.
        if (IL_Op(n, 1) && IL_Kind(IL_Op(n, 1)) == IL_LOAD)
            LIL_DumpOperation(f, IL_Op(n, 1));
        else
            LIL_DumpDestination(f, IL_Op(n, 1));
        std::fputc(',', f);
        LIL_DumpLeaf(f, IL_Op(n, 2));
        std::fputc(')', f);
        return;
    case IL_PAIR: LIL_DumpDestination(f, n); return;
    case IL_LIL_MEM:
        std::fputs("lil_mem", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        std::fprintf(f, "[%d](", Get(n, LF_LilMemByteSize));
        LIL_DumpLeaf(f, IL_Op(n, 1));
        std::fputs(", ", f);
        LIL_DumpLeaf(f, IL_Op(n, 2));
        std::fputs(", ", f);
        // The third operand holds references, not a value, so it goes to the reference printer
        // instead of back through LIL_DumpLeaf.
        LIL_DumpRefPoints(f, IL_Op(n, 3));
        std::fputc(')', f);
        return;
    default:
        /* an operation where a leaf stands: print it as one */
        if (IL_Kind(n) > IL_MAX_MIL_PRINCIPLE_CODE && IL_Kind(n) < IL_KIND_COUNT && IL_Shape(n) >= IL_SHAPE_UNARY &&
            IL_Shape(n) <= IL_SHAPE_TERNARY) {
            // Only the kind's name follows the mark. The operands are not walked, so nothing below
            // this node appears.
            Fault(f, "<LEAF>クラスでないノード");
            std::fputs(IL_KindName(IL_Kind(n)), f);
            return;
        }
        Fault(f, "<LEAF>クラスでないノード");
        return;
    }
}

// Maps the internal register numbers to assembler names. General registers start at 1, so 1 is r0
// and 15 is r14, with 16 printed as sp. The numbers 17, 98 and 100 print as faults, since the
// status bits are expected as number 18 with a part. A number outside the known ranges prints as
// reg_no=N.
void LIL_DumpRegister(FILE* f, int32_t reg, int32_t part)
{
    // The name tables are indexed by the number minus the start of its range, so each must have as
    // many entries as its range test admits: five here for 19 to 23, eight for 52 to 59, four for
    // 84 to 87 and six for 90 to 95.
    static const char* const named[] = {"mach", "macl", "pr", "fpscr", "fpul"};
    static const char* const control[] = {"xmtrx", "pc", "ssr", "spc", "gbr", "vbr", "sgr", "dbr"};
    static const char* const dsp[] = {"x0", "x1", "y0", "y1"};
    static const char* const dsp2[] = {"m0", "m1", "dsr", "mod", "rs", "re"};
    if (reg >= 1 && reg <= 15)
        std::fprintf(f, "r%d", reg - 1);
    else if (reg == 16)
        std::fputs("sp", f);
    else if (reg == 17)
        Fault(f, "SR_T が出現");
    else if (reg == 18)
        std::fputs(part == 0 ? "t-bit" : part == 1 ? "s-bit" : part == 3 ? "cs-bit" : "sr", f);
    else if (reg >= 19 && reg <= 23)
        std::fputs(named[reg - 19], f);
    else if (reg >= 24 && reg <= 27)
        std::fprintf(f, "fv%d", 4 * (reg - 24));
    else if (reg >= 28 && reg <= 43)
        std::fprintf(f, "xf%d", reg - 28);
    else if (reg >= 44 && reg <= 51)
        std::fprintf(f, "rd%d", 2 * (reg - 44));
    else if (reg >= 52 && reg <= 59)
        std::fputs(control[reg - 52], f);
    else if (reg >= 60 && reg <= 67) {
        // Each number stands for a pair of single registers: 61 is dr2, part 0 adds (fr2) and part
        // 1 adds (fr3). Part 4 adds (w), and other parts leave the pair's name alone.
        const int32_t n = 2 * (reg - 60);
        std::fprintf(f, "dr%d", n);
        if (part == 0)
            std::fprintf(f, "(fr%d)", n);
        else if (part == 1)
            std::fprintf(f, "(fr%d)", n + 1);
        else if (part == 4)
            std::fputs("(w)", f);
    } else if (reg >= 68 && reg <= 83)
        std::fprintf(f, "fr%d", reg - 68);
    else if (reg >= 84 && reg <= 87)
        std::fputs(dsp[reg - 84], f);
    else if (reg == 88)
        std::fputs(part == 0 ? "a0g" : "a0", f);
    else if (reg == 89)
        std::fputs(part == 0 ? "a1g" : "a1", f);
    else if (reg >= 90 && reg <= 95)
        std::fputs(dsp2[reg - 90], f);
    else if (reg == 98)
        Fault(f, "SR_S が出現");
    else if (reg == 100)
        Fault(f, "SR_CS が出現");
    else if (reg == 101)
        std::fputs("tbr", f);
    else
        std::fprintf(f, "reg_no=%d", reg);
}

// Writes the name first and then one bracketed mark for each property that holds, in a fixed
// order. A null symbol writes nothing.
void LIL_DumpSymbol(FILE* f, const DictSymbol* s)
{
    if (!s)
        return;
    if (!s->Ident) {
        // A nameless symbol is shown by its identity alone, and none of the later marks are
        // printed for it.
        std::fprintf(f, "id(%x)", mdump::Identity(s));
        return;
    }
    std::fputc('\'', f);
    // Written by length, so the text need not end in a zero byte. A length of zero or less leaves
    // just the two quotes.
    std::fwrite(s->Ident->text, 1, s->Ident->length > 0 ? (size_t)s->Ident->length : 0, f);
    std::fputc('\'', f);
    const int32_t kind = Sym_Kind(s);
    std::fprintf(f, "(kind:%s)", kind == KIND_FUNCTION ? "func" : kind == KIND_OBJECT ? "obj"
                                 : kind == KIND_PARAMETER ? "param" : kind == KIND_DEFINED ? "def" : "etc");
    std::fprintf(f, "(loc:%d)", s->Location);
    int32_t code_offset = 0;
    // The offset is printed only when the lookup reports success; the initial 0 is never shown as
    // if it were a result. The cast is there because the lookup takes a non-const pointer.
    if (Map_GetSectionOffset(const_cast<DictSymbol*>(s), &code_offset))
        std::fprintf(f, "($G0+%d)", code_offset);
    if (Sym_Is(s, TI_IS_BIT_FIELD))
        std::fprintf(f, "(bit_offset:%d)(B_loc:%d)(B_off:%d)", s->BitOffset, (int32_t)s->Word35, (int)(s->Word36 & 0xFF));
    if (s->MapSectionNo != 0)
        std::fprintf(f, "(map:0x%x)", s->MapAddress);
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN))
        std::fputs("(address_ref)", f);
    std::fprintf(f, "(%d-%d)", s->RangeFirst, s->RangeLast);
    // 0 means no global register. The number encodes the class: 5 gives [R5], 20 gives [FR4] and
    // 36 gives [DR4].
    if (const int32_t reg = Sym_GlobalRegister(s)) {
        if (reg < 16)
            std::fprintf(f, "[R%d]", reg);
        else if (reg < 32)
            std::fprintf(f, "[FR%d]", reg - 16);
        else
            std::fprintf(f, "[DR%d]", reg - 32);
    }
    const bool library = (s->BackFlags & SYM3_RUNTIME_LIBRARY) != 0;
    if (library)
        std::fputs("[Lib]", f);
    if (s->ExtraFlags & EF_BIT_ORDER)
        std::fputs("[BitOrder]", f);
    // Pack values other than 1 and 2 get no mark.
    const int32_t pack = Sym_PackValue(s);
    if (pack == 1 || pack == 2)
        std::fprintf(f, "[Pack%d]", pack);
    if (library)
        std::fprintf(f, "[RunTime(%d)]", s->RunTimeNo);
    if (s->BackFlags & SYM3_MAP_OPTIMIZED)
        std::fputs("[MapOpt]", f);
    if (s->BackFlags & SYM3_REFERENCED)
        std::fputs("[Ref]", f);
    if (Sym_IsTbrFunction(s)) {
        std::fputs("[TBR", f);
        // The offset appears only when it is fixed, cut to its low 16 bits: offset 8 in section 3
        // reads [TBR+8(sec:3)], and without a fixed offset [TBR(sec:3)].
        if (Sym_HasFixedTbrOffset(s))
            std::fprintf(f, "+%d", (int32_t)(s->TbrOffset & 0xFFFF));
        std::fprintf(f, "(sec:%d)]", (int32_t)s->TbrSectionNo);
    }
    if (s->ExtraFlags & EF_FIXED_ADDRESS)
        std::fprintf(f, "[Adr(%08x)]", s->Word43);
    static const struct {
        uint32_t flag;
        const char* mark;
    } absolute[] = {{EF_ABS16, "[Abs16]"}, {EF_ABS20, "[Abs20]"}, {EF_ABS28, "[Abs28]"}, {EF_ABS32, "[Abs32]"}};
    // Each flag is tested by itself, so a symbol with two of them set shows both marks.
    for (const auto& a : absolute)
        if (s->ExtraFlags & a.flag)
            std::fputs(a.mark, f);
    if (s->StackRef)
        std::fputs("[SPref]", f);
}

void LIL_DumpTypeName(FILE* f, int32_t code)
{
    // Indexed by attribute code, so the order is fixed. LIL_DumpTypeAttributes relies on 7 being
    // ptr, 15 string, 16 struct and 23 other.
    static const char* const names[] = {"void", "si1",    "ui1",    "si2",  "ui2",  "si4",  "ui4",  "ptr",
                                        "si8",  "f4",     "f8",     "f16",  "c8",   "c16",  "c32",  "string",
                                        "struct", "si16", "ui8",    "fix2", "fix4", "acc4", "acc8", "other"};
    if (code >= 0 && code < 24)
        std::fputs(names[code], f);
    else
        Fault(f, "<LEAF>クラスの型がおかしい");
}

// Prints the value in the form its attribute code calls for, then the optional number and base
// symbol. A null constant writes nothing.
void LIL_DumpConstant(FILE* f, const Csym* c)
{
    if (!c)
        return;
    const int32_t type = Csym_Type(c);
    const uint32_t low = Csym_Low(c), high = Csym_High(c);
    // A type outside 1 to 9 is given code 0, which has no case below and so ends in the fault
    // mark.
    const int32_t code = type >= 1 && type <= 9 ? Csym_AttrCode(c) : 0;
    auto si8_tail = [&](const char* tag) {
        if (high == 0 || (high == 0xFFFFFFFFu && (int32_t)low < 0))
            std::fprintf(f, tag[0] ? "(%d[%s])" : "(%d)", (int32_t)low, tag);
        else
            std::fprintf(f, "(****[%s])", tag[0] ? tag : "ui8");
    };
    switch (code) {
    // The narrow codes cut the low word to their own width before printing: 0xff under code 1
    // reads -1(0xff[si1]), under code 2 it reads 255(0xff[ui1]). A zero prints as a bare 0 without
    // the hexadecimal tail.
    case 1: std::fprintf(f, "%d", (int8_t)low); if ((uint8_t)low) std::fprintf(f, "(0x%x[si1])", low & 0xFF); break;
    case 2: std::fprintf(f, "%u", low & 0xFF); if ((uint8_t)low) std::fprintf(f, "(0x%x[ui1])", low & 0xFF); break;
    case 3: std::fprintf(f, "%d", (int16_t)low); if ((uint16_t)low) std::fprintf(f, "(0x%x[si2])", low & 0xFFFF); break;
    case 4: std::fprintf(f, "%u", low & 0xFFFF); if ((uint16_t)low) std::fprintf(f, "(0x%x[ui2])", low & 0xFFFF); break;
    case 5: std::fprintf(f, "%d", (int32_t)low); if (low) std::fprintf(f, "(0x%08x[si4])", low); g_last_value = (int32_t)low; break;
    case 6: std::fprintf(f, "%u", low); if (low) std::fprintf(f, "(0x%x[ui4])", low); g_last_value = (int32_t)low; break;
    case 7:
        if (opt_lilgen_64bit)
            std::fprintf(f, "0x%x_%08x", high, low);
        else
            std::fprintf(f, "0x%x", low);
        // With 64-bit pointers both halves are printed, but only the low one is remembered.
        g_last_value = (int32_t)low;
        break;
    case 8: std::fprintf(f, "0x%x_%08x", high, low); si8_tail("si8"); break;
    case 18: std::fprintf(f, "0x%x_%08x", high, low); si8_tail(""); break;
    case 9: {
        float v;
        // Copying the bytes reinterprets the stored bits without converting them: 0x3f800000
        // becomes 1.0.
        std::memcpy(&v, &low, 4);
        if (std::isnan(v) || std::isinf(v))
            std::fputs("NaN4", f);
        else
            std::fprintf(f, "%.10gf[0x%08x](loc:%d[f4])", (double)v, low, c->Location);
        break;
    }
    case 10: {
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. High 0x3ff00000 with low 0 gives 1.0.
        const uint64_t bits = (uint64_t)high << 32 | low;
        double v;
        std::memcpy(&v, &bits, 8);
        std::fprintf(f, "%.10gD[0x%08x%08x]", v, high, low);
        if (std::isnan(v) || std::isinf(v))
            std::fputs("[NaN8]", f);
        std::fprintf(f, "(loc:%d[f8])", c->Location);
        break;
    }
    case 11: {
        const uint64_t bits = (uint64_t)high << 32 | low;
        double v;
        std::memcpy(&v, &bits, 8);
        // The value comes from the same 64 bits as under code 10 and is widened only to suit the
        // long double format.
        std::fprintf(f, "%LgL", (long double)v);
        break;
    }
    case 12: std::fputs("*** Unexpected Const: 8-byte complex ***", f); break;
    case 13: std::fputs("*** Unexpected Const: 16-byte complex ***", f); break;
    case 14: std::fputs("*** Unexpected Const: 32-byte complex ***", f); break;
    case 15: {
        int32_t n = 0;
        // Stops at the first zero byte or at ByteSize, whichever comes first. The size is tested
        // before the byte is read, so a string without a terminator is not read past its end.
        while (n < c->ByteSize && c->ConstValue[n])
            ++n;
        std::fwrite(c->ConstValue, 1, (size_t)n, f);
        break;
    }
    case 16: std::fputs("*** Unexpected Const: structure ***", f); break;
    case 19: std::fprintf(f, "(0x%04x[fix2])", low & 0xFFFF); break;
    case 20: std::fprintf(f, "(0x%08x[fix4])", low); break;
    case 21: std::fprintf(f, "(0x%08x[acc4])", low); break;
    case 22: std::fprintf(f, "0x%08x_%08x[acc8]", high, low); break;
    case 23: std::fputs("*** Unexpected Const: other ***", f); break;
    default: Fault(f, "CSymbolの属性がおかしい"); break;
    }
    if (opt_back_address_map_dump)
        std::fprintf(f, "[No.%d]", c->csym_no);
    // Reached after every case, the fault included, so a constant based on a symbol shows that
    // symbol after its own value.
    if (c->BaseSymbol) {
        std::fputc('[', f);
        LIL_DumpSymbol(f, c->BaseSymbol);
        std::fputc(']', f);
    }
}

void LIL_DumpTypeAttributes(FILE* f, const ILNode* n)
{
    // The range test comes before the table lookup, since the kind is the index. Kinds that the
    // table does not mark as typed print nothing.
    if (!n || IL_Kind(n) < 1 || IL_Kind(n) >= IL_KIND_COUNT || !IL_KindTable[IL_Kind(n)].typed)
        return;
    const uint32_t h = IL_Header(n);
    // Extracts bits 10 to 14 as a signed five-bit number: the left shift puts bit 14 in the sign
    // position and the right shift brings it down with its sign. A header of 0x1400 gives 5,
    // printed as [f]; five set bits give -1.
    const int32_t kind = (int32_t)(h << 17) >> 27;
    const bool ptr = (h >> 19) & 1, strct = (h >> 21) & 1;
    const uint32_t attribute = (uint32_t)IL_Word32(n, 2);
    /* a fixed-point or accumulator size without a code is the reader's
     * fault, not the dump's: show it as "other" */
    int32_t code = 23;
    // Kinds 8 and 9 keep their size in bits 20 to 27 of the attribute word, so 0x00400000 means
    // size 4. The size is checked before Attr_ToAttrCode is called; kinds outside 0 to 9 also stay
    // at 23.
    if (kind >= 0 && kind <= 7)
        code = Attr_ToAttrCode(kind, attribute);
    else if ((kind == 8 && (((attribute >> 20) & 0xFF) == 2 || ((attribute >> 20) & 0xFF) == 4)) ||
             (kind == 9 && (((attribute >> 20) & 0xFF) == 4 || ((attribute >> 20) & 0xFF) == 8)))
        code = Attr_ToAttrCode(kind, attribute);
    std::fputc('[', f);
    // For strings and structures the attribute word is printed as a number, as in string[6]. The
    // pointer bit overrides both and the code as well, giving ptr.
    if (!ptr && !strct && code == 15)
        std::fprintf(f, "string[%u]", attribute);
    else if (!ptr && (strct || code == 16))
        std::fprintf(f, "struct[%u]", attribute);
    else
        LIL_DumpTypeName(f, ptr ? 7 : code);
    std::fputc(']', f);
    // The null entries make kinds 2 and 3 print as numbers, like kinds outside the table: [2],
    // [-1].
    static const char* const letters[] = {"[v]", "[i]", nullptr, nullptr, "[b]", "[f]", "[s]", "[c]", "[fi]", "[ac]"};
    if (kind >= 0 && kind <= 9 && letters[kind])
        std::fputs(letters[kind], f);
    else
        std::fprintf(f, "[%d]", kind);
    if ((h >> 15) & 1)
        std::fputs("[vol]", f);
    if ((h >> 23) & 1)
        std::fputs("[X]", f);
    if ((h >> 24) & 1)
        std::fputs("[Y]", f);
    if ((h >> 25) & 1)
        std::fputs("[sat]", f);
    if ((h >> 26) & 1)
        std::fputs("[circ]", f);
}

// Lists the objects that one memory access may refer to, each with its kind of reference and its
// analysis level. With the option off a single [-] holds the place in the operand list.
void LIL_DumpRefPoints(FILE* f, const ILNode* first)
{
    if (!opt_lilgen_kx_ref_point_dump) {
        std::fputs("[-]", f);
        return;
    }
    /* the references of one access hang on the first one's alias chain;
     * a chain that runs in a circle stops after a bounded walk */
    int32_t guard = 0;
    for (const ILNode* n = first; guard < 256; ++guard) {
        const Object* o = n ? Get_Object_Of_Node(n) : nullptr;
        if (!o) {
            // Ends the walk at a node without an object; a null first node also gives [*].
            std::fputs("[*]", f);
            return;
        }
        std::fputs(Dflow_Name_Of_Object(o), f);
        const RefPoint* r = RP(n);
        static const char* const kinds[] = {"[unknown]", "[def]", "[use]", "[def&use]", "[address]"};
        // Without a reference point the kind becomes -1, which prints no mark, and the chain ends
        // after this entry.
        const int32_t k = r ? RP_Kind(r) : -1;
        if (k >= 0 && k <= 4)
            std::fputs(kinds[k], f);
        static const char* const levels[] = {"[unopt]", "[no_dep]", "[partial_dep]", "[full_dep]"};
        if (o->AnalysisLevel >= 0 && o->AnalysisLevel <= 3)
            std::fputs(levels[o->AnalysisLevel], f);
        n = r ? r->AliasChain : nullptr;
        if (!n)
            return;
    }
}
