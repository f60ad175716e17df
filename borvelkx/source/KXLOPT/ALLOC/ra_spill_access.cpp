/*
 * Memory access for spilled variables.  Where allocation leaves a variable
 * in memory for a stretch, each use reloads it into the spill target and each
 * definition stores the spill target back.  The variable's home is found or
 * made here: a temporary gets a frame slot on its first spill (the pieces of a
 * divided temporary share one, a parameter's temporary uses the parameter's
 * slot), an automatic variable its symbol's slot, a parameter that arrives in
 * memory a displacement that the final frame size revises.  The access is a
 * LOAD or STORE on the stack pointer with that displacement.
 */
#include <cmath>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/common_base.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_records.h"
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
#include "Storage/storage_main.h"

#define RA_SPILL_SOURCE "KXLOPT/ALLOC/KX_make_node"

ILNode* RA_SpillTarget;
ILNode* RA_CurrentMemLeaf;
int32_t RA_CurrentSpillOffset = -1;
BBlock* RA_CurrentSpillBlock;

namespace {

[[noreturn]] void spill_error(int line, const char* text) { LogicalError(RA_SPILL_SOURCE, line, 1, text, nullptr); }

uint32_t var_kind(const RA_Variable& v) { return (v.type_and_kind >> 5) & 0xFFFu; }
int32_t var_type(const RA_Variable& v) { return (int32_t)(v.type_and_kind & 0x1Fu); }

void register_refs(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}

/* Placement by mode: 0 block head, 1 block tail, 2 and 4 before the anchor,
 * 3 after it; for the access statements of a reference, modes 2 and 3 follow
 * the reference (a use before, a definition after). */
void place(ILNode* stmt, ILNode* anchor, BBlock* block, uint32_t kind_bits, int32_t mode)
{
    if (mode == 2 || mode == 3)
        mode = (kind_bits & 2u) ? 2 : 3;
    switch (mode) {
    case 0: {
        ILNode* first = block->Stmt && IL_ListFirst(block->Stmt) ? IL_Op(IL_ListFirst(block->Stmt), 1) : nullptr;
        BBlock_InsertStmt(first, stmt, block, 1);
        break;
    }
    case 1:
        BBlock_InsertStmt(nullptr, stmt, block, 0);
        break;
    case 2:
    case 4:
    case 3: {
        ILNode* head = anchor ? IL_GetStmtHead(anchor) : nullptr;
        ILNode* anchor_stmt = head ? IL_Op(head, 1) : anchor;
        if (!anchor_stmt)
            spill_error(__LINE__, "the anchor of spill code is not a statement");
        const int32_t line = head ? IL_Word32(head, LIL_WORD_STMT_NO) : 0;
        BBlock_InsertStmt(anchor_stmt, stmt, IL_GetBBlockOfNode(anchor_stmt), mode != 3 ? 1 : 0);
        /* the reference's statement keeps its source line */
        if (mode != 3 && head && line > 0 && IL_Word32(head, LIL_WORD_STMT_NO) < 1) {
            IL_SetWord32(head, LIL_WORD_STMT_NO, line);
            IL_SetWord32(IL_GetStmtHead(stmt), LIL_WORD_STMT_NO, 0);
        }
        break;
    }
    default:
        return;
    }
    register_refs(stmt);
}

/* The type of a spill access by the variable's type; without an FPU a float
 * is moved as an integer. */
void type_access(ILNode* access, int32_t type, int32_t size)
{
    if (type == 1 && !MD_CpuHasFpu()) type = 0;
    const uint32_t sized = ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED;
    switch (type) {
    case 0: case 3: case 5: IL_SetNodeType(access, sized, ATTR_KIND_INTEGER); break;
    case 1: raTypeOf(access, RA_TypeFloat); break;
    case 2: raTypeOf(access, RA_TypeDouble); break;
    case 6: IL_SetNodeType(access, sized, ATTR_KIND_FIXED); break;
    case 7: case 8: IL_SetNodeType(access, sized, ATTR_KIND_ACCUM); break;
    default: spill_error(__LINE__, "variable type is wrong");
    }
}

/* A block temporary of the general registers that addresses a slot. */
ILNode* dsp_address_temp(void)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, ATTR_POINTER);
    lilSetNodeRegister(t, 0);
    return t;
}

int32_t new_slot(int32_t size)
{
    const int32_t boundary = (size + 3) & ~3;
    return Loc_AllocStack(size, boundary < 4 ? 4 : boundary);
}

DictSymbol* symbol_of(const RA_Variable& v)
{
    DictSymbol* s = v.leaf ? RA_SymbolOfLeaf(v.leaf) : nullptr;
    while (s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol)
        s = s->DefinedSymbol;
    return s;
}

/* A float constant leaf of the dictionary value; typed by its ATTR code. */
ILNode* float_const_leaf(int32_t attr, double value)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, attr);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupFloatConst(attr, value));
    return n;
}

bool has_double_fpu(void) { return MD_CpuHasDoubleFpu() || opt_lopt_use_double_type_fpu_register != 0; }

/* Places the statements in order by mode, each after the one before. */
void place_in_order(ILNode* const* stmts, int32_t count, ILNode* anchor, BBlock* block, uint32_t kind_bits,
                    int32_t mode)
{
    place(stmts[0], anchor, block, kind_bits, mode);
    for (int32_t i = 1; i < count; ++i) {
        BBlock_InsertStmt(stmts[i - 1], stmts[i], IL_GetBBlockOfNode(stmts[i - 1]), 0);
        register_refs(stmts[i]);
    }
}

/* A floating-point constant into the spill target.  The single-precision unit
 * loads 0.0 and 1.0 itself, and -0.0, -1.0 and 2.0 in one more step; every
 * other value, and every value on a model whose unit also computes in double
 * precision (where those loads depend on the precision mode), comes from its
 * literal-pool entry, whose address R0 takes. */
ILNode* loadFloatConst(ILNode* anchor, const RA_Variable& v, BBlock* block, uint32_t kind_bits, int32_t mode)
{
    ILNode* constant = v.leaf;
    double f = 0;
    bool single = false;
    if (!constant || IL_Kind(constant) != IL_LIL_CONST || !lilGetFloatConstValue(constant, &f, &single))
        spill_error(__LINE__, "a float constant load without its constant");
    ILNode* stmts[2];
    int32_t count = 0;
    auto load_constant = [&](ILNode* leaf) {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        raTypeOf(load, RA_TypeFloat);
        raSetOp(load, 1, leaf);
        stmts[count++] = raAssign(IL_CopyNode(RA_SpillTarget), load);
    };
    auto on_target = [&](int32_t kind, bool twice) {
        ILNode* op = IL_NewNode(kind);
        raTypeOf(op, RA_TypeFloat);
        raSetOp(op, 1, IL_CopyNode(RA_SpillTarget));
        if (twice)
            raSetOp(op, 2, IL_CopyNode(RA_SpillTarget));
        stmts[count++] = raAssign(IL_CopyNode(RA_SpillTarget), op);
    };
    if (single && !has_double_fpu() && !std::isnan(f)) {
        const bool negative_zero = f == 0.0 && std::signbit(f);
        if ((f == 0.0 && !negative_zero) || f == 1.0) {
            load_constant(IL_CopyNode(constant));
        } else if (negative_zero) {
            load_constant(float_const_leaf(ATTR_FLOAT_4, 0.0));
            on_target(IL_FLOAT_NEG, false);
        } else if (f == 2.0) {
            load_constant(float_const_leaf(ATTR_FLOAT_4, 1.0));
            on_target(IL_FLOAT_ADD, true);
        } else if (f == -1.0) {
            load_constant(float_const_leaf(ATTR_FLOAT_4, 1.0));
            on_target(IL_FLOAT_NEG, false);
        }
    }
    if (count == 0) {
        /* R0 = the address of the constant's pool entry; target = the entry */
        ILNode* address = IL_NewNode(IL_LOAD_ADDRESS); /* untyped */
        raSetOp(address, 1, IL_CopyNode(constant));
        stmts[count++] = raAssign(raRowRegLeaf(RA_NO_R0, RA_ID_WHOLE), address);
        ILNode* load = IL_NewNode(IL_LOAD);
        raSetOp(load, 1, raRowRegLeaf(RA_NO_R0, RA_ID_WHOLE));
        raSetOp(load, 2, raImmediate(0));
        type_access(load, var_type(v), v.ByteSize);
        Lil_SetField(load, LF_LoadByteSize, v.ByteSize);
        if (Analyze_RefPointsActive) {
            /* the pool entry is the constant's own object */
            Object* o = Get_Object_Of_Node(constant);
            raSetOp(load, 3, o ? Make_Ref_Node_Of_Object(o, REF_USE) : Make_Ref_Node_Of_LIL_Const(IL_CopyNode(constant)));
        }
        stmts[count++] = raAssign(IL_CopyNode(RA_SpillTarget), load);
        RA_UsesR0 = 1;
    }
    /* the last statement assigns the spill target itself */
    ILNode* last = IL_Op(stmts[count - 1], 1);
    IL_DetachNode(last);
    IL_FreeNode(last);
    raSetOp(stmts[count - 1], 1, RA_SpillTarget);
    place_in_order(stmts, count, anchor, block, kind_bits, mode);
    return RA_SpillTarget;
}

} // namespace

/* A recomputed address load may share its base with the other loads of the
 * same address (the common-base phase groups them). */
void noteRematerializedAddress(const RA_Variable& v, ILNode* stmt, BBlock* block)
{
    ILNode* source = IL_Op(stmt, 2);
    if (!opt_lopt_common_base_in_gra || RA_AllocPass != 0 || !(v.VarAttr & 0x800) || !source ||
        (IL_Kind(source) != IL_LOAD_CONSTANT && IL_Kind(source) != IL_LOAD_ADDRESS))
        return;
    if (RA_PREInAllocation()) {
        addCommonBaseCandidate(stmt, nullptr, 0, 0, 1);
        return;
    }
    if (!opt_lopt_address_load_move_out_of_loop)
        return;
    /* a value referred to once in an innermost loop */
    const RA_RangeList* first = v.ranges;
    const Loop* loop = block && block->Ext ? Cflow_Ext(block)->BelongingLoop : nullptr;
    if (first && first->head_in_block == first->tail_in_block && loop && CflowIsInnerMostLoop(loop))
        addCommonBaseCandidate(stmt, nullptr, 0, 0, 0);
}

ILNode* makeStackAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t offset, int32_t mode)
{
    RA_Variable& v = RA_VariableTable[var_no];
    const bool use = (kind_bits & 2u) != 0;
    const uint32_t kind = var_kind(v);
    if (kind == 32) {
        /* a temporary whose value is an expression is recomputed, never stored */
        if (!use)
            return nullptr;
        ILNode* expr = reinterpret_cast<ILNode*>(v.value);
        ILNode* copy = IL_CopyTree(expr);
        if ((v.VarAttr & 0x400) && copy && IL_Shape(copy) >= IL_SHAPE_BINARY && IL_Op(copy, 2))
            Lil_SetField(IL_Op(copy, 2), LF_ImmediateIsOffsetFromSP, 1);
        ILNode* stmt = raAssign(RA_SpillTarget, copy);
        place(stmt, anchor, block, kind_bits, mode);
        return RA_SpillTarget;
    }
    DictSymbol* symbol = (kind == RA_CLASS_BASE || kind == RA_CLASS_ID) ? symbol_of(v) : nullptr;
    int32_t revise = 0;
    int32_t o = offset;
    /* The narrowed copy of a stack parameter (a char passed as an int) lives
     * in the parameter's own slot, above the frame, at its low-order bytes:
     * its displacement waits for the final frame size like the parameter's. */
    const DictSymbol* named = (kind == RA_CLASS_ID && v.leaf) ? RA_SymbolOfLeaf(v.leaf) : nullptr;
    const bool narrowed_parameter = named && symbol && named != symbol && Sym_Kind(named) == KIND_DEFINED &&
                                    Sym_Kind(symbol) == KIND_PARAMETER && symbol->Location != LOC_IN_REGISTER &&
                                    !(opt_lopt_kx_autolocation && symbol->Location == LOC_NO_FRAME_SLOT);
    if (((v.VarAttr & 0x80) || narrowed_parameter) && !(v.VarAttr & 0x80000))
        revise = !symbol || !(symbol->StorageFlags & (1u << 5)) ? 2 : 0;
    if (narrowed_parameter && !KX_Option_Is_EndianLittle() && v.ByteSize < 4)
        o += 4 - v.ByteSize;
    if (v.VarAttr & 0x100000) {
        o -= Lopt_FrameLocDelta;
        revise = 2;
    }
    const bool member = symbol && Sym_Is(symbol, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    if (kind == RA_CLASS_ID && symbol && member && opt_lopt_kx_autolocation) {
        /* a member of an aggregate left without a frame slot: the whole
         * aggregate takes its slot now, its members their places in it; with
         * lopt,allocate_stack_by_member a member takes a slot of its own, and
         * the section kind that placing gives it tells later accesses that
         * its location is that slot */
        DictSymbol* whole = symbol;
        while (whole->Parent && Sym_Is(whole, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER))
            whole = whole->Parent;
        const bool by_member =
            opt_lopt_allocate_stack_by_member && opt_lopt_allocate_auto_struct_or_union && !needsWholeAggregateSlot(whole);
        if (by_member && whole->Location == LOC_NO_FRAME_SLOT) {
            if (Sym_SectionKind(symbol) == SK_NO_LOCATION) {
                symbol->Location = new_slot(v.ByteSize);
                Sym_SetSectionKind(symbol, Sym_SectionKind(whole));
                revise = 0;
            }
            o = symbol->Location;
        } else if (whole->Location == LOC_NO_FRAME_SLOT) {
            const int32_t before = symbol->Location;
            whole->Location = Loc_AllocStack(whole->ByteOrBitSize, whole->Boundary < 4 ? 4 : (int32_t)whole->Boundary);
            Loc_PassLocationToMembers(whole);
            Loc_AllocMembers(whole);
            o += symbol->Location - before;
            revise = 0;
        }
    } else if (kind == RA_CLASS_ID && symbol &&
               (symbol->Location == LOC_IN_REGISTER ||
                (opt_lopt_kx_autolocation && symbol->Location == LOC_NO_FRAME_SLOT))) {
        symbol->Location = new_slot(v.ByteSize);
        o = symbol->Location;
        revise = 0;
    }
    if (revise == 0)
        RA_SpUsedOtherwise = 1;
    /* a member of a structure packed to bytes may lie at any address */
    if (kind == RA_CLASS_ID && symbol &&
        makePackedSpillAccess(anchor, var_no, block, kind_bits, raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE), o, revise,
                              mode))
        return RA_SpillTarget;
    const int32_t type = var_type(v);
    const bool dsp = type == 6 || type == 7 || type == 8;
    /* a 2-byte fixed-point argument is passed as the integer of its bits in
     * a word of its own: the bits are at the word's low-order end */
    if (dsp && !KX_Option_Is_EndianLittle() && v.ByteSize == 2 && (v.VarAttr & 0x80) && symbol &&
        !Sym_Is(symbol, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER))
        o += 2;
    ILNode* disp = raImmediate(o);
    Lil_SetField(disp, LF_NeedRevise, revise);
    Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    RA_CurrentSpillBlock = block;
    ILNode* access = IL_NewNode(use ? IL_LOAD : IL_STORE);
    ILNode* prepared = nullptr; /* the last address statement of a DSP access */
    if (dsp) {
        /* the DSP transfers take no displacement: the slot's address goes
         * into an address register first */
        ILNode* address = dsp_address_temp();
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        raTypeOf(copy, RA_TypeInt32);
        raSetOp(copy, 1, raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE));
        ILNode* first = raAssign(IL_CopyNode(address), copy);
        place(first, anchor, block, kind_bits, mode);
        prepared = first;
        auto follow = [&](ILNode* stmt) {
            BBlock_InsertStmt(prepared, stmt, IL_GetBBlockOfNode(prepared), 0);
            register_refs(stmt);
            prepared = stmt;
        };
        ILNode* add = IL_NewNode(IL_INT_ADD);
        raTypeOf(add, RA_TypeInt32);
        raSetOp(add, 1, IL_CopyNode(address));
        const int32_t frame = current_function ? current_function->MaxSP : 0;
        if (revise == 0 && (o + frame < -128 || o + frame > 127)) {
            ILNode* offset_temp = dsp_address_temp();
            ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
            lilSetNodeAttr(load, ATTR_POINTER);
            ILNode* c = lilMakeLilConst((uint32_t)o, (uint32_t)(o >> 31), ATTR_POINTER);
            Lil_SetField(c, LF_LilConstIsOffsetFromSP, 1);
            raSetOp(load, 1, c);
            follow(raAssign(IL_CopyNode(offset_temp), load));
            raSetOp(add, 2, IL_CopyNode(offset_temp));
            IL_FreeTree(disp);
        } else {
            raSetOp(add, 2, disp);
        }
        follow(raAssign(IL_CopyNode(address), add));
        raSetOp(access, 1, address);
        raSetOp(access, 2, raImmediate(0));
    } else {
        raSetOp(access, 1, raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE));
        raSetOp(access, 2, disp);
    }
    type_access(access, var_type(v), v.ByteSize);
    if (use) {
        Lil_SetField(access, LF_LoadByteSize, v.ByteSize);
        Lil_SetField(access, LF_IsSignExtended, 1);
    } else {
        Lil_SetField(access, LF_StoreByteSize, v.ByteSize);
    }
    if (Analyze_RefPointsActive && RA_CurrentMemLeaf)
        raSetOp(access, 3, Make_Ref_Node_Of_Stack_Object(use, 0, o, IL_GetNodeType(access)));
    ILNode* stmt = use ? raAssign(RA_SpillTarget, access) : raAssign(access, RA_SpillTarget);
    if (prepared) {
        BBlock_InsertStmt(prepared, stmt, IL_GetBBlockOfNode(prepared), 0);
        register_refs(stmt);
    } else {
        place(stmt, anchor, block, kind_bits, mode);
    }
    return RA_SpillTarget;
}

namespace {

/* The assignment made "address temporary = LOAD_CONSTANT(constant)", the
 * constant made by make_constant where the load takes it. */
template <class F> ILNode* make_address_load(ILNode* assignment, F make_constant)
{
    if (!assignment || IL_Kind(assignment) != IL_LIL_ASSIGN)
        spill_error(__LINE__, "an address load is asked of a node that is not an assignment");
    ILNode* address = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(address, ATTR_POINTER);
    lilSetNodeRegister(address, 0);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(load, ATTR_POINTER);
    raSetOp(load, 1, make_constant());
    raSetOp(assignment, 1, address);
    raSetOp(assignment, 2, load);
    return address;
}

/* A member's outermost aggregate; any other symbol is its own. */
template <class S> S* outermost_of(S* s)
{
    while (s && Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER) && s->Parent)
        s = s->Parent;
    return s;
}

/* The offset of a member in its outermost aggregate: a static aggregate
 * hands its place in its section on to its members' locations, an external
 * one leaves them their offsets. */
int32_t offset_in_outermost(const DictSymbol* s)
{
    const DictSymbol* whole = outermost_of(s);
    if (whole == s)
        return 0;
    return Sym_Class(whole) == CLASS_STATIC ? s->Location - whole->Location : s->Location;
}

/* The member's own address, or its outermost aggregate's where the access
 * then reaches the member at the given displacement (not negative). */
ILNode* address_load_of_symbol(ILNode* assignment, DictSymbol* symbol, int32_t displacement)
{
    DictSymbol* target = displacement >= 0 ? outermost_of(symbol) : symbol;
    return make_address_load(assignment, [target] { return lilMakeAddressConst(target, 0, 0); });
}

} // namespace

/* Members of one aggregate share its address as their base, where the
 * access's scaled displacement reaches them (or a whole access takes the
 * aggregate's address); otherwise a member's own address is loaded and
 * reached at displacement 0, also where struct_union_base_address is off,
 * since the aggregate's address at displacement 0 would read its first
 * bytes. */
int32_t raAggregateBaseDisplacement(const DictSymbol* s, int32_t whole, int32_t attr_code)
{
    if (!opt_lopt_common_base_for_struct_or_union || !s || !Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER) ||
        !s->Parent || Sym_Is(s, TI_IS_BIT_FIELD))
        return -1;
    const int32_t m = offset_in_outermost(s);
    if (whole)
        return m;
    const int32_t size = (int32_t)s->ByteOrBitSize;
    if (!opt_lopt_struct_union_base_address || (size != 1 && size != 2 && size != 4) || m % size != 0 ||
        !fitsShortDisplacement(m, attr_code))
        return -1;
    return m;
}

ILNode* makeAddressLoadOfSymbol(ILNode* assignment, DictSymbol* symbol, int32_t whole)
{
    return address_load_of_symbol(assignment, symbol,
                                  raAggregateBaseDisplacement(symbol, whole, lilGetSymbolAttrCode(symbol)));
}

ILNode* makeAddressLoadOfValue(ILNode* assignment, uint64_t value, int32_t attr)
{
    return make_address_load(assignment,
                             [value, attr] { return lilMakeLilConst((uint32_t)value, (uint32_t)(value >> 32), attr); });
}

namespace {

/* Whether the variable (a member through its outermost aggregate) is placed
 * by `#pragma address`, or by `#pragma gbr_base` or `gbr_base1`. */
bool at_fixed_address(const DictSymbol* s) { return raSymbolAtFixedAddress(s); }
bool gbr_based(const DictSymbol* s) { return raSymbolGbrBased(s); }
int32_t access_attr_code(const RA_Variable& v) { return raSpillAccessAttr(v); }

} // namespace

bool raSymbolAtFixedAddress(const DictSymbol* s) { return (outermost_of(s)->ExtraFlags & (1u << 26)) != 0; }
uint32_t raFixedAddressOf(const DictSymbol* s)
{
    const DictSymbol* whole = outermost_of(s);
    return whole->Word43 + (whole != s ? (uint32_t)s->Location : 0u);
}
bool raSymbolGbrBased(const DictSymbol* s) { return (outermost_of(s)->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) != 0; }

/* The ATTR code of a spill access, as the address map sizes displacements. */
int32_t raSpillAccessAttr(const RA_Variable& v)
{
    switch (var_type(v)) {
    case 1: return ATTR_FLOAT_4;
    case 2: return ATTR_FLOAT_8;
    case 6: return v.ByteSize == 2 ? ATTR_SIGNED_FIXED_2 : ATTR_SIGNED_FIXED_4;
    case 7: return ATTR_SIGNED_ACCUM_4;
    case 8: return ATTR_SIGNED_ACCUM_8;
    default:
        switch (v.ByteSize) {
        case 1: return ATTR_SIGNED_INT_1;
        case 2: return ATTR_SIGNED_INT_2;
        case 8: return ATTR_SIGNED_INT_8;
        default: return ATTR_SIGNED_INT_4;
        }
    }
}

namespace {

ILNode* gbr_use(void) { return makeRegLeaf(false, regTableRegNoOfCode(RA_CODE_GBR, nullptr), RA_ID_WHOLE); }

} // namespace

bool canUseGbrAccess(int32_t var_no)
{
    const int32_t type = var_type(RA_VariableTable[var_no]);
    const bool double_fpu = MD_CpuHasDoubleFpu();
    /* the floating-point and DSP moves have no GBR-relative form */
    if (type == 1 && (MD_CpuHasFpu() || opt_lopt_use_double_type_fpu_register)) return false;
    if (type == 2 && (double_fpu || opt_lopt_use_double_type_fpu_register))
        return false;
    if (type >= 6 && type <= 8 && KX_Option_Is_Dsp())
        return false;
    return true;
}

/* A static or external variable is reached from GBR where it lies in a GBR
 * section (`-gbr=user`) or where the address map puts it within GBR's reach
 * (`-gbr=auto`); near a base the map chose, through that base's address;
 * otherwise through its own address, loaded into a temporary of its own, at
 * the displacement the access's size allows (a member's offset is in its own
 * symbol's address). */
ILNode* makeStaticAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, DictSymbol* symbol,
                         int32_t offset, int32_t mode)
{
    RA_Variable& v = RA_VariableTable[var_no];
    const bool use = (kind_bits & 2u) != 0;
    const int32_t type = var_type(v);
    if (var_kind(v) == RA_CLASS_ID && makePackedSpillAccess(anchor, var_no, block, kind_bits, nullptr, 0, 0, mode))
        return RA_SpillTarget;
    ILNode* base = nullptr;
    ILNode* disp = nullptr;
    ILNode* address_stmt = nullptr;
    /* lopt,set_const_value_for_pragma_address: a variable of #pragma address
     * is reached through its address as a plain constant, or, with
     * lopt,add_base_and_offset_for_pragma_address, through the part of it
     * that the access's displacement does not take */
    bool from_value = false;
    if (at_fixed_address(symbol) && opt_lopt_set_const_value_for_pragma_address) {
        const uint32_t fixed = raFixedAddressOf(symbol);
        uint32_t part = 0;
        int32_t rest = 0;
        address_stmt = IL_NewNode(IL_LIL_ASSIGN);
        if (opt_lopt_add_base_and_offset_for_pragma_address &&
            lilMakeDispOperand(fixed, offset, access_attr_code(v), &part, &rest)) {
            base = makeAddressLoadOfValue(address_stmt, part, ATTR_POINTER);
            disp = raImmediate(rest);
        } else {
            base = makeAddressLoadOfValue(address_stmt, fixed, ATTR_POINTER);
            disp = raImmediate(offset);
        }
        from_value = true;
    } else if (!at_fixed_address(symbol)) {
        if (KX_Option_Is_GbrUser() && gbr_based(symbol) && !(type >= 6 && type <= 8)
            && !((type == 1 || type == 2) && MD_CpuHasFpu())) {
            base = gbr_use();
            /* the displacement is the variable's offset in the GBR section */
            disp = lilMakeAddressConst(symbol, 0, 0);
            Lil_SetField(disp, LF_LilConstIsOffsetFromGBR, 1);
        } else {
            uint32_t map_base = 0;
            DictSymbol* base_symbol = nullptr;
            int32_t base_offset = 0, d = 0;
            const bool on_gbr =
                Map_GetBaseAccess(symbol, &map_base, &base_symbol, &base_offset, &d,
                                  opt_lopt_common_base_for_struct_or_union ? offset : 0, access_attr_code(v)) != 0;
            if (base_symbol && base_symbol->MapSectionNo != 0) {
                if (on_gbr && KX_Option_Is_GbrAuto()) {
                    if (canUseGbrAccess(var_no)) {
                        base = gbr_use();
                        disp = d >= -128 && d <= 127 ? raImmediate(d) : lilMakeLilConst((uint32_t)d, 0, ATTR_SIGNED_INT_4);
                        if (v.ByteSize > 0 && d / v.ByteSize > 15)
                            RA_GbrAccessSeen = 1;
                    }
                } else if (opt_lopt_use_agbrrel) {
                    address_stmt = IL_NewNode(IL_LIL_ASSIGN);
                    ILNode* address = IL_NewNode(IL_LIL_TEMP);
                    lilSetNodeAttr(address, ATTR_POINTER);
                    lilSetNodeRegister(address, 0);
                    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
                    lilSetNodeAttr(load, ATTR_POINTER);
                    raSetOp(load, 1, lilMakeAddressConst(base_symbol, (uint32_t)base_offset, 0));
                    raSetOp(address_stmt, 1, address);
                    raSetOp(address_stmt, 2, load);
                    base = address;
                    disp = raImmediate(d);
                }
            }
        }
    }
    int32_t member_displacement = -1;
    if (!base) {
        address_stmt = IL_NewNode(IL_LIL_ASSIGN);
        member_displacement = raAggregateBaseDisplacement(symbol, 0, access_attr_code(v));
        base = address_load_of_symbol(address_stmt, symbol, member_displacement);
        disp = raImmediate(member_displacement >= 0 ? member_displacement : offset);
    }
    if (address_stmt) {
        place(address_stmt, anchor, block, kind_bits, mode == 1 ? 1 : mode == 0 ? 0 : 2);
        if (opt_lopt_common_base_in_gra && RA_AllocPass == 0 && !from_value) {
            const bool member = Sym_Is(symbol, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
            addCommonBaseCandidate(address_stmt, member ? symbol : nullptr,
                                   member ? (member_displacement >= 0 ? member_displacement : offset) : 0,
                                   member ? v.ByteSize : 0, 1);
        }
    }
    RA_CurrentSpillBlock = block;
    ILNode* access = IL_NewNode(use ? IL_LOAD : IL_STORE);
    raSetOp(access, 1, address_stmt ? IL_CopyNode(base) : base);
    raSetOp(access, 2, disp);
    type_access(access, type, v.ByteSize);
    if (use) {
        Lil_SetField(access, LF_LoadByteSize, v.ByteSize);
        Lil_SetField(access, LF_IsSignExtended, 1);
    } else {
        Lil_SetField(access, LF_StoreByteSize, v.ByteSize);
    }
    if (Analyze_RefPointsActive && RA_CurrentMemLeaf) {
        if (Object* o = Get_Object_Of_Node(RA_CurrentMemLeaf))
            raSetOp(access, 3, Make_Ref_Node_Of_Object(o, use ? REF_USE : REF_DEFINE));
    }
    ILNode* stmt = use ? raAssign(RA_SpillTarget, access) : raAssign(access, RA_SpillTarget);
    if (address_stmt) {
        /* the access follows its address: right after it for either kind */
        BBlock_InsertStmt(address_stmt, stmt, IL_GetBBlockOfNode(address_stmt), 0);
        register_refs(stmt);
    } else {
        place(stmt, anchor, block, kind_bits, mode);
    }
    return RA_SpillTarget;
}

/* Members that a pointer may reach, that are volatile or packed, or that
 * are narrower than a word keep their places in the whole aggregate; so do
 * the members of a union, which share their bytes. */
bool needsWholeAggregateSlot(const DictSymbol* s)
{
    if (!s)
        return false;
    if (Sym_DeclaredType(s) == DT_POINTER || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || Sym_PackValue(s) != 0 ||
        s->ByteOrBitSize < 4 || Sym_Is(s, TI_IS_UNION))
        return true;
    if (Sym_Is(s, TI_IS_STRUCT))
        for (const DictSymbol* m = s->MemberList; m; m = m->Next)
            if (needsWholeAggregateSlot(m))
                return true;
    return false;
}

int32_t getParameterLocation(int32_t var_no)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    const int32_t* record = RA_ParamHash ? reinterpret_cast<const int32_t*>(HashLookup(RA_ParamHash, (HashWord)v.value_detail))
                                         : nullptr;
    if (!record)
        spill_error(__LINE__, "the offset of a formal parameter has not been set");
    return record[2];
}

ILNode* makeSpillAccess(ILNode* anchor, int32_t var_no, BBlock* block, uint32_t kind_bits, int32_t mode)
{
    RA_AfterPRE = 1;
    RA_Variable& v = RA_VariableTable[var_no];
    switch (var_kind(v)) {
    case RA_CLASS_BASE:
    case RA_CLASS_ID: {
        DictSymbol* s = symbol_of(v);
        if (!s)
            return nullptr;
        switch (Sym_Class(s)) {
        case CLASS_EXTERN_DEF: case CLASS_EXTERN_DECL: case CLASS_FORMAL_EXTERN: case CLASS_COMMON_DEF: case CLASS_STATIC:
            return makeStaticAccess(anchor, var_no, block, kind_bits, s, 0, mode);
        case CLASS_AUTO: case CLASS_REGISTER:
            return makeStackAccess(anchor, var_no, block, kind_bits, s->Location, mode);
        default:
            return nullptr;
        }
    }
    case RA_CLASS_CONST: {
        if (!(kind_bits & 2u))
            return nullptr; /* a constant is never stored */
        if (var_type(v) != 0 && !MD_CpuHasFpu()) spill_error(__LINE__, "a float constant load that cannot be made");
        if (var_type(v) == 1 || var_type(v) == 2)
            return loadFloatConst(anchor, v, block, kind_bits, mode);
        int64_t value = 0;
        const bool sp_offset = v.leaf && ((IL_Kind(v.leaf) == IL_IMMEDIATE || IL_Kind(v.leaf) == IL_LIL_CONST) &&
                                          Lil_GetField(v.leaf, LF_ImmediateIsOffsetFromSP));
        /* a frame offset keeps its leaf, with the marks the final frame size revises */
        if (var_type(v) == 0 && !sp_offset && v.leaf && RA_IntValueOf(v.leaf, &value) && value >= INT32_MIN &&
            value <= UINT32_MAX) {
            if (opt_lopt_exp_create_intconst_const_load != 3 && !opt_lopt_expand_const_load_after_gra &&
                opt_lopt_exp_create_intconst)
                return opt_lopt_not_generate_unnecessary_zero_sign_extend
                           ? expandIntConstTyped(anchor, (int32_t)value, block, mode, kind_bits, var_no)
                           : expandIntConst(anchor, (int32_t)value, block, mode, kind_bits);
            return loadSmallIntConst(anchor, (int32_t)value, block, mode, kind_bits, 0);
        }
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        if (v.leaf && IL_Kind(v.leaf) != IL_IMMEDIATE)
            IL_SetNodeType(load, v.type.Attribute, v.type.TypeCode);
        else
            raTypeOf(load, RA_TypeInt32);
        raSetOp(load, 1, IL_CopyNode(v.leaf));
        place(raAssign(RA_SpillTarget, load), anchor, block, kind_bits, mode);
        return RA_SpillTarget;
    }
    case RA_CLASS_TEMP: {
        if (v.value == -1) {
            int32_t slot = -1;
            const HashWord key = (HashWord)v.value_detail;
            int32_t* record = RA_ParamHash ? reinterpret_cast<int32_t*>(HashLookup(RA_ParamHash, key)) : nullptr;
            if (record) {
                slot = record[2];
                if (slot == -1) {
                    slot = new_slot(v.ByteSize);
                    record[2] = slot;
                }
            } else {
                /* A temporary spilled by an earlier scope keeps that slot: the
                 * code rewritten there stores to it and this scope reads it. */
                const bool opt_temp = v.leaf && IL_Kind(v.leaf) == IL_LIL_OPT_TEMP;
                const HashWord temp_key = (HashWord)(uint32_t)v.value_detail * 2 + (opt_temp ? 1 : 0);
                HashEntry* known = RA_TempSlotHash ? HashLookupEntry(RA_TempSlotHash, temp_key, nullptr) : nullptr;
                if (known) {
                    slot = (int32_t)known->value;
                } else {
                    slot = new_slot(v.ByteSize);
                    if (RA_TempSlotHash)
                        HashInsert(RA_TempSlotHash, temp_key, (HashWord)slot);
                }
            }
            v.value = slot;
        }
        RA_CurrentSpillOffset = (int32_t)v.value;
        ILNode* r = makeStackAccess(anchor, var_no, block, kind_bits, (int32_t)v.value, mode);
        RA_CurrentSpillOffset = -1;
        return r;
    }
    case RA_CLASS_REG:
        spill_error(__LINE__, "an attempt to spill a REG node");
    case 32:
        return makeStackAccess(anchor, var_no, block, kind_bits, 0, mode);
    default:
        spill_error(__LINE__, "a node outside the handled kinds");
    }
}

void makeRegisterSaveRestore(int32_t reg_no, int32_t reg_class, int32_t location, int32_t store, ILNode* anchor,
                             BBlock* block, int32_t var_no)
{
    RA_SpillTarget = raRowRegLeaf(reg_no, reg_class);
    RA_CurrentSpillOffset = location;
    const uint32_t kind_bits = store ? 4u : 2u;
    const int32_t mode = store ? (anchor ? 3 : 0) : (anchor ? 2 : 1);
    makeStackAccess(anchor, var_no, block, kind_bits, location, mode);
    RA_CurrentSpillOffset = 0;
}
