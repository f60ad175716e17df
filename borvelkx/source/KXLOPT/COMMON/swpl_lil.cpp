/*
 * LIL builders of the software pipeliner, shared with the prefetch pass and
 * the low-level passes: temporaries, constants, one assignment builder per
 * operator, prefetch, call and combine statements, and the questions about
 * leaves and constants.  Every builder copies the operand trees it is given
 * and marks the copies' variable references as uses; an assignment's
 * destination (each element of a PAIR) becomes a definition.  A statement
 * made here is bare: the caller places it and registers its references.
 */
#include "KXLOPT/COMMON/swpl_lil.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

#include <cstring>
#include <initializer_list>

namespace {

// Takes the place of a return: because it never comes back, functions such as
// SwplLil_GetConstValue can end in a call to it. The place reported is this line for every caller,
// so only the text tells the failures apart.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// A null leaf, a node that is no reference and a reference without a RefPoint are passed over
// silently, so callers may hand in whatever stands in the destination.
void make_define(ILNode* leaf)
{
    if (leaf && Dflow_IsRefNode(leaf) && RP(leaf))
        Set_RefPoint_Kind(leaf, REF_DEFINE);
}

void set_kind(ILNode* leaf, int32_t kind)
{
    if (leaf && Dflow_IsRefNode(leaf) && RP(leaf))
        Set_RefPoint_Kind(leaf, kind);
}

/* The bits of an optimizer temporary's reference word beside its register:
 * global temporary, last reference, and the mark a copy takes over. */
constexpr uintptr_t kOptTempGlobal = 1u << 10, kOptTempLastRef = 1u << 11, kOptTempMark = 1u << 12;
/* The same marks of a LIL_TEMP, in its third word. */
constexpr uint32_t kTempGlobal = 1u << 0, kTempLastRef = 1u << 1, kTempMark = 1u << 6;

// Unsigned view of the third word, so that the masks below work on plain bits; setWord3 casts back
// to the signed type the node stores.
uint32_t word3(const ILNode* n) { return static_cast<uint32_t>(IL_Word32(n, 3)); }
void setWord3(ILNode* n, uint32_t w) { IL_SetWord32(n, 3, static_cast<int32_t>(w)); }

/* The type of a model node on a new node, type-class bits included. */
void typeLike(ILNode* n, const ILNode* model)
{
    // Without a model the node keeps the type it was created with.
    if (!model) return;
    lilSetNodeAttr(n, lilGetNodeAttr(model));
    // Bits 10 to 14 of the header hold the type class that typeClass reads, and they are replaced
    // apart from the attribute. Class 5, for example, is stored as 5 << 10 = 0x1400; the other
    // header bits stay as they were.
    IL_SetHeader(n, (IL_Header(n) & ~(0x1Fu << 10)) | (IL_Header(model) & (0x1Fu << 10)));
}

int32_t typeClass(const ILNode* n) { return static_cast<int32_t>((IL_Header(n) >> 10) & 0x1F); }

/* A copy of an operand with its variable reference a use. */
ILNode* operand(const ILNode* x)
{
    // Only the root of the copy is looked at: a single leaf becomes a use, while references deeper
    // in an expression, or inside a PAIR, keep the kinds they were copied with.
    // SwplLil_SetUseKinds is the one that goes through a PAIR.
    ILNode* c = IL_CopyTree(x);
    if (SwplLil_IsVariableLeaf(c)) set_kind(c, REF_USE);
    return c;
}

// Links the operand itself, without copying it, and sets its parent. The operand must therefore
// not belong to another tree; builders that take const operands pass copies.
ILNode* node1(int32_t kind, ILNode* a)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    if (a) IL_SetParent(a, n);
    return n;
}

ILNode* node2(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = node1(kind, a);
    IL_SetOp(n, 2, b);
    if (b) IL_SetParent(b, n);
    return n;
}

/* A constant leaf's location, allocated once for the rest of the unit. */
void locate(Csym* c, int32_t size)
{
    // Section kind SK_NO_LOCATION marks a constant that still needs storage. Setting kind 7
    // afterwards makes a second call for the same Csym return here instead of allocating again.
    if (!c || Csym_SectionKind(c) != SK_NO_LOCATION) return;
    c->Location = Loc_AllocConstant(size, static_cast<uint32_t>(size), 7);
    Csym_SetSectionKind(c, 7);
}

ILNode* constLeaf(int32_t attr, int64_t value, int32_t size)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, attr);
    // The dictionary takes the value as low and high word. 0x100000002 goes in as low 2 and high
    // 1; a negative int such as -1 was sign-extended on the way in, so both words are 0xFFFFFFFF.
    Csym* c = Dict_LookupIntConst(attr, static_cast<uint32_t>(value), static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, c);
    locate(c, size);
    return n;
}

/* A new temporary of the attribute, referenced by a definition leaf. */
ILNode* newTemp(int32_t attr)
{
    // This node serves only to turn the attribute code into a node type for Create_Temp_Object; it
    // never enters a tree and is freed as soon as the object's leaf exists.
    ILNode* model = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(model, attr);
    ILNode* leaf = Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(model), 1), REF_DEFINE);
    IL_FreeNode(model);
    // The leaf can come back in either form, and the marks live in different words: the RefPoint's
    // SymbolWord for a LIL_OPT_TEMP, the third word otherwise. Both branches set the global mark
    // and clear the last-reference mark.
    if (IL_Kind(leaf) == IL_LIL_OPT_TEMP && RP(leaf)) {
        RP(leaf)->SymbolWord = (RP(leaf)->SymbolWord | kOptTempGlobal) & ~kOptTempLastRef;
    } else {
        setWord3(leaf, (word3(leaf) | kTempGlobal) & ~kTempLastRef);
    }
    return leaf;
}

/* The first LIL_OPT_TEMP of the function that the test accepts, walking the
 * statement trees by their shapes. */
ILNode* findOptTemp(bool (*accept)(const ILNode*, int32_t), int32_t reg)
{
    // With no current function there is nothing to search, and the null makes the callers create a
    // new temporary.
    if (!current_function) return nullptr;
    ILNode* found = nullptr;
    for (BBlock* b = current_function->FirstBBlock; b && !found; b = b->Sequence)
        for (ILNode* stmt : IL_Stmts(b)) {
            IL_VisitPreOrder(stmt, [&](ILNode* n) {
                // The walk goes on after a hit, so the remaining nodes are skipped here and the
                // first match is kept; the two loops outside stop on the same variable.
                if (found) return;
                if (!IL_HasWalkableShape(n)) fail("ILツリーが壊れている");
                if (IL_Kind(n) == IL_LIL_OPT_TEMP && accept(n, reg)) found = n;
            });
            if (found) break;
        }
    return found;
}

ILNode* newRegTemp(int32_t reg)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, ATTR_SIGNED_INT_4);
    setWord3(t, word3(t) | kTempGlobal);
    Object* o = Create_Object_Of_Node(t);
    ILNode* leaf = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    // The register is bound through the RefPoint, so a leaf without one is returned with no
    // register set.
    if (Dflow_IsRefNode(leaf) && RP(leaf)) setRequiredRegNo(leaf, reg, 1);
    return leaf;
}

} // namespace

int32_t SwplLil_IsVariableLeaf(const ILNode* leaf)
{
    if (!leaf)
        return 0;
    switch (IL_Kind(leaf)) {
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG:
        return 1;
    default:
        return 0;
    }
}

// Both operands are linked as they are, not copied, so neither may still hang in another tree. A
// null operand is a logical error, not an empty assignment.
ILNode* SwplLil_MakeAssign(ILNode* destination, ILNode* source)
{
    if (!destination || !source)
        LogicalError(__FILE__, __LINE__, 1, "SwplLil_MakeAssign: node is null.", nullptr);
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, destination);
    IL_SetParent(destination, a);
    IL_SetOp(a, 2, source);
    IL_SetParent(source, a);
    // The PAIR is only a list; the references are its elements, so each is marked as a definition
    // by itself.
    if (IL_Kind(destination) == IL_PAIR) {
        for (ILNode* e = IL_ListFirst(destination); e; e = IL_NextElement(e))
            make_define(e);
    } else {
        make_define(destination);
    }
    return a;
}

int32_t SwplLil_IsConstLeaf(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE) ? 1 : 0;
}

// Fails for anything but a constant, null included, so callers unsure of the kind ask
// SwplLil_IsConstLeaf first. The size decides how the low word is read: 0xFFFFFFFF is -1 in a
// 4-byte constant, but 4294967295 in an 8-byte one whose high word is 0.
int64_t SwplLil_GetConstValue(const ILNode* n)
{
    if (n && IL_Kind(n) == IL_IMMEDIATE) return static_cast<int32_t>(static_cast<uint32_t>(Lil_ImmediateValue(n)));
    if (n && IL_Kind(n) == IL_LIL_CONST) {
        const Csym* c = IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM);
        if (!c) fail("not constant node");
        if (c->ByteSize == 8) return static_cast<int64_t>((static_cast<uint64_t>(Csym_High(c)) << 32) | Csym_Low(c));
        return static_cast<int32_t>(Csym_Low(c));
    }
    fail("not constant node");
}

// An IMMEDIATE has no register field and is accepted without effect. Null, OPT_REG, PAIR and
// expression nodes end in the logical error, so callers must filter those kinds beforehand, as
// SwplLil_MakeSub does.
void SwplLil_SetRegNo(ILNode* n, int32_t reg)
{
    switch (n ? IL_Kind(n) : 0) {
    case IL_IMMEDIATE: return;
    case IL_LIL_CONST: Lil_SetField(n, LF_LilConstRequiredRegNo, reg); return;
    case IL_LIL_ID: Lil_SetField(n, LF_LilIdRequiredRegNo, reg); return;
    case IL_LIL_TEMP: Lil_SetField(n, LF_LilTempRequiredRegNo, reg); return;
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
        // The register number takes the low 10 bits of the word. Masking it with 0x3FF keeps an
        // oversized number out of the temporary marks, which start at bit 10.
        if (RP(n)) RP(n)->SymbolWord = (RP(n)->SymbolWord & ~static_cast<uintptr_t>(0x3FF)) | (static_cast<uintptr_t>(reg) & 0x3FF);
        return;
    default: fail("illegal node to set RegNo");
    }
}

ILNode* SwplLil_CopyAsUse(const ILNode* leaf)
{
    ILNode* u = IL_CopyTree(leaf);
    if (Dflow_IsRefNode(u) && RP(u)) Set_RefPoint_Kind_Only(u, REF_USE);
    return u;
}

ILNode* SwplLil_CopyAsDefine(const ILNode* leaf)
{
    ILNode* d = IL_CopyTree(leaf);
    if (Dflow_IsRefNode(d) && RP(d)) Set_RefPoint_Kind_Only(d, REF_DEFINE);
    return d;
}

// The new temporary has the model's type but not its register, which is reset to 0. From a
// temporary it also takes over the mark bit; for other models, such as an expression, that step is
// skipped.
ILNode* SwplLil_NewTempLike(const ILNode* model)
{
    ILNode* leaf = Make_Ref_Node_Of_Object(Create_Temp_Object(IL_GetNodeType(model), 1), REF_DEFINE);
    SwplLil_SetRegNo(leaf, 0);
    const int32_t k = IL_Kind(model);
    if ((k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) && IL_Kind(leaf) == IL_LIL_OPT_TEMP && RP(leaf)) {
        // The mark sits at bit 12 of a LIL_OPT_TEMP's SymbolWord but at bit 6 of a LIL_TEMP's
        // third word, so it is read by kind and written in the first form. A LIL_TEMP model with
        // 0x40 set gives a leaf with 0x1000 set. A LIL_OPT_TEMP without a RefPoint counts as
        // unmarked.
        const bool mark = k == IL_LIL_OPT_TEMP ? RP(model) && (RP(model)->SymbolWord & kOptTempMark)
                                               : (word3(model) & kTempMark) != 0;
        uintptr_t w = (RP(leaf)->SymbolWord | kOptTempGlobal) & ~(kOptTempLastRef | kOptTempMark);
        RP(leaf)->SymbolWord = w | (mark ? kOptTempMark : 0);
    }
    return leaf;
}

ILNode* SwplLil_NewIntTemp(void) { return newTemp(ATTR_SIGNED_INT_4); }
ILNode* SwplLil_NewInt64Temp(void) { return newTemp(ATTR_SIGNED_INT_8); }
ILNode* SwplLil_NewFloatTemp(int32_t precision) { return newTemp(precision ? ATTR_FLOAT_8 : ATTR_FLOAT_4); }

// A hit is the very leaf that stands in one of the function's statements, not a copy. Copy it
// before putting it into a new tree, as SwplLil_AssignToNewTemp does, or the statement it came
// from loses its link.
ILNode* SwplLil_GetRegTemp(int32_t reg)
{
    ILNode* t = findOptTemp([](const ILNode* n, int32_t r) { return Lil_OptRegNo(n) == r; }, reg);
    return t ? t : newRegTemp(reg);
}

ILNode* SwplLil_GetStatusRegTemp(void)
{
    // The register number alone is not enough here: a leaf for another part of the same register
    // would match too, so part 0 is also required.
    ILNode* t = findOptTemp(
        [](const ILNode* n, int32_t r) { return Lil_OptRegNo(n) == r && Lil_OptRegPart(n) == 0; }, LILREG_SR);
    if (t) return t;
    t = newRegTemp(LILREG_SR);
    /* the T bit: register part 0 */
    if (IL_Kind(t) == IL_LIL_OPT_TEMP && RP(t)) RP(t)->SymbolWord &= ~(static_cast<uintptr_t>(0xF) << 13);
    return t;
}

// A compare delivers its result in the status register, so its destination is a copy of that
// register's temporary; any other expression gets a new temporary of its own type. The expression
// itself goes into the assignment uncopied.
ILNode* SwplLil_AssignToNewTemp(ILNode* expr)
{
    ILNode* d = IL_Kind(expr) == IL_INT_COMP ? IL_CopyTree(SwplLil_GetStatusRegTemp()) : SwplLil_NewTempLike(expr);
    return SwplLil_MakeAssign(d, expr);
}

ILNode* SwplLil_MakeDummyIntCopy(void)
{
    ILNode* t = SwplLil_NewIntTemp();
    // The register is set before SwplLil_MakeCopy copies the leaf, so source and destination both
    // name R0 and the statement copies the register to itself.
    SwplLil_SetRegNo(t, LILREG_R0);
    return SwplLil_MakeCopy(t, t);
}

ILNode* SwplLil_MakeDummyFloatCopy(void)
{
    ILNode* t = SwplLil_NewFloatTemp(1);
    SwplLil_SetRegNo(t, 60);
    return SwplLil_MakeCopy(t, t);
}

// The range depends on the target: -128 to 127 with opt_md_ppc, otherwise -16 to 15. So 16 gives
// null on the second and a node on the first. With the 64-bit immediate option the range is not
// checked and null is never returned.
ILNode* SwplLil_MakeSmallImmediate(int64_t value)
{
    const int64_t lo = opt_md_ppc ? -128 : -16, hi = opt_md_ppc ? 127 : 15;
    if ((value < lo || value > hi) && !opt_lopt_modulo_schedule_use_64bit_immediate) return nullptr;
    return lilMakeImmediate(static_cast<uint32_t>(value), static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

ILNode* SwplLil_MakeIntConst(int32_t value)
{
    // With this option set SwplLil_MakeSmallImmediate skips its range check, so the result is
    // never null and may be an IMMEDIATE instead of a LIL_CONST. Callers should read it through
    // SwplLil_GetConstValue, which handles both.
    if (opt_lopt_modulo_schedule_use_64bit_immediate) return SwplLil_MakeSmallImmediate(value);
    return constLeaf(ATTR_SIGNED_INT_4, value, 4);
}

ILNode* SwplLil_MakeConst64(int64_t value)
{
    if (opt_lopt_modulo_schedule_use_64bit_immediate) return SwplLil_MakeSmallImmediate(value);
    return constLeaf(ATTR_SIGNED_INT_8, value, 8);
}

ILNode* SwplLil_MakeAddressConst(int32_t offset, DictSymbol* symbol)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, ATTR_POINTER);
    Csym* c = Dict_LookupIntConstAlt(symbol, offset);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, c);
    locate(c, 4);
    return n;
}

ILNode* SwplLil_MakeCopy(ILNode* destination, const ILNode* source)
{
    const int32_t cls = typeClass(destination);
    // Constants are let through whatever their class, because the copy node takes its type from
    // the destination. For other sources a mismatch is an error: this builder does not convert
    // between integer and float.
    if (!SwplLil_IsConstLeaf(source) && typeClass(source) != cls) fail("Source and target type mismatch for COPY");
    ILNode* n;
    // Class 1 gives an integer copy and class 5 a float copy; a destination of any other class
    // cannot be copied this way.
    if (cls == 1) {
        n = node1(IL_INT_COPY, operand(source));
        typeLike(n, destination);
        setWord3(n, word3(n) & ~0x3Fu);
    } else if (cls == 5) {
        n = node1(IL_FLOAT_COPY, operand(source));
        typeLike(n, destination);
    } else {
        fail("Unknown type of variable");
    }
    return SwplLil_MakeAssign(destination, n);
}

void SwplLil_SetUseKinds(ILNode* expr, int32_t kind)
{
    if (!expr) return;
    if (IL_Kind(expr) == IL_PAIR) {
        for (ILNode* e : IL_Elements(expr)) SwplLil_SetUseKinds(e, kind);
        return;
    }
    if (SwplLil_IsVariableLeaf(expr)) set_kind(expr, kind);
}

// Unlike SwplLil_MakeCopy this checks no type classes, and it accepts a PAIR as source, which is
// why the uses are marked through SwplLil_SetUseKinds and not through operand.
ILNode* SwplLil_MakeSpecialCopy(ILNode* destination, const ILNode* source)
{
    ILNode* c = IL_CopyTree(source);
    SwplLil_SetUseKinds(c, REF_USE);
    ILNode* n = node1(IL_SPECIAL_COPY, c);
    typeLike(n, destination);
    return SwplLil_MakeAssign(destination, n);
}

namespace {

// The operator node takes the destination's type, not that of the operands. clearBits names the
// bits of its third word to reset: the low ten for add and subtract, none for the others.
ILNode* binaryAssign(int32_t kind, ILNode* destination, const ILNode* a, const ILNode* b, uint32_t clearBits)
{
    ILNode* n = node2(kind, operand(a), operand(b));
    typeLike(n, destination);
    setWord3(n, word3(n) & ~clearBits);
    return SwplLil_MakeAssign(destination, n);
}

/* The model of a shift's type: its operand, the first element of a PAIR. */
const ILNode* shiftModel(const ILNode* a) { return IL_Kind(a) == IL_PAIR ? IL_ListFirst(a) : a; }

} // namespace

ILNode* SwplLil_MakeAdd(ILNode* d, const ILNode* a, const ILNode* b) { return binaryAssign(IL_INT_ADD, d, a, b, 0x3FFu); }

ILNode* SwplLil_MakeSub(ILNode* d, const ILNode* a, const ILNode* b)
{
    ILNode* s = binaryAssign(IL_INT_SUB, d, a, b, 0x3FFu);
    // The second operand of the assignment is the subtract node, whose operands are the copies;
    // the caller's own leaves keep their registers. The kind test also keeps SwplLil_SetRegNo from
    // failing on an operand that is an expression.
    ILNode* sub = IL_Op(s, 2);
    /* the copies need no register of their own; an OPT_REG is its register and keeps it */
    for (int i = 1; i <= 2; ++i) {
        ILNode* x = IL_Op(sub, i);
        if (x && (SwplLil_IsVariableLeaf(x) || SwplLil_IsConstLeaf(x)) && IL_Kind(x) != IL_OPT_REG) SwplLil_SetRegNo(x, 0);
    }
    return s;
}

ILNode* SwplLil_MakeAnd(ILNode* d, const ILNode* a, const ILNode* b) { return binaryAssign(IL_AND, d, a, b, 0); }

ILNode* SwplLil_MakeLeftShift(ILNode* d, const ILNode* a, const ILNode* amount)
{
    ILNode* n = node2(IL_LEFT_SHIFT, operand(a), operand(amount));
    // The type comes from the shifted operand, not from the destination as in binaryAssign, so a
    // destination of another type does not change how the shift works.
    typeLike(n, shiftModel(a));
    const bool signedOperand = (static_cast<uint32_t>(IL_Word32(shiftModel(a), IL_WORD_ATTRIBUTE)) & 2u) != 0;
    // Bit 0 of the third word is cleared when the operand's attribute has bit 1 set, and set
    // otherwise.
    setWord3(n, signedOperand ? word3(n) & ~1u : word3(n) | 1u);
    return SwplLil_MakeAssign(d, n);
}

ILNode* SwplLil_MakeRightShift(ILNode* d, const ILNode* a, const ILNode* amount, int32_t mode)
{
    ILNode* n = node2(IL_RIGHT_SHIFT, operand(a), operand(amount));
    typeLike(n, shiftModel(a));
    // The two low bits are exclusive: a nonzero mode leaves 1 there, mode 0 leaves 2. Both are
    // cleared first so that they can never be set together.
    setWord3(n, (word3(n) & ~3u) | (mode ? 1u : 2u));
    return SwplLil_MakeAssign(d, n);
}

ILNode* SwplLil_MakeIntMpy(ILNode* d, const ILNode* a, const ILNode* b, int32_t flag)
{
    // Only valid with opt_md_ppc; for the other target the call is a logical error.
    if (!opt_md_ppc) fail("KXではここにはこないはず");
    ILNode* s = binaryAssign(IL_INT_MPY, d, a, b, 0);
    ILNode* m = IL_Op(s, 2);
    setWord3(m, (word3(m) & ~2u) | (flag ? 2u : 0u));
    return s;
}

// Returns the bare compare, not an assignment, and its type is a signed 4-byte integer whatever
// the operands are. SwplLil_MakeCompAssign or SwplLil_AssignToNewTemp gives it a destination.
ILNode* SwplLil_MakeIntComp(int32_t code, const ILNode* a, const ILNode* b)
{
    ILNode* n = node2(IL_INT_COMP, operand(a), operand(b));
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    Lil_SetField(n, LF_IntCompType, code);
    return n;
}

ILNode* SwplLil_MakeCompAssign(ILNode* d, const ILNode* a, const ILNode* b)
{
    return SwplLil_MakeAssign(d, SwplLil_MakeIntComp(2, a, b));
}

ILNode* SwplLil_MakeLoadConst(ILNode* d, const ILNode* constant)
{
    ILNode* n = node1(IL_LOAD_CONSTANT, IL_CopyTree(constant));
    typeLike(n, d);
    return SwplLil_MakeAssign(d, n);
}

ILNode* SwplLil_MakeLoadAddress(ILNode* d, int32_t offset, DictSymbol* symbol)
{
    ILNode* c = SwplLil_MakeAddressConst(offset, symbol);
    ILNode* s = SwplLil_MakeLoadConst(d, c);
    // SwplLil_MakeLoadConst has put its own copy into the statement, so this leaf belongs to no
    // tree and is freed here.
    IL_FreeNode(c);
    return s;
}

ILNode* SwplLil_MakeConditional(ILNode* condition, int32_t code)
{
    ILNode* n = node1(IL_CONDITIONAL, condition);
    // The code fills header bits 10 to 15, the place where typed nodes keep their type class.
    // Calling typeLike on a conditional would therefore overwrite the code. The condition is
    // linked uncopied.
    IL_SetHeader(n, (IL_Header(n) & ~(0x3Fu << 10)) | ((static_cast<uint32_t>(code) & 0x3Fu) << 10));
    return n;
}

ILNode* SwplLil_MakeArgReg(ILNode* argument, int32_t flag1, int32_t flag2)
{
    ILNode* n = node1(IL_ARG_REG, argument);
    IL_SetHeader(n, (IL_Header(n) & ~(3u << 10)) | (flag1 ? 1u << 10 : 0u) | (flag2 ? 1u << 11 : 0u));
    return n;
}

ILNode* SwplLil_MakeArgRegList(std::initializer_list<ILNode*> arguments)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    for (ILNode* a : arguments) IL_ListAppend(list, a);
    return list;
}

ILNode* SwplLil_MakePair(ILNode* a, ILNode* b)
{
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, a);
    IL_ListAppend(pair, b);
    return pair;
}

ILNode* SwplLil_MakeStmtHead(ILNode* n) { return node1(IL_LIL_STMT_HEAD, n); }

ILNode* SwplLil_MakePrefetchStmt(const ILNode* base, const ILNode* offset)
{
    return SwplLil_MakeStmtHead(node2(IL_PREFETCH, operand(base), operand(offset)));
}

namespace {

// Looks only through statement heads, assignments and combines; a load below another operator,
// such as an add, is not found. The destination is searched before the source, so a store wins
// over a load in the same assignment, and in a combine the first element with an access wins.
ILNode* findAccess(ILNode* e)
{
    if (!e) return nullptr;
    switch (IL_Kind(e)) {
    case IL_LIL_STMT_HEAD: return findAccess(IL_Op(e, 1));
    case IL_LIL_ASSIGN: {
        if (ILNode* d = findAccess(IL_Op(e, 1))) return d;
        return findAccess(IL_Op(e, 2));
    }
    case IL_COMBINE:
        for (ILNode* x : IL_Elements(e))
            if (ILNode* a = findAccess(x)) return a;
        return nullptr;
    case IL_LOAD:
    case IL_STORE: return e;
    default: return nullptr;
    }
}

} // namespace

ILNode* SwplLil_MakePrefetchFromAccess(ILNode* stmt)
{
    if (!stmt) {
        // With no statement to follow, base and offset are two new temporaries as wide as an
        // address of the current mode.
        ILNode* base = opt_lopt_mode64bit ? SwplLil_NewInt64Temp() : SwplLil_NewIntTemp();
        ILNode* offset = opt_lopt_mode64bit ? SwplLil_NewInt64Temp() : SwplLil_NewIntTemp();
        return SwplLil_MakeStmtHead(node2(IL_PREFETCH, base, offset));
    }
    ILNode* access = findAccess(stmt);
    if (!access) fail("Not load/store node");
    ILNode* offset;
    if (opt_md_ppc) {
        // With opt_md_ppc the access must have a constant offset, since SwplLil_GetConstValue
        // fails on anything else. The constant is built anew in the smallest form: 0x7FFFFFFF
        // survives the cast and becomes a 4-byte one, 0x80000000 does not and needs 8 bytes.
        const int64_t v = SwplLil_GetConstValue(IL_Op(access, 2));
        offset = v == static_cast<int32_t>(v) ? SwplLil_MakeIntConst(static_cast<int32_t>(v)) : SwplLil_MakeConst64(v);
    } else {
        offset = operand(IL_Op(access, 2));
    }
    ILNode* p = node2(IL_PREFETCH, operand(IL_Op(access, 1)), offset);
    // The prefetch takes over the type class, the attribute and the low nine bits of the third
    // word, so it describes the same kind of access as the load or store.
    IL_SetHeader(p, (IL_Header(p) & ~(0x1Fu << 10)) | (IL_Header(access) & (0x1Fu << 10)));
    IL_SetWord32(p, IL_WORD_ATTRIBUTE, IL_Word32(access, IL_WORD_ATTRIBUTE));
    setWord3(p, (word3(p) & ~0x1FFu) | (word3(access) & 0x1FFu));
    return SwplLil_MakeStmtHead(p);
}

// Takes two bare assignments, not statement heads, and links them uncopied in the given order
// under one new head. Both are checked before any node is made.
ILNode* SwplLil_MakeCombine(ILNode* a, ILNode* b)
{
    auto classOf = [](const ILNode* s) {
        if (!s || IL_Kind(s) != IL_LIL_ASSIGN) fail("Illegal combine node code");
        const ILNode* src = IL_Op(s, 2);
        switch (src ? IL_Kind(src) : 0) {
        case IL_FLOAT_MPY: return 0;
        case IL_FLOAT_ADD: return 1;
        case IL_FLOAT_SUB: return 2;
        default: fail("Illegal combine node code/Not yet implemented");
        }
    };
    const int32_t ca = classOf(a), cb = classOf(b);
    // Exactly one of the two must be a multiply. Classes 0 and 2 pass in either order; 0 with 0
    // (two multiplies) and 1 with 2 (an add and a subtract) fail.
    if (!((ca == 0 && cb != 0) || (cb == 0 && ca != 0))) fail("Illegal combine node");
    ILNode* c = IL_NewNode(IL_COMBINE);
    IL_SetHeader(c, IL_Header(c) & ~(0xFFu << 10)); /* combine code 0: a multiply with an add or subtract */
    IL_ListAppend(c, a);
    IL_ListAppend(c, b);
    return SwplLil_MakeStmtHead(c);
}

namespace {

bool named(const DictSymbol* s, const char* name)
{
    // The lengths are compared first, so a name that is only the beginning of another does not
    // match, and memcmp never reads past the identifier's text.
    return s && s->Ident && static_cast<size_t>(s->Ident->length) == std::strlen(name) &&
           std::memcmp(s->Ident->text, name, std::strlen(name)) == 0;
}

} // namespace

// Looks for an existing symbol first, in the unit's two function chains and then among its
// external symbols, so that calls to one routine share one symbol. A new one is made only when all
// three have no match.
DictSymbol* SwplLil_GetRuntimeRoutine(const char* name)
{
    if (unit_root) {
        for (const FunctionRecord* chain : {unit_root->NextDecl, unit_root->FuncDeclList})
            for (const FunctionRecord* f = chain; f; f = f->NextDecl)
                if (named(f->Symbol, name)) return f->Symbol;
        for (DictSymbol* s = unit_root->ExternSymbolList; s; s = s->Next)
            if (named(s, name)) return s;
    }
    /* a new external function of no value, as the unit's other runtime routines */
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    if (unit_root) {
        // Linked at the head of the external list, where the next request for the name finds it.
        // Without a unit_root the symbol is returned unlinked.
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    return s;
}

// Binds the operands to fixed registers: a goes to R1, b to R0, and the result comes back in R0.
// The copies of a and b carry these registers, but d is the caller's own leaf and is changed. All
// three must be leaves that SwplLil_SetRegNo accepts.
ILNode* SwplLil_MakeRuntimeCall(ILNode* d, const ILNode* a, const ILNode* b, const ILNode* callee, DictSymbol* routine)
{
    ILNode* ca = operand(a);
    ILNode* cb = operand(b);
    SwplLil_SetRegNo(ca, LILREG_R1);
    SwplLil_SetRegNo(cb, LILREG_R0);
    SwplLil_SetRegNo(d, LILREG_R0);
    // The list holds b before a, following the register numbers R0 and R1 and not the parameter
    // order.
    ILNode* args = SwplLil_MakeArgRegList({SwplLil_MakeArgReg(cb, 0, 0), SwplLil_MakeArgReg(ca, 0, 0)});
    ILNode* call = node2(IL_MACHINE_CALL, args, operand(callee));
    // Gives the call type class 1, the one SwplLil_MakeCopy treats as integer, whatever the
    // destination's type is.
    IL_SetHeader(call, (IL_Header(call) & ~(0x1Fu << 10)) | (1u << 10));
    setWord3(call, word3(call) | (1u << 3) | (1u << 11));
    IL_SetWordPtr(call, LIL_WORD_CALL_SYMBOL, routine);
    return SwplLil_MakeAssign(d, call);
}
