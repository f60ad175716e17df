/*
 * Branch and call spans, and the literal loads sized with them.  Stage 1
 * reserved every branch's long form; stage 2 and the two runs of stage 3 give
 * each branch the shortest form that reaches its target, measured from the
 * branch's address + 4 (the displacement base of a KX branch).  A target
 * ahead is taken at its previous-stage location less the bytes this stage
 * has already saved before the branch, so the estimate never falls short of
 * the final distance.  The literal of a long form goes into the pool that
 * follows the branch, the one stage 1 placed for it.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Works out how many bytes the current branch, call or literal-load record takes, and records what
// its chosen form needs. The exported sizing functions go through Size, which takes the stream's
// current record and hands it to the routine for its code. That routine measures the target
// against the location and saved bytes of the section in RF_Pass, so the caller must set the
// current record and these counters first. Stage 3 runs a preliminary pass before the final one;
// the final one alone moves PIC base labels and inserts skip labels, so it must see each branch
// once.
#define RF_BRANCH_SOURCE "KXrefine/cpabrefine"

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_BRANCH_SOURCE, line, 1, text, nullptr); }

/* Reach of the KX branch displacements, in bytes from the branch's address + 4:
 * BRA and BSR take 12 signed bits, BT and BF 8, both scaled by 2. */
constexpr int32_t kBraLow = -4096, kBraHigh = 4094;
// A BT at address 1000 measures from 1004, so it reaches 748 to 1258.
constexpr int32_t kBccLow = -256, kBccHigh = 254;

uint32_t Here() { return RF_Tables.loc[RF_Pass.section]; }
uint32_t Saved() { return RF_Tables.saved[RF_Pass.section]; }
bool Pic() { return KX_Option_Is_Pic() != 0; }
/* JSR/N and RTS/N exist only on the KX-M models. */
bool NoDelayForms()
{
    return opt_refine_nodelayOpUse && MD_CpuRecordIsKxm();
}
bool SlotFilled(const PseudoCode* p) { return (p->RefineFlags[3] & RFF_SLOT_FILLED) != 0; }
bool Align4Mode() { return RF_function_mode() == 1; }

// d counts only while same_section holds: locations are kept per section, so a difference across
// two sections is no distance. Callers test the flag before the range.
struct Target {
    int32_t d;
    bool same_section;
};

Target LabelTarget(uint32_t label)
{
    RfLocation* l = RF_find_location(label);
    if (!l)
        Broken(__LINE__, "ラベルテーブルが見つからない");
    l->referenced = 1;
    // Widened to 64 bits before subtracting, so that a target behind the branch gives a negative
    // distance instead of an unsigned wrap.
    const int64_t here = Here(), t = l->location;
    // With the branch at 100, a target last placed at 120 and 6 bytes saved so far, the distance
    // is 120 - 6 - 100 - 4 = 10. A target behind already has its location from this stage, so
    // nothing is taken off.
    const bool ahead = RF_Pass.stage == 2 ? t > here + 2 : t > here;
    const int64_t d = ahead ? t - (int64_t)Saved() - here - 4 : t - here - 4;
    return Target{(int32_t)d, l->section == RF_Pass.section};
}

void LabelLiteral(PseudoCode* p)
{
    if (Pic())
        RF_add_literal(RF_Pass.pool32, RFLIT_LABEL_DIFF, (uint32_t)p->Addr.AddrLabel, p->Addr.AddrLabel2, nullptr);
    else
        RF_add_literal(RF_Pass.pool32, RFLIT_LABEL, (uint32_t)p->Addr.AddrLabel, 0, nullptr);
}

bool InBra(int32_t d) { return d >= kBraLow && d <= kBraHigh; }

/* A long form's flags and PIC base label; m is the base label's offset. */
void LongForm(PseudoCode* p, bool stage3, bool final_run, int32_t m, bool absolute_flag)
{
    // The literal is requested in stage 2 as well, so the pool is filled on each run; flags and
    // the base label wait for stage 3. A far label call passes absolute_flag as false and so gets
    // no RFF_LONG.
    LabelLiteral(p);
    if (!stage3)
        return;
    if (Pic()) {
        p->RefineFlags[3] |= RFF_PIC_LONG;
        // Done in the final run alone, when the branch's own address no longer shifts.
        if (final_run)
            RF_move_branch_label(m);
    } else if (absolute_flag) {
        p->RefineFlags[3] |= RFF_LONG;
    }
}

// Gives the inverted short branch of a medium or long form its landing place. The new label's
// number is kept in the branch's Imm.
void InsertSkipLabel(PseudoCode* p)
{
    const uint32_t label = RF_new_label();
    p->Imm = (int32_t)label;
    PseudoCode* after = p->Next;
    // A filled slot's instruction is the record right behind the branch and belongs to it, so the
    // label must go beyond it.
    if (!opt_refine_ndelay && SlotFilled(p) && after)
        after = after->Next;
    PS_mgr_set_current_to(after);
    PseudoCode* l = PS_emit_label_ex(label, 0, 0); /* with its block end */
    l->Args[4] = 0;
    RF_add_location(label, RF_Pass.section, Here() + 4, l, 1, 0);
    // Back to the branch, because the functions here take their record from the current position.
    PS_mgr_set_current_to(p);
}

int32_t ConditionalSize(PseudoCode* p, bool stage3, bool final_run)
{
    // Stage 3 sizes the record twice; without clearing, a form chosen by the preliminary run would
    // stay flagged beside the final one.
    if (stage3)
        p->RefineFlags[3] &= (uint8_t)~(RFF_LONG | RFF_SHORT_COND | RFF_PIC_LONG);
    const Target t = LabelTarget((uint32_t)p->Addr.AddrLabel);
    const bool fpu = (p->GenFlags & GENFLAG_FPU_BRANCH) != 0;
    // Shifts the window of the medium form: -4092 to 4096 with a filled slot or an FPU branch,
    // -4094 to 4094 otherwise.
    const int32_t e = SlotFilled(p) || fpu ? 2 : 0;
    int32_t size;
    bool medium_or_long = true, pic_long = false;
    if (t.same_section && t.d >= kBccLow && t.d <= kBccHigh) {
        size = 2;
        medium_or_long = false;
        if (stage3)
            p->RefineFlags[3] |= RFF_SHORT_COND;
    } else if (t.same_section && t.d >= e - 4094 && t.d <= e + 4094) {
        size = 6;
    } else {
        size = 8;
        pic_long = Pic();
        LongForm(p, stage3, final_run, SlotFilled(p) || fpu ? 4 : 2, true);
    }
    // Estimates allow 2 bytes for padding, so a medium form counts 8 until the final run counts it
    // as 6. The PIC long form gets no such allowance.
    if (medium_or_long && !pic_long && opt_refine_align_4byte_in_branch_address && Align4Mode() && !final_run)
        size += 2;
    // An FPU branch saves these 2 bytes only when its slot is filled and opt_refine_ndelay is off:
    // in short reach it takes 4 bytes with an empty slot, 2 with a filled one.
    if (fpu && (opt_refine_ndelay || !SlotFilled(p)))
        size += 2;
    // Left to the final run, since each earlier run would add one more label record to the stream.
    if (final_run && medium_or_long)
        InsertSkipLabel(p);
    return size;
}

int32_t JumpSize(PseudoCode* p, bool stage3, bool final_run)
{
    if (stage3)
        p->RefineFlags[3] &= (uint8_t)~(RFF_LONG | RFF_PIC_LONG);
    const Target t = LabelTarget((uint32_t)p->Addr.AddrLabel);
    int32_t size;
    if (t.same_section && InBra(t.d)) {
        size = 4;
    } else {
        size = 6;
        LongForm(p, stage3, final_run, 0, true);
    }
    // Both sizes include the slot. A filled slot holds a record that counts its own 2 bytes, so a
    // near jump drops from 4 to 2 and a far one from 6 to 4.
    if (!opt_refine_ndelay && SlotFilled(p))
        size -= 2;
    return size;
}

/* Within BSR reach, keeping the margin that a map-based distance needs because
 * the next link may move the code. */
bool InCallReach(int64_t d, int32_t margin) { return d >= margin - 4096 && d <= 4094 - margin; }

int32_t FunctionCallSize(PseudoCode* p, bool stage3, bool final_run)
{
    const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p->Addr.AddrLabel);
    const RfProc* proc = RF_find_proc(callee);
    bool short_form = false;
    if (proc) {
        const int64_t here = Here(), t = proc->pLocation;
        const bool ahead = t > here + 2 && !proc->external;
        int64_t d = ahead ? t - (int64_t)Saved() - here - 4 : t - here - 4;
        /* an outside callee is judged by the previous link's map, with the
         * margin the next link may move it by */
        const bool by_map = proc->external && RF_same_map_section(RF_Pass.fsym, callee);
        if (by_map && opt_refine_map_branch_opt_width_of_branch_only_of_absolute_address_displacement)
            d = RF_map_call_distance(callee, 0);
        const int32_t margin = proc->external ? 680 : 0;
        const bool near = proc->section == RF_Pass.section && !proc->external;
        // Stage 2 accepts a map-based distance at once. Stage 3 does so only under the option or
        // in the final run; until then such a call is sized long. With the margin of 680 the reach
        // shrinks to -3416 to 3414.
        if (!stage3)
            short_form = (proc->section == RF_Pass.section || by_map) && InCallReach(d, margin);
        else if (near)
            short_form = InCallReach(d, 0);
        else if (by_map && (opt_refine_map_branch_opt_always_kx_main || final_run))
            short_form = InCallReach(d, 680);
    } else if (opt_refine_map_branch_opt_always_kx_main || final_run) {
        short_form = RF_map_call_in_reach() != 0;
    }
    // The size of this form does not depend on the distance. CallSize exempts it from the slot
    // deduction, so 4 or 2 is returned unchanged.
    if (p->Code == KXJUMSRNIDISP) {
        if (!stage3)
            return 4;
        return 2;
    }
    int32_t size;
    if (short_form) {
        size = 4;
        if (stage3)
            p->RefineFlags[3] |= RFF_SHORT_CALL;
    } else if (Pic()) {
        size = 6;
        RF_add_literal(RF_Pass.pool32, RFLIT_SYMBOL_DIFF, 0, p->Addr.AddrLabel2, callee);
        if (stage3) {
            p->RefineFlags[3] |= RFF_PIC_LONG;
            if (final_run)
                RF_move_branch_label(0);
        }
    } else {
        size = RF_call_target_load_size(callee, 1, 0, 0);
        // The code is changed in stage 2 only; stage 3 finds KXJUMSRN already in place and just
        // takes off the 2 bytes of the missing slot. The slot must be empty, as an instruction
        // moved there would otherwise run after the call returns.
        if (NoDelayForms() && p->Code == KXJUMPSR && !SlotFilled(p) && !stage3) {
            p->Code = KXJUMSRN;
            size -= 2;
        } else if (p->Code == KXJUMSRN && NoDelayForms()) {
            size -= 2;
        }
    }
    return size;
}

int32_t CallSize(PseudoCode* p, bool stage3, bool final_run)
{
    if (stage3)
        p->RefineFlags[3] &= (uint8_t)~(RFF_SHORT_CALL | RFF_PIC_LONG);
    int32_t size;
    if (p->Reg2 != PS_NO_REG) {
        if (p->Code == KXJUMSRNIDISP)
            Broken(__LINE__, "TBR呼び出しにレジスタが割り付けられている");
        // The target is already in a register, so no literal is needed: 4 bytes with the slot, 2
        // for the form without one.
        if (NoDelayForms() && p->Code == KXJUMPSR && !SlotFilled(p) && RF_Pass.stage == 2)
            p->Code = KXJUMSRN;
        size = p->Code == KXJUMSRN && NoDelayForms() && !SlotFilled(p) ? 2 : 4;
    } else if (p->Addr.AddrKind == ADDR_LABEL) {
        const Target t = LabelTarget((uint32_t)p->Addr.AddrLabel);
        if (t.same_section && InBra(t.d)) {
            if (p->Code == KXJUMSRNIDISP && stage3)
                Broken(__LINE__, "ラベルへのTBR呼び出し");
            size = 4;
        } else {
            if (NoDelayForms() && p->Code == KXJUMPSR && !SlotFilled(p) && RF_Pass.stage == 2)
                p->Code = KXJUMSRN;
            size = p->Code == KXJUMSRN ? 4 : 6;
            LongForm(p, stage3, final_run, 0, false);
        }
    } else if (p->Addr.AddrKind == ADDR_SYMBOL) {
        size = FunctionCallSize(p, stage3, final_run);
    } else {
        Broken(__LINE__, "不正なオペランド種別");
    }
    // Applies to all three operand kinds above; for example, a far label call with a filled slot
    // goes from 6 to 4.
    if (!opt_refine_ndelay && SlotFilled(p) && p->Code != KXJUMSRNIDISP)
        size -= 2;
    return size;
}

int32_t LoadSize(PseudoCode* p, bool stage3, int32_t preliminary)
{
    switch (p->Code) {
    case KXMOVIF:
        RF_add_literal(RF_Pass.pool32, RFLIT_INT, (uint32_t)p->Imm, 0, nullptr);
        return 4;
    case KXMOVA:
        if (p->Addr.AddrKind == ADDR_LABEL) {
            // A label without a location entry is tolerated here, unlike in LabelTarget, because
            // the size does not depend on it.
            if (RfLocation* l = RF_find_location((uint32_t)p->Addr.AddrLabel))
                l->referenced = 1;
        } else {
            RF_add_symbol_literal(reinterpret_cast<const void*>(p->Addr.AddrLabel), RF_Pass.pool32);
            if (stage3 && p->Addr.AddrKind == ADDR_SYMBOL)
                RF_note_literal_section_use();
        }
        return 2;
    case KXLOADWPC: case KXLOADPC:
        if (!stage3)
            Broken(__LINE__, "通らないはずの経路");
        if (p->GenFlags2 & GENFLAG2_MOVI20)
            Broken(__LINE__, "不正な疑似コード(MOVI20)");
        RF_add_symbol_literal(reinterpret_cast<const void*>(p->Addr.AddrLabel),
                              p->Code == KXLOADWPC ? RF_Pass.pool16 : RF_Pass.pool32);
        // Size returns straight from this function without storing a size, so the load stores its
        // own in the preliminary run.
        if (preliminary)
            p->Reg5 = 2;
        RF_note_literal_section_use();
        return 2;
    // Zero tells the caller that this code is not sized here; the record is left untouched.
    default: return 0;
    }
}

int32_t Size(uint32_t code, bool stage3, int32_t preliminary)
{
    PseudoCode* p = PS_mgr_get_current();
    const bool final_run = stage3 && !preliminary;
    int32_t size;
    switch (code) {
    case KXJUMPF: case KXJUMPT: size = ConditionalSize(p, stage3, final_run); break;
    case KXJUMP: size = JumpSize(p, stage3, final_run); break;
    case KXJUMPSR: case KXJUMSRN: case KXJUMSRNIDISP: case KXJMPTIL: size = CallSize(p, stage3, final_run); break;
    default: return LoadSize(p, stage3, preliminary);
    }
    // The final run leaves Reg5 alone, so it still holds the preliminary size of the branch.
    if (!final_run)
        p->Reg5 = (uint16_t)size;
    return size;
}

}  // namespace

int32_t RF_size_branch_stage2(uint32_t code) { return Size(code, false, 1); }

int32_t RF_size_branch_stage3(uint32_t code, int32_t preliminary) { return Size(code, true, preliminary); }

void RF_enter_branch_label_here(void)
{
    PseudoCode* p = PS_mgr_get_current();
    RF_add_location(p->Addr.AddrLabel2, RF_Pass.section, Here(), p, 1, 0);
}

void RF_move_branch_label(int32_t m)
{
    PseudoCode* p = PS_mgr_get_current();
    RfLocation* l = RF_find_location(p->Addr.AddrLabel2);
    if (!l)
        Broken(__LINE__, "ラベルテーブルが見つからない");
    // The base label was entered at the branch itself. An offset of 4 puts it at the branch's
    // address + 6, an offset of 0 at + 2.
    l->location = Here() + 2 + (uint32_t)m;
    l->referenced = 1;
}

// Looks at the immediate next record only, whatever its kind, and answers 2 at the end of the
// stream.
int32_t RF_next_insn_size(void)
{
    const PseudoCode* p = PS_mgr_get_current();
    const PseudoCode* n = p ? p->Next : nullptr;
    if (!n)
        return 2;
    return RF_is_32bit_class(RF_class_of(n)) ? 4 : 2;
}
