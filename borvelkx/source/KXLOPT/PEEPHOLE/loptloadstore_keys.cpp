/*
 * Memory references of the load/store deletion on reference points.
 *
 * A location is named by its access node: the base's Object, a plain
 * displacement or the index's Object, the type kind, the size and, for two
 * loads, the extension.  The range checks walk the references of one Object
 * in a block and pass over those whose statement the pass has already dealt
 * with; an index register loaded with a constant right before each access
 * may be matched by that constant (lopt,delete_load_store_with_index_reg).
 */
#include "KXLOPT/PEEPHOLE/loptloadstore_keys.h"

#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/lopt_fixed_point_copy.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

// Matches loads, stores and literal loads that name the same location, and builds the copy that
// can stand in for one of them. A statement is first split into its value leaf and its access
// node, and the access node becomes the key of a content-compared hash table. A key match says
// only that two accesses are written alike, so separate queries walk the reference chains to learn
// whether the address or the memory object is defined between them. Those walks pass over
// references whose parent is in the handled table, and each replacement built is added to the list
// of created statements when there is one.
HashTable* LoptLoadStoreHandledNodes = nullptr;
// Receives the statements makeReplacementCopy builds, in the order they are built. Null means that
// none are recorded.
std::vector<ILNode*>* LoptLoadStoreCreatedStmts = nullptr;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// With this off, classifyMemRefStmt refuses a literal load and memRefEqual matches a LOAD_CONSTANT
// only with itself.
bool load_constants() { return opt_lopt_delete_unnecessary_load_const != 0; }

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

/* An IMMEDIATE without kind bits: a plain displacement. */
bool plain_imm(const ILNode* n) { return is_kind(n, IL_IMMEDIATE) && Lil_GetField(n, LF_KindOfImmediate) == 0; }

Object* object_of(const ILNode* n) { return RP(n) ? RP(n)->Object : nullptr; }

int32_t access_size(const ILNode* m)
{
    return IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
}

const ILNode* stmt_of(const ILNode* n)
{
    const ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

/* The sole definition of a use: full dependences, one certain reaching
 * definition, a true reference. */
ILNode* sole_definition(ILNode* u)
{
    if (!isRefPoint(u) || !isRefPointOfKind3(u))
        return nullptr;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(u, &d) || !d || RP_Type(RP(d)) != TRUE_REF)
        return nullptr;
    return d;
}

/* The constant k of u := LOAD_CONSTANT(k) in the statement right before the
 * statement of u, u's sole definition; null otherwise. */
ILNode* constant_loaded_before(ILNode* u)
{
    ILNode* d = sole_definition(u);
    if (!d)
        return nullptr;
    const ILNode* hd = IL_GetStmtHead(d);
    const ILNode* hu = IL_GetStmtHead(u);
    // Adjacency is required: one statement between the literal load and the use is enough to give
    // null.
    if (!hd || !hu || IL_NextElement(hd) != hu)
        return nullptr;
    ILNode* dst = nullptr;
    ILNode* k = nullptr;
    // dst must be the very definition that reaches u, so that k is the value u reads.
    if (!getLoadConstOfStmt(d, &dst, &k) || dst != d || !k || !isIntConstOrImmediate(k, nullptr))
        return nullptr;
    return k;
}

bool same_block(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    return ha && hb && IL_GetBBlockOfNode(ha) && IL_GetBBlockOfNode(ha) == IL_GetBBlockOfNode(hb);
}

bool before(const ILNode* a, const ILNode* b) { return same_block(a, b) && CflowIsStmtBefore(a, b); }

// The lookup key is the node above the reference, not the reference itself, so one entry hides
// every reference directly under that node. Without a table nothing counts as handled.
bool handled(const ILNode* ref)
{
    const ILNode* p = Dflow_ParentAboveLinks(ref);
    return p && LoptLoadStoreHandledNodes && HashLookup(LoptLoadStoreHandledNodes, (HashWord)p) != 0;
}

// Unknown and define-and-use references count for both questions, so an unclear reference is taken
// as a use as well as a definition.
bool counted(const ILNode* ref, bool defs)
{
    const int32_t k = RP_Kind(RP(ref));
    return k == REF_UNKNOWN || k == REF_DEFINE_AND_USE || k == (defs ? REF_DEFINE : REF_USE);
}

// Position and handled state are taken from the true reference point when there is one, while the
// kind tested by counted is that of the chained reference itself.
const ILNode* true_ref(const ILNode* r) { return RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r; }

/* The forward walk of x's later references up to y. */
int32_t between_forward(ILNode* x, ILNode* y, bool defs)
{
    // Missing input answers 0, the same as a clear range, so a caller has to rule it out
    // beforehand where that matters.
    if (!x || !y || !RP(x))
        return 0;
    // The walk relies on the chain following statement order, since the first reference not before
    // y ends it. With x in statement 3, a use in 5, a definition in 7 and y in 9, a search for
    // definitions skips 5 and returns 1 at 7, unless the parent of that definition is handled.
    for (const ILNode* r = RP(x)->NextRef; r; r = RP(r)->NextRef) {
        const ILNode* t = true_ref(r);
        if (!before(t, y))
            return 0;
        if (counted(r, defs) && !handled(t))
            return 1;
    }
    return 0;
}

/* Messages of the index-constant match (back,logical_message). */
void report(const char* sub, const char* reason)
{
    if (!opt_back_logical_message)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "LS-INDEX%s", reason);
    LogicalMsg_FormatLine(text, "KXC", "9.04", "00-039", sub, "lopt", 1);
}

} // namespace

int32_t isExcludedValueLeaf(const ILNode* leaf)
{
    if (opt_lopt_peephole_ignore_slide_variable && isSlideLeaf(leaf))
        return 1;
    if (opt_lopt_use_extension_register && isExtensionRegisterLeaf(leaf))
        return 1;
    return 0;
}

// The three outputs are written only when the result is 1. A load or store must carry a reference
// point as operand 3, which memObjectChangedBetween later walks; a literal load needs none and is
// reported with is_store 0.
int32_t classifyMemRefStmt(const ILNode* s, ILNode** value, ILNode** memory, int32_t* is_store)
{
    if (!is_kind(s, IL_LIL_ASSIGN))
        return 0;
    ILNode* dst = IL_Op(s, 1);
    ILNode* src = IL_Op(s, 2);
    if (!dst || !src)
        return 0;
    if (IL_Kind(src) == IL_LOAD && !Lil_GetField(src, LF_LoadIsBankReg) && isRefPoint(dst) &&
        !isExcludedValueLeaf(dst) && IL_Op(src, 3) && isRefPoint(IL_Op(src, 3))) {
        *value = dst;
        *memory = src;
        *is_store = 0;
        return 1;
    }
    if (IL_Kind(dst) == IL_STORE && !Lil_GetField(dst, LF_IsPoststore) && isRefPoint(src) &&
        !isExcludedValueLeaf(src) && IL_Op(dst, 3) && isRefPoint(IL_Op(dst, 3))) {
        *value = src;
        *memory = dst;
        *is_store = 1;
        return 1;
    }
    if (load_constants() && IL_Kind(src) == IL_LOAD_CONSTANT && isRefPoint(dst) && !isExcludedValueLeaf(dst)) {
        *value = dst;
        *memory = src;
        *is_store = 0;
        return 1;
    }
    return 0;
}

int32_t enterMemRefStmt(ILNode* s, HashTable* table)
{
    ILNode* value = nullptr;
    ILNode* memory = nullptr;
    int32_t store = 0;
    if (!classifyMemRefStmt(s, &value, &memory, &store))
        return 0;
    // The access node is the key and the statement the value. Both callbacks read through the node
    // pointer, so the node has to stay alive as long as its entry is in use.
    HashInsertCustom(table, (HashWord)memory, (HashWord)s, memRefHash, memRefEqual);
    return 1;
}

// Size, type kind and extension are left out of the hash, so a store and a load of one place get
// the same value and memRefEqual decides. Different places may collide too: base Object 12 with
// displacement 8 and base Object 16 with displacement 4 both give 20.
uint32_t memRefHash(HashWord key)
{
    ILNode* m = reinterpret_cast<ILNode*>(key);
    if (IL_Kind(m) == IL_LOAD_CONSTANT) {
        const ILNode* c = IL_Op(m, 1);
        int32_t v = 0;
        // A constant without an integer value hashes to 0, and memRefEqual tells such constants
        // apart.
        if (is_kind(c, IL_LIL_CONST))
            return lilGetIntConstValue(c, &v) ? (uint32_t)v : 0u;
        return is_kind(c, IL_IMMEDIATE) ? (uint32_t)Lil_ImmediateValue(c) : 0u;
    }
    ILNode* base = IL_Op(m, 1);
    ILNode* second = IL_Op(m, 2);
    uint32_t h = isRefPoint(base) ? (uint32_t)object_of(base)->ObjectNo : 0u;
    if (plain_imm(second))
        return h + (uint32_t)Lil_ImmediateValue(second);
    if (second && isRefPoint(second)) {
        h += (uint32_t)object_of(second)->ObjectNo;
        // The literal loaded just before joins the hash, so reloads of one index with different
        // values get different hashes: base 12 and index 30 give 50 with literal 8, and 58 with
        // literal 16. memRefEqual compares only the index Objects; the literals themselves are
        // compared in isSameConstantInIndexRegs.
        if (opt_lopt_delete_load_store_with_index_reg)
            if (const ILNode* k = constant_loaded_before(second); k && !lilGetConstDictField(k)) {
                int32_t v = 0;
                isIntConstOrImmediate(k, &v);
                h += (uint32_t)v;
            }
    }
    return h;
}

int memRefEqual(HashWord ka, HashWord kb)
{
    ILNode* a = reinterpret_cast<ILNode*>(ka);
    ILNode* b = reinterpret_cast<ILNode*>(kb);
    // A node equals itself even when its base is no reference point, which the tests below would
    // refuse.
    if (a == b)
        return 1;
    if (load_constants() && (IL_Kind(a) == IL_LOAD_CONSTANT || IL_Kind(b) == IL_LOAD_CONSTANT)) {
        if (IL_Kind(a) != IL_Kind(b))
            return 0;
        const ILNode* ca = IL_Op(a, 1);
        const ILNode* cb = IL_Op(b, 1);
        if (!ca || !cb || IL_Kind(ca) != IL_Kind(cb))
            return 0;
        // These match by their symbol and marks words, not by numeric value.
        if (IL_Kind(ca) == IL_LIL_CONST)
            return IL_Word(ca, LIL_WORD_CONST_CSYM) == IL_Word(cb, LIL_WORD_CONST_CSYM) &&
                           IL_Word(ca, LIL_WORD_CONST_MARKS) == IL_Word(cb, LIL_WORD_CONST_MARKS)
                       ? 1
                       : 0;
        // A literal that needs revision matches no other node, whereas two displacements further
        // down need only agree on that mark.
        return IL_Kind(ca) == IL_IMMEDIATE && plain_imm(ca) && plain_imm(cb) &&
                       Lil_ImmediateValue(ca) == Lil_ImmediateValue(cb) && !Lil_GetField(ca, LF_NeedRevise) &&
                       !Lil_GetField(cb, LF_NeedRevise)
                   ? 1
                   : 0;
    }
    if (IL_Kind(a) == IL_LOAD_CONSTANT || IL_Kind(b) == IL_LOAD_CONSTANT)
        return 0;
    ILNode* ba = IL_Op(a, 1);
    ILNode* bb = IL_Op(b, 1);
    if (!isRefPoint(ba) || !isRefPoint(bb) || object_of(ba) != object_of(bb))
        return 0;
    ILNode* sa = IL_Op(a, 2);
    ILNode* sb = IL_Op(b, 2);
    if (sa && sb && isRefPoint(sa) && isRefPoint(sb)) {
        // An index paired with a displacement ends up here as well and fails, since both sides
        // must be plain immediates.
        if (object_of(sa) != object_of(sb))
            return 0;
    } else if (!(plain_imm(sa) && plain_imm(sb) && Lil_ImmediateValue(sa) == Lil_ImmediateValue(sb) &&
                   Lil_GetField(sa, LF_NeedRevise) == Lil_GetField(sb, LF_NeedRevise))) {
        return 0;
    }
    if (Lil_TypeKind(a) != Lil_TypeKind(b) || access_size(a) != access_size(b))
        return 0;
    // Extension matters only between two loads. A store has none, so a 2-byte store matches a
    // sign-extending and a zero-extending 2-byte load alike.
    if (IL_Kind(a) == IL_LOAD && IL_Kind(b) == IL_LOAD &&
        Lil_GetField(a, LF_IsSignExtended) != Lil_GetField(b, LF_IsSignExtended))
        return 0;
    return 1;
}

// Looks forward only: when y comes before x, the first later reference already fails the position
// test and the result is 0.
int32_t useBetweenNotInTable(ILNode* x, ILNode* y) { return between_forward(x, y, false); }

// Accepts x and y in either order, but both must lie in one block; for different blocks the 0 says
// nothing about what lies between.
int32_t defBetweenNotInTable(ILNode* x, ILNode* y)
{
    if (!x || !y || !RP(x))
        return 0;
    if (!same_block(x, y))
        return 0;
    if (CflowIsStmtBefore(x, y) || CflowIsSameStmt(x, y))
        return between_forward(x, y, true);
    /* y comes first: the references between them lie before x */
    for (const ILNode* r = RP(x)->PrevRef; r; r = RP(r)->PrevRef) {
        const ILNode* t = true_ref(r);
        if (!before(y, t))
            return 0;
        if (counted(r, true) && !handled(t))
            return 1;
    }
    return 0;
}

// Literal loads touch no memory object, so a pair of them is unchanged. An access without a memory
// operand counts as changed.
int32_t memObjectChangedBetween(ILNode* a, ILNode* b)
{
    if (load_constants() && IL_Kind(a) == IL_LOAD_CONSTANT && IL_Kind(b) == IL_LOAD_CONSTANT)
        return 0;
    ILNode* ma = IL_Op(a, 3);
    ILNode* mb = IL_Op(b, 3);
    if (!ma || !mb)
        return 1;
    if (defBetweenNotInTable(ma, b))
        return 1;
    // One walk covers a shared Object. With two different Objects, a definition of b's Object in
    // the range counts just as one of a's does.
    if (object_of(ma) == object_of(mb))
        return 0;
    return defBetweenNotInTable(mb, a);
}

// Only the base and index of a are walked, which is enough for a pair memRefEqual has matched,
// because both accesses then use the same Objects.
int32_t addressChangedBetween(ILNode* a, ILNode* b)
{
    if (load_constants() && IL_Kind(a) == IL_LOAD_CONSTANT && IL_Kind(b) == IL_LOAD_CONSTANT) {
        const ILNode* ca = IL_Op(a, 1);
        const ILNode* cb = IL_Op(b, 1);
        auto gbr = [](const ILNode* c) { return is_kind(c, IL_LIL_CONST) && Lil_GetField(c, LF_LilConstIsOffsetFromGBR); };
        // A literal marked as an offset from GBR counts as changed without any walk; other literal
        // pairs have no address register to check.
        return gbr(ca) || gbr(cb) ? 1 : 0;
    }
    ILNode* base = IL_Op(a, 1);
    if (!isRefPoint(base) || defBetweenNotInTable(base, b))
        return 1;
    ILNode* second = IL_Op(a, 2);
    if (is_kind(second, IL_IMMEDIATE))
        return 0;
    if (!second || !isRefPoint(second))
        return 1;
    // Reloading the index between the accesses is itself a definition, yet the address stays the
    // same if both reloads give one value. Loading 8 before each access gives 0 here with the
    // option on; loading 8 and then 12 gives 1.
    if (defBetweenNotInTable(second, b)) {
        if (opt_lopt_delete_load_store_with_index_reg)
            return isSameConstantInIndexRegs(second, IL_Op(b, 2)) ? 0 : 1;
        return 1;
    }
    return 0;
}

// Each index must have its literal load right before its own access; otherwise the result is 0 and
// the caller treats the address as changed.
int32_t isSameConstantInIndexRegs(ILNode* a, ILNode* b)
{
    ILNode* ka = a ? constant_loaded_before(a) : nullptr;
    ILNode* kb = ka && b ? constant_loaded_before(b) : nullptr;
    if (!ka || !kb)
        return 0;
    const char* sub[2] = {"03", "04"};
    const ILNode* k[2] = {ka, kb};
    for (int i = 0; i < 2; ++i) {
        if (IL_Kind(k[i]) != IL_LIL_CONST)
            continue;
        if (Lil_GetField(k[i], LF_LilConstIsOffsetFromGBR)) {
            report(sub[i], " OffsetFromGBRを最適化対象外に");
            return 0;
        }
        if (lilGetConstDictField(k[i]))
            return 0;
    }
    const bool ia = IL_Kind(ka) == IL_IMMEDIATE, ib = IL_Kind(kb) == IL_IMMEDIATE;
    if (ia && ib && Lil_GetField(ka, LF_NeedRevise) != Lil_GetField(kb, LF_NeedRevise)) {
        report("02", " Revise種別が異なるなら最適化対象外に");
        return 0;
    }
    // An immediate and a LIL_CONST may still match by value, but only when the immediate needs no
    // revision.
    if (ia != ib && ((ia && Lil_GetField(ka, LF_NeedRevise)) || (ib && Lil_GetField(kb, LF_NeedRevise)))) {
        report("01", " 片方がRevise付きなら最適化対象外に");
        return 0;
    }
    int32_t va = 0, vb = 0;
    return isIntConstOrImmediate(ka, &va) && isIntConstOrImmediate(kb, &vb) && va == vb ? 1 : 0;
}

namespace {

ILNode* typed_like(ILNode* n, const ILNode* model)
{
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

/* A new reference of the leaf's Object (or a bare copy of another leaf), a
 * definition or a use. */
ILNode* copy_leaf(ILNode* leaf, bool define)
{
    if (!RP(leaf) || !RP(leaf)->Object || !IL_IsOptimizerKind(IL_Kind(leaf)))
        return IL_CopyNode(leaf);
    if (IL_Kind(leaf) == IL_OPT_REG) {
        /* a new reference of the register, as the allocator makes them */
        ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, Lil_OptRegNo(leaf), Lil_OptRegPart(leaf));
        return typed_like(n, leaf);
    }
    // The copied leaf may play the opposite role to its model, so its kind and killing flag are
    // set afresh. Only a definition through a true reference is marked as killing.
    ILNode* c = Copy_Ref_Node(leaf);
    RefPoint* r = RP(c);
    RP_SetKind(r, define ? REF_DEFINE : REF_USE);
    if (define && RP_Type(r) == TRUE_REF)
        r->RefFlagWord |= RF_IsKillingDef;
    else
        r->RefFlagWord &= ~RF_IsKillingDef;
    return c;
}

ILNode* binary_assign(ILNode* dst, ILNode* src)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, dst);
    IL_SetParent(dst, a);
    IL_SetOp(a, 2, src);
    IL_SetParent(src, a);
    return a;
}

} // namespace

// Builds d := s next to the statement of the access m, which stays in place here. Both leaves are
// copied, so the trees holding s and d are left as they were. A nonzero extend asks for a narrow
// value to be widened as the access would widen it.
ILNode* makeReplacementCopy(ILNode* s, ILNode* d, ILNode* m, int32_t extend)
{
    const ILNode* at = stmt_of(m);
    BBlock* block = at ? IL_GetBBlockOfNode(at) : nullptr;
    if (!block)
        fail(__LINE__, LOPT_EXCUSE "makeReplacementCopy: the access is in no block.");
    ILNode* dst = copy_leaf(d, true);
    ILNode* src = copy_leaf(s, false);
    ILNode* stmt = nullptr;
    switch (Lil_TypeKind(s)) {
    case 1: {
        const int32_t size = access_size(m);
        ILNode* conv;
        // No extension is needed when d is no wider than the access: a 2-byte d with a 2-byte
        // access gets a plain copy, while a 4-byte d gets an extension if extend is set.
        if (!extend || lilGetTypeSize(lilGetNodeAttr(d)) <= size) {
            conv = IL_NewNode(IL_INT_COPY);
        } else if (IL_Kind(m) != IL_LOAD || Lil_GetField(m, LF_IsSignExtended)) {
            conv = IL_NewNode(IL_SIGN_EXTEND);
            Lil_SetField(conv, LF_SourceByteSize, size);
        } else {
            // Zero extension takes the low bytes as a bit field whose position counts from the top
            // of the register. Two bytes in 32 bits give position 16 and length 16; one byte in 64
            // bits gives position 56 and length 8.
            const int32_t width = opt_lopt_use_64bit_inst || opt_lopt_mode64bit ? 64 : 32;
            conv = IL_NewNode(IL_BITFIELD_GET);
            Lil_SetField(conv, LF_BitfieldGetBitPosition, width - 8 * size);
            Lil_SetField(conv, LF_BitfieldGetBitLength, 8 * size);
        }
        typed_like(conv, d);
        IL_SetOp(conv, 1, src);
        IL_SetParent(src, conv);
        stmt = binary_assign(dst, conv);
        break;
    }
    case 5: {
        ILNode* conv = typed_like(IL_NewNode(IL_FLOAT_COPY), d);
        IL_SetOp(conv, 1, src);
        IL_SetParent(src, conv);
        stmt = binary_assign(dst, conv);
        break;
    }
    case 8:
    case 9:
        stmt = makeFixedPointCopyStmt(dst, src);
        break;
    default:
        // Any other type kind stops here, so stmt is set by the time it is inserted.
        fail(__LINE__, "型がおかしい");
    }
    BBlock_InsertStmt(const_cast<ILNode*>(at), stmt, block, 1);
    Register_RefPoints_Of_Tree(stmt);
    registerTreeToReanalyze(stmt);
    if (LoptLoadStoreCreatedStmts)
        LoptLoadStoreCreatedStmts->push_back(stmt);
    return stmt;
}
