/*
 * Names and addresses: a MIL expression that designates storage (a variable,
 * an array element, a dereferenced pointer, a member, a temporary) becomes a
 * memory operand, base plus displacement, that a load, a store or an address
 * computation uses directly.  Nothing is loaded or stored here.
 *
 * The address of a dictionary symbol is decided in one place,
 * lilGenSymbolAddress, by its storage class: automatic objects and
 * parameters relative to the stack pointer, static objects through their
 * address constant (or GBR when the symbol or the option says so).  Indexes,
 * pointers and constant offsets are composed on top of that: a constant
 * offset folds into the displacement, a variable index becomes the
 * displacement of the register-indexed form.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "Storage/toc_support.h"
#include "cmn/cominf.h"

namespace {

bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

DictSymbol* outermost(DictSymbol* s)
{
    while (s && is_member(s) && s->Parent)
        s = s->Parent;
    return s;
}

bool is_other_function_local(const DictSymbol* s)
{
    return (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER) && s->FuncNo != 0 && current_function &&
           s->FuncNo != current_function->FuncNo;
}


int32_t node_size(const ILNode* node)
{
    const int32_t attr = lilGetExprAttrCode(node);
    if (lilGetTypeCategory(attr) == CAT_AGGREGATE || attr >= ATTR_OTHER) {
        /* a block of bytes (structure, array): the string kind carries its size */
        const TypePair t = IL_GetNodeType(node);
        return Attr_KindOfType(t) == ATTR_KIND_STRING ? (int32_t)t.Attribute : 0;
    }
    return lilGetTypeSize(attr);
}

EvalContext map_mark(void)
{
    if (opt_lilgen_kxc_map_no_address)
        return CONTEXT_MAP_NONE;
    return opt_lilgen_kxc_map_address_gbr ? (EvalContext)0 : (EvalContext)CONTEXT_MAP_NO_GBR;
}

ILNode* offset_operand(int32_t value) { return lilMakeIntOperand(value, lilWordAttr()); }

bool constant_displacement(const ILNode* d, int32_t* value)
{
    if (!d) {
        *value = 0;
        return true;
    }
    if (lilGetImmediateValue(d, value))
        return true;
    return IL_Kind(d) == IL_LIL_CONST && !lilGetConstDictField(d) && lilGetIntConstValue(d, value) && *value != 0;
}

MemOperand id_name(ILNode* node, EvalContext context)
{
    MemOperand m = {};
    DictSymbol* s = lilGetSymbolOfIdNode(node);
    if (!(context & CONTEXT_STORAGE) && lilIsRegisterVariable(s) && !lilNeedsMemoryAccess(node) &&
        !is_other_function_local(s)) {
        Result r;
        lilMakeLilIdOf(&r, node);
        m.base = r.part[0];
        return m;
    }
    const int32_t attr = lilGetExprAttrCode(node);
    int32_t size = node_size(node);
    if (lilGetTypeCategory(attr) == CAT_AGGREGATE || attr >= ATTR_OTHER) {
        size = s->ByteOrBitSize;
        const int32_t boundary = s->Boundary > 4 ? 4 : s->Boundary;
        if (boundary > 0 && size > 0)
            size = (size + boundary - 1) / boundary * boundary;
    }
    m = lilGenSymbolAddress(s, context, 0, attr);
    m.size = (uintptr_t)size;
    if (opt_back_is_optimize) {
        /* the optimizer's variable hands its reference to the access; the
         * MIL leaf is read no more after this */
        if (IL_Kind(node) == IL_OPT_ID && RP(node))
            m.ref = Convert_Ref_Node_To_LIL(node);
        else if ((Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER) &&
                 (lilGetTypeCategory(attr) == CAT_INT || lilGetTypeCategory(attr) == CAT_FLOAT))
            m.ref = lilNewStackRefPoint(s->Location, attr);
    }
    return m;
}

/* The byte index of an element: a 64-bit index counts with its low half
 * only; an index counted in elements of `scale` bytes is scaled first. */
ILNode* index_value(ILNode* index, int32_t scale)
{
    const int32_t attr = lilGetExprAttrCode(index);
    Result r = lilGenExpr(index, CONTEXT_DEFAULT);
    ILNode* x;
    if (lilGetTypeCategory(attr) == CAT_INT64)
        x = (r.part[1] && lilTargetIsBigEndian()) ? r.part[1] : r.part[0];
    else if (lilGetTypeCategory(attr) != CAT_INT)
        LOGICAL_ERROR(1, "BYTE_INDEXノードの2子にInt型以外のノードが来た");
    else
        x = r.part[0];
    if (scale <= 1)
        return x;
    const int32_t word = lilWordAttr();
    const int32_t k = lilLog2OfPow2(scale);
    if (k > 0)
        return lilGenConstShift(x, lilMakeCountConst(k, word), word, false, false);
    return lilGenMulConst(lilMakeCountConst(scale, word), x, word, CONTEXT_DEFAULT);
}

ILNode* add_offset(ILNode* base, int32_t c)
{
    ILNode* ignored = nullptr;
    const int32_t attr = IL_KindTable[IL_Kind(base)].typed ? lilGetNodeAttr(base) : ATTR_POINTER;
    if (opt_lilgen_kx_1st_operand) {
        if (!(IL_Kind(base) == IL_LIL_TEMP && lilIsLastUse(base)))
            base = lilMakeNode(IL_INT_COPY, base, nullptr, attr, &ignored, CONTEXT_DEFAULT);
        return lilMakeNode(IL_INT_ADD, base, offset_operand(c), attr, &ignored, CONTEXT_TARGET_1ST_OPERAND);
    }
    if (IL_Kind(base) == IL_LIL_CONST || IL_Kind(base) == IL_IMMEDIATE)
        base = lilMakeNode(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    return lilMakeNode(IL_INT_ADD, base, offset_operand(c), attr, &ignored, CONTEXT_DEFAULT);
}

/* BYTE_INDEX, and SCALE_INDEX, whose index counts elements of `scale` bytes
 * (the subscript expansion makes it for arrays of scalars). */
MemOperand byte_index_name(ILNode* node, EvalContext context, int32_t scale)
{
    (void)context;
    MemOperand m = {};
    ILNode* op1 = IL_Op(node, 1);
    ILNode* index = IL_Op(node, 2);
    const int32_t c = IL_Word32(node, IL_WORD_BYTE);
    const int32_t attr = lilGetExprAttrCode(node);
    m.flags = MEMOP_IN_MEMORY;
    int32_t k = 0;
    const bool constant_index = index && lilGetIntConstValue(index, &k);
    /* A constant index becomes a displacement in bytes beside the node's
     * own: one that leaves the 32-bit address space (x[0x7fffffff] on an
     * array of ints) has no address to name and is refused. */
    const int64_t displacement = (int64_t)k * scale;
    if (displacement != (int32_t)displacement || (int64_t)c + displacement != (int32_t)(c + displacement)) {
        int32_t line = 0, file = 0;
        lilStatementPosition(node, &line, &file);
        Back_FatalMessageAt(KX_FindFunctionEntry((int16_t)file), line, 3206, nullptr);
    }
    k = (int32_t)displacement;
    if (opt_lilgen_kx_byte_index_value && c != 0) {
        ILNode* ignored = nullptr;
        if (!index) {
            m.base = lilGenExpr(op1, CONTEXT_DEFAULT).part[0];
        } else {
            ILNode* x = index_value(index, scale);
            ILNode* base = lilGenExpr(op1, opt_lilgen_kx_1st_operand ? CONTEXT_FRESH_TEMP : CONTEXT_DEFAULT).part[0];
            m.base = lilMakeNode(IL_INT_ADD, base, x, lilGetNodeAttr(base), &ignored,
                                 opt_lilgen_kx_1st_operand ? CONTEXT_TARGET_1ST_OPERAND : CONTEXT_DEFAULT);
        }
        m.offset = offset_operand(c);
    } else if (op1 && IL_Kind(op1) == IL_ARRAY_BASE && (!index || constant_index)) {
        DictSymbol* s = lilGetSymbolOfIdNode(op1);
        EvalContext mark = map_mark();
        const ILNode* parent = IL_ParentThroughLinks(node);
        if (!parent || IL_Kind(parent) != IL_ADDRESS)
            mark = 0;
        const MemOperand a = lilGenSymbolAddress(s, mark, c + k, attr);
        m.base = a.base;
        m.offset = a.offset;
        m.flags |= a.flags & MEMOP_PACKED;
    } else {
        ILNode* base;
        if (op1 && IL_Kind(op1) == IL_ARRAY_BASE) {
            DictSymbol* s = lilGetSymbolOfIdNode(op1);
            const EvalContext mark = map_mark();
            base = lilGenAddressValue(lilGenSymbolAddress(s, mark, 0, attr), CONTEXT_GLOBAL_TEMP);
        } else {
            base = lilGenExpr(op1, CONTEXT_GLOBAL_TEMP).part[0];
        }
        if (!index || (scale > 1 && constant_index)) {
            /* an element counted from a pointer at a constant index: one displacement */
            m.base = base;
            m.offset = offset_operand(c + (index ? k : 0));
        } else {
            ILNode* x = index_value(index, scale);
            m.base = c != 0 ? add_offset(base, c) : base;
            m.offset = x;
        }
    }
    m.ref = lilCarryReference(IL_Op(node, 3));
    const int32_t size = node_size(node);
    if (size < 0 || (size == 0 && lilGetTypeCategory(attr) == CAT_AGGREGATE && !(op1 && IL_Kind(op1) == IL_ARRAY_BASE)))
        if (size < 0)
            LOGICAL_ERROR(1, "調整可能なBYTE_INDEXの１子がARRAY_BASEでない");
    m.size = (uintptr_t)(size < 0 ? 0 : size);
    if (lilIsPackedAccess(node))
        m.flags |= MEMOP_PACKED;
    return m;
}

MemOperand indirect_name(ILNode* node, EvalContext context)
{
    (void)context;
    MemOperand m = {};
    ILNode* pointer = IL_Op(node, 1);
    ILNode* member = IL_Op(node, 2);
    int32_t c = IL_Word32(node, IL_WORD_BYTE);
    int32_t e = 0;
    bool packed_object = false;
    if (pointer && IL_Kind(pointer) == IL_ADDRESS) {
        const MemOperand name = lilGenName(IL_Op(pointer, 1), CONTEXT_STORAGE);
        packed_object = (name.flags & MEMOP_PACKED) != 0;
        if ((name.flags & MEMOP_IN_MEMORY) && constant_displacement(name.offset, &e)) {
            m.base = name.base;
        } else {
            m.base = lilGenAddressValue(name, CONTEXT_DEFAULT);
            e = 0;
        }
    } else {
        m.base = lilGenExpr(pointer, CONTEXT_DEFAULT).part[0];
    }
    bool packed_member = false;
    if (member && (IL_Kind(member) == IL_ID || IL_Kind(member) == IL_OPT_ID)) {
        const DictSymbol* s = lilGetSymbolOfIdNode(member);
        if (s) {
            c += s->Location;
            packed_member = lilIsPackedSymbol(s);
        }
    }
    m.offset = offset_operand(c + e);
    m.ref = lilCarryReference(IL_Op(node, 3));
    const int32_t size = node_size(node);
    if (size < 0)
        LOGICAL_ERROR(1, "調整可能なINDIRECTの２子がNULL");
    m.size = (uintptr_t)size;
    m.flags = MEMOP_IN_MEMORY;
    if ((((uint32_t)IL_Word(node, 3) >> 4) & 0xFFu) == 1 || packed_member || packed_object)
        m.flags |= MEMOP_PACKED;
    return m;
}

/* A constant that is addressed lives in the literal pool of its class. */
MemOperand const_name(ILNode* node)
{
    MemOperand m = {};
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    DictSymbol* pool = c ? Toc_GetSymbol(c) : nullptr;
    if (!pool)
        LOGICAL_ERROR(1, "定数のリテラルプールがない");
    ILNode* ignored = nullptr;
    m.base = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(pool, (uint32_t)c->Location, 0), nullptr, ATTR_POINTER,
                         &ignored, CONTEXT_DEFAULT);
    m.offset = lilMakeImmediate(0, 0);
    m.size = (uintptr_t)(c->ByteSize > 0 ? c->ByteSize : node_size(node));
    if (opt_back_is_optimize) {
        Result r;
        lilMakeLilConstOf(&r, node);
        m.ref = Make_Ref_Node_Of_LIL_Const(r.part[0]);
    }
    m.flags = MEMOP_IN_MEMORY;
    return m;
}

/* A pair of names is the register list of their locations, element by
 * element in the pair's order. */
MemOperand pair_name(ILNode* node)
{
    MemOperand m = {};
    ILNode* pair = IL_NewNode(IL_PAIR);
    for (ILNode* e : IL_Elements(node))
        IL_ListAppend(pair, lilGenName(e, CONTEXT_DEFAULT).base);
    m.base = pair;
    return m;
}

/* A substring lies at the string's address, moved on by the start index when
 * there is one; the constant offset stays the displacement, and a length
 * given as an operand is the access's size. */
MemOperand substr_name(ILNode* node, EvalContext context)
{
    MemOperand m = {};
    ILNode* start = IL_Op(node, 2);
    ILNode* length = IL_Op(node, 3);
    const MemOperand string = lilGenName(IL_Op(node, 1), CONTEXT_DEFAULT);
    ILNode* base = lilGenAddressValue(string, CONTEXT_GLOBAL_TEMP);
    if (start) {
        ILNode* ignored = nullptr;
        ILNode* index = lilGenExpr(start, CONTEXT_DEFAULT).part[0];
        ILNode* copy = lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
        base = lilMakeNode(IL_INT_ADD, copy, index, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    }
    m.base = base;
    m.offset = offset_operand(IL_Word32(node, IL_WORD_BYTE));
    m.ref = string.ref;
    m.flags = MEMOP_IN_MEMORY;
    if (length) {
        m.size = (uintptr_t)lilGenExpr(length, context).part[0];
        m.flags |= MEMOP_SIZE_IS_NODE;
    } else {
        m.size = (uintptr_t)node_size(node);
    }
    return m;
}

} // namespace

bool lilIsPackedSymbol(const DictSymbol* s)
{
    return Sym_IsPacked1(s) || (opt_lilgen_kxc_pack && is_member(s));
}

bool lilIsPackedAccess(const ILNode* name)
{
    for (int depth = 0; name && depth < 64; ++depth) {
        switch (IL_Kind(name)) {
        case IL_ID:
        case IL_OPT_ID: {
            const DictSymbol* s = lilGetSymbolOfIdNode(name);
            return s && lilIsPackedSymbol(s);
        }
        case IL_BITFIELD:
        case IL_TYPE_CAST: name = IL_Op(name, 1); break;
        case IL_BYTE_INDEX:
        case IL_SCALE_INDEX: {
            /* an element of an array member of a packed structure, reached
             * through a pointer: the subscript expansion leaves its boundary 1 */
            if (IL_Kind(name) == IL_BYTE_INDEX && (IL_Word32(name, 3) & 0xFF) == 1 && node_size(name) > 1)
                return true;
            const ILNode* base = IL_Op(name, 1);
            if (!base || IL_Kind(base) != IL_ARRAY_BASE)
                return false;
            const DictSymbol* s = lilGetSymbolOfIdNode(base);
            return s && lilIsPackedSymbol(s);
        }
        case IL_INDIRECT: {
            if ((((uint32_t)IL_Word(name, 3) >> 4) & 0xFFu) == 1)
                return true;
            const ILNode* member = IL_Op(name, 2);
            if (member && (IL_Kind(member) == IL_ID || IL_Kind(member) == IL_OPT_ID)) {
                const DictSymbol* s = lilGetSymbolOfIdNode(member);
                if (s && lilIsPackedSymbol(s))
                    return true;
            }
            const ILNode* pointer = IL_Op(name, 1);
            if (!pointer || IL_Kind(pointer) != IL_ADDRESS)
                return false;
            name = IL_Op(pointer, 1);
            break;
        }
        default: return false;
        }
    }
    return false;
}

/* A variable that can live in a register: a scalar whose address is never
 * taken, of the frame or a parameter passed by value. */
bool lilIsRegisterVariable(const DictSymbol* s)
{
    if (!s || Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_ARRAY) || Sym_Is(s, TI_IS_STRUCT) ||
        Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
        return false;
    /* a member of a packed structure may lie at any byte: it is read and
     * written where it lies, by the packed accesses */
    if (lilIsPackedSymbol(s))
        return false;
    /* a variable that #pragma global_register binds lives in its register
     * in every function: the allocator (or, unoptimized, the bound leaf)
     * names the register where the leaf stands */
    if (lilGlobalRegisterCode(s) != 0)
        return true;
    if (Sym_Kind(s) == KIND_PARAMETER)
        return (s->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0;
    return Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER;
}

int32_t lilGlobalRegisterCode(const DictSymbol* s)
{
    if (!s || is_member(s) || Sym_Kind(s) != KIND_OBJECT)
        return 0;
    const int32_t n = Sym_GlobalRegister(s);
    if (n >= 8 && n <= 14)
        return KXREG_R0 + n;
    if (n >= 16 && n <= 31)
        return KXREG_FR0 + (n - 16);
    if (n >= 32 && n <= 46 && !(n & 1))
        return KXREG_DR0 + (n - 32) / 2;
    return 0;
}

bool lilMayLiveInRegister(const ILNode* leaf)
{
    if (!opt_back_is_optimize || !leaf || (IL_Kind(leaf) != IL_ID && IL_Kind(leaf) != IL_OPT_ID))
        return false;
    return lilIsRegisterVariable(lilGetSymbolOfIdNode(leaf)) && !lilNeedsMemoryAccess(leaf);
}

ILNode* lilCarryReference(ILNode* ref)
{
    if (!ref)
        return nullptr;
    switch (IL_Kind(ref)) {
    case IL_OPT_ID: return Convert_Ref_Node_To_LIL(IL_DetachNode(ref));
    case IL_LIL_OPT_ID: return ref;
    default: return nullptr;
    }
}

ILNode* lilMakeOffsetOperand(int32_t value, int32_t attr) { return lilMakeIntOperand(value, attr); }

/* $G1 lies past $G0, beyond what the 8-bit add of a GBR offset reaches: an
 * address in it is loaded as it stands, and GBR serves only the accesses
 * with their scaled displacement. */
bool lilDropGbrBase1(MemOperand* m)
{
    if (!m->base || !m->offset || IL_Kind(m->base) != IL_LIL_TEMP ||
        lilGetNodeRegister(m->base) != lilConventionRegister(CONV_GBR) || IL_Kind(m->offset) != IL_LIL_CONST ||
        !Lil_GetField(m->offset, LF_LilConstIsOffsetFromGBR))
        return false;
    DictSymbol* s = lilGetConstDictField(m->offset);
    if (!s)
        return false;
    if (is_member(s))
        s = outermost(s);
    if (!(s->ExtraFlags & EF_GBR_BASE1) || (s->ExtraFlags & EF_GBR_BASE))
        return false;
    Lil_SetField(m->offset, LF_LilConstIsOffsetFromGBR, 0);
    m->base = m->offset;
    m->offset = lilMakeImmediate(0, 0);
    return true;
}

ILNode* lilGenAddressValue(const MemOperand& given, EvalContext context)
{
    ILNode* ignored = nullptr;
    int32_t d = 0;
    MemOperand m = given;
    lilDropGbrBase1(&m);
    ILNode* base = m.base;
    /* an offset still to be corrected (a stack parameter's, or one from the
     * moving stack pointer) is no zero, and the stack pointer itself is never
     * handed out as an address value: a call would bind it to an argument
     * register */
    const bool zero = !m.offset || (IL_Kind(m.offset) == IL_IMMEDIATE && lilGetImmediateValue(m.offset, &d) &&
                                    d == 0 && !Lil_GetField(m.offset, LF_NeedRevise) &&
                                    !(IL_Word(m.offset, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET));
    if (zero && IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == lilConventionRegister(CONV_SP))
        return lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, context & CONTEXT_GLOBAL_TEMP);
    /* GBR is a base of accesses only: as a value it is read out by STC into
     * a register of its own, which the sum, a compare or a call then takes */
    if (IL_Kind(base) == IL_LIL_TEMP && lilGetNodeRegister(base) == lilConventionRegister(CONV_GBR)) {
        base = lilMakeNode(IL_SPECIAL_COPY, base, nullptr, ATTR_POINTER, &ignored,
                           zero ? context & CONTEXT_GLOBAL_TEMP : CONTEXT_DEFAULT);
        if (zero)
            return base;
    }
    if (zero) {
        if (context & CONTEXT_FRESH_TEMP) {
            if (IL_Kind(base) == IL_LIL_CONST || IL_Kind(base) == IL_IMMEDIATE)
                return lilMakeNode(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, &ignored, context & CONTEXT_GLOBAL_TEMP);
            return lilMakeNode(IL_INT_COPY, base, nullptr, ATTR_POINTER, &ignored, context & CONTEXT_GLOBAL_TEMP);
        }
        return base;
    }
    if (IL_Kind(base) == IL_LIL_CONST || IL_Kind(base) == IL_IMMEDIATE)
        base = lilMakeNode(IL_LOAD_CONSTANT, base, nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
    if (m.offset && IL_Kind(m.offset) == IL_IMMEDIATE && lilGetImmediateValue(m.offset, &d) && d == 0) {
        /* a frame displacement of 0 that the frame layout still corrects (the
         * first parameter passed on the stack) is lost from an address sum by
         * the later phases: the sum takes it as 1 and steps back */
        ILNode* one = lilMakeImmediate(1, 0);
        IL_SetWord(one, LIL_WORD_IMM_MARKS, IL_Word(m.offset, LIL_WORD_IMM_MARKS));
        Lil_SetField(one, LF_NeedRevise, Lil_GetField(m.offset, LF_NeedRevise));
        Lil_SetField(one, LF_ImmediateIsOffsetFromSP, Lil_GetField(m.offset, LF_ImmediateIsOffsetFromSP));
        ILNode* past = lilMakeNode(IL_INT_ADD, base, one, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
        return lilMakeNode(IL_INT_ADD, past, lilMakeImmediate((uint32_t)-1, (uint32_t)-1), ATTR_POINTER, &ignored,
                           context & (CONTEXT_GLOBAL_TEMP | CONTEXT_NOT_REQUIRES_LEAF));
    }
    return lilMakeNode(IL_INT_ADD, base, m.offset, ATTR_POINTER, &ignored,
                       context & (CONTEXT_GLOBAL_TEMP | CONTEXT_NOT_REQUIRES_LEAF));
}

/* An automatic variable that storage allocation left without a frame slot
 * gets one when it is first addressed in memory, so that the variables that
 * live in registers take no room in the frame. */
bool lilAllocFrameSlotOnUse(DictSymbol* symbol)
{
    DictSymbol* base = is_member(symbol) ? outermost(symbol) : symbol;
    if (!opt_lilgen_kx_autolocation || !opt_back_is_optimize || Sym_Kind(base) == KIND_PARAMETER ||
        base->Location != LOC_NO_FRAME_SLOT)
        return false;
    base->Location = Loc_AllocStack(base->ByteOrBitSize, (int32_t)base->Boundary);
    Loc_PassLocationToMembers(base);
    Loc_AllocMembers(base);
    return true;
}

namespace {

/* The frame object that a constant names when its address waits for a slot. */
DictSymbol* late_object(const ILNode* n)
{
    if (IL_Kind(n) != IL_LIL_CONST)
        return nullptr;
    const Csym* c = IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM);
    DictSymbol* s = c ? c->BaseSymbol : nullptr;
    DictSymbol* whole = s && is_member(s) ? outermost(s) : s;
    return whole && (whole->StorageFlags & SYM_IS_LATE_ALLOCATED) ? s : nullptr;
}

/* The frame offset of object s plus the constant's offset and more; the
 * object's slot is made on the first address that asks for it. */
int32_t frame_value(DictSymbol* s, const ILNode* constant, int32_t more)
{
    DictSymbol* whole = is_member(s) ? outermost(s) : s;
    if (whole->Location == LOC_NO_FRAME_SLOT) {
        whole->Location = Loc_AllocStack(whole->ByteOrBitSize, (int32_t)whole->Boundary);
        Loc_PassLocationToMembers(whole);
        Loc_AllocMembers(whole);
    }
    return s->Location + (int32_t)Csym_Low(IL_WordPtr<Csym>(constant, LIL_WORD_CONST_CSYM)) + more;
}

/* A frame offset as a displacement from the stack pointer, whose depth where
 * it is used is added later. */
ILNode* sp_displacement(int32_t value)
{
    ILNode* disp = lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
    if (opt_lilgen_kxc_dynamic_stack)
        Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    return disp;
}

/* Puts statement stmt into the list before statement head, as part of that
 * statement. */
void insert_before(ILNode* head, ILNode* stmt)
{
    ILNode* h = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetWord32(h, LIL_WORD_STMT_NO, IL_Word32(head, LIL_WORD_STMT_NO));
    IL_SetOp(h, 1, stmt);
    IL_SetParent(stmt, h);
    IL_ListInsertBefore(head, h);
}

/* The sum of the stack pointer and the frame offset of object s plus the
 * constant's offset.  An offset of 0 that the stack pointer's depth still
 * corrects is lost from a sum by the later phases: the sum takes it as 1, in
 * a statement before head, and steps back. */
ILNode* frame_address(DictSymbol* s, const ILNode* constant, ILNode* head)
{
    ILNode* ignored = nullptr;
    const int32_t value = frame_value(s, constant, 0);
    if (value == 0 && opt_lilgen_kxc_dynamic_stack) {
        ILNode* past = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_POINTER);
        ILNode* assign = nullptr;
        lilMakeNode(IL_LIL_ASSIGN, past,
                    lilMakeNode(IL_INT_ADD, lilGetConventionTemp(CONV_SP), sp_displacement(1), ATTR_POINTER, &ignored,
                                CONTEXT_NOT_REQUIRES_LEAF),
                    ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
        insert_before(head, assign);
        return lilMakeNode(IL_INT_ADD, lilCopyOperand(past), lilMakeImmediate((uint32_t)-1, (uint32_t)-1), ATTR_POINTER,
                           &ignored, CONTEXT_NOT_REQUIRES_LEAF);
    }
    return lilMakeNode(IL_INT_ADD, lilGetConventionTemp(CONV_SP), sp_displacement(value), ATTR_POINTER, &ignored,
                       CONTEXT_NOT_REQUIRES_LEAF);
}

/* Where a constant naming a late object stands: the address of a load or
 * store, the operand of its own load, the source of an assignment, or an
 * operand of anything else. */
void resolve_late_addresses(ILNode* n, ILNode* head)
{
    if (!n || !IL_HasWalkableShape(n))
        return;
    IL_ForEachChild(n, [head](ILNode* c) { resolve_late_addresses(c, head); });
    const int32_t k = IL_Kind(n);
    ILNode* c = IL_Op(n, 1);
    DictSymbol* s = c && (k == IL_LOAD || k == IL_STORE || k == IL_LOAD_CONSTANT) ? late_object(c) : nullptr;
    if (s && k == IL_LOAD_CONSTANT) {
        /* the address itself */
        IL_ReplaceNode(n, frame_address(s, c, head));
        return;
    }
    if (s) {
        /* an access at the address plus a displacement that is a number: the
         * stack pointer plus the offset and the displacement; a displacement
         * in a register takes the address in a register of its own */
        int32_t d = 0;
        ILNode* disp = IL_Op(n, 2);
        if (disp && !lilGetImmediateValue(disp, &d) && !(lilIsPlainIntConst(disp) && lilGetIntConstValue(disp, &d))) {
            ILNode* base = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_POINTER);
            ILNode* assign = nullptr;
            lilMakeNode(IL_LIL_ASSIGN, base, frame_address(s, c, head), ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
            insert_before(head, assign);
            IL_ReplaceNode(c, lilCopyOperand(base));
            return;
        }
        ILNode* offset = sp_displacement(frame_value(s, c, d));
        IL_ReplaceNode(c, lilGetConventionTemp(CONV_SP));
        if (disp) {
            IL_ReplaceNode(disp, offset);
        } else {
            IL_SetOp(n, 2, offset);
            IL_SetParent(offset, n);
        }
        return;
    }
    DictSymbol* v = late_object(n);
    ILNode* p = v ? IL_ParentThroughLinks(n) : nullptr;
    const int32_t pk = p ? IL_Kind(p) : 0;
    if (!v || ((pk == IL_LOAD || pk == IL_STORE || pk == IL_LOAD_CONSTANT) && IL_Op(p, 1) == n))
        return; /* the parent's own case */
    if (pk == IL_LIL_ASSIGN && IL_Op(p, 2) == n) {
        IL_ReplaceNode(n, frame_address(v, n, head));
        return;
    }
    ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_POINTER);
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, t, frame_address(v, n, head), ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    insert_before(head, assign);
    IL_ReplaceNode(n, lilCopyOperand(t));
}

bool names_late_object(const ILNode* n)
{
    if (!n)
        return false;
    if (late_object(n))
        return true;
    bool found = false;
    if (IL_HasWalkableShape(n))
        IL_ForEachChild(const_cast<ILNode*>(n), [&](ILNode* c) { found = found || names_late_object(c); });
    return found;
}

} // namespace

void lilAllocLateFrameSlots(void)
{
    if (!opt_lilgen_kxc_profit_for_stack_allocation)
        return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* head : IL_Stmts(b)) {
            resolve_late_addresses(IL_Op(head, 1), head);
            if (names_late_object(IL_Op(head, 1)))
                LOGICAL_ERROR(1, "スロット未割付けの自動変数のアドレスが残っている");
        }
    }
}

MemOperand lilGenSymbolAddress(DictSymbol* symbol, EvalContext context, int32_t offset, int32_t attr)
{
    MemOperand m = {};
    bool packed = lilIsPackedSymbol(symbol);
    int32_t member_offset = symbol->Location;
    /* a narrowed copy of a parameter lies in the parameter's slot, at the
     * offset of its own bytes within it (the low end of a big-endian word) */
    const bool narrowed_copy = Sym_Kind(symbol) == KIND_DEFINED && symbol->DefinedSymbol;
    if (narrowed_copy)
        symbol = symbol->DefinedSymbol;
    DictSymbol* base_symbol = is_member(symbol) ? outermost(symbol) : symbol;
    const int32_t klass = Sym_Class(base_symbol);
    m.flags = MEMOP_IN_MEMORY | (packed ? MEMOP_PACKED : 0u);
    const bool member = is_member(symbol);
    const bool member_address = member && ((Sym_Is(symbol, TI_IS_BIT_FIELD) && opt_lilgen_kx_bitfield_member_address) ||
                                           opt_lilgen_kxc_member_address);
    if (lilIsParamByAddress(base_symbol)) {
        /* a parameter passed by address (the place of a result returned
         * through memory) holds only the address of its object: the address
         * is loaded from the parameter's slot and the access goes through it */
        if (is_other_function_local(base_symbol))
            LOGICAL_ERROR(1, "内部関数が出現");
        MemOperand slot = {};
        lilMakeStackOperand(&slot, base_symbol->Location, ATTR_POINTER);
        Lil_SetField(slot.offset, LF_NeedRevise, 2);
        if (!opt_back_is_optimize)
            slot.ref = nullptr;
        m.base = lilGenLoad(slot, ATTR_POINTER, CONTEXT_DEFAULT).part[0];
        m.offset = offset_operand((member && base_symbol != symbol ? member_offset : 0) + offset);
        return m;
    }
    if (Sym_Kind(base_symbol) == KIND_PARAMETER || klass == CLASS_AUTO || klass == CLASS_REGISTER) {
        if (is_other_function_local(base_symbol))
            LOGICAL_ERROR(1, "内部関数が出現");
        /* kxc_profit_for_stack_allocation: an object that storage allocation
         * left without a slot is named by its address constant; it takes its
         * slot when the function's LIL is made (lilAllocLateFrameSlots), if
         * any of its accesses is still there */
        if (opt_lilgen_kxc_profit_for_stack_allocation && Sym_Kind(base_symbol) != KIND_PARAMETER &&
            base_symbol->Location == LOC_NO_FRAME_SLOT) {
            base_symbol->StorageFlags |= SYM_IS_LATE_ALLOCATED;
            m.base = IL_NewNode(IL_LIL_CONST);
            lilSetNodeAttr(m.base, ATTR_POINTER);
            IL_SetWordPtr(m.base, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(member_address ? base_symbol : symbol, 0));
            m.offset = offset_operand((member_address ? member_offset : 0) + offset);
            return m;
        }
        m.base = lilGetConventionTemp(CONV_SP);
        if (lilAllocFrameSlotOnUse(base_symbol))
            member_offset = symbol->Location;
        /* storage allocation has passed the aggregate's frame offset on to
         * its members: a member's Location is its own frame offset already */
        const int32_t value =
            (member || narrowed_copy ? member_offset : base_symbol->Location + lilStackedValueShift(base_symbol)) +
            offset;
        ILNode* disp = lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
        Lil_SetField(disp, LF_NeedRevise, lilIsStackParameter(base_symbol) ? 2 : 0);
        /* outside the pushes of a call's arguments the stack pointer stands
         * where the prologue left it and the option lets the offset go
         * unmarked; between the pushes it stands lower, and the offset must
         * take that depth into account */
        if (opt_lilgen_kxc_dynamic_stack && !(opt_lilgen_kxc_offset_from_sp_opt && lilStackTrackOffset(0) == 0))
            Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
        m.offset = disp;
        return m;
    }
    switch (klass) {
    case CLASS_EXTERN_DEF: case CLASS_EXTERN_DECL: case CLASS_FORMAL_EXTERN: case CLASS_STATIC: case CLASS_COMMON_DEF:
        break;
    default: LOGICAL_ERROR(1, "記憶域クラスがおかしい");
    }
    DictSymbol* addressed = member_address ? base_symbol : symbol;
    const int32_t member_part = member_address ? member_offset : 0;
    /* a variable of #pragma address in a GBR-relative context: GBR and the
     * offset of its address, a constant of the unit's anonymous GBR symbol.
     * Only where GBR's value is known (-gbr=user: the start of $G0); else
     * the variable is reached by its name as any other. */
    constexpr uint32_t FIXED_ADDRESS = 1u << 26;
    if (opt_lilgen_kxc_pragma_address && opt_lilgen_kxc_const_address_gbr && (context & CONTEXT_GBR_RELATIVE) &&
        (base_symbol->ExtraFlags & FIXED_ADDRESS) && KX_Cominf && KX_Cominf->gbr) {
        const int32_t d = (member ? member_offset : 0) + offset;
        m.base = lilGetConventionTemp(CONV_GBR);
        m.offset = lilMakeGbrAnonSymbol(base_symbol->Word43 + (uint32_t)d, 0);
        if (opt_back_logical_message)
            LogicalMsg_FormatLine("pragma address指定変数のGBR相対化", "KXC", "9.04", "06.63", "01", "lilgen", 1);
        return m;
    }
    /* any other variable of #pragma address is reached through its address
     * as a number: the literal of the address, or under
     * kxc_pragma_address_offset_add the literal of the address of the byte
     * accessed where one constant serves better than address and
     * displacement */
    if (opt_lilgen_kxc_pragma_address && (base_symbol->ExtraFlags & FIXED_ADDRESS)) {
        const int32_t d = (member ? member_offset : 0) + offset;
        const uint32_t address = base_symbol->Word43;
        ILNode* folded = nullptr;
        if (opt_lilgen_kxc_pragma_address_offset_add && lilConstBaseFolds((int32_t)address, d, 0, &folded)) {
            m.base = folded;
            m.offset = offset_operand(0);
        } else {
            m.base = lilMakeConstNode(address, 0, ATTR_POINTER);
            m.offset = offset_operand(d);
        }
        return m;
    }
    /* a variable of #pragma gbr_base or gbr_base1 lies in the area that GBR
     * points at whatever the option says */
    const bool gbr_based = (base_symbol->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) != 0;
    if (opt_lilgen_kx_gbr_base || (context & CONTEXT_GBR_RELATIVE) || gbr_based) {
        const bool float_move
            = (attr == ATTR_FLOAT_4 && MD_CpuHasFpu()) || (attr == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu());
        ILNode* ignored = nullptr;
        if (float_move && (base_symbol->ExtraFlags & EF_GBR_BASE1) && !(base_symbol->ExtraFlags & EF_GBR_BASE) &&
            !(context & CONTEXT_GBR_RELATIVE) && !opt_lilgen_kx_gbr_base) {
            /* the floating-point moves have no GBR form, and the add of a GBR
             * offset does not reach $G1: the address is taken whole */
            m.base = lilMakeAddressConst(symbol, (uint32_t)offset, 0);
            m.offset = lilMakeImmediate(0, 0);
        } else if (float_move) {
            ILNode* gbr = lilMakeNode(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_GBR), nullptr, lilWordAttr(), &ignored,
                                      CONTEXT_DEFAULT);
            ILNode* c = lilMakeAddressConst(symbol, (uint32_t)offset, 0);
            if ((context & CONTEXT_GBR_RELATIVE) || gbr_based)
                Lil_SetField(c, LF_LilConstIsOffsetFromGBR, 1);
            m.base = lilMakeNode(IL_INT_ADD, gbr, c, lilWordAttr(), &ignored, CONTEXT_DEFAULT);
            m.offset = lilMakeImmediate(0, 0);
        } else {
            m.base = lilGetConventionTemp(CONV_GBR);
            m.offset = lilMakeAddressConst(addressed, (uint32_t)(offset + member_part), 0);
            /* the GBR-relative instructions take the offset as one from GBR */
            if ((context & CONTEXT_GBR_RELATIVE) || gbr_based)
                Lil_SetField(m.offset, LF_LilConstIsOffsetFromGBR, 1);
        }
        return m;
    }
    if (!(context & CONTEXT_MAP_NONE)) {
        /* the binary map of a previous link may give a base near the object */
        uint32_t base = 0;
        DictSymbol* base_symbol_of_map = nullptr;
        int32_t base_offset = 0, displacement = 0;
        const int fits_gbr = opt_lilgen_kxc_map_for_byte_index
                                 ? Map_GetBaseAccess(symbol, &base, &base_symbol_of_map, &base_offset, &displacement,
                                                     offset, attr)
                                 : Map_GetBaseAccessByAttr(symbol, &base, &base_symbol_of_map, &base_offset,
                                                           &displacement);
        if (base_symbol_of_map && base_symbol_of_map->MapSectionNo != 0) {
            symbol->BackFlags |= SYM3_MAP_OPTIMIZED;
            const bool float_move
                = (attr == ATTR_FLOAT_4 && MD_CpuHasFpu()) || (attr == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu());
            const bool gbr = fits_gbr && !float_move && !(context & CONTEXT_MAP_NO_GBR);
            ILNode* ignored = nullptr;
            if (gbr)
                m.base = lilGetConventionTemp(CONV_GBR);
            else if (opt_lilgen_kxc_base_address_is_symbol)
                m.base = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(base_symbol_of_map, (uint32_t)base_offset, 0),
                                     nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
            else
                m.base = lilMakeNode(IL_LOAD_CONSTANT, lilMakeLilConst(base, 0, ATTR_POINTER), nullptr, ATTR_POINTER,
                                     &ignored, CONTEXT_DEFAULT);
            m.offset = offset_operand(opt_lilgen_kxc_map_for_byte_index ? displacement : displacement + offset);
            return m;
        }
    }
    if (opt_lilgen_kx_dmy_const_val) {
        m.base = lilMakeAddressConst(addressed, (uint32_t)(member_part + offset), 0);
        m.offset = lilMakeImmediate(0, 0);
    } else {
        m.base = lilMakeAddressConst(addressed, 0, 0);
        m.offset = offset_operand(member_part + offset);
    }
    return m;
}

static MemOperand name_of(ILNode* node, EvalContext context);

MemOperand lilGenName(ILNode* node, EvalContext context)
{
    MemOperand m = name_of(node, context);
    /* while optimizing every memory access carries a reference; one whose
     * object is not known refers to any object */
    if (opt_back_is_optimize && (m.flags & MEMOP_IN_MEMORY) && !m.ref)
        m.ref = lilNewAnyObjectRefPoint();
    return m;
}

static MemOperand name_of(ILNode* node, EvalContext context)
{
    if (!node)
        LOGICAL_ERROR(1, "nameがNULL");
    switch (IL_Kind(node)) {
    case IL_ID:
    case IL_OPT_ID: return id_name(node, context);
    case IL_BYTE_INDEX: return byte_index_name(node, context, 1);
    case IL_SCALE_INDEX: return byte_index_name(node, context, IL_Word32(node, 3) & 0xFF);
    case IL_INDIRECT: return indirect_name(node, context);
    case IL_TEMP:
    case IL_OPT_TEMP: {
        if (context & CONTEXT_STORAGE)
            LOGICAL_ERROR(1, "tempのロケーションはとれない");
        MemOperand m = {};
        Result r;
        lilGenTempNode(&r, node);
        m.base = r.part[0];
        return m;
    }
    case IL_BITFIELD:
    case IL_TYPE_CAST: return name_of(IL_Op(node, 1), context);
    case IL_BIT_INDEX: LOGICAL_ERROR(1, "BIT_INDEXノードは未サポート。");
    case IL_CONST: return const_name(node);
    case IL_MIL_PAIR: return pair_name(node);
    case IL_SUBSTR: return substr_name(node, context);
    default: LOGICAL_ERROR(1, "ロケーションを持たないノードが現われた。");
    }
}
