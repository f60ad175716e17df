/*
 * Extension questions of the extension-removal passes.  A zero extension is
 * a BITFIELD_GET (a byte: position 24, length 8; a halfword: 16, 16, the
 * position counted from the register's most significant bit), a sign
 * extension a SIGN_EXTEND of a byte count or a sign-extending EXTRACT.
 * A demanded precision is the number of low-order bits of a value that its
 * consumer reads; LOPT_ALL_BITS says it may read every bit, which the
 * callers take as: the extension is needed.
 */
#include "KXLOPT/PEEPHOLE/loptzero.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLilGen/lil_gen.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* The bits of an argument: the type of the register it is passed in (the
 * leaf under ARG_REG); a register without a type demands every bit. */
int32_t argument_bits(const ILNode* arg_reg)
{
    const ILNode* reg = IL_Op(arg_reg, 1);
    const int32_t code = reg ? loptAttrCodeOfNode(reg) : ATTR_VOID;
    return code == ATTR_VOID ? LOPT_ALL_BITS : getIntTypeBitWidth(code);
}

/* The bits of the current function's result (a pointer is 32). */
int32_t return_type_bits()
{
    if (!current_function || !current_function->ReturnSymbol)
        return LOPT_ALL_BITS;
    const int32_t code = lilSymbolValueAttr(current_function->ReturnSymbol);
    return code == ATTR_VOID ? LOPT_ALL_BITS : getIntTypeBitWidth(code);
}

const FunctionRecord* callee_record(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_LIL_ID)
        return nullptr;
    const DictSymbol* symbol = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    return symbol && Sym_Kind(symbol) == KIND_FUNCTION ? static_cast<const FunctionRecord*>(symbol->Func) : nullptr;
}

/* The T bit: the SR register's part 0. */
bool is_t_bit(const ILNode* n)
{
    return n && IL_IsLilRefLeaf(n) && RP(n) && Lil_OptRegNo(n) == 18 && Lil_OptRegPart(n) == 0;
}

int32_t int_operand(const ILNode* n, bool* ok)
{
    int32_t v = 0;
    *ok = n && isIntConstOrImmediate(n, &v);
    return v;
}

/* The assignment that holds op, its destination, and the destination's only
 * use in the block (null when there is none or more than one). */
ILNode* assignment_of(const ILNode* op)
{
    ILNode* p = IL_ParentThroughLinks(op);
    return p && IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 2) == op ? p : nullptr;
}

/* A use before the definition in its own block (or in the defining
 * statement itself: p = p | t in a loop of its own) is reached around a
 * loop: there the value has left the block, and following its uses would
 * come back to the same definition without end.  The chain of uses this
 * follows moves forward through the block, so it ends. */
ILNode* only_use_in_block(ILNode* def)
{
    if (!def || !IL_IsLilRefLeaf(def) || !isRefPoint(def))
        return nullptr;
    /* after allocation the dependences may be left to be made on demand */
    refreshObject(RP(def)->Object);
    ILNode* use = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(def, &use) || !use)
        return nullptr;
    if (IL_GetBBlockOfNode(use) != IL_GetBBlockOfNode(def) || !IL_GetStmtHead(use) || !IL_GetStmtHead(def))
        return nullptr;
    return CflowIsNodeBefore(def, use) ? use : nullptr;
}

/* The precision demanded at the only in-block use of op's destination. */
int32_t at_the_use(const ILNode* op, const ILNode* ext, int32_t shift, int32_t* compare)
{
    if (isCombineStmt(op))
        return LOPT_ALL_BITS;
    ILNode* a = assignment_of(op);
    ILNode* use = a ? only_use_in_block(IL_Op(a, 1)) : nullptr;
    return use ? demandedPrecisionOfUse(use, ext, shift, compare) : LOPT_ALL_BITS;
}

int32_t shift_rule(const ILNode* op, const ILNode* ext, int32_t shift, int32_t* compare)
{
    const ILNode* k_node = IL_Op(op, 2);
    bool ok = false;
    const int32_t k = k_node && IL_Kind(k_node) == IL_IMMEDIATE ? int_operand(k_node, &ok) : 0;
    if (!ok)
        return LOPT_ALL_BITS;
    ILNode* a = assignment_of(op);
    ILNode* d = a ? IL_Op(a, 1) : nullptr;
    if (!d)
        return LOPT_ALL_BITS;
    const bool over = opt_lopt_sign_extend_removal_over_left_shift != 0;
    if (IL_Kind(d) == IL_PAIR) {
        ILNode* value = IL_ListFirst(d);
        ILNode* t = value ? IL_NextElement(value) : nullptr;
        if (!t || !is_t_bit(t))
            return LOPT_ALL_BITS;
        if (over && IL_NextElement(t))
            fail(__LINE__, "PAIRノードが3つ以上の子供を持っている");
        Object* o = RP(t)->Object;
        if (!o || o->AnalysisLevel != FULL_DEPENDENCE)
            return LOPT_ALL_BITS;
        if (Obj_Is(o, OF_IsInvalid))
            Reanalyze_Object_Now(o);
        const RefPoint* r = RP(t);
        if (RP_Is(r, RF_HasDependenceToOutside) || (!over && RP_Is(r, RF_PartOfDependenceIsOmitted)) ||
            r->DependenceList)
            return LOPT_ALL_BITS;
        d = value;
    }
    if (over && opt_lopt_sign_extend_removal_before_left_shift && ext && IL_Kind(ext) == IL_SIGN_EXTEND) {
        const int32_t count = Lil_GetField(ext, LF_SourceByteSize);
        if (count == 1 && shift + k >= 24)
            return 8;
        if (count == 2 && shift + k >= 16)
            return 16;
    }
    ILNode* use = only_use_in_block(d);
    if (!use)
        return LOPT_ALL_BITS;
    const int32_t p = demandedPrecisionOfUse(use, ext, shift + k, compare);
    if (!over)
        return p == LOPT_ALL_BITS ? LOPT_ALL_BITS - k : p - k;
    if (!opt_lopt_sign_extend_removal_before_left_shift)
        return p;
    if (p == LOPT_ALL_BITS)
        return LOPT_ALL_BITS;
    return p - k > 0 ? p - k : 0;
}

} // namespace

int32_t isZeroExtendOperation(const ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "isZeroExtendOperation: node is null.");
    return IL_Kind(n) == IL_BITFIELD_GET ? 1 : 0;
}

int32_t isSignExtendOperation(const ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "isSignExtendOperation: node is null.");
    if (IL_Kind(n) == IL_SIGN_EXTEND)
        return 1;
    if (IL_Kind(n) == IL_EXTRACT)
        return Lil_GetField(n, LF_ExtractIsSignExtended) ? 1 : 0;
    return 0;
}

int32_t demandedPrecision(const ILNode* op, const ILNode* ext, int32_t shift, int32_t* compare)
{
    if (!op)
        fail(__LINE__, LOPT_EXCUSE "demandedPrecision: op is null.");
    bool ok = false;
    switch (IL_Kind(op)) {
    case IL_ARG_REG:
        /* the callee may read every bit of an argument, unless the
         * convention has the callee extend its parameters itself */
        return opt_lopt_sign_extend_removal_for_parameter ? argument_bits(op) : LOPT_ALL_BITS;
    case IL_LIL_RETURN:
        /* likewise the caller of a result, unless it extends results */
        return opt_lopt_sign_extend_removal_for_return_value && callersExtendNarrowResults() ? return_type_bits()
                                                                                               : LOPT_ALL_BITS;
    case IL_STORE:
        return Lil_GetField(op, LF_StoreByteSize) * 8;
    case IL_DEPOSIT:
    case IL_EXTRACT:
        return Lil_GetField(op, LF_FieldWidth);
    case IL_SIGN_EXTEND:
        return Lil_GetField(op, LF_SourceByteSize) * 8;
    case IL_BITFIELD_GET: {
        const bool left = Lil_GetField(op, LF_BitfieldGetLeftAligned) != 0;
        const int32_t pos = Lil_GetField(op, LF_BitfieldGetBitPosition) & ~(left ? 1 : 0);
        if (left && pos == 0)
            return at_the_use(op, ext, shift, compare);
        return 32 - pos;
    }
    case IL_AND: {
        const int32_t v = int_operand(IL_Op(op, 2), &ok);
        if (opt_lopt_sign_extend_removal_before_and && ok && v >= 0 && v <= 255)
            return 8;
        return at_the_use(op, ext, shift, compare);
    }
    case IL_EXCLUSIVE_OR:
    case IL_OR:
    case IL_INT_COPY:
    case IL_NOT:
        return at_the_use(op, ext, shift, compare);
    case IL_INT_COMP: {
        if (compare)
            *compare = 1;
        if (!opt_lopt_sign_extend_removal_before_and || Lil_GetField(op, LF_IntCompType) != 8)
            return 32;
        const int32_t v = int_operand(IL_Op(op, 2), &ok);
        return ok && v >= 0 && v <= 255 ? 8 : LOPT_ALL_BITS;
    }
    case IL_LEFT_SHIFT:
    case IL_BIT_TEST:
        return shift_rule(op, ext, shift, compare);
    case IL_BIT_OP: {
        const int32_t v = int_operand(IL_Op(op, 2), &ok);
        ILNode* a = assignment_of(op);
        ILNode* d = a ? IL_Op(a, 1) : nullptr;
        if (!opt_lopt_sign_extend_removal_before_bit_operation || !ok || v < 0 || v > 7 || isCombineStmt(op) || !d ||
            !IL_IsLilRefLeaf(d) || !isRefPoint(d))
            return LOPT_ALL_BITS;
        if (is_t_bit(d))
            return 8;
        ILNode* use = only_use_in_block(d);
        return use ? demandedPrecisionOfUse(use, ext, shift, compare) : LOPT_ALL_BITS;
    }
    default:
        return LOPT_ALL_BITS;
    }
}

int32_t demandedPrecisionOfUse(const ILNode* use, const ILNode* ext, int32_t shift, int32_t* compare)
{
    /* the chase from a use to the only use of its result in the block runs
     * round a loop of one block for ever (x = x | y, its own only use): a
     * chase that long demands every bit */
    static int32_t depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } guard;
    if (depth > 64)
        return LOPT_ALL_BITS;
    if (!use || !IL_IsLilRefLeaf(use) || !isRefPoint(use))
        return LOPT_ALL_BITS;
    const ILNode* parent = IL_ParentThroughLinks(use);
    if (!parent)
        return LOPT_ALL_BITS;
    switch (IL_Kind(parent)) {
    case IL_LIL_ASSIGN: {
        const ILNode* d = IL_Op(parent, 1);
        return d && IL_Kind(d) == IL_STORE && IL_Op(parent, 2) == use ? demandedPrecision(d, ext, shift, compare)
                                                                       : LOPT_ALL_BITS;
    }
    case IL_STORE:
    case IL_LOAD:
    case IL_PREFETCH:
        return opt_lopt_mode64bit ? 64 : 32;
    default:
        return demandedPrecision(parent, ext, shift, compare);
    }
}

int32_t getLoadDestination(const ILNode* use, int32_t bits)
{
    if (!use)
        fail(__LINE__, LOPT_EXCUSE "getLoadDestination: use_node null.");
    ILNode* def = IL_IsLilRefLeaf(use) && isRefPoint(use) ? getUniqDefineRefPointInBB(const_cast<ILNode*>(use)) : nullptr;
    ILNode* a = def ? IL_ParentThroughLinks(def) : nullptr;
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != def)
        return 0;
    const ILNode* load = IL_Op(a, 2);
    return load && IL_Kind(load) == IL_LOAD && Lil_GetField(load, LF_LoadByteSize) * 8 <= bits ? 1 : 0;
}

/* Whether the callee extends the result of the call to its declared type
 * the way ext would: a signed char result is sign-extended from its byte, a
 * short from its halfword, an unsigned char or short zero-extended (so also
 * a halfword sign extension of an unsigned char changes nothing).  A call
 * expanded as machine code, and a callee that returns through a register
 * bank, extend nothing for certain. */
int32_t checkExtendRemovalForLilCall(const ILNode* ext, const ILNode* call)
{
    if (!ext)
        fail(__LINE__, LOPT_EXCUSE "checkExtendRemovalForLilCall: node is null.");
    if (!call || IL_Kind(call) != IL_MACHINE_CALL)
        fail(__LINE__, LOPT_EXCUSE "checkExtendRemovalForLilCall: this is not lil_call.");
    if (Lil_GetField(call, LF_IsInline))
        return 0;
    const FunctionRecord* callee = callee_record(call);
    if (callee && (callee->RegAttrFlags & FRA_RESBANK))
        return 0;
    /* a pointer or structure result never qualifies: its code matches no
     * narrow type below */
    const int32_t t = loptAttrCodeOfNode(call);
    if (IL_Kind(ext) == IL_SIGN_EXTEND) {
        const int32_t c = Lil_GetField(ext, LF_SourceByteSize);
        return (t == ATTR_SIGNED_INT_1 && (c == 1 || c == 2)) || (t == ATTR_SIGNED_INT_2 && c == 2) ||
                       (t == ATTR_UNSIGNED_INT_1 && c == 2)
                   ? 1
                   : 0;
    }
    if (IL_Kind(ext) == IL_BITFIELD_GET) {
        if (Lil_GetField(ext, LF_BitfieldGetLeftAligned))
            return 0;
        const int32_t pos = Lil_GetField(ext, LF_BitfieldGetBitPosition);
        const int32_t len = Lil_GetField(ext, LF_BitfieldGetBitLength);
        const bool byte = pos == 24 && len == 8, half = pos == 16 && len == 16;
        return (t == ATTR_UNSIGNED_INT_1 && (byte || half)) || (t == ATTR_UNSIGNED_INT_2 && half) ? 1 : 0;
    }
    return 0;
}

/* Whether every definition that reaches the copied leaf y is the result of
 * a call that extends as ext would (or the call's own implicit definition
 * of that result). */
int32_t checkExtendRemovalForCopiedCall(const ILNode* ext, const ILNode* copied)
{
    if (!ext || !copied)
        fail(__LINE__, LOPT_EXCUSE "checkExtendRemovalForCopiedCall: node is null.");
    if (!IL_IsLilRefLeaf(copied) || !RP(copied))
        return 0;
    const Object* o = RP(copied)->Object;
    if (o && o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    int32_t answer = 0;
    bool any = false;
    for (Dependence* d = RP(copied)->DependenceList; d; d = d->Next) {
        any = true;
        const ILNode* opposite = d->OppositeSide;
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE || !opposite || IL_Kind(opposite) != IL_OPT_REG || !RP(opposite))
            return 0;
        const Object* oo = RP(opposite)->Object;
        if (!oo || oo->AnalysisLevel == UNOPTIMIZABLE)
            return 0;
        if (RP_Type(RP(opposite)) == DUMMY_REF) {
            if (!isCallResultDummyRef(opposite))
                return 0;
            continue;
        }
        const ILNode* a = IL_ParentThroughLinks(opposite);
        const ILNode* source = a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 1) == opposite ? IL_Op(a, 2) : nullptr;
        if (!source || IL_Kind(source) != IL_MACHINE_CALL)
            return 0;
        answer = checkExtendRemovalForLilCall(ext, source);
        if (!answer)
            return 0;
    }
    return any ? answer : 0;
}

int32_t isCallResultDummyRef(const ILNode* leaf)
{
    if (!leaf || !IL_IsLilRefLeaf(leaf) || !RP(leaf))
        return 0;
    const ILNode* n = RP(leaf)->TrueRefPoint ? RP(leaf)->TrueRefPoint : leaf;
    const ILNode* call = IL_ParentThroughLinks(n);
    if (!call || IL_Kind(call) != IL_MACHINE_CALL || IL_Shape(call) != IL_SHAPE_TERNARY || IL_Op(call, 3) != n)
        return 0;
    const ILNode* a = IL_ParentThroughLinks(call);
    const ILNode* d = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 1) : nullptr;
    return d && isRefPoint(d) && isSameVariable(d, leaf) ? 1 : 0;
}
