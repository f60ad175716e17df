/*
 * Members of structures packed to bytes in the spill code.  Such a member may
 * lie at any address, while the 2-, 4- and 8-byte transfers need aligned
 * ones.  Here: which accesses need the packed handling and whether the
 * unaligned-access runtime routines carry them; the load and store of such a
 * member, which hands the bytes to the packed-member expansion of LIL
 * generation (its statements are redirected to the point of the access) or
 * calls the runtime routine; and the two expansions that the rewriting of
 * references asks for at the points the packed-access step linked: a
 * structure copied into another one (byte by byte, or by _slow_mvn), and a
 * constant stored byte by byte into one.
 */
#include <cstring>

#include <functional>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_spill_packed.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "cmn/cominf.h"

namespace {

using Place = PackedPlace;
using Sequence = PackedSequence;

[[noreturn]] void packed_error(int line, const char* text)
{
    LogicalError("KXLOPT/ALLOC/KX_make_node", line, 1, text, nullptr);
}

bool double_fpu(void) { return MD_CpuHasDoubleFpu() || opt_lopt_use_double_type_fpu_register != 0; }
bool by_runtime(void) { return KX_Cominf && KX_Cominf->unaligned == 2; }
bool little_endian(void) { return !lilTargetIsBigEndian(); }

DictSymbol* symbol_of(const RA_Variable& v)
{
    DictSymbol* s = v.leaf ? RA_SymbolOfLeaf(v.leaf) : nullptr;
    while (s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol)
        s = s->DefinedSymbol;
    return s;
}

ILNode* temp_of(int32_t attr)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, attr);
    lilSetNodeRegister(t, 0);
    return t;
}
ILNode* temp32(void) { return temp_of(ATTR_SIGNED_INT_4); }

} // namespace

ILNode* insertByMode(ILNode* anchor, BBlock* block, uint32_t kind_bits, ILNode* stmt, ILNode* after, int32_t mode)
{
    if (after) {
        BBlock_InsertStmt(after, stmt, IL_GetBBlockOfNode(after), 0);
    } else {
        int32_t m = mode;
        if (m == 2 || m == 3)
            m = (kind_bits & 2u) ? 2 : 3;
        ILNode* head = anchor ? IL_GetStmtHead(anchor) : nullptr;
        ILNode* at = head ? IL_Op(head, 1) : anchor;
        if ((m == 2 || m == 3 || m == 4) && !at)
            packed_error(__LINE__, "the anchor of spill code is not a statement");
        if (m == 0) {
            at = block->Stmt && IL_ListFirst(block->Stmt) ? IL_Op(IL_ListFirst(block->Stmt), 1) : nullptr;
            BBlock_InsertStmt(at, stmt, block, 1);
        } else if (m == 1) {
            BBlock_InsertStmt(nullptr, stmt, block, 0);
        } else {
            insertStmtKeepLine(at, stmt, IL_GetBBlockOfNode(at), m != 3 ? 1 : 0);
        }
    }
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
    return stmt;
}

void PackedSequence::add(ILNode* stmt)
{
    insertByMode(anchor, block, kind_bits, stmt, last, mode);
    if (!first)
        first = stmt;
    last = stmt;
    if (walk)
        walkStatementForBuilder(stmt);
}

/* A frame variable: the stack pointer and the symbol's frame location. */
PackedPlace packedStackBase(int32_t var_no, DictSymbol* s, PackedSequence& seq)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    Place p{temp32(), 0, 0};
    seq.add(raAssign(IL_CopyNode(p.base), raTypedOp(IL_INT_COPY, RA_TypeInt32, raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE))));
    if (s->Location == LOC_IN_REGISTER || (opt_lopt_kx_autolocation && s->Location == LOC_NO_FRAME_SLOT)) {
        const int32_t boundary = (v.ByteSize + 3) & ~3;
        s->Location = Loc_AllocStack(v.ByteSize, boundary < 4 ? 4 : boundary);
    }
    p.offset = s->Location;
    if ((v.VarAttr & 0x80) && !(v.VarAttr & 0x80000))
        p.revise = 2;
    if (v.VarAttr & 0x100000) {
        p.offset -= 4 * Lopt_FrameLocDelta;
        p.revise = 2;
    }
    RA_SpUsedOtherwise = 1;
    return p;
}

namespace {

ILNode* gbr_copy(void)
{
    return raTypedOp(IL_SPECIAL_COPY, RA_TypeInt32, makeRegLeaf(false, regTableRegNoOfCode(RA_CODE_GBR, nullptr), RA_ID_WHOLE));
}

/* A new base temporary loaded with an address constant. */
ILNode* address_temp(PackedSequence& seq, ILNode* constant)
{
    ILNode* base = temp32();
    seq.add(raAssign(IL_CopyNode(base), raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, constant)));
    return base;
}

} // namespace

/* A static or external variable: the address choices of its ordinary access,
 * each ending in a base temporary of its own.  Under -gbr=user a variable of a
 * GBR section is GBR plus its offset there; under -gbr=auto one within GBR's
 * reach is GBR with its offset as displacement; near a base the address map
 * chose, that base's address; otherwise its own address. */
PackedPlace packedStaticBase(int32_t var_no, DictSymbol* s, PackedSequence& seq)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    if (!raSymbolAtFixedAddress(s)) {
        if (KX_Option_Is_GbrUser() && raSymbolGbrBased(s)) {
            ILNode* base = temp32();
            seq.add(raAssign(IL_CopyNode(base), gbr_copy()));
            ILNode* offset = lilMakeAddressConst(s, 0, 0);
            Lil_SetField(offset, LF_LilConstIsOffsetFromGBR, 1);
            ILNode* k = address_temp(seq, offset);
            seq.add(raAssign(IL_CopyNode(base), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(base), IL_CopyNode(k))));
            return PackedPlace{base, 0, 0};
        }
        uint32_t map_base = 0;
        DictSymbol* base_symbol = nullptr;
        int32_t base_offset = 0, d = 0;
        const bool on_gbr = Map_GetBaseAccess(s, &map_base, &base_symbol, &base_offset, &d, 0, raSpillAccessAttr(v)) != 0;
        if (base_symbol && base_symbol->MapSectionNo != 0) {
            if (on_gbr && KX_Option_Is_GbrAuto()) {
                if (canUseGbrAccess(var_no)) {
                    ILNode* base = temp32();
                    seq.add(raAssign(IL_CopyNode(base), gbr_copy()));
                    if (v.ByteSize > 0 && d / v.ByteSize > 15)
                        RA_GbrAccessSeen = 1;
                    return PackedPlace{base, d, 0};
                }
            } else if (opt_lopt_use_agbrrel) {
                return PackedPlace{address_temp(seq, lilMakeAddressConst(base_symbol, (uint32_t)base_offset, 0)), d, 0};
            }
        }
    }
    ILNode* assignment = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* address = raSymbolAtFixedAddress(s) && opt_lopt_set_const_value_for_pragma_address
                          ? makeAddressLoadOfValue(assignment, raFixedAddressOf(s), ATTR_POINTER)
                          : makeAddressLoadOfSymbol(assignment, s, 1);
    ILNode* base = temp32();
    seq.add(assignment);
    seq.add(raAssign(IL_CopyNode(base), raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyNode(address))));
    /* through the outermost aggregate's address the member lies at its offset */
    const int32_t at = raSymbolAtFixedAddress(s) && opt_lopt_set_const_value_for_pragma_address
                           ? -1
                           : raAggregateBaseDisplacement(s, 1, raSpillAccessAttr(v));
    return PackedPlace{base, at >= 0 ? at : 0, 0};
}

namespace {

Place base_of(int32_t var_no, Sequence& seq, bool fold)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    DictSymbol* s = symbol_of(v);
    if (!s)
        packed_error(__LINE__, "a packed variable without its symbol");
    Place p;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF: case CLASS_EXTERN_DECL: case CLASS_FORMAL_EXTERN: case CLASS_COMMON_DEF: case CLASS_STATIC:
        p = packedStaticBase(var_no, s, seq);
        break;
    case CLASS_AUTO: case CLASS_REGISTER:
        p = packedStackBase(var_no, s, seq);
        break;
    default: packed_error(__LINE__, "a packed variable of a storage class other than external, static or auto");
    }
    if (fold && (p.offset != 0 || p.revise != 0)) {
        /* the byte displacements start from the variable itself */
        ILNode* k = temp32();
        seq.add(raAssign(IL_CopyNode(k), raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, lilMakeLilConst((uint32_t)p.offset, p.offset < 0 ? 0xFFFFFFFFu : 0u, ATTR_SIGNED_INT_4))));
        if (p.revise) {
            ILNode* zero = raImmediate(0);
            Lil_SetField(zero, LF_NeedRevise, p.revise);
            seq.add(raAssign(IL_CopyNode(k), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(k), zero)));
        }
        seq.add(raAssign(IL_CopyNode(p.base), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(p.base), IL_CopyNode(k))));
        p.offset = 0;
        p.revise = 0;
    }
    return p;
}

ILNode* byte_access(int32_t kind, const ILNode* base, int32_t displacement, bool pre_decrement)
{
    ILNode* n = IL_NewNode(kind);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_1);
    raSetOp(n, 1, IL_CopyNode(base));
    raSetOp(n, 2, raImmediate(displacement));
    if (kind == IL_LOAD) {
        Lil_SetField(n, LF_LoadByteSize, 1);
        Lil_SetField(n, LF_IsSignExtended, 1);
    } else {
        /* a pre-decrement store is the store of its COMBINE */
        (void)pre_decrement;
        Lil_SetField(n, LF_StoreByteSize, 1);
    }
    return n;
}

/* The data-flow reference of a byte of a packed variable, when tracked. */
void attach_ref(ILNode* access, int32_t var_no, bool use)
{
    if (!Analyze_RefPointsActive)
        return;
    const RA_Variable& v = RA_VariableTable[var_no];
    if (Object* o = v.leaf ? Get_Object_Of_Node(v.leaf) : nullptr)
        raSetOp(access, 3, Make_Ref_Node_Of_Object(o, use ? REF_USE : REF_DEFINE));
}

} // namespace

int32_t packedAccessAttrCode(int32_t var_no)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    switch (raVarType(v)) {
    case 0: return v.ByteSize == 2 ? ATTR_SIGNED_INT_2 : v.ByteSize == 4 ? ATTR_SIGNED_INT_4 : ATTR_OTHER;
    case 1: return ATTR_FLOAT_4;
    case 2: return double_fpu() && by_runtime() ? ATTR_FLOAT_8 : ATTR_OTHER;
    case 6: return v.ByteSize == 2 ? ATTR_SIGNED_FIXED_2 : v.ByteSize == 4 ? ATTR_SIGNED_FIXED_4 : ATTR_OTHER;
    case 7: return ATTR_SIGNED_ACCUM_4;
    case 8: return ATTR_SIGNED_ACCUM_8;
    case 3: case 4: case 5: return ATTR_OTHER;
    default: packed_error(__LINE__, "the type is strange");
    }
}

bool usePackedRuntime(int32_t attr, uint32_t kind_bits)
{
    if (!by_runtime())
        return false;
    if (!(kind_bits & 2u))
        return true;
    /* models 11 to 13 load 4-byte unaligned values with one instruction */
    const bool unaligned_load = MD_CpuHasFpchg();
    return !unaligned_load || attr == ATTR_SIGNED_INT_2 || attr == ATTR_SIGNED_FIXED_2 ||
           (attr == ATTR_FLOAT_8 && double_fpu());
}

bool isDspTypeCompatible(const ILNode* x, const ILNode* y)
{
    const int32_t a = lilGetNodeAttr(x), b = lilGetNodeAttr(y);
    auto fixed = [](int32_t t) { return t == ATTR_SIGNED_FIXED_2 || t == ATTR_SIGNED_FIXED_4; };
    auto accum = [](int32_t t) { return t == ATTR_SIGNED_ACCUM_4 || t == ATTR_SIGNED_ACCUM_8; };
    if ((fixed(a) && fixed(b)) || (accum(a) && accum(b)))
        return true;
    if (fixed(a) || fixed(b) || accum(a) || accum(b))
        return false;
    if (IL_Kind(y) == IL_OPT_REG || lilRegOfLeaf(y, nullptr, nullptr))
        return false;
    return a == b;
}

/* --- The load and store of a packed member ------------------------------------------ */

BBlock* RA_InsertionBlock;

namespace {

/* Where the statements emitted for the allocator go: after `insertion_after`,
 * else at the head of the insertion block, else at its end. */
ILNode* insertion_after;
bool insertion_at_head;
ILNode* emitted_first;

/* LIL generation emitting at a point of a block, with its temporaries of
 * their own; the statements emitted are those from `first` to `last`. */
struct Emission {
    ILNode* first = nullptr;
    ILNode* last = nullptr;
    Emission(BBlock* block, ILNode* after, bool at_head)
    {
        RA_InsertionBlock = block;
        insertion_after = after;
        insertion_at_head = at_head;
        emitted_first = nullptr;
        lilBeginTempManagement();
        lilRedirectStmts(appendToInsertionBlock);
    }
    void end(void)
    {
        lilRedirectStmts(nullptr);
        lilEndTempManagement();
        first = emitted_first;
        last = first ? insertion_after : nullptr;
        emitted_first = nullptr;
        insertion_after = nullptr;
    }
};

/* Every statement from first to last in their block, in order. */
template <class F> void each_statement(ILNode* first, ILNode* last, F&& f)
{
    for (ILNode* h = first ? IL_GetStmtHead(first) : nullptr; h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = IL_Op(h, 1);
        f(s);
        if (s == last)
            break;
        h = next;
    }
}

bool stack_pointer_leaf(const ILNode* n)
{
    int32_t no = -1, id = 0;
    return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG) && raRegOfAnyLeaf(n, &no, &id) &&
           no == StackPointerRegNo;
}

/* A stack-pointer-based access of the expansion counts from the frame. */
void mark_frame_access(ILNode* s, bool load)
{
    if (raIsKind(s, IL_COMBINE)) {
        for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            mark_frame_access(e, load);
        return;
    }
    if (!raIsKind(s, IL_LIL_ASSIGN))
        return;
    ILNode* m = load ? IL_Op(s, 2) : IL_Op(s, 1);
    if (raIsKind(m, load ? IL_LOAD : IL_STORE) && stack_pointer_leaf(IL_Op(m, 1)) && raIsKind(IL_Op(m, 2), IL_IMMEDIATE))
        Lil_SetField(IL_Op(m, 2), LF_ImmediateIsOffsetFromSP, 1);
}

ILNode* sp_leaf(void) { return raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE); }

/* A use of the base leaf: an optimizer temporary's use is a new reference of
 * its Object, with its register. */
ILNode* base_use(const ILNode* base)
{
    Object* o = IL_IsOptimizerKind(IL_Kind(base)) && IL_Kind(base) != IL_OPT_REG ? Get_Object_Of_Node(base) : nullptr;
    return o ? raUseOfLeaf(base) : IL_CopyNode(base);
}

int32_t packed_size(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_2: case ATTR_SIGNED_FIXED_2: return 2;
    case ATTR_FLOAT_8: case ATTR_SIGNED_ACCUM_8: return 8;
    default: return 4;
    }
}

ILNode* frame_displacement(int32_t o, int32_t revise, bool sp_base)
{
    ILNode* d = raImmediate(o);
    Lil_SetField(d, LF_NeedRevise, revise);
    if (sp_base)
        Lil_SetField(d, LF_ImmediateIsOffsetFromSP, 1);
    return d;
}

/* The loaded value into the spill target, in the move its type needs. */
ILNode* result_move(ILNode* value, int32_t attr)
{
    switch (attr) {
    case ATTR_FLOAT_4: case ATTR_FLOAT_8: return raTypedOp(IL_FLOAT_COPY, IL_GetNodeType(value), value);
    case ATTR_SIGNED_FIXED_2: case ATTR_SIGNED_FIXED_4: return raTypedOp(IL_SPECIAL_COPY, IL_GetNodeType(value), value);
    case ATTR_SIGNED_INT_2: {
        ILNode* n = raTypedOp(IL_SIGN_EXTEND, RA_TypeInt32, value);
        Lil_SetField(n, LF_SourceByteSize, 2);
        return n;
    }
    default: return raTypedOp(IL_INT_COPY, RA_TypeInt32, value);
    }
}

/* The spill target's value in a temporary of the member's type, which the
 * expansion takes apart (a float through FPUL, a fixed-point value through
 * the DSP copy). */
ILNode* stored_value(int32_t attr)
{
    ILNode* t = temp_of(attr);
    int32_t kind = IL_INT_COPY;
    if (attr == ATTR_FLOAT_4)
        kind = IL_FLOAT_COPY;
    else if (attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4)
        kind = IL_SPECIAL_COPY;
    appendToInsertionBlock(raAssign(IL_CopyNode(t), raTypedOp(kind, IL_GetNodeType(t), IL_CopyNode(RA_SpillTarget))));
    return t;
}

enum { DSP_PADD = 2, DSP_PSHA = 14 };

/* An accumulator in memory: a 4-byte one holds its bits 47 to 16 (the value
 * shifted right by 16), an 8-byte one the 64-bit extension of its 40 bits.
 * The words of the spill target in that form, in memory order, each moved
 * out of the DSP unit in the sequence's preparation. */
Result accumulator_words(int32_t attr, Sequence& prep)
{
    auto shifted = [&](int32_t by) {
        ILNode* a = temp_of(ATTR_SIGNED_ACCUM_8);
        prep.add(makeDspAssign(DSP_PSHA, IL_CopyNode(a), IL_CopyNode(RA_SpillTarget), raImmediate(by), true,
                               RA_TypeAccum64));
        return IL_CopyNode(a);
    };
    auto word = [&](ILNode* v) {
        ILNode* w = temp32();
        prep.add(raAssign(IL_CopyNode(w), raTypedOp(IL_SPECIAL_COPY, RA_TypeInt32, v)));
        return w;
    };
    Result r{};
    if (attr == ATTR_SIGNED_ACCUM_4) {
        r.part[0] = word(shifted(-16));
        r.flags = RESULT_ACCUM_4;
        return r;
    }
    ILNode* low = word(IL_CopyNode(RA_SpillTarget));
    ILNode* high = word(shifted(-32));
    r.part[0] = little_endian() ? low : high;
    r.part[1] = little_endian() ? high : low;
    r.flags = RESULT_ACCUM_IN_2_REGS;
    return r;
}

/* The 40-bit accumulator from the two words of its memory form: the middle
 * word (bits 47 to 16) shifted up by 16 in the unit, plus the low half. */
ILNode* assemble_accumulator(const Result& words, const std::function<void(ILNode*)>& follow)
{
    ILNode* low = words.part[little_endian() ? 0 : 1];
    ILNode* high = words.part[little_endian() ? 1 : 0];
    ILNode* middle = temp32();
    follow(raAssign(IL_CopyNode(middle), raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyTree(low))));
    follow(raAssign(IL_CopyNode(middle), raTypedOp(IL_XTRCT, RA_TypeInt32, IL_CopyNode(middle), IL_CopyTree(high))));
    ILNode* half = IL_NewNode(IL_BITFIELD_GET);
    lilSetNodeAttr(half, ATTR_UNSIGNED_INT_4);
    Lil_SetField(half, LF_BitfieldGetBitPosition, 16);
    Lil_SetField(half, LF_BitfieldGetBitLength, 16);
    raSetOp(half, 1, IL_CopyTree(low));
    follow(raAssign(IL_CopyTree(low), half));
    ILNode* a = temp_of(ATTR_SIGNED_ACCUM_8);
    follow(raAssign(IL_CopyNode(a), raTypedOp(IL_SPECIAL_COPY, RA_TypeAccum64, IL_CopyNode(middle))));
    follow(makeDspAssign(DSP_PSHA, IL_CopyNode(a), IL_CopyNode(a), raImmediate(16), true, RA_TypeAccum64));
    ILNode* f = temp_of(ATTR_SIGNED_FIXED_4);
    follow(raAssign(IL_CopyNode(f), raTypedOp(IL_SPECIAL_COPY, RA_TypeFixed32, IL_CopyTree(low))));
    follow(makeDspAssign(DSP_PADD, IL_CopyNode(a), IL_CopyNode(a), IL_CopyNode(f), true, RA_TypeAccum64));
    return IL_CopyNode(a);
}

} // namespace

void appendToInsertionBlock(ILNode* stmt)
{
    BBlock* b = RA_InsertionBlock;
    if (insertion_after)
        BBlock_InsertStmt(insertion_after, stmt, IL_GetBBlockOfNode(insertion_after), 0);
    else if (insertion_at_head && b->Stmt && IL_ListFirst(b->Stmt))
        BBlock_InsertStmt(IL_Op(IL_ListFirst(b->Stmt), 1), stmt, b, 1);
    else
        BBlock_InsertStmt(nullptr, stmt, b, 0);
    if (!emitted_first)
        emitted_first = stmt;
    insertion_after = stmt;
}

ILNode* pushRegister(ILNode* value)
{
    ILNode* down = raAddToBase(sp_leaf(), -4);
    lilStackTrackOffset(-4);
    ILNode* st = IL_NewNode(IL_STORE);
    raTypeOf(st, RA_TypeInt32);
    raSetOp(st, 1, sp_leaf());
    raSetOp(st, 2, raImmediate(0));
    if (Analyze_RefPointsActive)
        raSetOp(st, 3, Make_Ref_Node_Of_Stack_Object(0, 0, -4, RA_TypeInt32));
    Lil_SetField(st, LF_StoreByteSize, 4);
    /* an update combine, as the walk takes the pushes it meets */
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, 7);
    IL_ListAppend(combine, down);
    IL_ListAppend(combine, raAssign(st, value));
    return combine;
}

void makePackedRuntimeAccess(ILNode* address, Object* object, bool store)
{
    ILNode* chain = Analyze_RefPointsActive ? lilNewRefPoint() : nullptr;
    if (chain && object)
        lilNewRefPointFor(chain, object, store ? REF_DEFINE : REF_USE);
    if (store) {
        /* the value lies on the stack top; the routine stores it to the
         * member, and the 8 bytes are released */
        lilGenRuntimeCall(265, chain, CONTEXT_NO_RESULT, nullptr, address, nullptr, nullptr);
        ILNode* up = raAddToBase(sp_leaf(), 8);
        appendToInsertionBlock(up);
        lilStackTrackOffset(8);
        return;
    }
    /* an 8-byte area for the result, its address in R2 pushed above it: the
     * routine fills the area, which the double's pops then read */
    appendToInsertionBlock(raAddToBase(sp_leaf(), -8));
    lilStackTrackOffset(-8);
    appendToInsertionBlock(raAssign(raRowRegLeaf(2, RA_ID_WHOLE), raTypedOp(IL_INT_COPY, RA_TypeInt32, sp_leaf())));
    appendToInsertionBlock(pushRegister(raRowRegLeaf(2, RA_ID_WHOLE)));
    lilGenRuntimeCall(268, chain, CONTEXT_NO_RESULT, nullptr, address, nullptr, nullptr);
    lilStackTrackOffset(12);
}

ILNode* makePackedAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t attr, ILNode* base,
                         int32_t o, int32_t revise, int32_t mode, bool walk, ILNode* ref, PackedSequence* prepared)
{
    const bool load = (kind_bits & 2u) != 0;
    if (var_no >= 0) {
        const DictSymbol* s = symbol_of(RA_VariableTable[var_no]);
        if (s && Sym_PackValue(s) != 1)
            packed_error(__LINE__, "a pack option other than 1 appeared");
    }
    const bool accumulator = attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8;
    const int32_t size = packed_size(attr);
    const bool runtime = usePackedRuntime(attr, kind_bits);
    const bool dp_double = attr == ATTR_FLOAT_8 && double_fpu();
    if (dp_double && !runtime)
        packed_error(__LINE__, "a packed double of the double-precision unit without the runtime routine");
    int32_t base_no = -1, base_id = 0;
    raRegOfAnyLeaf(base, &base_no, &base_id);
    const bool sp_base = base_no == StackPointerRegNo;
    /* GBR is no address register of the byte sequences: it is copied out first */
    const bool gbr_base = base_no >= 0 && base_no == regTableRegNoOfCode(RA_CODE_GBR, nullptr);
    const bool own = runtime || load || !little_endian() || size < 4 || revise != 0 || gbr_base;

    /* mode 2 places before the anchor and 3 after it, whatever the kind */
    const uint32_t place_bits = mode == 2 ? 2u : mode == 3 ? 4u : kind_bits;
    PackedSequence local;
    PackedSequence& prep = prepared ? *prepared : local;
    if (!prepared) {
        local.anchor = anchor;
        local.block = block;
        local.kind_bits = place_bits;
        local.mode = mode;
    }
    prep.walk = walk;
    ILNode* address = nullptr;
    if (own) {
        address = temp32();
        if (runtime)
            lilSetNodeRegister(address, KXREG_R1); /* the routines take the member's address in R1 */
        prep.add(raAssign(IL_CopyNode(address),
                          raTypedOp(gbr_base ? IL_SPECIAL_COPY : IL_INT_COPY, RA_TypeInt32, base_use(base))));
        const int32_t frame = sp_base && current_function ? current_function->MaxSP : 0;
        ILNode* disp = nullptr;
        if (revise == 0 && (o + frame < -128 || o + frame > 127)) {
            ILNode* k = temp32();
            ILNode* c = lilMakeLilConst((uint32_t)o, o < 0 ? 0xFFFFFFFFu : 0u, ATTR_SIGNED_INT_4);
            if (sp_base)
                Lil_SetField(c, LF_LilConstIsOffsetFromSP, 1);
            prep.add(raAssign(IL_CopyNode(k), raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, c)));
            disp = IL_CopyNode(k);
        } else {
            disp = frame_displacement(o, revise, sp_base);
        }
        prep.add(raAssign(IL_CopyNode(address), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(address), disp)));
    }
    const Result accumulator_stored = !load && accumulator ? accumulator_words(attr, prep) : Result{};

    /* the point of the expansion: after the preparation, else by mode */
    BBlock* at_block = block;
    ILNode* after = prep.last;
    bool at_head = false;
    if (after) {
        at_block = IL_GetBBlockOfNode(after);
    } else {
        const int32_t m = mode;
        if (m == 0) {
            at_head = true;
        } else if (m != 1) {
            ILNode* head = anchor ? IL_GetStmtHead(anchor) : nullptr;
            ILNode* at = head ? IL_Op(head, 1) : anchor;
            if (!at)
                packed_error(__LINE__, "the anchor of spill code is not a statement");
            at_block = IL_GetBBlockOfNode(at);
            if (m == 3) {
                after = at;
            } else {
                ILNode* previous = IL_PrevElement(IL_GetStmtHead(at));
                after = previous ? IL_Op(previous, 1) : nullptr;
                at_head = !previous;
            }
        }
    }

    const ILNode* mem_leaf = ref ? ref : RA_CurrentMemLeaf;
    Object* object = mem_leaf ? Get_Object_Of_Node(mem_leaf) : nullptr;
    ILNode* mref = Analyze_RefPointsActive && object ? Make_Ref_Node_Of_Object(object, load ? REF_USE : REF_DEFINE) : nullptr;
    Emission emission(at_block, after, at_head);
    Result value{};
    if (dp_double) {
        makePackedRuntimeAccess(IL_CopyNode(address), object, !load);
    } else if (runtime) {
        Result stored = accumulator_stored;
        if (!load && !accumulator)
            stored.part[0] = stored_value(attr);
        value = lilPackedRuntimeAccess(IL_CopyNode(address), mref, load ? nullptr : &stored, !load, attr);
    } else {
        const MemOperand m = {own ? IL_CopyNode(address) : base_use(base),
                              own ? raImmediate(0) : frame_displacement(o, revise, sp_base), mref, (uintptr_t)size,
                              MEMOP_IN_MEMORY};
        if (load) {
            value = lilExpandPackedLoad(m, attr);
        } else {
            Result stored = accumulator_stored;
            if (!accumulator)
                stored.part[0] = stored_value(attr);
            lilExpandPackedStore(m, stored, attr);
        }
    }
    emission.end();
    each_statement(emission.first, emission.last, [&](ILNode* s) {
        mark_frame_access(s, load);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(s);
        if (walk)
            walkStatementForBuilder(s);
    });
    if (!prep.first)
        prep.first = emission.first;
    prep.expansion = emission.first;
    ILNode* last = emission.last ? emission.last : prep.last;
    if (!load || dp_double)
        return last;
    /* the value loaded into the spill target, in statements after the expansion */
    if (!value.part[0] || (attr == ATTR_SIGNED_ACCUM_8 && !value.part[1]))
        packed_error(__LINE__, "the packed load gave no value");
    auto follow = [&](ILNode* stmt) {
        if (last)
            BBlock_InsertStmt(last, stmt, IL_GetBBlockOfNode(last), 0);
        else
            insertByMode(anchor, block, place_bits, stmt, nullptr, mode);
        if (Analyze_RefPointsActive && last)
            Register_RefPoints_Of_Tree(stmt);
        if (!prep.first)
            prep.first = stmt;
        if (walk)
            walkStatementForBuilder(stmt);
        last = stmt;
    };
    ILNode* move = nullptr;
    if (attr == ATTR_SIGNED_ACCUM_8) {
        move = makeDspCopy(RA_SpillTarget, assemble_accumulator(value, follow), RA_TypeAccum64);
    } else if (attr == ATTR_SIGNED_ACCUM_4) {
        /* the word is the accumulator's bits 47 to 16 */
        ILNode* a = temp_of(ATTR_SIGNED_ACCUM_8);
        follow(raAssign(IL_CopyNode(a), raTypedOp(IL_SPECIAL_COPY, RA_TypeAccum64, value.part[0])));
        move = makeDspAssign(DSP_PSHA, RA_SpillTarget, IL_CopyNode(a), raImmediate(16), true, RA_TypeAccum32);
    } else {
        move = raAssign(RA_SpillTarget, result_move(value.part[0], attr));
    }
    follow(move);
    return move;
}

ILNode* makePackedSpillAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, ILNode* base,
                              int32_t offset, int32_t revise, int32_t mode)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    DictSymbol* s = symbol_of(v);
    if (raVarKind(v) != RA_CLASS_ID || !s || Sym_PackValue(s) != 1) {
        IL_FreeTree(base);
        return nullptr;
    }
    const int32_t attr = packedAccessAttrCode(var_no);
    if (attr == ATTR_OTHER) {
        IL_FreeTree(base);
        return nullptr;
    }
    const bool load = (kind_bits & 2u) != 0;
    if (mode == 2 || mode == 3)
        mode = load ? 2 : 3; /* a use's code goes before its statement, a definition's after it */
    PackedSequence prep;
    prep.anchor = anchor;
    prep.block = block;
    prep.kind_bits = kind_bits;
    prep.mode = mode;
    PackedPlace p{base, offset, revise};
    if (!base)
        p = packedStaticBase(var_no, s, prep);
    ILNode* last = makePackedAccess(anchor, var_no, block, kind_bits, attr, p.base, p.offset, p.revise, mode, false,
                                    nullptr, &prep);
    if (attr != ATTR_FLOAT_8 || !double_fpu())
        return RA_SpillTarget;
    /* the double itself moves between its register and the stack top: a load
     * after the routine filled the area, a store before the routine reads it */
    RA_CurrentSpillBlock = block;
    ILNode* access = IL_NewNode(load ? IL_LOAD : IL_STORE);
    raTypeOf(access, RA_TypeDouble);
    raSetOp(access, 1, sp_leaf());
    raSetOp(access, 2, raImmediate(0));
    if (load) {
        Lil_SetField(access, LF_LoadByteSize, 8);
        Lil_SetField(access, LF_IsSignExtended, 1);
    } else {
        Lil_SetField(access, LF_StoreByteSize, 8);
    }
    Object* object = RA_CurrentMemLeaf ? Get_Object_Of_Node(RA_CurrentMemLeaf) : nullptr;
    if (Analyze_RefPointsActive && object)
        raSetOp(access, 3, Make_Ref_Node_Of_Object(object, load ? REF_USE : REF_DEFINE));
    ILNode* stmt = load ? raAssign(RA_SpillTarget, access) : raAssign(access, RA_SpillTarget);
    if (load)
        BBlock_InsertStmt(last, stmt, IL_GetBBlockOfNode(last), 0);
    else /* after the member's address, which counts from the stack pointer before the push */
        BBlock_InsertStmt(prep.expansion, stmt, IL_GetBBlockOfNode(prep.expansion), 1);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
    return RA_SpillTarget;
}

ILNode* makePackedMemcopy(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    if (raVarKind(v) != RA_CLASS_ID)
        packed_error(__LINE__, "a node outside the memory-copy form");
    /* the packed-access step links the copy from its load side, which names
     * the stored variable: the bytes go from the variable read to the one
     * written, whichever side asks */
    const bool from_load_side = (raRefKind(ref) & 2u) != 0;
    const int32_t to_var = from_load_side ? ref->partner_var : var_no;
    const int32_t from_var = from_load_side ? var_no : ref->partner_var;
    if (by_runtime()) {
        /* _slow_mvn copies R0 bytes from the address in R2 to the one in R1
         * (as the block copies of LIL generation call it); all of it goes
         * right before the copy's statement */
        Sequence seq{nullptr, nullptr, anchor, block, 2u, 2};
        const Place dst = base_of(to_var, seq, true);
        const Place src = base_of(from_var, seq, true);
        auto in_register = [&](int32_t code, ILNode* value) {
            ILNode* t = temp32();
            lilSetNodeRegister(t, code);
            seq.add(raAssign(IL_CopyNode(t), value));
            return t;
        };
        ILNode* from = in_register(KXREG_R2, raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyNode(src.base)));
        ILNode* to = in_register(KXREG_R1, raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyNode(dst.base)));
        ILNode* count = in_register(
            KXREG_R0, raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, lilMakeLilConst((uint32_t)v.ByteSize, 0, ATTR_SIGNED_INT_4)));
        ILNode* chain = Analyze_RefPointsActive ? lilNewRefPoint() : nullptr;
        for (int32_t side : {to_var, from_var}) {
            const RA_Variable& w = RA_VariableTable[side];
            if (Object* o = chain && w.leaf ? Get_Object_Of_Node(w.leaf) : nullptr)
                lilNewRefPointFor(chain, o, side == to_var ? REF_DEFINE : REF_USE);
        }
        Emission emission(IL_GetBBlockOfNode(seq.last), seq.last, false);
        lilGenRuntimeCall(28, chain, CONTEXT_NO_RESULT, IL_CopyNode(count), IL_CopyNode(to), IL_CopyNode(from), nullptr);
        emission.end();
        each_statement(emission.first, emission.last, [](ILNode* s) {
            if (Analyze_RefPointsActive)
                Register_RefPoints_Of_Tree(s);
        });
        return RA_SpillTarget;
    }
    Sequence seq{nullptr, nullptr, anchor, block, raRefKind(ref), mode};
    /* a displacement is added to its base first, so each byte is reached
     * by its own small displacement */
    const Place dst = base_of(to_var, seq, true);
    const Place src = base_of(from_var, seq, true);
    for (int32_t i = 0; i < v.ByteSize; ++i) {
        ILNode* t = temp32();
        ILNode* load = byte_access(IL_LOAD, src.base, src.offset + i, false);
        attach_ref(load, from_var, true);
        seq.add(raAssign(IL_CopyNode(t), load));
        ILNode* store = byte_access(IL_STORE, dst.base, dst.offset + i, false);
        attach_ref(store, to_var, false);
        seq.add(raAssign(store, IL_CopyNode(t)));
    }
    return RA_SpillTarget;
}

ILNode* makePackedStoreConst(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    if (raVarKind(v) != RA_CLASS_ID)
        packed_error(__LINE__, "a node outside the constant-store form");
    const RA_Variable& c = RA_VariableTable[ref->partner_var];
    uint32_t words[2] = {0, 0}; /* less significant first */
    int64_t value = 0;
    double f = 0;
    bool single = false;
    if (raVarType(c) == 0 || raVarType(c) == 6) {
        if (!c.leaf || !RA_IntValueOf(c.leaf, &value))
            packed_error(__LINE__, "the stored constant has no value");
        words[0] = (uint32_t)value;
        if (raVarType(c) == 6 && c.ByteSize == 2)
            words[0] >>= 16;
        words[1] = (uint32_t)((uint64_t)value >> 32);
    } else if (c.leaf && lilGetFloatConstValue(c.leaf, &f, &single)) {
        if (raVarType(c) == 1) {
            const float g = (float)f;
            std::memcpy(&words[0], &g, 4);
        } else {
            uint64_t bits = 0;
            std::memcpy(&bits, &f, 8);
            words[0] = (uint32_t)bits;
            words[1] = (uint32_t)(bits >> 32);
        }
    } else {
        packed_error(__LINE__, "the stored constant has no value");
    }
    Sequence seq{nullptr, nullptr, anchor, block, raRefKind(ref), mode};
    Place p = base_of(var_no, seq, true);
    const bool little = little_endian();
    if (!little) {
        /* stored from the end backwards, each byte with a pre-decrement */
        seq.add(raAssign(IL_CopyNode(p.base), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(p.base), raImmediate(v.ByteSize))));
    }
    for (int32_t i = 0; i < v.ByteSize; ++i) {
        uint32_t& w = words[i < 4 ? 0 : 1];
        ILNode* t = temp32();
        seq.add(raAssign(IL_CopyNode(t), raTypedOp(IL_LOAD_CONSTANT, RA_TypeInt32, lilMakeLilConst(w & 0xFFu, 0, ATTR_SIGNED_INT_4))));
        w >>= 8;
        ILNode* store = byte_access(IL_STORE, p.base, little ? p.offset + i : 0, !little);
        attach_ref(store, var_no, false);
        ILNode* assignment = raAssign(store, IL_CopyNode(t));
        if (little) {
            seq.add(assignment);
        } else {
            ILNode* combine = IL_NewNode(IL_COMBINE);
            Lil_SetField(combine, LF_CombineType, 14);
            IL_ListAppend(combine, raAssign(IL_CopyNode(p.base), raTypedOp(IL_INT_ADD, RA_TypeInt32, IL_CopyNode(p.base), raImmediate(-1))));
            IL_ListAppend(combine, assignment);
            seq.add(combine);
        }
    }
    return RA_SpillTarget;
}

