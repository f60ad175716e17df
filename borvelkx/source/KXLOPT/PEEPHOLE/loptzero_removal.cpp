/*
 * Zero-extension removal after allocation.  A zero extension
 * x := BITFIELD_GET(y) of a byte (position 24, length 8) or a halfword
 * (16, 16) becomes the copy x := y when the bits above the field cannot
 * matter: either no use of x reads them (followed through the additions,
 * logical operations and copies that keep low bits low), or the single
 * definition of y that reaches the extension already leaves them zero.
 *
 * The extensions of other fields pick bits out of the middle of a value;
 * they are never copies and stay.  A compare for equality with a small
 * constant, and a test of a value against itself, read every bit: the
 * extension in front of them goes only when its operand's upper bits are
 * shown to be zero.  Messages about arguments and return values are written
 * once the extension has gone.
 */
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLOPT/PEEPHOLE/loptzero_removal.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

// Callers depend on this never returning: zx_isCarryOfPairUnused, for example, dereferences the
// second element straight after the branch that reports it as missing.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// The visited tables of a pass are allocated in this section. It is set while ZeroExtendRemoval
// runs, and zx_isRemovableByUse tests it for null to tell whether it must create and delete a
// section of its own.
MemSection* pass_section = nullptr;

/* The messages of the extension being examined, written when it goes. */
std::vector<const char*> pending_ids;

// Positions count from the most significant of 32 bits, so pos is also the number of bits above
// the field. The low byte is pos 24, len 8: 24 bits above it, and 32 - 24 = 8 bits from its top to
// the end of the register.
struct Field {
    int32_t pos = 0, len = 0;
    bool left = false;
};

Field field_of(const ILNode* f)
{
    Field r;
    r.left = Lil_GetField(f, LF_BitfieldGetLeftAligned) != 0;
    // With the left flag set the lowest bit of the stored position is dropped, so a stored 17
    // gives 16. Without it the mask is all ones and changes nothing.
    r.pos = Lil_GetField(f, LF_BitfieldGetBitPosition) & ~(r.left ? 1 : 0);
    r.len = Lil_GetField(f, LF_BitfieldGetBitLength);
    return r;
}

/* The byte and halfword extensions, the only ones that are a copy of the
 * low bits. */
bool removable_field(const ILNode* e)
{
    const Field f = field_of(e);
    return !f.left && ((f.pos == 24 && f.len == 8) || (f.pos == 16 && f.len == 16));
}

// Walking the dependences of a dummy object is an internal error, so the loops over a
// DependenceList call this first.
void check_dummy(const Object* o)
{
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

// The statement's address is both key and value, so a lookup of 0 can only mean "not visited".
// This needs statements that are not null, which zx_checkUseOfZeroExtend ensures before it hands
// one on.
bool seen(HashTable* t, const ILNode* s) { return HashLookup(t, (HashWord)s) != 0; }
void mark(HashTable* t, const ILNode* s) { HashInsert(t, (HashWord)s, (HashWord)s); }

bool int_const(const ILNode* n, int32_t* v) { return n && isIntConstOrImmediate(n, v); }

/* The T bit as a reference leaf. */
bool is_t_bit(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && RP(n) && isTbitRegLeaf(n); }

/* The width in bits of an integer type, or every bit for another. */
int32_t int_bits(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1: return 8;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: return 16;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: return 32;
    default: return LOPT_ALL_BITS;
    }
}

// With no current function or no return symbol the width is unknown, and the callers are taken to
// read every bit.
int32_t return_bits()
{
    return current_function && current_function->ReturnSymbol
               ? int_bits(lilSymbolValueAttr(current_function->ReturnSymbol))
               : LOPT_ALL_BITS;
}

/* The call's argument dummy: the TrueRefPoint node of the leaf is the third
 * operand of a MACHINE_CALL. */
bool is_call_argument_dummy(const ILNode* leaf)
{
    if (!leaf || !IL_IsLilRefLeaf(leaf) || !RP(leaf) || RP_Type(RP(leaf)) != DUMMY_REF)
        return false;
    const ILNode* t = RP(leaf)->TrueRefPoint ? RP(leaf)->TrueRefPoint : leaf;
    const ILNode* call = IL_ParentThroughLinks(t);
    return call && IL_Kind(call) == IL_MACHINE_CALL && IL_Shape(call) == IL_SHAPE_TERNARY && IL_Op(call, 3) == t;
}

/* y's single reaching definition, when y is an optimisable use with its
 * Object fully analysed. */
ILNode* single_definition(ILNode* y)
{
    // Each refusal covers a way in which another definition could reach y without being listed:
    // from outside, through hidden references, or because the analysis of the Object is
    // incomplete. Null means "not known", and the callers then keep the extension.
    if (!y || !IL_IsLilRefLeaf(y) || !isRefPoint(y) || RP_Kind(RP(y)) != REF_USE ||
        RP_Is(RP(y), RF_HasDependenceFromOutside) || LoptHasHiddenReferences(y))
        return nullptr;
    Object* o = RP(y)->Object;
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        return nullptr;
    refreshObject(o);
    ILNode* d = getUniqDefineRefPoint(y);
    return d && IL_IsLilRefLeaf(d) && RP(d) ? d : nullptr;
}

/* The operand of e has no bits above e's field where e reads it. */
bool operand_upper_bits_zero(const ILNode* e, HashTable* table)
{
    ILNode* d = single_definition(IL_Op(e, 1));
    // The question is asked about the operand y, not about the use being examined. When it holds,
    // x and y are equal in all 32 bits, so even a use that reads every bit, such as a compare, may
    // accept the removal.
    return d && isRefPoint(d) && zx_checkDefineOfZeroExtend(d, e, table);
}

int32_t forward(ILNode* d, const ILNode* e, int32_t shift, HashTable* table, ILNode* s);

/* Forwarding from the operation p that consumes u: the bits of its result
 * below the field come from the bits of u below it. */
int32_t forward_from(const ILNode* p, const ILNode* e, int32_t shift, HashTable* table, ILNode* s)
{
    ILNode* a = IL_ParentThroughLinks(p);
    // The operation must be the whole right side of an assignment. If it is nested in a larger
    // expression there is no destination whose uses could be followed, and the answer is no.
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 2) != p)
        return 0;
    ILNode* d = IL_Op(a, 1);
    if (!d)
        return 0;
    if (IL_Kind(d) == IL_PAIR) {
        // The carry of an addition or subtraction depends on the upper bits too, so a carry that
        // is read blocks the removal. Otherwise only the first element, the value itself, is
        // followed.
        if (!zx_isCarryOfPairUnused(d))
            return 0;
        d = IL_ListFirst(d);
    }
    return forward(d, e, shift, table, s);
}

/* Steps b to e of the forwarding: every use of d ignores the bits above. */
int32_t forward(ILNode* d, const ILNode* e, int32_t shift, HashTable* table, ILNode* s)
{
    // A statement met before answers no. That ends the walk round a loop, and it also refuses a
    // second path into the same statement; the cost is only that an extension stays.
    if (seen(table, s))
        return 0;
    mark(table, s);
    if (!d || !IL_IsLilRefLeaf(d) || !RP(d) || !RP(d)->Object)
        return 0;
    Object* o = RP(d)->Object;
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        return 0;
    refreshObject(o);
    // A destination is followed only when all its readers can be listed: a reader outside, an
    // omitted dependence or a hidden reference could look at the upper bits unnoticed.
    if (!isRefPoint(d) || RP_Is(RP(d), RF_HasDependenceToOutside) || RP_Is(RP(d), RF_PartOfDependenceIsOmitted) ||
        isStackPointerReg(Lil_OptRegNo(d)) || LoptHasHiddenReferences(d))
        return 0;
    check_dummy(o);
    // One flow use that is uncertain or reads the upper bits is enough to refuse. The three kinds
    // passed over link d to accesses that do not receive its value, and an unknown kind refuses.
    // An empty list accepts, since nothing reads the value.
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE:
            if (!isCertainDependence(dep) || !zx_checkUseOfZeroExtend(dep->OppositeSide, e, shift, table))
                return 0;
            break;
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE: break;
        default: return 0;
        }
    }
    return 1;
}

// Gives 1 or 0 when both operands name the same Object, and -1 when they do not, which tells the
// caller to judge the operation by its mask instead.
int32_t tst_rule(ILNode* u, const ILNode* p, const ILNode* e, HashTable* table)
{
    const ILNode* a = IL_Op(p, 1);
    const ILNode* b = IL_Op(p, 2);
    if (!a || !b || !isRefPoint(a) || !isRefPoint(b) || RP(a)->Object != RP(b)->Object)
        return -1;
    /* a test of the value against itself, that is against zero */
    if (opt_lopt_delete_zero_extend_of_tst_zero_test)
        return operand_upper_bits_zero(e, table) ? 1 : 0;
    // Without the option, a self test is accepted only when y comes straight from a load no wider
    // than the field. The definition is first resolved to its true reference point, so that its
    // parent is the assignment holding the load.
    ILNode* y = IL_Op(e, 1);
    ILNode* def = single_definition(y);
    if (!def || !isRefPoint(def))
        return 0;
    const RefPoint* r = RP(def);
    if ((RP_Type(r) == ALIAS_REF || RP_Type(r) == DUMMY_REF) && r->TrueRefPoint)
        def = r->TrueRefPoint;
    ILNode* q = IL_ParentThroughLinks(def);
    if (!q || IL_Kind(q) != IL_LIL_ASSIGN || IL_Op(q, 1) != def)
        return 0;
    const ILNode* load = IL_Op(q, 2);
    if (!load || IL_Kind(load) != IL_LOAD)
        return 0;
    const int32_t size = Lil_GetField(load, LF_LoadByteSize);
    const int32_t len = field_of(e).len;
    // Take a byte 0x80 loaded as 0xFFFFFF80: its extension is 0x80, and both are nonzero, so the
    // test gives the same result. A halfword load under a byte extension is refused: 0x0100 is
    // nonzero but its low byte is zero.
    if (!((len == 8 && size == 1) || (len == 16 && (size == 1 || size == 2))))
        return 0;
    /* a narrow loaded value is zero exactly when its extension is, when the
     * test reads the extension's own result */
    ILNode* ext_stmt = IL_ParentThroughLinks(e);
    ILNode* x = ext_stmt ? IL_Op(ext_stmt, 1) : nullptr;
    return x && isRefPoint(x) && Dependence_Exists(x, u, FLOW_DEPENDENCE) ? 1 : 0;
}

int32_t and_rule(const ILNode* p, const ILNode* e, int32_t shift, HashTable* table, ILNode* s)
{
    const Field f = field_of(e);
    ILNode* second = IL_Op(p, 2);
    int32_t c = 0;
    // The mask clears everything above the low byte, and both removable fields contain that byte.
    // For x & 0x0F the result is the same whether the upper bits of x were cleared or not.
    if (int_const(second, &c) && c >= 0 && c <= 255 && f.pos <= 24 && f.len >= 8)
        return 1;
    if (second && IL_Kind(second) == IL_OPT_REG) {
        ILNode* d = single_definition(second);
        if (!d || !isRefPoint(d) || RP_Is(RP(d), RF_HasDependenceToOutside))
            return 0;
        // A mask held in a register serves as well if its own definition leaves the bits above the
        // field zero, because the AND then clears them in the result.
        if (zx_checkDefineOfZeroExtend(d, e, table))
            return 1;
    }
    // A compare leaves no value whose low bits could be followed; its outcome depends on every bit
    // that survives the mask. A plain AND can still be accepted through the uses of its result.
    if (IL_Kind(p) == IL_INT_COMP)
        return 0;
    if (!opt_lopt_delete_zero_extend_over_int_add && !opt_lopt_delete_zero_extend_over_int_add_at_end)
        return 0;
    return forward_from(p, e, shift, table, s);
}

int32_t shift_rule(const ILNode* p, const ILNode* e, int32_t shift, HashTable* table, ILNode* s)
{
    int32_t k = 0;
    // Only a constant shift count can be judged, since the count decides how far the unknown upper
    // bits move.
    if (!opt_lopt_delete_zero_extend_over_left_shift || !int_const(IL_Op(p, 2), &k) || k < 0 || k > 32)
        return 0;
    ILNode* a = IL_ParentThroughLinks(p);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 2) != p)
        return 0;
    ILNode* d = IL_Op(a, 1);
    if (!d)
        return 0;
    if (IL_Kind(d) == IL_PAIR) {
        ILNode* value = IL_ListFirst(d);
        ILNode* t = value ? IL_NextElement(value) : nullptr;
        if (t && IL_NextElement(t))
            fail(__LINE__, "PAIRノードが3つ以上の子供を持っている");
        // When the shift also sets T, T receives a bit of the operand that may lie above the
        // field. The value is followed only if T is fully analysed and has no dependence at all,
        // inside or outside.
        if (!t || IL_Kind(t) != IL_OPT_REG || !is_t_bit(t) || !RP(t)->Object)
            return 0;
        Object* o = RP(t)->Object;
        if (o->AnalysisLevel != FULL_DEPENDENCE)
            return 0;
        refreshObject(o);
        if (RP_Is(RP(t), RF_PartOfDependenceIsOmitted) || RP_Is(RP(t), RF_HasDependenceToOutside) ||
            RP(t)->DependenceList)
            return 0;
        d = value;
    }
    const Field f = field_of(e);
    /* every bit above the field leaves the register */
    if (opt_lopt_delete_zero_extend_before_left_shift && k + shift >= 32 - f.len)
        return 1;
    /* the bit shifted into T must come from inside the field */
    if (is_t_bit(d))
        return shift + k > f.pos ? 1 : 0;
    // The counts add up along the path. For a byte extension, a shift by 8 is followed with 8; if
    // its result is then shifted by 16, the sum is 24 = 32 - 8 and all the bits above the byte
    // have left the register.
    return forward(d, e, shift + k, table, s);
}

int32_t bit_op_rule(ILNode* u, const ILNode* p, const ILNode* e, int32_t shift, HashTable* table, ILNode* s)
{
    int32_t c = 0;
    // Bit numbers 0 to 7 lie in the low byte, which both removable fields contain, so the bit
    // worked on is the same with or without the extension. A result in T is then settled; a result
    // in a register still carries the upper bits and must be followed.
    if (!opt_lopt_delete_zero_extend_before_bit_operation || IL_Op(p, 1) != u || !int_const(IL_Op(p, 2), &c) ||
        c < 0 || c > 7 || !removable_field(e))
        return 0;
    ILNode* a = IL_ParentThroughLinks(p);
    ILNode* d = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 1) : nullptr;
    if (!d || !IL_IsLilRefLeaf(d) || !isRefPoint(d))
        fail(__LINE__, "この場合BIT_OPのターゲットは参照点のはず");
    if (is_t_bit(d))
        return 1;
    return forward(d, e, shift, table, s);
}

} // namespace

int32_t zx_isCarryOfPairUnused(ILNode* d)
{
    // A destination that is not a pair has no carry, so it counts as unused.
    if (!d || IL_Kind(d) != IL_PAIR)
        return 1;
    ILNode* first = IL_ListFirst(d);
    ILNode* second = first ? IL_NextElement(first) : nullptr;
    if (second && IL_NextElement(second))
        fail(__LINE__, "PAIRノードが3つ以上の子供を持っている");
    // Unlike shift_rule, which merely refuses, this treats a pair whose second element is not a T
    // bit with an Object as an internal error. Callers may pass only pairs of a value and T.
    if (!second || IL_Kind(second) != IL_OPT_REG || !is_t_bit(second) || !RP(second)->Object)
        fail(__LINE__, "PAIRノードが不正");
    Object* o = RP(second)->Object;
    refreshObject(o);
    if (o->AnalysisLevel != FULL_DEPENDENCE || RP_Is(RP(second), RF_PartOfDependenceIsOmitted))
        return 0;
    if (RP_Is(RP(second), RF_HasDependenceToOutside) || RP(second)->DependenceList)
        return 0;
    return 1;
}

// Decides by the operation that reads u. Operations that cut off the upper bits settle the matter
// here; those that pass them on go through forward, which calls back for each use of the result.
// An accepted argument or return also adds to pending_ids, which the outermost caller must write
// or clear.
int32_t zx_checkUseOfZeroExtend(ILNode* u, const ILNode* e, int32_t shift, HashTable* table)
{
    if (!u || !IL_IsLilRefLeaf(u) || !RP(u))
        return 0;
    const int32_t type = RP_Type(RP(u));
    // An alias or dummy reference stands for another leaf. Only the true reference point has the
    // consuming operation as its parent.
    if ((type == ALIAS_REF || type == DUMMY_REF) && RP(u)->TrueRefPoint)
        u = RP(u)->TrueRefPoint;
    ILNode* p = IL_ParentThroughLinks(u);
    ILNode* s = stmtOfNode(u);
    if (!p || p == e || !s)
        return 0;
    const Field f = field_of(e);
    int32_t c = 0;
    switch (IL_Kind(p)) {
    case IL_ARG_REG:
        // The parameter may be no wider than the field. For a byte extension 32 - 24 = 8, so an
        // 8-bit parameter passes and a 16-bit one does not; for a halfword extension the limit is
        // 16.
        if (opt_lopt_delete_zero_extend_for_parameter && int_bits(IL_Word32(p, LIL_WORD_ARG_REG_ATTR)) <= 32 - f.pos) {
            pending_ids.push_back("03");
            return 1;
        }
        return 0;
    case IL_LIL_ASSIGN: {
        const ILNode* d = IL_Op(p, 1);
        // Only the value being stored qualifies. A use of u inside the address has another parent
        // and is refused, because an address needs all its bits.
        if (IL_Op(p, 2) != u || !d || IL_Kind(d) != IL_STORE)
            return 0;
        const int32_t size = Lil_GetField(d, LF_StoreByteSize);
        return (size == 1 && f.len == 8) || ((size == 1 || size == 2) && f.len == 16) ? 1 : 0;
    }
    case IL_LIL_RETURN:
        /* the callers read every bit of a result they do not extend */
        if (opt_lopt_delete_zero_extend_for_return_value && callersExtendNarrowResults() &&
            return_bits() <= 32 - f.pos) {
            pending_ids.push_back("04");
            return 1;
        }
        return 0;
    case IL_INT_COMP:
        switch (Lil_GetField(p, LF_IntCompType)) {
        case 2: /* == */
            /* the compare reads every bit of the operand */
            return opt_lopt_delete_zero_extend_with_int_comp_eq && int_const(IL_Op(p, 2), &c) && c >= 0 &&
                           c <= 127 && f.pos <= 24 && f.len >= 8 && operand_upper_bits_zero(e, table)
                       ? 1
                       : 0;
        case 8: {
            const int32_t r = tst_rule(u, p, e, table);
            // A self test is decided by tst_rule alone; the mask rule gets its turn only on -1.
            return r >= 0 ? r : and_rule(p, e, shift, table, s);
        }
        default: return 0;
        }
    case IL_AND: return and_rule(p, e, shift, table, s);
    // In these operations the low bits of the result depend on no higher bits of the operands.
    // With a byte field, 0xFFFFFF05 + 3 = 0xFFFFFF08 and 0x05 + 3 = 0x08 agree in the low byte, so
    // the question passes to the uses of the result.
    case IL_EXCLUSIVE_OR:
    case IL_OR:
    case IL_INT_ADD:
    case IL_NOT:
        if (!opt_lopt_delete_zero_extend_over_int_add && !opt_lopt_delete_zero_extend_over_int_add_at_end)
            return 0;
        return forward_from(p, e, shift, table, s);
    case IL_INT_SUB:
        if (!opt_lopt_delete_zero_extend_over_int_sub || IL_Op(p, 1) != u)
            return 0;
        return forward_from(p, e, shift, table, s);
    case IL_INT_COPY: return forward_from(p, e, shift, table, s);
    case IL_SIGN_EXTEND: {
        // The sign extension rebuilds everything above its source, so it is enough that the source
        // fits in the field: one byte under a byte extension, one or two under a halfword
        // extension.
        const int32_t bytes = Lil_GetField(p, LF_SourceByteSize);
        return opt_lopt_delete_zero_extend_of_sign_extend &&
                       ((f.pos == 16 && f.len == 16 && 8 * bytes <= 16) || (f.pos == 24 && f.len == 8 && 8 * bytes <= 8))
                   ? 1
                   : 0;
    }
    case IL_LEFT_SHIFT: return shift_rule(p, e, shift, table, s);
    case IL_BITFIELD_GET: {
        const Field g = field_of(p);
        // The second extraction must stay inside the first. Under a halfword extension (16, 16) a
        // byte (24, 8) passes, as 16 <= 24 and 8 <= 16; the other way round 24 <= 16 fails.
        return f.pos <= g.pos && g.len <= f.len && f.left == g.left ? 1 : 0;
    }
    case IL_BIT_OP: return bit_op_rule(u, p, e, shift, table, s);
    default: return 0;
    }
}

// Returns 1 only when the statement defining def is shown to leave the bits above e's field zero.
// Copies and logical operations with a small constant hand the question to the single definition
// of their operand. The table must be shared along the whole chase, or a loop of copies would
// never end.
int32_t zx_checkDefineOfZeroExtend(ILNode* def, const ILNode* e, HashTable* table)
{
    if (!def || !IL_IsLilRefLeaf(def) || !RP(def))
        return 0;
    const int32_t type = RP_Type(RP(def));
    if ((type == ALIAS_REF || type == DUMMY_REF) && RP(def)->TrueRefPoint)
        def = RP(def)->TrueRefPoint;
    ILNode* a = IL_ParentThroughLinks(def);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != def)
        return 0;
    const ILNode* v = IL_Op(a, 2);
    // The proof must not rest on e itself. The chase can start from x, for instance when x is the
    // register mask of an AND, and x has clean upper bits only as long as e is there.
    if (!v || v == e)
        return 0;
    /* a chain of single definitions that comes back ends the chase */
    if (seen(table, a))
        return 0;
    mark(table, a);
    const Field f = field_of(e);
    int32_t c = 0;
    auto recurse = [&](ILNode* w) {
        ILNode* d = single_definition(w);
        return d && zx_checkDefineOfZeroExtend(d, e, table) ? 1 : 0;
    };
    switch (IL_Kind(v)) {
    case IL_LOAD_CONSTANT:
        if (!int_const(IL_Op(v, 1), &c))
            return 0;
        // A negative constant fills the upper bits with ones and fails both ranges. The constant
        // 300 passes for a halfword, being at most 32767, but not for a byte, where the limit is
        // 127.
        return (c >= 0 && c <= 127 && f.pos <= 24 && f.len >= 8) || (c >= 0 && c <= 32767 && f.pos <= 16 && f.len >= 16)
                   ? 1
                   : 0;
    case IL_AND: {
        ILNode* second = IL_Op(v, 2);
        if (int_const(second, &c) && c >= 0 && c <= 255 && f.pos <= 24 && f.len >= 8)
            return 1;
        if (second && IL_Kind(second) == IL_OPT_REG) {
            if (!opt_lopt_delete_zero_extend_of_and_operation_with_16bit_imm)
                return 0;
            ILNode* d = single_definition(second);
            if (d && RP(d)->TrueRefPoint && (RP_Type(RP(d)) == ALIAS_REF || RP_Type(RP(d)) == DUMMY_REF))
                d = RP(d)->TrueRefPoint;
            ILNode* da = d ? IL_ParentThroughLinks(d) : nullptr;
            const ILNode* lc = da && IL_Kind(da) == IL_LIL_ASSIGN && IL_Op(da, 1) == d ? IL_Op(da, 2) : nullptr;
            // A register mask counts only if its single definition loads a constant from 0 to
            // 32767, and only for the halfword: the AND then clears bits 16 and up, whatever the
            // first operand holds.
            return lc && IL_Kind(lc) == IL_LOAD_CONSTANT && int_const(IL_Op(lc, 1), &c) && c >= 0 && c <= 32767 &&
                           f.pos <= 16 && f.len >= 16
                       ? 1
                       : 0;
        }
        [[fallthrough]];
    }
    case IL_EXCLUSIVE_OR:
    case IL_OR:
        // A constant from 0 to 255 cannot set a bit above the low byte, so with OR and exclusive
        // OR the upper bits of the result are those of the first operand, and the question moves
        // to its definition.
        if (opt_lopt_delete_zero_extend_of_movt_over_logical_operation && int_const(IL_Op(v, 2), &c) && c >= 0 &&
            c <= 255)
            return recurse(IL_Op(v, 1));
        return 0;
    case IL_INT_COPY: return recurse(IL_Op(v, 1));
    case IL_SPECIAL_COPY:
        // T is a single bit, so its copy is 0 or 1 and fits either field.
        return opt_lopt_delete_zero_extend_of_movt && IL_Op(v, 1) && IL_Kind(IL_Op(v, 1)) == IL_OPT_REG &&
                       is_t_bit(IL_Op(v, 1))
                   ? 1
                   : 0;
    case IL_BITFIELD_GET: {
        const Field g = field_of(v);
        return f.pos <= g.pos && g.len <= f.len && f.left == g.left ? 1 : 0;
    }
    // Loads end up here as well: a narrow load is not taken as proof that the upper bits are zero.
    default: return 0;
    }
}

namespace {

/* Step 1 of both removals: S is x := zero extension, uncombined. */
ILNode* extension_of(ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: assign is null.");
    // Combined statements are left alone. A null result means "not a candidate", whereas a null
    // statement or operand is an internal error.
    if (IL_Kind(s) != IL_LIL_ASSIGN || isCombineStmt(s))
        return nullptr;
    ILNode* e = IL_Op(s, 2);
    if (!e)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: extend is null.");
    if (!isZeroExtendOperation(e) || !removable_field(e))
        return nullptr;
    ILNode* x = IL_Op(s, 1);
    if (!x)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: dest_node is null.");
    // Readers of x outside the function's dependences could not be checked, nor given the chance
    // to be registered again after the change.
    if (!IL_IsLilRefLeaf(x) || !isRefPoint(x) || RP_Is(RP(x), RF_HasDependenceToOutside) ||
        LoptHasHiddenReferences(x))
        return nullptr;
    return e;
}

/* The extension becomes a copy of its operand. */
ILNode* to_copy(ILNode* e)
{
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, lilGetNodeAttr(e));
    // The operands move to the copy, which takes e's place in the tree. From here on e must not be
    // read, so callers fetch the operand from the copy or before this call.
    IL_MoveOperandsAndReplace(e, copy);
    return copy;
}

void register_flow_uses(ILNode* x)
{
    check_dummy(RP(x)->Object);
    for (Dependence* d = RP(x)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            Register_RefPoints_Of_Tree(d->OppositeSide);
}

void write_pending_messages()
{
    static const struct {
        const char* id;
        const char* text;
    } texts[] = {{"03", "実引数のゼロ拡張命令削除"}, {"04", "返却値のゼロ拡張命令削除"}};
    // One line is written for each recorded use, so an extension feeding two arguments gives two.
    // The list is emptied even when messages are off, or its ids would pass to the next extension.
    if (opt_back_logical_message)
        for (const char* id : pending_ids)
            for (const auto& t : texts)
                if (std::string(t.id) == id)
                    LogicalMsg_FormatLine(t.text, "KXC", "9.02", "06.64", id, "lopt", 1);
    pending_ids.clear();
}

} // namespace

namespace {

/* No use of S's destination reads the bits above the field of its
 * extension E. */
bool uses_ignore_upper_bits(ILNode* s, ILNode* e)
{
    ILNode* x = IL_Op(s, 1);
    Object* o = RP(x)->Object;
    refreshObject(o);
    /* an incomplete dependence list would hide a use */
    if (o->AnalysisLevel != FULL_DEPENDENCE || RP_Is(RP(x), RF_PartOfDependenceIsOmitted))
        return false;
    HashTable* table = HashCreate(64, pass_section);
    check_dummy(o);
    pending_ids.clear();
    bool ok = true, dummy_taken = false;
    for (Dependence* d = RP(x)->DependenceList; d && ok; d = d->Next) {
        switch (Dep_Kind(d)) {
        case FLOW_DEPENDENCE:
            if (isCertainDependence(d)) {
                mark(table, s);
                ok = zx_checkUseOfZeroExtend(d->OppositeSide, e, 0, table) != 0;
            } else {
                // An uncertain use is accepted just once, and only as the argument dummy of a
                // call. A second one, or any other kind, keeps the extension.
                ok = !dummy_taken && opt_lopt_delete_zero_extend_for_parameter &&
                     is_call_argument_dummy(d->OppositeSide);
                dummy_taken = true;
            }
            break;
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE: break;
        default: ok = false; break;
        }
    }
    HashDestroy(table);
    return ok;
}

} // namespace

// Nothing in the tree changes until every use has been accepted. Then the extension is replaced,
// the messages are written, and the statement and the flow uses of x are registered again.
int32_t deleteSignExtend(ILNode* s)
{
    ILNode* e = extension_of(s);
    if (!e)
        return 0;
    if (!uses_ignore_upper_bits(s, e)) {
        // Some uses may have recorded a message before a later one refused; the extension stays,
        // so these must not be written.
        pending_ids.clear();
        return 0;
    }
    ILNode* x = IL_Op(s, 1);
    ILNode* copy = to_copy(e);
    write_pending_messages();
    Register_RefPoints_Of_Tree(s);
    register_flow_uses(x);
    ILNode* y = IL_Op(copy, 1);
    if (y && IL_IsLilRefLeaf(y) && RP(y) && RP(y)->Object) {
        check_dummy(RP(y)->Object);
        for (Dependence* d = RP(y)->DependenceList; d; d = d->Next)
            if (Dep_Kind(d) == REVERSE_ANTI_DEPENDENCE)
                Register_RefPoints_Of_Tree(d->OppositeSide);
    }
    return 1;
}

int32_t zx_deleteZeroExtendBySource(ILNode* s)
{
    ILNode* e = extension_of(s);
    if (!e)
        return 0;
    ILNode* y = IL_Op(e, 1);
    if (!y)
        fail(__LINE__, LOPT_EXCUSE "deleteSignExtend: use_node is null.");
    ILNode* d = single_definition(y);
    if (!d || !isRefPoint(d))
        return 0;
    HashTable* table = HashCreate(64, pass_section);
    // The extension's own statement counts as visited, so a chain of definitions that leads back
    // to it proves nothing.
    mark(table, s);
    const bool ok = zx_checkDefineOfZeroExtend(d, e, table) != 0;
    HashDestroy(table);
    if (!ok)
        return 0;
    // The uses of x need no check here: y already has zeros above the field, so the copy gives x
    // exactly the value the extension gave. Both y and d were fetched before the operands move.
    to_copy(e);
    Register_RefPoints_Of_Tree(s);
    register_flow_uses(IL_Op(s, 1));
    Register_RefPoints_Of_Tree(d);
    return 1;
}

// Answers the question of deleteSignExtend without replacing the extension. The ids collected on
// the way are dropped, as nothing has gone.
int32_t zx_isRemovableByUse(ILNode* s)
{
    if (!opt_lopt_zero_extend_removal_after_gra && !opt_lopt_zero_extend_removal_at_end)
        return 0;
    ILNode* e = extension_of(s);
    if (!e)
        return 0;
    // A section already in use belongs to the running pass and must survive this call, so only one
    // created here is deleted and the pointer set back to null.
    const bool own = !pass_section;
    if (own)
        CreateMemSection(&pass_section, "&memSection");
    const bool ok = uses_ignore_upper_bits(s, e);
    pending_ids.clear();
    if (own) {
        DeleteMemSection(pass_section);
        pass_section = nullptr;
    }
    return ok ? 1 : 0;
}

void ZeroExtendRemoval(void)
{
    CreateMemSection(&pass_section, "&memSection");
    /* the data flow does not see the registers of plain register leaves */
    LoptScanRegLeaves();
    if (opt_lopt_delete_zero_extend_for_compare)
        zx_deleteZeroExtendForCompare();
    if (opt_lopt_zero_extend_removal_after_gra || opt_lopt_zero_extend_removal_at_end) {
        // The uses are tried first. The operand's definition is looked at only if they refused,
        // since after a success the statement holds a copy and no extension is left to remove.
        LoptForEachStmt([](ILNode* s) {
            if (!deleteSignExtend(s))
                zx_deleteZeroExtendBySource(s);
        });
    }
    DeleteMemSection(pass_section);
    pass_section = nullptr;
}
