/*
 * The literal occurrence tables of the literal-reuse passes before register
 * allocation: one walk over statement trees finds the integer constants
 * that would each need a literal-pool entry (those too wide for the 8-bit
 * immediate of the move and arithmetic instructions that take them) and
 * records each in a slot by its ATTR code, the data table as a list of
 * occurrences in the order met, the address table as entries of one
 * dictionary constant each.  Cells and entries come from the pass's memory
 * section and go with it.
 */
#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_GBR = 56;

// One section shared by the literal-reuse passes in the tables' callers. It is null while closed,
// and new_record fails then, so a pass must open it before collecting.
MemSection* const_reuse_section = nullptr;

// Records come zeroed, so links start null and counts at 0 without being set. They are not freed
// one by one, and no destructor runs.
template <typename T> T* new_record()
{
    if (!const_reuse_section)
        fail(__LINE__, "&constReuseMemSection");
    return static_cast<T*>(AllocSectionMemZero(const_reuse_section, (int32_t)sizeof(T)));
}

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, 3); }

/* The destination of the assignment whose source is the node. */
ILNode* destination_of_source(const ILNode* src)
{
    ILNode* a = IL_ParentThroughLinks(src);
    return a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 2) == src ? IL_Op(a, 1) : nullptr;
}

// Only variables whose dependences are fully analysed qualify, because the reuse passes rewrite
// uses on the strength of that analysis.
bool full_dependence_ref(const ILNode* d)
{
    return d && isRefPoint(d) && RP(d)->Object && RP(d)->Object->AnalysisLevel == FULL_DEPENDENCE;
}

// The pointer mark in the type code decides first. Failing that, the ATTR code counts, but not for
// a structure.
bool pointer_typed(const ILNode* d)
{
    const TypePair t = IL_GetNodeType(d);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return true;
    return !(t.TypeCode & TYPECODE_IS_STRUCTURE) && loptAttrCodeOfNode(d) == ATTR_POINTER;
}

// Both bounds are inclusive.
bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

bool int_comp_of(const ILNode* p, int32_t condition)
{
    return IL_Kind(p) == IL_INT_COMP && Lil_GetField(p, LF_IntCompType) == condition;
}

// Decides whether a pool constant is worth recording. The tests on the constant come first, then
// those on its parent, since the parent's instruction decides which values it can take directly.
void collect_lil_const(ILNode* n, AddressLiteralTable* address, DataLiteralTable* data, bool collect_address)
{
    if (Lil_TypeKind(n) != ATTR_KIND_INTEGER || Lil_GetField(n, LF_LilConstIsOffsetFromSP) ||
        Lil_GetField(n, LF_LilConstAddressPart) || Lil_GetField(n, LF_LilConstIsOffsetFromGBR) ||
        Lil_GetField(n, LF_LilConstIsGBRNoNameSymbol))
        return;
    const Csym* c = csym_of(n);
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE)
        return;
    // A constant with a base symbol is an address known only symbolically; it is admitted by
    // option, with a further option when the base is a label.
    const DictSymbol* base = c->BaseSymbol;
    if (base && !opt_lopt_reuse_literal_of_dummy_const)
        return;
    if (base && Sym_Kind(base) == KIND_LABEL && !opt_lopt_reuse_literal_of_label_const)
        return;
    const int32_t code = Csym_AttrCode(c);
    /* only the integer codes up to a word have a value to compare; a wider
     * constant is not a literal these passes reuse */
    if (code < ATTR_SIGNED_INT_1 || code > ATTR_POINTER)
        return;
    const int64_t v = getCsymValue64(c);
    ILNode* p = IL_ParentThroughLinks(n);
    if (!p)
        return;
    const int32_t pk = IL_Kind(p);
    if (pk == IL_LOAD || pk == IL_STORE) {
        // Of a memory access only the displacement, operand 2, is considered, and only when the
        // access cannot encode it itself and is not based on GBR.
        if (IL_Op(p, 2) != n || !opt_lopt_reuse_literal_of_load_store_disp || isGbrBasedAccess(p) || isDispInRange(p))
            return;
    } else if (pk == IL_MACHINE_CODE) {
        return;
    }
    if (collect_address) {
        // The address table takes only constants loaded into a fully analysed temporary of pointer
        // type.
        if (pk != IL_LOAD_CONSTANT || !address)
            return;
        if (!base && within(v, -127, 126))
            return;
        ILNode* d = destination_of_source(p);
        if (!full_dependence_ref(d) || IL_Kind(d) != IL_LIL_OPT_TEMP || !pointer_typed(d))
            return;
        registerAddressLiteral(n, address);
        return;
    }
    if (!data)
        return;
    // The values 0, 1 and 2 are left out whatever the parent is, even where the ranges below do
    // not apply.
    if (!base && v >= 0 && v <= 2)
        return;
    switch (pk) {
    case IL_LOAD_CONSTANT: {
        if (!base && within(v, -128, 127))
            return;
        ILNode* d = destination_of_source(p);
        // The data passes put a copy or a rename at the destination, so it must be a temporary or
        // a variable with full dependences.
        if (!d || (IL_Kind(d) != IL_LIL_OPT_TEMP && IL_Kind(d) != IL_LIL_OPT_ID) || !full_dependence_ref(d))
            return;
        break;
    }
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
    case IL_INT_ADD:
        // These operators pass over both the signed and the unsigned 8-bit range: 200 is skipped
        // and 300 recorded.
        if (within(v, -128, 255))
            return;
        break;
    case IL_INT_COMP:
        // A test or an equality comparison has the wider range; other conditions have only the
        // signed one, so 200 under them is recorded.
        if ((int_comp_of(p, COND_TST) || int_comp_of(p, COND_EQ)) ? within(v, -128, 255) : within(v, -128, 127))
            return;
        break;
    case IL_LIL_MEM:
        return;
    default:
        if (within(v, -128, 127))
            return;
        break;
    }
    registerDataLiteral(n, data, false);
}

void collect_immediate(ILNode* n, DataLiteralTable* data)
{
    if (!data || Lil_GetField(n, LF_NeedRevise) || Lil_GetField(n, LF_ImmediateIsOffsetFromSP) ||
        Lil_GetField(n, LF_KindOfImmediate) || Lil_GetField(n, LF_FieldSelector))
        return;
    ILNode* p = IL_ParentThroughLinks(n);
    // registerDataLiteral fails on an immediate that is not under a load, so this test must come
    // before it.
    if (!p || IL_Kind(p) != IL_LOAD_CONSTANT || !full_dependence_ref(destination_of_source(p)))
        return;
    // The 32 bits are read as signed: 0xFFFFFF80 is -128 and skipped, while 0xFF80 is 65408 and
    // recorded.
    const int64_t v = (int32_t)(uint32_t)Lil_ImmediateValue(n);
    if (within(v, -128, 127))
        return;
    registerDataLiteral(n, data, false);
}

} // namespace

// Opening an open section changes nothing, so cells already recorded stay valid.
void loptOpenConstReuseSection(void)
{
    if (!const_reuse_section)
        CreateMemSection(&const_reuse_section, "&constReuseMemSection");
}

// Every cell and entry dies here, so no table may be read afterwards. The pointer is cleared so
// that the next pass can open a new section.
void loptCloseConstReuseSection(void)
{
    if (const_reuse_section)
        DeleteMemSection(const_reuse_section);
    const_reuse_section = nullptr;
}

bool literalBaseKeepsLayout(const DictSymbol* base) { return !Toc_IsLiteralSectionSymbol(base); }

int32_t isGbrBasedAccess(const ILNode* m)
{
    if (!m || (IL_Kind(m) != IL_LOAD && IL_Kind(m) != IL_STORE))
        fail(__LINE__, "LOAD/STORE以外のノードが来た");
    const ILNode* base = IL_Op(m, 1);
    return base && MD_GetRegisterNumberOfLeaf(base) == REG_GBR ? 1 : 0;
}

// Tells whether the displacement fits the access, which takes a non-negative multiple of the
// access size up to a limit. For four bytes that limit is 60, or 16380 with the 12-bit option, and
// 1020 from GBR; so 62 fails as no multiple of 4.
int32_t isDispInRange(const ILNode* m)
{
    if (!m || (IL_Kind(m) != IL_LOAD && IL_Kind(m) != IL_STORE))
        fail(__LINE__, "LOAD/STORE以外のノードが来た");
    const int64_t s = Lil_GetField(m, LF_LoadByteSize);
    const int64_t d = getDispValue(IL_Op(m, 2));
    // Without a positive size the remainder below could divide by zero.
    if (s <= 0)
        return 0;
    const int64_t limit = isGbrBasedAccess(m) ? 255 * s : (opt_lopt_reuse_data_literal_for_disp12 ? 4095 : 15) * s;
    return d >= 0 && d <= limit && d % s == 0 ? 1 : 0;
}

// Finds or makes the entry for the constant and adds the occurrence to it. Entries and occurrences
// both keep the order in which they were met.
LiteralEntry* registerAddressLiteral(ILNode* n, AddressLiteralTable* table)
{
    if (!n || IL_Kind(n) != IL_LIL_CONST)
        fail(__LINE__, "LIL_CONST以外のノードが来た");
    const Csym* c = csym_of(n);
    const int32_t slot = Csym_AttrCode(c);
    if (slot < 0 || slot >= LITERAL_SLOTS)
        fail(__LINE__, "LIL_CONST以外のノードが来た");
    LiteralCell* cell = new_record<LiteralCell>();
    cell->leaf = n;
    LiteralEntry* last = nullptr;
    for (LiteralEntry* e = table->slot[slot]; e; e = e->next) {
        // Compared by address: two dictionary constants of equal value would get separate entries.
        if (e->constant == c) {
            LiteralCell** tail = &e->occurrences;
            while (*tail)
                tail = &(*tail)->next;
            *tail = cell;
            e->count += 1;
            return e;
        }
        // Remembers the tail, so a new entry can be linked behind it without a second walk.
        last = e;
    }
    LiteralEntry* e = new_record<LiteralEntry>();
    e->constant = c;
    e->count = 1;
    e->occurrences = cell;
    e->prev = last;
    if (last)
        last->next = e;
    else
        table->slot[slot] = e;
    return e;
}

// The slot comes from the type of the constant, or of the load above an immediate. A type without
// a slot is dropped silently, while registerAddressLiteral fails on one.
void registerDataLiteral(ILNode* n, DataLiteralTable* table, bool front)
{
    int32_t slot = 0;
    if (IL_Kind(n) == IL_LIL_CONST) {
        slot = loptAttrCodeOfNode(n);
    } else if (IL_Kind(n) == IL_IMMEDIATE) {
        ILNode* p = IL_ParentThroughLinks(n);
        if (!p || IL_Kind(p) != IL_LOAD_CONSTANT || IL_Op(p, 1) != n)
            fail(__LINE__, "LOAD_CONSTANTの第一子以外のIMMEDIATEが来た");
        slot = loptAttrCodeOfNode(p);
    } else {
        fail(__LINE__, "予想外のノードが来た");
    }
    if (slot < 0 || slot >= LITERAL_SLOTS)
        return;
    LiteralCell* cell = new_record<LiteralCell>();
    cell->leaf = n;
    LiteralCell** head = &table->slot[slot];
    if (front || !*head) {
        cell->next = *head;
        *head = cell;
        return;
    }
    // Appending keeps the cells in the order met. The reuse passes depend on this: they walk a
    // list forwards and let a literal be computed only from an earlier one.
    LiteralCell* last = *head;
    while (last->next)
        last = last->next;
    last->next = cell;
}

// Goes down to the constants, which hand themselves to the collectors above. With collect_address
// set, immediates are passed over and only the address table is filled.
void collectLiteralsInTree(ILNode* tree, AddressLiteralTable* address, DataLiteralTable* data, bool collect_address)
{
    if (!tree)
        return;
    switch (IL_Kind(tree)) {
    case IL_LIL_CONST:
        collect_lil_const(tree, address, data, collect_address);
        return;
    case IL_IMMEDIATE:
        if (!collect_address)
            collect_immediate(tree, data);
        return;
    default:
        break;
    }
    if (IL_Shape(tree) == IL_SHAPE_LEAF)
        return;
    // The walker hands out const operands, but the tables keep leaves that are rewritten later,
    // hence the cast. A false result means the node kind is unknown to the walker.
    if (!LoptForEachOperand(tree, [&](const ILNode* e) {
            collectLiteralsInTree(const_cast<ILNode*>(e), address, data, collect_address);
        }))
        fail(__LINE__, "ノードコード不正");
}

void collectLiteralsInBBlock(BBlock* b, AddressLiteralTable* address, DataLiteralTable* data, bool collect_address)
{
    if (!b->Stmt)
        return;
    // The tree hangs under the statement head as operand 1. Statements are taken in block order,
    // which gives the cells theirs.
    for (ILNode* h : IL_Stmts(b)) collectLiteralsInTree(IL_Op(h, 1), address, data, collect_address);
}
