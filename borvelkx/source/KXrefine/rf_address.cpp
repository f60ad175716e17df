/*
 * Symbol address loads and call targets: a PC-relative literal of 2 or 4
 * bytes, or on the KX-M models a 20-bit immediate form when the symbol's
 * absolute-address class (or the address map of a previous link) puts it
 * within reach.  A 20-bit form is only worth its 4 bytes when no other load
 * shares the literal, so stage 1 reserves the literal and marks the record,
 * and stage 2 (the final stage for calls) converts the record when the pool
 * the literal went to has no other use of it.  The address-map tests keep a
 * margin of 680 bytes, since the next link may move code.
 */
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "MD/insn_format_imm.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdint>
#include <cstring>

#define RF_ADDRESS_SOURCE "KXrefine/cpabrefine"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_ADDRESS_SOURCE, line, 1, text, nullptr); }

constexpr int32_t kMapMargin = 680;

bool Pic() { return KX_Option_Is_Pic() != 0; }

const DictSymbol* SymbolOf(const PseudoCode* p)
{
    return p && p->Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const DictSymbol*>(p->Addr.AddrLabel) : nullptr;
}

bool IsMovi20Form(int32_t f) { return f >= KXMOVI20 && f <= KXADDI8S; }

/* Which of the unit's literal-section symbols s is (an RF_LIT_SECTION_
 * index), or -1; storage allocation makes them, so only the name tells. */
int32_t SectionBaseIndex(const DictSymbol* s)
{
    static const char* const names[RF_LIT_SECTIONS] = {"_Sec_Int_Literal", "_Sec_Float_Literal",
                                                       "_Sec_String_Literal", "_Sec_Aggregate_Literal"};
    if (!s || !s->Ident)
        return -1;
    for (int32_t k = 0; k < RF_LIT_SECTIONS; ++k) {
        const size_t n = std::strlen(names[k]);
        if ((size_t)s->Ident->length == n && std::memcmp(s->Ident->text, names[k], n) == 0)
            return k;
    }
    return -1;
}

/* One of the unit's literal-section symbols: its displacement names a
 * constant of the section, which the pool writes by the constant's label, so
 * its address keeps its literal. */
bool SectionBase(const DictSymbol* s) { return SectionBaseIndex(s) >= 0; }

/* The load form of the record's symbol address into reg; constants (address
 * kind 5) and labels always take their literal. */
int32_t LoadForm(const PseudoCode* p, uint32_t reg)
{
    const DictSymbol* s = SymbolOf(p);
    return s && !SectionBase(s) ? orv_pseudo_code_of_operand(s, p->Addr.AddrDisp, reg) : 0;
}

int32_t AddressClass(const PseudoCode* p)
{
    const DictSymbol* s = SymbolOf(p);
    return s ? orv_symbol_address_class(s) : 0;
}

bool ClassOf20Bits(int32_t c) { return c == 16 || c == 20 || c == 28; }

bool Fits16(const PseudoCode* p)
{
    const DictSymbol* s = SymbolOf(p);
    return s && orv_symbol_fits_16(s);
}

RfLitTable* Table(bool w16, int32_t pending)
{
    return w16 ? (pending ? RF_Pass.pend16 : RF_Pass.pool16) : (pending ? RF_Pass.pend32 : RF_Pass.pool32);
}

/* The table of the pool that serves the current record, as the previous run
 * filled it: the cursor's pool, or for a 4-byte literal the first pool from
 * the cursor on that has a 32-bit part. */
const RfLitTable* ServingTable(bool w16)
{
    RfPoolNode* n = RF_Tables.chain_cursor;
    if (!w16)
        while (n && n->record && n->record->Args[7] == 1)
            n = n->next;
    if (!n || !n->record)
        Broken(__LINE__, "リテラルチェーンが不正");
    const uintptr_t layout = n->record->Args[7];
    if (layout > 2 || (w16 && layout == 2))
        Broken(__LINE__, "リテラルの種別が不明");
    return reinterpret_cast<const RfLitTable*>(w16 ? n->record->Args[5] : n->record->Args[6]);
}

/* Whether a load whose literal has `uses` uses in the pool may drop it for a
 * 20-bit form: a literal that serves only this load, and for the 20-bit class
 * also one that two loads share in the 32-bit part. */
bool LiteralSpared(int32_t c, uint32_t uses, bool in16, const DictSymbol* s)
{
    const bool judged = in16 && opt_refine_reform_movi20_symbol_judge && s && (s->StorageFlags & 0x3e0u);
    switch (c) {
    case 16: return uses == 1 && !judged;
    case 20: return (uses == 1 && !judged) || (uses == 2 && !in16);
    case 28: return uses == 1 && !in16;
    default: return uses == 1;
    }
}

void SetMovi20(PseudoCode* p, bool on)
{
    if (on)
        p->GenFlags2 |= GENFLAG2_MOVI20;
    else
        p->GenFlags2 &= (uint8_t)~GENFLAG2_MOVI20;
}

}  // namespace

int32_t RF_LiteralSectionUsed[RF_LIT_SECTIONS];

void RF_note_literal_section_use(void)
{
    const int32_t k = SectionBaseIndex(SymbolOf(PS_mgr_get_current()));
    if (k >= 0)
        RF_LiteralSectionUsed[k] = 1;
}

void RF_reset_literal_section_use(void)
{
    for (int32_t& used : RF_LiteralSectionUsed)
        used = 0;
}

void RF_add_symbol_literal(const void* symbol, RfLitTable* table)
{
    const PseudoCode* p = PS_mgr_get_current();
    if (p && p->Addr.AddrKind == ADDR_SYMBOL_KIND5 && symbol) {
        /* a double constant takes two words of the pool, its high word first;
         * two doubles share an entry only when both words agree */
        const Csym* c = static_cast<const Csym*>(symbol);
        if (Csym_Type(c) == ATTR_KIND_FLOAT && Csym_AttrCode(c) == ATTR_FLOAT_8) {
            RF_add_literal(table, RFLIT_DOUBLE, Csym_High(c), Csym_Low(c), symbol);
            return;
        }
    }
    RF_add_literal(table, RFLIT_SYMBOL, 0, p ? (uint32_t)p->Addr.AddrDisp : 0, symbol);
}

int32_t RF_symbol_load_stage1(PseudoCode* p)
{
    const void* symbol = reinterpret_cast<const void*>(p->Addr.AddrLabel);
    int32_t f = LoadForm(p, p->Reg1);
    const bool w16 = p->Code == KXLOADWPC || Fits16(p);
    if (w16 && p->Code == KXLOADPC)
        p->Code = KXLOADWPC;
    if (IsMovi20Form(f)) {
        const int32_t c = AddressClass(p);
        if (!opt_refine_reform_movi20_of_addressload && ClassOf20Bits(c)) {
            SetMovi20(p, true);
        } else {
            RfLitTable* t = Table(w16, 1);
            if (RfLiteral* l = RF_find_literal(t, RFLIT_SYMBOL, 0, (uint32_t)p->Addr.AddrDisp, symbol)) {
                if (c == 20 && l->uses == 1) {
                    l->uses = 2;
                    SetMovi20(p, true);
                } else {
                    f = 0;
                }
            } else {
                /* the first load reserves the literal it may not need */
                RF_add_symbol_literal(symbol, t);
                SetMovi20(p, true);
            }
        }
    }
    switch (f) {
    case 0:
        SetMovi20(p, false);
        RF_add_symbol_literal(symbol, Table(w16, 1));
        return 2;
    case KXMOVI20: case KXMOVI20S: return 4;
    case KXORI8S: case KXADDI8S: return 6;
    default: Broken(__LINE__, "不正な展開形式を検出"); return 0;
    }
}

int32_t RF_to_movi20(PseudoCode* p)
{
    const int32_t f = LoadForm(p, p->Reg1);
    const DictSymbol* s = SymbolOf(p);
    /* the displacement moves to the immediate, where the operand text and
     * the relocation take it */
    const int32_t disp = p->Addr.AddrDisp;
    if (f == KXMOVI20 || f == KXMOVI20S) {
        p->Code = (uint16_t)f;
        p->Imm = disp;
        p->Addr.AddrDisp = 0;
        p->Reg2 = PS_NO_REG;
        return 4;
    }
    if (f != KXORI8S && f != KXADDI8S) {
        Broken(__LINE__, "movi20化しないコードが渡された");
        return 0;
    }
    const uint8_t pair = f == KXORI8S ? GENFLAG2_OR_PAIR : GENFLAG2_ADD_PAIR;
    PsOperand o1, o2;
    PS_mgr_set_current_to(p->Next);
    PseudoCode* low = RF_make_code((uint32_t)f, 0, PS_opnd_reg(&o1, p->Reg1), PS_opnd_symbol_mem(&o2, 0, s, disp),
                                   nullptr, nullptr, p->LineNo);
    low->Reg1 = p->Reg1;
    low->Addr.AddrKind = ADDR_SYMBOL;
    low->Addr.AddrLabel = p->Addr.AddrLabel;
    low->GenFlags2 |= pair;
    p->Code = KXMOVI20S;
    p->Reg2 = PS_NO_REG;
    p->GenFlags2 |= pair;
    p->Imm = low->Imm = disp;
    p->Addr.AddrDisp = low->Addr.AddrDisp = 0;
    /* the walk goes on after the pair, which counts here whole */
    PS_mgr_set_current_to(low);
    return 6;
}

int32_t RF_reform_movi20(PseudoCode* p)
{
    if (!(p->GenFlags2 & GENFLAG2_MOVI20))
        Broken(__LINE__, "対象外のコードが渡された");
    const int32_t c = AddressClass(p);
    if (!opt_refine_reform_movi20_of_addressload && ClassOf20Bits(c))
        return RF_to_movi20(p);
    const bool w16 = p->Code == KXLOADWPC;
    const RfLitTable* t = ServingTable(w16);
    if (p->Addr.AddrKind == ADDR_SYMBOL_KIND5)
        Broken(__LINE__, "KXLOADPC/KXLOADWPCに定数シンボルは現れない");
    if (p->Addr.AddrKind != ADDR_SYMBOL)
        Broken(__LINE__, "対象外のシンボル");
    const RfLiteral* l =
        RF_find_literal(t, RFLIT_SYMBOL, 0, (uint32_t)p->Addr.AddrDisp, reinterpret_cast<const void*>(p->Addr.AddrLabel));
    if (!l) {
        Broken(__LINE__, "リテラル登録のないKXLOADPCが出現");
        return 0;
    }
    if (LiteralSpared(c, l->uses, w16, SymbolOf(p)))
        return RF_to_movi20(p);
    SetMovi20(p, false);
    return 0;
}

int32_t RF_symbol_load_size(const void* symbol, int32_t add, int32_t pending, int32_t count)
{
    const PseudoCode* p = PS_mgr_get_current();
    int32_t f = p && (p->GenFlags2 & GENFLAG2_MOVI20) ? LoadForm(p, p->Reg1) : 0;
    switch (f) {
    case KXMOVI20: case KXMOVI20S: return 4;
    case KXORI8S: case KXADDI8S: return 6;
    case 0: break;
    default: Broken(__LINE__, "即値演算選択の戻り値が不定"); return 0;
    }
    const bool w16 = p && (p->Code == KXLOADWPC || Fits16(p));
    if (add)
        RF_add_symbol_literal(symbol, Table(w16, pending));
    return 2 + (count ? (w16 ? 2 : 4) : 0);
}

int32_t RF_call_target_load_size(const void* symbol, int32_t add, int32_t pending, int32_t count)
{
    PseudoCode* p = PS_mgr_get_current();
    if (p && p->Code == KXJUMSRNIDISP)
        Broken(__LINE__, "TBR呼び出しはこの処理を使わない");
    if (Pic())
        Broken(__LINE__, "PICでの不正な処理");
    const DictSymbol* s = static_cast<const DictSymbol*>(symbol);
    const bool w16 = s && orv_symbol_fits_16(s);
    /* a look-ahead (nothing entered) only measures: it leaves the marks */
    bool movi20 = false, no_movi20 = false;
    int32_t f = 0;
    if (p && opt_refine_notchange_movi20_for_shjumpsr && (p->GenFlags3 & GENFLAG3_NO_MOVI20)) {
        f = 0;
    } else if (p && s) {
        f = orv_pseudo_code_of_operand(s, p->Addr.AddrDisp, p->Reg3 != PS_NO_REG ? p->Reg3 : (uint32_t)PSR_R3);
        if (IsMovi20Form(f)) {
            const int32_t c = orv_symbol_address_class(s);
            const bool final_run = RF_Pass.stage == 3 && RF_Pass.sub == 0;
            if (!opt_refine_reform_movi20_of_addressload && ClassOf20Bits(c)) {
                movi20 = true;
            } else if (!final_run || !add) {
                RfLitTable* t = Table(w16, pending);
                if (RfLiteral* l = RF_find_literal(t, RFLIT_SYMBOL, 0, 0, symbol)) {
                    if (c == 20 && l->uses == 1) {
                        movi20 = true;
                        if (add)
                            l->uses = 2;
                    } else {
                        no_movi20 = true;
                    }
                } else {
                    /* the first call reserves the literal it may not need */
                    if (add)
                        RF_add_literal(t, RFLIT_SYMBOL, 0, 0, symbol);
                    movi20 = true;
                }
            } else {
                const RfLiteral* l = RF_find_literal(ServingTable(w16), RFLIT_SYMBOL, 0, 0, symbol);
                if (!l)
                    Broken(__LINE__, "リテラルデータが見つからない");
                movi20 = LiteralSpared(c, l->uses, w16, s);
            }
        }
    }
    /* a call the previous run gave its literal keeps it: the 20-bit form
     * would grow it after the branches around it were settled */
    if (p && RF_Pass.stage > 1 && !(p->GenFlags2 & GENFLAG2_MOVI20))
        movi20 = false;
    if (p && add) {
        SetMovi20(p, movi20);
        if (no_movi20)
            p->GenFlags3 |= GENFLAG3_NO_MOVI20;
    }
    if (movi20) {
        /* the 20-bit load, JSR or JMP and its delay slot */
        switch (f) {
        case KXMOVI20: case KXMOVI20S: return 8;
        case KXORI8S: case KXADDI8S: return 10;
        default: Broken(__LINE__, "即値演算選択の戻り値が不定"); return 0;
        }
    }
    if (add)
        RF_add_literal(Table(w16, pending), RFLIT_SYMBOL, 0, 0, symbol);
    /* the address load, JSR or JMP and its delay slot */
    return 6 + (count ? (w16 ? 2 : 4) : 0);
}

int32_t RF_map_literal_fits_16(void)
{
    if (opt_refine_maplit2byte_only_object && (!KX_Cominf || KX_Cominf->object_code != 1))
        return 0;
    if (opt_refine_nmaplit2byte || !Map_IsLoaded())
        return 0;
    const PseudoCode* p = PS_mgr_get_current();
    DictSymbol* s = const_cast<DictSymbol*>(SymbolOf(p));
    if (!s)
        return 0;
    uint32_t section = 0;
    const uint32_t where = Map_GetSymbolAddress(s, &section);
    if (!section)
        return 0;
    uint8_t kind = 0;
    uint32_t start = 0;
    Map_GetSectionEntry(section, &kind, &start);
    const int64_t a = (int64_t)p->Addr.AddrDisp + (int64_t)(int32_t)where;
    /* a sign-extended 16-bit address lies at either end of the address
     * space; the top end only holds data that does not run into code */
    const bool top = (int32_t)start < 0 && kind != 2;
    if (a < 0 && !top)
        return 0;
    return a >= -32768 && a <= 32768 - kMapMargin - 1 ? 1 : 0;
}

int32_t RF_map_address_range(const DictSymbol* symbol, int32_t value, int64_t* low, int64_t* high)
{
    if (opt_refine_maplit2byte_only_object && (!KX_Cominf || KX_Cominf->object_code != 1))
        return 0;
    if (!symbol || !Map_IsLoaded())
        return 0;
    uint32_t section = 0;
    const uint32_t where = Map_GetSymbolAddress(const_cast<DictSymbol*>(symbol), &section);
    if (!section)
        return 0;
    const int64_t a = (int64_t)(int32_t)where + value;
    *low = a - kMapMargin;
    *high = a + kMapMargin;
    return 1;
}

int32_t RF_same_map_section(const DictSymbol* a, const DictSymbol* b)
{
    a = Map_PlaceSymbol(a);
    b = Map_PlaceSymbol(b);
    return a && b && a->MapSectionNo != 0 && a->MapSectionNo == b->MapSectionNo ? 1 : 0;
}

int64_t RF_map_call_distance(const DictSymbol* callee, int32_t first_form_only)
{
    const DictSymbol* caller = RF_Pass.fsym;
    if (!caller || !callee || !RF_Pass.proc)
        return INT64_MAX;
    const int64_t mc = (int64_t)(int32_t)caller->MapAddress, me = (int64_t)(int32_t)callee->MapAddress;
    const int64_t s = RF_Pass.proc->pLocation, here = RF_Tables.loc[RF_Pass.section];
    /* backwards the call's own place inside the caller counts; forwards the
     * distance between the two starts is the larger of the candidates */
    if (me < mc || first_form_only)
        return (s - here) - mc - 4 + me;
    return me - mc;
}

int32_t RF_map_call_in_reach(void)
{
    if (opt_refine_nmapbrt_opt || Pic() || !Map_IsLoaded())
        return 0;
    const PseudoCode* p = PS_mgr_get_current();
    if (!p || p->Addr.AddrKind != ADDR_SYMBOL || !RF_Pass.proc)
        return 0;
    const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p->Addr.AddrLabel);
    if (!RF_same_map_section(RF_Pass.fsym, callee))
        return 0;
    const int64_t d = RF_map_call_distance(
        callee, opt_refine_map_branch_opt_width_of_branch_only_of_absolute_address_displacement ? 0 : 1);
    if (d < kMapMargin - 4096 || d > 4094 - kMapMargin)
        return 0;
    /* where the callee would lie in this unit's numbering */
    const int64_t location =
        (int64_t)RF_Pass.proc->pLocation - (int64_t)(int32_t)RF_Pass.fsym->MapAddress + (int64_t)(int32_t)callee->MapAddress;
    RfProc* entry = RF_add_proc(callee, (uint32_t)location, callee->MapSectionNo);
    entry->external = 1;
    return 1;
}
