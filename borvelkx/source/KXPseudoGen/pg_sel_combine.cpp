/*
 * Combined operations: a COMBINE statement holds two assignments that one
 * target instruction performs together, such as an access and the update of
 * its address register (post-increment loads, pre-decrement stores and their
 * reverse forms), the KXM multiple-register moves, a decrement and a test, or
 * the clear of the MAC registers.
 * The selector recognises which child is the access and which the update,
 * and emits the one instruction.  The update's change of the stack pointer
 * reaches the emitted record as its stack offset.
 */
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

#define PG_COMBINE_SOURCE "KXPseudoGen/combine_node"

[[noreturn]] static void CombineError(int line, const char* text)
{
    LogicalError(PG_COMBINE_SOURCE, line, 1, text, nullptr);
}

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

enum { COMBINE_SET_CONDITION = 9, COMBINE_CLEAR_MAC = 10, COMBINE_PARALLEL_DSP = 11 };

namespace {

struct SystemRow {
    int32_t reg;
    uint32_t load_post_increment, store_pre_decrement;
};
const SystemRow kSystem[] = {
    {PSR_SR, KXLDCSRP, KXSTCSRM},      {PSR_MACH, KXLDSMACHP, KXSTSMACHM}, {PSR_MACL, KXLDSMACLP, KXSTSMACLM},
    {PSR_PR, KXLDSPRP, KXSTSPRM},      {PSR_FPSCR, KXLDSFPSP, KXSTSFPSM},  {PSR_FPUL, KXLDSFPUP, KXSTSFPUM},
    {PSR_SSR, KXLDCSSRP, KXSTCSSRM},   {PSR_SPC, KXLDCSPCP, KXSTCSPCM},    {PSR_GBR, KXLDCGBRP, KXSTCGBRM},
    {PSR_VBR, KXLDCVBRP, KXSTCVBRM},   {PSR_SGR, NULL_PSCODE, KXSTCSGRM},  {PSR_DBR, KXLDCDBRP, KXSTCDBRM},
    {PSR_DSR, KXLDSDSRP, KXSTSDSRM},   {PSR_MOD, KXLDCMODP, KXSTCMODM},    {PSR_RS, KXLDCRSP, KXSTCRSM},
    {PSR_RE, KXLDCREP, KXSTCREM},
};
/* The DSP registers with a load and store of their own through a general register. */
struct DspRow {
    int32_t reg;
    uint32_t load_post_increment, store_pre_decrement;
};
const DspRow kDspSystem[] = {
    {PSR_X0, KXLDSX0P, KXSTSX0M}, {PSR_X1, KXLDSX1P, KXSTSX1M}, {PSR_Y0, KXLDSY0P, KXSTSY0M},
    {PSR_Y1, KXLDSY1P, KXSTSY1M}, {PSR_A0, KXLDSA0P, KXSTSA0M},
};

bool InMovsList(int32_t r) { return (r >= PSR_X0 && r <= PSR_M1) || r == PSR_A0G || r == PSR_A1G; }
bool In(int32_t r, int32_t a, int32_t b) { return r >= a && r <= b; }

/* One child of the COMBINE: its two sides and, for the update, its increment. */
struct Side {
    ILNode* target = nullptr;
    ILNode* value = nullptr;
    ILNode* register_side() const { return IsKind(target, IL_STORE) ? value : target; }
};

struct Update {
    bool immediate = false;
    PGImmediate k{};
    int32_t index = -1; /* an increment held in a register */
    int32_t stack_size = 0;
};

Update UpdateOf(const Side& s)
{
    Update u;
    ILNode* add = s.value;
    u.stack_size = IL_Word32(add, LIL_WORD_INT_ADD_STACK_SIZE);
    ILNode* k = IL_Op(add, 2);
    if (IsKind(k, IL_IMMEDIATE)) {
        u.immediate = true;
        u.k = PGImmediateValue(k);
    } else if (k) {
        u.index = pgOperandRegister(k, ATTR_UNSIGNED_INT_4, RTYPE_GENERAL);
    }
    return u;
}

int32_t RegisterOf(ILNode* n) { return pgOperandRegister(n, PGGetAttrCode(n), PGGetRegisterType(n)); }

uint32_t Attr(const Update& u) { return u.immediate && u.k.revise ? 2 : 0; }
uint32_t ExtraR0(const Update& u) { return u.immediate && u.k.revise ? (uint32_t)PSR_R0 : (uint32_t)PS_NO_REG; }

void Mark(PseudoCode* p, const ILNode* combine)
{
    if (p && Lil_GetField(combine, LF_IsRegSaveRestoreCode))
        p->GenFlags |= GENFLAG_SAVE_RESTORE;
}

PseudoCode* Emit2(uint32_t code, uint32_t attr, int32_t a, int32_t b)
{
    PsOperand o1, o2;
    return PS_emit(code, attr, PS_opnd_reg(&o1, (uint32_t)a), PS_opnd_reg(&o2, (uint32_t)b));
}
PseudoCode* Emit3(uint32_t code, uint32_t attr, int32_t a, int32_t b, uint32_t c)
{
    PsOperand o1, o2, o3;
    return PS_emit(code, attr, PS_opnd_reg(&o1, (uint32_t)a), PS_opnd_reg(&o2, (uint32_t)b), PS_opnd_reg(&o3, c));
}

/* A. A load followed by the increment of its address register. */
PseudoCode* LoadPostIncrement(ILNode* load, int32_t d, int32_t b, const Update& u)
{
    const int32_t size = Lil_GetField(load, LF_LoadByteSize);
    if (u.immediate && u.k.value < 0)
        CombineError(__LINE__, "the add-update of a load subtracts");
    if (Lil_GetField(load, LF_LoadIsBankReg)) {
        if (!In(d, PSR_R0, PSR_R7))
            CombineError(__LINE__, "an invalid bank register");
        return Emit2(KXLDCRNBANKP, Attr(u), d, b);
    }
    switch (PG_RegisterClass(d)) {
    case RCLASS_GENERAL:
        switch (size) {
        case 1: return Emit3(KXLOADBP, Attr(u), d, b, ExtraR0(u));
        case 2: return Emit3(KXLOADWP, Attr(u), d, b, ExtraR0(u));
        case 4: return Emit3(Lil_GetField(load, LF_LoadIsUnaligned) ? KXLOADUAP : KXLOADP, Attr(u), d, b, ExtraR0(u));
        default: CombineError(__LINE__, "an invalid access size");
        }
    case RCLASS_SINGLE:
        if (size != 4)
            CombineError(__LINE__, "an invalid access size");
        return Emit3(KXFLOADSP, Attr(u), d, b, ExtraR0(u));
    case RCLASS_DOUBLE: {
        /* a double popped as its two single halves, the lower address first */
        if (size != 8 || !u.immediate || u.k.value != 8)
            CombineError(__LINE__, "the add-update of a double load is not 8");
        const bool little = !lilTargetIsBigEndian();
        PS_set_stack_offset(u.stack_size / 2);
        Emit3(KXFLOADSP, Attr(u), little ? PGOddHalf(d) : PGEvenHalf(d), b, ExtraR0(u));
        PS_set_stack_offset(u.stack_size / 2);
        return Emit3(KXFLOADSP, Attr(u), little ? PGEvenHalf(d) : PGOddHalf(d), b, ExtraR0(u));
    }
    case RCLASS_CONTROL:
        for (const SystemRow& r : kSystem)
            if (r.reg == d && r.load_post_increment != NULL_PSCODE)
                return Emit2(r.load_post_increment, 0, d, b);
        CombineError(__LINE__, "an invalid system register");
    case RCLASS_DSP: {
        const bool x_bus = Lil_HasFlag23(load), y_bus = Lil_HasFlag24(load);
        auto by_increment = [&](uint32_t immediate_form, uint32_t index_form, int32_t index) {
            if (u.immediate && u.k.value == 2)
                return Emit2(immediate_form, Attr(u), d, b);
            if (!u.immediate && u.index == index)
                return Emit2(index_form, Attr(u), d, b);
            CombineError(__LINE__, "an invalid increment of a DSP load");
        };
        if (x_bus && In(b, PSR_R4, PSR_R5) && In(d, PSR_X0, PSR_X1))
            return by_increment(KXLOADXWP, KXLOADXWI, PSR_R8);
        if (y_bus && In(b, PSR_R6, PSR_R7) && In(d, PSR_Y0, PSR_Y1))
            return by_increment(KXLOADYWP, KXLOADYWI, PSR_R9);
        if (!x_bus && !y_bus && InMovsList(d) && In(b, PSR_R2, PSR_R5)) {
            if (size != 2 && size != 4)
                CombineError(__LINE__, "an invalid access size");
            if (u.immediate && (u.k.value == 2 || u.k.value == 4))
                return Emit2(size == 2 ? KXLOADSWP : KXLOADSP, Attr(u), d, b);
            if (!u.immediate && u.index == PSR_R8)
                return Emit2(size == 2 ? KXLOADSWI : KXLOADSI, Attr(u), d, b);
            CombineError(__LINE__, "an invalid increment of a DSP load");
        }
        if (!x_bus && !y_bus)
            for (const DspRow& r : kDspSystem)
                if (r.reg == d)
                    return Emit2(r.load_post_increment, Attr(u), d, b);
        CombineError(__LINE__, "an invalid DSP register");
    }
    default:
        CombineError(__LINE__, "a register of an unexpected class");
    }
}

/* B. A store followed by the increment of its address register. */
PseudoCode* StorePostIncrement(ILNode* store, int32_t v, int32_t b, const Update& u, int32_t stack_size)
{
    const int32_t size = Lil_GetField(store, LF_StoreByteSize);
    if (PG_RegisterClass(v) == RCLASS_DSP) {
        if (stack_size != 0)
            CombineError(__LINE__, "a DSP move that changes the stack");
        const bool x_bus = Lil_HasFlag23(store), y_bus = Lil_HasFlag24(store);
        auto by_increment = [&](uint32_t immediate_form, uint32_t index_form, int32_t index) {
            if (u.immediate && u.k.value == 2)
                return Emit2(immediate_form, Attr(u), b, v);
            if (!u.immediate && u.index == index)
                return Emit2(index_form, Attr(u), b, v);
            CombineError(__LINE__, "an invalid increment of a DSP store");
        };
        if (x_bus && In(b, PSR_R4, PSR_R5) && In(v, PSR_A0, PSR_A1))
            return by_increment(KXSTOREXWP, KXSTOREXWI, PSR_R8);
        if (y_bus && In(b, PSR_R6, PSR_R7) && In(v, PSR_A0, PSR_A1))
            return by_increment(KXSTOREYWP, KXSTOREYWI, PSR_R9);
        if (!x_bus && !y_bus && In(b, PSR_R2, PSR_R5) && InMovsList(v) && (size == 2 || size == 4)) {
            if (u.immediate && (u.k.value == 2 || u.k.value == 4))
                return Emit2(size == 2 ? KXSTORESWP : KXSTORESP, Attr(u), b, v);
            if (!u.immediate && u.index == PSR_R8)
                return Emit2(size == 2 ? KXSTORESWI : KXSTORESI, Attr(u), b, v);
        }
        CombineError(__LINE__, "an invalid DSP store with an increment");
    }
    if (!PG_IsKxmModel())
        CombineError(__LINE__, "not a DSP register");
    if (PG_RegisterClass(b) != RCLASS_GENERAL || v != PSR_R0 || !u.immediate)
        CombineError(__LINE__, "an invalid register for a reverse-stack instruction");
    if (u.k.revise)
        CombineError(__LINE__, "a reverse-stack instruction with revise");
    static const uint32_t codes[5] = {0, KXSTOREBP, KXSTOREWP, 0, KXSTORELP};
    if ((size != 1 && size != 2 && size != 4) || u.k.value != size)
        CombineError(__LINE__, "the add-update of a store is not its width");
    return Emit2(codes[size], 0, b, PSR_R0);
}

/* C. A decrement of the address register followed by a load. */
PseudoCode* LoadPreDecrement(ILNode* load, int32_t d, int32_t b, const Update& u, int32_t stack_size)
{
    const int32_t size = Lil_GetField(load, LF_LoadByteSize);
    if (In(b, PSR_R2, PSR_R5) && InMovsList(d) && u.immediate) {
        if (stack_size != 0)
            CombineError(__LINE__, "a DSP move that changes the stack");
        if (!((u.k.value == -2 || u.k.value == -4) && (size == 2 || size == 4)))
            CombineError(__LINE__, "the subtract-update of a load is neither -2 nor -4");
        return Emit2(size == 2 ? KXLOADSWM : KXLOADSM, Attr(u), d, b);
    }
    if (!PG_IsKxmModel())
        CombineError(__LINE__, "not a DSP register");
    if (PG_RegisterClass(b) != RCLASS_GENERAL || d != PSR_R0 || !u.immediate || u.k.revise)
        CombineError(__LINE__, "an invalid register for a reverse-stack instruction");
    static const uint32_t codes[5] = {0, KXLOADBM, KXLOADWM, 0, KXLOADLM};
    if ((size != 1 && size != 2 && size != 4) || u.k.value != -size)
        CombineError(__LINE__, "the subtract-update of a load is not its width");
    return Emit2(codes[size], 0, d, b);
}

/* D. A decrement of the address register followed by a store. */
PseudoCode* StorePreDecrement(ILNode* store, int32_t v, int32_t b, const Update& u)
{
    const int32_t size = Lil_GetField(store, LF_StoreByteSize);
    if (u.immediate && u.k.value > 0)
        CombineError(__LINE__, "the subtract-update of a store adds");
    switch (PG_RegisterClass(v)) {
    case RCLASS_GENERAL:
        switch (size) {
        case 1: return Emit3(KXSTOREBM, Attr(u), b, v, ExtraR0(u));
        case 2: return Emit3(KXSTOREWM, Attr(u), b, v, ExtraR0(u));
        case 4: return Emit3(KXSTOREM, Attr(u), b, v, ExtraR0(u));
        default: CombineError(__LINE__, "an invalid access size");
        }
    case RCLASS_SINGLE:
        if (size != 4)
            CombineError(__LINE__, "an invalid access size");
        return Emit3(KXFSTORESM, Attr(u), b, v, ExtraR0(u));
    case RCLASS_DOUBLE: {
        /* a double pushed as its two single halves, so that the half of the
         * higher address goes first (a variable argument, say) */
        if (size != 8 || !u.immediate || u.k.value != -8)
            CombineError(__LINE__, "the subtract-update of a double store is not -8");
        const bool little = !lilTargetIsBigEndian();
        PS_set_stack_offset(u.stack_size / 2);
        Emit3(KXFSTORESM, Attr(u), b, little ? PGEvenHalf(v) : PGOddHalf(v), ExtraR0(u));
        PS_set_stack_offset(u.stack_size / 2);
        return Emit3(KXFSTORESM, Attr(u), b, little ? PGOddHalf(v) : PGEvenHalf(v), ExtraR0(u));
    }
    case RCLASS_CONTROL:
        for (const SystemRow& r : kSystem)
            if (r.reg == v)
                return Emit2(r.store_pre_decrement, 0, b, v);
        CombineError(__LINE__, "an invalid system register");
    case RCLASS_DSP:
        if (In(b, PSR_R2, PSR_R5) && InMovsList(v) && u.immediate && (u.k.value == -2 || u.k.value == -4)) {
            if (size != 2 && size != 4)
                CombineError(__LINE__, "an invalid access size");
            return Emit2(size == 2 ? KXSTORESWM : KXSTORESM, Attr(u), b, v);
        }
        for (const DspRow& r : kDspSystem)
            if (r.reg == v)
                return Emit2(r.store_pre_decrement, Attr(u), b, v);
        CombineError(__LINE__, "an invalid DSP register");
    default:
        CombineError(__LINE__, "a register of an unexpected class");
    }
}

bool IsUpdateOf(const Side& s)
{
    return IsKind(s.value, IL_INT_ADD) && s.target && IL_Op(s.value, 1) && PGIsSameLeaf(IL_Op(s.value, 1), s.target);
}

/* A set-condition combination as the combining pass makes it, in the order
 * the two run: the decrement r = r + (-1), then T = TST(r, r) of the
 * decremented register.  That is what DT does. */
bool IsDecrementThenTest(const Side& decrement, const Side& test, int32_t t)
{
    ILNode* k = IsUpdateOf(decrement) ? IL_Op(decrement.value, 2) : nullptr;
    if (!IsKind(k, IL_IMMEDIATE) || IL_Op(decrement.value, 3))
        return false;
    const PGImmediate v = PGImmediateValue(k);
    if (v.value != -1 || v.revise != 0)
        return false;
    ILNode* c = test.value;
    return IsKind(c, IL_INT_COMP) && Lil_GetField(c, LF_IntCompType) == 8 && t == PSR_SR_T && IL_Op(c, 1) &&
           IL_Op(c, 2) && PGIsSameLeaf(IL_Op(c, 1), decrement.target) &&
           PGIsSameLeaf(IL_Op(c, 2), decrement.target);
}

/* --- Multiple-register moves ----------------------------------------------------------- */

bool HasMultiple(const Side& s) { return IsKind(s.target, IL_MULTIPLE) || IsKind(s.value, IL_MULTIPLE); }

/* The KXM moves of a run of general registers (and PR) to or from the stack,
 * combined with the stack pointer's update.  The low form moves R0 up to its
 * operand (R15 standing for PR, which comes with all of R0 to R14); the high
 * form moves its operand up to R14, and PR.  Which form and operand is read
 * off the registers the list names, so the children may come in either order
 * and the list may name every register or only the ends of the run. */
void MultipleMove(ILNode* node, const Side& first, const Side& second)
{
    const bool first_updates = IsKind(first.value, IL_INT_ADD) && !HasMultiple(first);
    const Side& update = first_updates ? first : second;
    const Side& access = first_updates ? second : first;
    if (!IsKind(update.value, IL_INT_ADD) || !HasMultiple(access))
        CombineError(__LINE__, "an invalid node combination");
    const bool load = IsKind(access.value, IL_MULTIPLE);
    ILNode* list = load ? access.target : access.value;
    if (!IsKind(list, IL_PAIR) || (load && IsKind(access.target, IL_MULTIPLE)))
        CombineError(__LINE__, "an invalid node combination");
    const Update u = UpdateOf(update);
    if (!u.immediate)
        CombineError(__LINE__, "a multiple-register move whose update is not an immediate");
    if (load && u.k.value < 0)
        CombineError(__LINE__, "the add-update of a multiple-register load subtracts");
    if (!load && u.k.value > 0)
        CombineError(__LINE__, "the subtract-update of a multiple-register store adds");
    int32_t low = PSR_R15, high = -1;
    bool pr = false;
    for (ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
        const int32_t r = RegisterOf(e);
        PGFreeRegister(r);
        if (r == PSR_PR) {
            pr = true;
        } else if (r >= PSR_R0 && r <= PSR_R14) {
            low = r < low ? r : low;
            high = r > high ? r : high;
        } else {
            CombineError(__LINE__, "a register that a multiple-register move cannot move");
        }
    }
    if (high < 0 && !pr)
        CombineError(__LINE__, "a multiple-register move without registers");
    const int32_t sp = RegisterOf(update.target);
    if (sp != PSR_R15)
        CombineError(__LINE__, "a multiple-register move that does not update R15");
    uint32_t code = NULL_PSCODE;
    int32_t operand = -1;
    if (low == PSR_R0) {
        if (pr && high != PSR_R14)
            CombineError(__LINE__, "a multiple-register move of PR and only some of R0 to R14");
        code = load ? KXLOADML : KXSTOREML;
        operand = pr ? PSR_R15 : high;
    } else {
        if (!pr || high != PSR_R14)
            CombineError(__LINE__, "a multiple-register move of a run that does not end with R14 and PR");
        code = load ? KXLOADMU : KXSTOREMU;
        operand = low;
    }
    PS_set_stack_offset(u.stack_size);
    PseudoCode* p = load ? Emit2(code, Attr(u), operand, PSR_R15) : Emit2(code, Attr(u), PSR_R15, operand);
    Mark(p, node);
}

/* --- Parallel DSP groups and repeat-loop ends ------------------------------------- */

enum ParallelClass { PC_INVALID, PC_OPERATION, PC_XMOVE, PC_YMOVE };

ParallelClass ClassOfParallel(uint32_t code)
{
    switch (code) {
    case KXPABSX: case KXPABSY: case KXPADD: case KXPADDC: case KXPAND: case KXPCLR: case KXPCMP: case KXPCOPYX:
    case KXPCOPYY: case KXPDECX: case KXPDECY: case KXPDMSBX: case KXPDMSBY: case KXPINCX: case KXPINCY:
    case KXPLDSMACH: case KXPLDSMACL: case KXPMULS: case KXPNEGX: case KXPNEGY: case KXPOR: case KXPRNDX:
    case KXPRNDY: case KXPSHA: case KXPSHAI: case KXPSHL: case KXPSHLI: case KXPSTSMACH: case KXPSTSMACL:
    case KXPSUB: case KXPSUBC: case KXPXOR:
        return PC_OPERATION;
    case KXLOADXW: case KXLOADXWP: case KXLOADXWI: case KXSTOREXW: case KXSTOREXWP: case KXSTOREXWI:
        return PC_XMOVE;
    case KXLOADYW: case KXLOADYWP: case KXLOADYWI: case KXSTOREYW: case KXSTOREYWP: case KXSTOREYWI:
        return PC_YMOVE;
    default:
        return PC_INVALID;
    }
}

/* An add or subtract followed by a multiply is one instruction of the unit. */
uint32_t MergedOperation(uint32_t first, uint32_t second)
{
    if (second != KXPMULS)
        return NULL_PSCODE;
    return first == KXPADD ? KXPADDPMULS : first == KXPSUB ? KXPSUBPMULS : NULL_PSCODE;
}

/* Up to one operation (or a merged pair), one X-bus move and one Y-bus move,
 * bracketed as one parallel instruction. */
void ParallelDspGroup(ILNode* node)
{
    PS_emit_para_start();
    PseudoCode* operation = nullptr;
    bool merged = false, x_move = false, y_move = false;
    for (ILNode* e = IL_ListFirst(node); e; e = IL_NextElement(e)) {
        if (IsKind(e, IL_LIL_ASSIGN))
            PGAssignNode(e);
        else if (IsKind(e, IL_COMBINE))
            PGCombineNode(e, nullptr);
        else
            CombineError(__LINE__, "an element of the parallel combine that is neither an assignment nor a combine");
        PseudoCode* last = PS_mgr_get_tail();
        const uint32_t code = last ? (uint32_t)last->Code : (uint32_t)NULL_PSCODE;
        bool valid = true;
        switch (ClassOfParallel(code)) {
        case PC_OPERATION:
            if (!operation) {
                operation = last;
            } else if (!merged && MergedOperation(operation->Code, code) != NULL_PSCODE) {
                operation->Code = MergedOperation(operation->Code, code);
                merged = true;
            } else {
                valid = false;
            }
            break;
        case PC_XMOVE: valid = !x_move; x_move = true; break;
        case PC_YMOVE: valid = !y_move; y_move = true; break;
        default: valid = false; break;
        }
        if (!valid)
            CombineError(__LINE__, "the combination of the children of the parallel combine is invalid");
    }
    PS_emit_para_end();
}

bool IsRepeatCounter(const ILNode* n)
{
    return (IsKind(n, IL_REG) || IsKind(n, IL_OPT_REG)) && PGRequiredRegNo(n) == PSR_KXSR_RC;
}

/* When the start of the repeat loop labelled start is one of the two
 * successors, the other one is the loop's exit. */
bool LoopExit(uint32_t start, const BranchInfo& info, BBlock* b0, BBlock* b1, BBlock** exit, uint32_t* exit_label)
{
    const PseudoCode* label = nullptr;
    for (const PseudoCode* p = PS_mgr_get_tail(); p && !label; p = p->Prev)
        if (PS_IsPseudoOp(p, PS_LABEL) && (uint32_t)p->Args[0] == start)
            label = p;
    if (!label)
        CombineError(__LINE__, "the DSP loop start label is not found");
    for (const PseudoCode* p = label->Next; p && p->Code == PS_PSEUDO_OP; p = p->Next) {
        if (!PS_IsPseudoOp(p, PS_LABEL))
            continue;
        BBlock* at = PG_label_block_of((uint32_t)p->Args[0]);
        if (at == b0) {
            *exit = b1;
            *exit_label = info.Label1;
            return true;
        }
        if (at == b1) {
            *exit = b0;
            *exit_label = info.Label0;
            return true;
        }
    }
    return false;
}

/* The end of a repeat loop: the counter's decrement and the branch back are
 * the unit's own; only a jump to the exit is added when the exit does not
 * follow. */
void DspRepeatEnd(ILNode* node, ILNode* c1, ILNode* c2, const BranchInfo* info)
{
    ILNode* sum = IsKind(c2, IL_LIL_ASSIGN) ? IL_Op(c2, 2) : nullptr;
    ILNode* step = IsKind(sum, IL_INT_ADD) ? IL_Op(sum, 2) : nullptr;
    if (!IsRepeatCounter(IL_Op(c1, 1)) || !IsRepeatCounter(IL_Op(c2, 1)) || !IsRepeatCounter(IL_Op(sum, 1)) ||
        !IsKind(step, IL_IMMEDIATE) || Lil_ImmediateValue(step) != -1)
        CombineError(__LINE__, "an invalid node combination");
    BBlock* b0 = info ? PG_label_block_of(info->Label0) : nullptr;
    BBlock* b1 = info ? PG_label_block_of(info->Label1) : nullptr;
    if (!b0 || !b1)
        CombineError(__LINE__, "the branch information of the DSP loop-end block is invalid");
    BBlock* exit = nullptr;
    uint32_t exit_label = 0;
    bool found = false;
    for (const PseudoCode* p = PS_mgr_get_tail(); p && !found; p = p->Prev)
        if (p->Code == KXLDRS)
            found = LoopExit(p->Addr.AddrLabel, *info, b0, b1, &exit, &exit_label);
    if (!found)
        CombineError(__LINE__, "the branch destination after the DSP loop end is not found");
    BBlock* own = PG_Walk.block ? PG_Walk.block : IL_GetBBlockOfNode(node);
    if (own && own->Sequence == exit)
        return;
    PsOperand o;
    PS_emit(KXJUMP, 0, PS_opnd_label(&o, exit_label, 0));
}

} // namespace

int32_t PGCombineNode(ILNode* node, BranchInfo* info)
{
    if (!IsKind(node, IL_COMBINE))
        CombineError(__LINE__, "a node of the wrong kind");
    const int32_t type = Lil_GetField(node, LF_CombineType);
    ILNode* c1 = IL_ListFirst(node);
    ILNode* c2 = c1 ? IL_NextElement(c1) : nullptr;
    if (type == COMBINE_PARALLEL_DSP) {
        ParallelDspGroup(node);
        return 0;
    }
    if (!c1 || !c2)
        CombineError(__LINE__, "a combined operation without its two children");
    if (IsKind(c1, IL_CONDITIONAL)) {
        DspRepeatEnd(node, c1, c2, info);
        return 0;
    }
    if (!IsKind(c1, IL_LIL_ASSIGN) || !IsKind(c2, IL_LIL_ASSIGN))
        CombineError(__LINE__, "the node names of the first and second children are invalid");
    const Side first{IL_Op(c1, 1), IL_Op(c1, 2)};
    const Side second{IL_Op(c2, 1), IL_Op(c2, 2)};
    if (PG_IsKxmModel() && ((IsKind(first.value, IL_INT_ADD) && HasMultiple(second)) ||
                            (IsKind(second.value, IL_INT_ADD) && HasMultiple(first)))) {
        MultipleMove(node, first, second);
        return 0;
    }
    const int32_t r2 = RegisterOf(second.register_side());
    const int32_t r1 = RegisterOf(first.register_side());
    PseudoCode* p = nullptr;
    auto access = [&](ILNode* memory_node, const Update& u) {
        PS_Emitter.mem_access_mark = PGAccessMarkOf(IL_Op(memory_node, 3));
        if (IL_Op(memory_node, 3))
            PGMakeAccessComment(IL_Op(memory_node, 3));
        PS_set_stack_offset(u.stack_size);
    };
    /* The children stand in the order the instruction performs them, as LIL
     * generation and the allocator build them: a push is the decrement and
     * then the store, a pop the load and then the increment. */
    if (IsKind(first.value, IL_LOAD) && IsUpdateOf(second)) {
        const Update u = UpdateOf(second);
        access(first.value, u);
        p = LoadPostIncrement(first.value, r1, r2, u);
    } else if (IsUpdateOf(first) && IsKind(second.value, IL_LOAD)) {
        const Update u = UpdateOf(first);
        access(second.value, u);
        p = LoadPreDecrement(second.value, r2, r1, u, u.stack_size);
    } else if (IsUpdateOf(first) && IsKind(second.target, IL_STORE)) {
        const Update u = UpdateOf(first);
        access(second.target, u);
        p = StorePreDecrement(second.target, r2, r1, u);
    } else if (IsKind(first.target, IL_STORE) && IsUpdateOf(second)) {
        const Update u = UpdateOf(second);
        access(first.target, u);
        p = StorePostIncrement(first.target, r1, r2, u, u.stack_size);
    } else if (IsUpdateOf(second) && IsKind(first.value, IL_INT_COMP)) {
        if (PG_ProcessorKind() == 0)
            CombineError(__LINE__, "a decrement and test on a model without one");
        PS_set_stack_offset(UpdateOf(second).stack_size);
        PsOperand o;
        p = PS_emit(KXDT, 0, PS_opnd_reg(&o, (uint32_t)r2));
    } else if (type == COMBINE_SET_CONDITION && IsKind(second.value, IL_INT_COMP)) {
        if (IsDecrementThenTest(first, second, r2) && PG_ProcessorKind() != 0) {
            PS_set_stack_offset(UpdateOf(first).stack_size);
            PsOperand o;
            p = PS_emit(KXDT, 0, PS_opnd_reg(&o, (uint32_t)r1));
        } else {
            /* another step, a test of another register, or a model
             * without DT: the two statements, in their order, do the same */
            PGAssignNode(c1);
            PGAssignNode(c2);
            return 0;
        }
    } else if (type == COMBINE_CLEAR_MAC) {
        p = PS_emit(KXCLRMAC, 0, nullptr);
    } else {
        CombineError(__LINE__, "the combination of the children is invalid");
    }
    Mark(p, node);
    PS_Emitter.mem_access_mark = 0;
    return 0;
}
