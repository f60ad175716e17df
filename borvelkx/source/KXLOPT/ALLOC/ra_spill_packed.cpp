/*
 * Members of structures packed to bytes in the spill code.  Such a member may
 * lie at any address, while the 2-, 4- and 8-byte transfers need aligned
 * ones.  Here: which accesses need the packed handling and whether the
 * unaligned-access runtime routines carry them, and the two expansions that
 * the rewriting of references asks for at the points the packed-access step
 * linked: a structure copied byte by byte into another one, and a constant
 * stored byte by byte into one.
 */
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_spill_packed.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/register_table.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "cmn/cominf.h"

namespace {

[[noreturn]] void packed_error(int line, const char* text)
{
    LogicalError("KXLOPT/ALLOC/KX_make_node", line, 1, text, nullptr);
}

bool double_fpu(void)
{
    switch (opt_back_kx_cpu) {
    case 4: case 6: case 7: case 13: case 15: return true;
    default: return opt_lopt_use_double_type_fpu_register != 0;
    }
}
bool by_runtime(void) { return KX_Cominf && KX_Cominf->unaligned == 2; }
bool little_endian(void) { return !lilTargetIsBigEndian(); }

DictSymbol* symbol_of(const RA_Variable& v)
{
    DictSymbol* s = v.leaf ? RA_SymbolOfLeaf(v.leaf) : nullptr;
    while (s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol)
        s = s->DefinedSymbol;
    return s;
}

ILNode* temp32(void)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, ATTR_SIGNED_INT_4);
    lilSetNodeRegister(t, 0);
    return t;
}

/* The statements of one expansion, placed together by mode. */
struct Sequence {
    ILNode* first = nullptr;
    ILNode* last = nullptr;
    ILNode* anchor;
    BBlock* block;
    uint32_t kind_bits;
    int32_t mode;
    void add(ILNode* stmt)
    {
        if (!last) {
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
            first = stmt;
        } else {
            BBlock_InsertStmt(last, stmt, IL_GetBBlockOfNode(last), 0);
        }
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(stmt);
        last = stmt;
    }
};

struct Place {
    ILNode* base; /* a temporary holding the address the offset counts from */
    int32_t offset;
    int32_t revise;
};

/* A frame variable: the stack pointer and the symbol's frame location. */
Place stack_base(const RA_Variable& v, DictSymbol* s, Sequence& seq)
{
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

/* A static or external variable: its address, offset 0. */
Place static_base(DictSymbol* s, Sequence& seq)
{
    ILNode* assignment = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* address = makeAddressLoadOfSymbol(assignment, s, 1);
    ILNode* base = temp32();
    seq.add(assignment);
    seq.add(raAssign(IL_CopyNode(base), raTypedOp(IL_INT_COPY, RA_TypeInt32, IL_CopyNode(address))));
    return Place{base, 0, 0};
}

Place base_of(int32_t var_no, Sequence& seq, bool fold)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    DictSymbol* s = symbol_of(v);
    if (!s)
        packed_error(__LINE__, "a packed variable without its symbol");
    Place p;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF: case CLASS_EXTERN_DECL: case CLASS_FORMAL_EXTERN: case CLASS_COMMON_DEF: case CLASS_STATIC:
        p = static_base(s, seq);
        break;
    case CLASS_AUTO: case CLASS_REGISTER:
        p = stack_base(v, s, seq);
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
    const bool unaligned_load = opt_back_kx_cpu == 11 || opt_back_kx_cpu == 12 || opt_back_kx_cpu == 13;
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

ILNode* makePackedMemcopy(ILNode* anchor, int32_t var_no, BBlock* block, const RA_Reference* ref, int32_t mode)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    if (raVarKind(v) != RA_CLASS_ID)
        packed_error(__LINE__, "a node outside the memory-copy form");
    if (by_runtime())
        packed_error(__LINE__, "code generation is not available: a packed structure copied by the runtime routine");
    Sequence seq{nullptr, nullptr, anchor, block, raRefKind(ref), mode};
    /* the packed-access step links the copy from its load side, which names
     * the stored variable: the bytes go from the variable read to the one
     * written, whichever side asks */
    const bool from_load_side = (raRefKind(ref) & 2u) != 0;
    const int32_t to_var = from_load_side ? ref->partner_var : var_no;
    const int32_t from_var = from_load_side ? var_no : ref->partner_var;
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
