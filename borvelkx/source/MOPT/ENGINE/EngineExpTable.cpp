/*
 * The engine's expression table and the identity of leaves.
 *
 * An expression is described by an information carry (its kind, its
 * operation node and its leaf operands); the table keeps one key per
 * distinct expression in one of five hash lists by operation class (sum and
 * product chains, maximum and minimum, index, indirection, any other fixed
 * operation, library call) and maps it to the expression's subexpression
 * number.  Leaves are told apart by a 64-bit identity of numbers only: the
 * dictionary number of a symbol, the value of a small integer constant, the
 * number of a data-flow Object.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Maps an expression described by a carry to its subexpression number and decides when two leaves
// are equal. operationType sorts a carry into a class from 0 to 7, and the class selects the hash
// list, the record layout and the match function. A lookup calls findAddManager, which remembers
// the list it hit, and then retrieveAddManager, which reads the number from that list's current
// entry, so no other search may come between them. putToAddManager enters a record that points to
// operand and operation nodes of the tree, so those nodes must outlive the entry.
AddManager* SubexpTable = nullptr;

namespace {

uint64_t id_of(uint32_t low, uint32_t high) { return (uint64_t)low | ((uint64_t)high << 32); }

/* The dictionary constant of a LIL_CONST leaf. */
constexpr int kLilConstCsymWord = 3;
const Csym* lil_csym(const ILNode* n) { return IL_WordPtr<const Csym>(n, kLilConstCsymWord); }

/* --- key records ------------------------------------------------------------ */
struct AddAndMul {
    // Classes 0 to 3 share this record and one list, so the class has to be part of the match.
    int32_t op_class;
    ILNode* first;
    // Null for a key with a single operand.
    ILNode* second;
    int32_t type_code;
    int32_t pattern;
    int32_t number;
};
struct ArrayExp {
    // The middle operand may be null; arrayExpMatchFunc needs the other two.
    ILNode* operands[3];
    ILNode* node;
    int32_t number;
};
struct IndirectExp {
    ILNode* operands[2];
    ILNode* node;
    int32_t number;
};
struct OperationExp {
    int32_t kind;
    ArrayManager* operands;
    ILNode* node;
    int32_t number;
};
struct LibCallExp {
    int32_t word;
    ArrayManager* operands;
    int32_t number;
};

// Only the low half of the identity is hashed and a null operand counts as 0. Address constants on
// one symbol with offsets 4 and 8 differ just in the upper half, so they share a bucket and
// scalarVarMatch tells them apart.
uint32_t low_id(const ILNode* n) { return n ? (uint32_t)getScalarVarID(n) : 0u; }

// Adding makes the bucket independent of operand order, though addAndMulMatchFunc still compares
// position by position. Identities 10 and 20 in class 1 give bucket 31. The pattern stays out of
// the sum, so a + b and a - b meet in one bucket and opPatternMatch decides between them.
uint32_t addAndMulHashFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    uint32_t h = low_id(carryOperand(c, 0));
    if (carryOperandCount(c) >= 2) h += low_id(carryOperand(c, 1));
    h += (uint32_t)operationType(c);
    return h % 501u;
}
// The third operand is left out of the hash, so indexes that differ there alone share a bucket and
// are separated by arrayExpMatchFunc.
uint32_t arrayExpHashFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    uint32_t h = low_id(carryOperand(c, 0));
    if (carryOperand(c, 1)) h += low_id(carryOperand(c, 1));
    return h % 101u;
}
uint32_t indirectHashFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    return (low_id(carryOperand(c, 0)) + low_id(carryOperand(c, 1))) % 101u;
}
uint32_t operationHashFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    uint32_t h = (uint32_t)c->kind;
    for (int32_t i = 0; i < carryOperandCount(c); ++i) h += low_id(carryOperand(c, i));
    return h % 47u;
}
/* A leaf's part of an operation's group: what scalarVarMatch compares in
 * every case, so that two leaves it matches give the same number (an
 * immediate its hashing key and marks, which its identity does not agree
 * with; a dictionary constant its value, which the identity does not give
 * above 4 bytes). */
uint32_t leaf_group(const ILNode* n)
{
    uint64_t v = 0;
    switch (IL_Kind(n)) {
    case IL_CONST:
        if (const Csym* c = IL_WordPtr<const Csym>(n, IL_WORD_SYMBOL)) v = id_of(Csym_Low(c), Csym_High(c));
        break;
    case IL_LIL_CONST:
        if (const Csym* c = lil_csym(n)) v = id_of(Csym_Low(c), Csym_High(c));
        break;
    case IL_IMMEDIATE:
        v = id_of(ImmediateKey(n), (uint32_t)IL_Word(n, 3));
        break;
    default:
        v = getScalarVarID(n);
        break;
    }
    return (uint32_t)IL_Kind(n) * 0x01000193u ^ (uint32_t)v ^ (uint32_t)(v >> 32) * 0x85EBCA6Bu;
}
/* The group of an operation: its kind and each operand by position. */
uint32_t operationGroupFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    uint32_t h = (uint32_t)c->kind;
    // Each step mixes the running value with the operand and its index, so a, b and b, a normally
    // fall into different groups. A null operand is skipped, which agrees with same_operands,
    // where null equals null. Type and payload are left to operationMatchFunc.
    for (int32_t i = 0; i < carryOperandCount(c); ++i)
        if (const ILNode* n = carryOperand(c, i)) h = (h ^ (leaf_group(n) + (uint32_t)i)) * 0x9E3779B1u;
    return h;
}
uint32_t libCallHashFunc(const void* key)
{
    const auto* c = (const InfoCarry*)key;
    uint32_t h = 0;
    for (int32_t i = 0; i < carryOperandCount(c); ++i) h += low_id(carryOperand(c, i));
    return h % 47u;
}

bool same_operands(const ArrayManager* stored, const InfoCarry* c)
{
    if (stored->last != c->operands->last) return false;
    for (int32_t i = 0; i <= stored->last; ++i) {
        const ILNode* a = (const ILNode*)retrieveArray(const_cast<ArrayManager*>(stored), i);
        const ILNode* b = carryOperand(c, i);
        // Null operands are settled first, because scalarVarMatch raises an error on them; they
        // are equal only to each other.
        if (!a || !b) {
            if (a != b) return false;
            continue;
        }
        if (!scalarVarMatch(b, a)) return false;
    }
    return true;
}

int32_t addAndMulMatchFunc(const void* record, const void* key)
{
    const auto* r = (const AddAndMul*)record;
    const auto* c = (const InfoCarry*)key;
    if (r->op_class != operationType(c) || r->type_code != engineTypeCode(c->node)) return 0;
    // A key with one operand fits only a record without a second one, and the pattern plays no
    // part in it.
    if (carryOperandCount(c) == 1) return !r->second && scalarVarMatch(carryOperand(c, 0), r->first);
    if (!r->second) return 0;
    if (!scalarVarMatch(carryOperand(c, 0), r->first) || !scalarVarMatch(carryOperand(c, 1), r->second)) return 0;
    // Maximum and minimum keep their class whatever the pattern, so pattern 4 can get as far as
    // this test.
    if (c->pattern == 4) ENGINE_ERROR("mopt addAndMulMatchFunc :invalid pattern.");
    return opPatternMatch(r->op_class, r->pattern, c->pattern);
}

/* The parts of two operation nodes that must agree beyond their operands:
 * the header above the kind (type and flags) and every payload word, so
 * that two operations match only when the instruction they stand for is
 * the same. */
bool same_operation_body(const ILNode* a, const ILNode* b)
{
    // The shift drops the low ten bits, which hold the kind; the match functions compare the kind
    // themselves.
    if ((IL_Header(a) >> 10) != (IL_Header(b) >> 10)) return false;
    const int32_t words = IL_KindTable[IL_Kind(a)].payload / 4;
    // A payload of 12 bytes makes words 3, so words 2 and 3 are compared.
    for (int32_t w = 2; w <= words; ++w)
        if ((uint32_t)IL_Word(a, w) != (uint32_t)IL_Word(b, w)) return false;
    return true;
}

int32_t operationMatchFunc(const void* record, const void* key)
{
    const auto* r = (const OperationExp*)record;
    const auto* c = (const InfoCarry*)key;
    if (r->kind != c->kind) return 0;
    if (IL_KindTable[c->kind].typed && engineTypeCode(r->node) != engineTypeCode(c->node)) return 0;
    if (!same_operation_body(r->node, c->node)) return 0;
    // With the option on, a conversion that feeds a DMUL candidate matches nothing, whether it is
    // the stored or the asked one, so it stays a direct operand of its multiplication instead of
    // becoming a temporary. The stored node's parent is read at lookup time, not when the record
    // was made.
    if (c->kind == IL_CONV && opt_mopt_stop_commonning_for_dmul) {
        const auto feeds_dmul = [](const ILNode* n) {
            const ILNode* p = IL_Parent(n);
            if (p && IL_IsLink(p)) p = IL_ParentThroughLinks(n);
            return p && IsDmulCandidate(p);
        };
        if (feeds_dmul(r->node) || feeds_dmul(c->node)) return 0;
    }
    return same_operands(r->operands, c);
}

// No kind test is needed, as class 7 takes IL_LIB_CALL alone; the operand lists decide.
int32_t libCallMatchFunc(const void* record, const void* key)
{
    const auto* r = (const LibCallExp*)record;
    return same_operands(r->operands, (const InfoCarry*)key);
}

int32_t arrayExpMatchFunc(const void* record, const void* key)
{
    const auto* r = (const ArrayExp*)record;
    const auto* c = (const InfoCarry*)key;
    if (IL_Kind(r->node) != IL_Kind(c->node)) return 0;
    if (IL_Kind(c->node) != IL_BYTE_INDEX && IL_Kind(c->node) != IL_SCALE_INDEX)
        ENGINE_ERROR("mopt arrayExpMatchFunc : not array node.");
    if (!same_operation_body(r->node, c->node)) return 0;
    const ILNode* c0 = carryOperand(c, 0);
    if (!c0 || !r->operands[0] || IL_Kind(c0) != IL_Kind(r->operands[0]) || !scalarVarMatch(c0, r->operands[0]))
        return 0;
    if (!carryOperand(c, 2) || !r->operands[2] || !scalarVarMatch(carryOperand(c, 2), r->operands[2])) return 0;
    // The middle operand is optional: absent on both sides is a match, absent on one side is not.
    const ILNode* c1 = carryOperand(c, 1);
    if (!c1 || !r->operands[1]) return c1 == r->operands[1];
    return scalarVarMatch(c1, r->operands[1]);
}

int32_t indirectMatchFunc(const void* record, const void* key)
{
    const auto* r = (const IndirectExp*)record;
    const auto* c = (const InfoCarry*)key;
    if (IL_Kind(r->node) != IL_Kind(c->node) || !same_operation_body(r->node, c->node)) return 0;
    for (int i = 0; i < 2; ++i) {
        const ILNode* x = carryOperand(c, i);
        if (!x || !r->operands[i] || IL_Kind(x) != IL_Kind(r->operands[i]) || !scalarVarMatch(x, r->operands[i]))
            return 0;
    }
    return 1;
}

// The record needs an array of its own, because the carry's array is cleared when a pool carry is
// returned. The nodes in it are shared, not copied.
ArrayManager* copy_operands(const InfoCarry* c)
{
    ArrayManager* a = newArray(5);
    for (int32_t i = 0; i < carryOperandCount(c); ++i) writeArray(a, i, carryOperand(c, i));
    return a;
}

void* newAddAndMul(const InfoCarry* c)
{
    if (c->pattern == 4) ENGINE_ERROR("mopt newAddAndMul: invalid code pattern.");
    const int32_t n = carryOperandCount(c);
    if (n < 1 || n > 2) ENGINE_ERROR("mopt newAddAndMul: invalid num of child.");
    auto* r = (AddAndMul*)MoptEngine::calloc(1, sizeof(AddAndMul));
    r->op_class = operationType(c);
    r->first = carryOperand(c, 0);
    r->second = n == 2 ? carryOperand(c, 1) : nullptr;
    r->type_code = engineTypeCode(c->node);
    r->pattern = c->pattern;
    // Holds -1 only until putToAddManager writes the real number.
    r->number = -1;
    return r;
}
void* newArrayExp(const InfoCarry* c)
{
    auto* r = (ArrayExp*)MoptEngine::calloc(1, sizeof(ArrayExp));
    for (int i = 0; i < 3; ++i) r->operands[i] = carryOperand(c, i);
    r->node = c->node;
    r->number = -1;
    return r;
}
void* newIndirect(const InfoCarry* c)
{
    if (!carryOperand(c, 1)) ENGINE_ERROR("mopt newIndirect : child is null.");
    auto* r = (IndirectExp*)MoptEngine::calloc(1, sizeof(IndirectExp));
    r->operands[0] = carryOperand(c, 0);
    r->operands[1] = carryOperand(c, 1);
    r->node = c->node;
    r->number = -1;
    return r;
}
void* newOperationExp(const InfoCarry* c)
{
    auto* r = (OperationExp*)MoptEngine::calloc(1, sizeof(OperationExp));
    r->kind = c->kind;
    r->operands = copy_operands(c);
    r->node = c->node;
    r->number = -1;
    return r;
}
void* newLibCallExp(const InfoCarry* c)
{
    auto* r = (LibCallExp*)MoptEngine::calloc(1, sizeof(LibCallExp));
    r->operands = copy_operands(c);
    r->number = -1;
    return r;
}

/* The list of a class and the number in a key record. */
Hashlist* list_of(AddManager* t, int32_t op_class)
{
    switch (op_class) {
    case 0:
    case 1:
    case 2:
    case 3:
        return t->chains;
    case 4:
        return t->indexes;
    case 5:
        return t->indirects;
    case 6:
        return t->operations;
    case 7:
        return t->libCalls;
    default:
        return nullptr;
    }
}
// Expects the class as findAddManager remembers it, with 0 standing for all four chain classes; 1
// to 3 give -1 like an unknown class.
int32_t number_of(int32_t op_class, const void* record)
{
    switch (op_class) {
    case 0:
        return ((const AddAndMul*)record)->number;
    case 4:
        return ((const ArrayExp*)record)->number;
    case 5:
        return ((const IndirectExp*)record)->number;
    case 6:
        return ((const OperationExp*)record)->number;
    case 7:
        return ((const LibCallExp*)record)->number;
    default:
        return -1;
    }
}

} // namespace

// Null nodes and nodes of an untyped kind yield 0, so the type does not separate two of them.
int32_t engineTypeCode(const ILNode* node)
{
    if (!node || !IL_KindTable[IL_Kind(node)].typed) return 0;
    return NodeAttrCode(node);
}

// The number has a meaning only together with the node's kind: the constant 7 and a symbol with
// dictionary number 7 both yield 7. Compare the kinds first, as scalarVarMatch does. A missing
// symbol, constant or object gives 0.
uint64_t getScalarVarID(const ILNode* n)
{
    if (!n) ENGINE_ERROR("mopt getScalarVarID : ref_point is null.");
    switch (IL_Kind(n)) {
    case IL_ARRAY_BASE:
    case IL_ID: {
        const DictSymbol* s = IL_WordPtr<const DictSymbol>(n, IL_WORD_SYMBOL);
        return id_of(s ? (uint32_t)s->dict_no : 0u, 0);
    }
    case IL_CONST: {
        int64_t v = 0;
        const Csym* c = IL_WordPtr<const Csym>(n, IL_WORD_SYMBOL);
        // An integer constant of up to 4 bytes is identified by its value, so two dictionary
        // entries for 5 agree, and -1 gives 0xFFFFFFFF. Other constants fall back on the number of
        // their entry.
        if (c && c->ByteSize <= 4 && Hopt_GetIntConstValue(n, &v)) return id_of((uint32_t)v, 0);
        return id_of(c ? (uint32_t)c->csym_no : 0u, 0);
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: {
        const Object* o = Get_Object_Of_Node(n);
        return id_of(o ? (uint32_t)o->ObjectNo : 0u, 0);
    }
    case IL_BASE_ADDRESS:
    case IL_LIL_ID: {
        const DictSymbol* s = IL_WordPtr<const DictSymbol>(n, IL_WORD_SYMBOL);
        return id_of(s ? (uint32_t)s->dict_no : 0u, 0);
    }
    case IL_LIL_CONST: {
        const Csym* c = lil_csym(n);
        if (!c) return 0;
        // An address constant pairs its symbol with the low value word: dictionary number 12 and
        // low word 8 give 0x80000000C.
        if (c->BaseSymbol) return id_of((uint32_t)c->BaseSymbol->dict_no, Csym_Low(c));
        return id_of(Csym_Low(c), Csym_High(c));
    }
    case IL_IMMEDIATE:
        return id_of((uint32_t)(uint64_t)getImmediateValue(n), 0);
    default:
        ENGINE_ERROR("mopt getScalarVarID: invalid node.");
    }
}

// The kind and type are tested first, because identities of different kinds can coincide.
// Constants and immediates are decided in their own cases; the remaining kinds go on to the
// identity, which names their symbol or object.
bool scalarVarMatch(const ILNode* a, const ILNode* b)
{
    if (!a) ENGINE_ERROR("mopt scalarVarMatch : ref point1 is null.");
    if (!b) ENGINE_ERROR("mopt scalarVarMatch : ref point2 is null.");
    const int32_t kind = IL_Kind(a);
    if (kind != IL_Kind(b)) return false;
    if (IL_KindTable[kind].typed && engineTypeCode(a) != engineTypeCode(b)) return false;
    switch (kind) {
    case IL_CONST: {
        /* the type and the whole value */
        const Csym* x = IL_WordPtr<const Csym>(a, IL_WORD_SYMBOL);
        const Csym* y = IL_WordPtr<const Csym>(b, IL_WORD_SYMBOL);
        // Separate dictionary entries can hold the same constant, so different pointers are not
        // yet a mismatch. Size, base symbol, both value words and the type then have to agree.
        if (x == y) return true;
        if (!x || !y || x->ByteSize != y->ByteSize || x->BaseSymbol != y->BaseSymbol || Csym_Low(x) != Csym_Low(y)
            || Csym_High(x) != Csym_High(y) || Csym_AttrCode(x) != Csym_AttrCode(y))
            return false;
        return IL_GetNodeType(a).TypeCode == IL_GetNodeType(b).TypeCode;
    }
    case IL_BASE_ADDRESS:
        // These ten bits are not part of the identity, so without this test two nodes on the same
        // symbol that differ in them would match.
        if (((uint32_t)IL_Word(a, 2) & 0x3FFu) != ((uint32_t)IL_Word(b, 2) & 0x3FFu)) return false;
        break;
    case IL_LIL_CONST: {
        /* the same constant read the same way: its value, its symbol and
         * its marks (offset from SP or GBR, the part of an address) */
        if ((IL_Header(a) >> 10) != (IL_Header(b) >> 10)) return false;
        const int32_t words = IL_KindTable[kind].payload / 4;
        // Starts past word 3, the pointer to the constant. Two pointers can differ and still mean
        // the same constant, so the contents are compared further down.
        for (int32_t w = 4; w <= words; ++w)
            if ((uint32_t)IL_Word(a, w) != (uint32_t)IL_Word(b, w)) return false;
        const Csym* x = lil_csym(a);
        const Csym* y = lil_csym(b);
        if (x == y) return true;
        if (!x || !y || x->ByteSize != y->ByteSize || x->BaseSymbol != y->BaseSymbol
            || Csym_AttrCode(x) != Csym_AttrCode(y))
            return false;
        return Csym_Low(x) == Csym_Low(y) && Csym_High(x) == Csym_High(y);
    }
    case IL_IMMEDIATE:
        // The identity keeps only the low 32 bits of an immediate, 0x100000005 and 5 both giving
        // 5, so this case does not rely on it.
        return isSameLilNode(a, b) && IL_Word(a, 3) == IL_Word(b, 3);
    default:
        break;
    }
    return getScalarVarID(a) == getScalarVarID(b);
}

/* --- the table --------------------------------------------------------------- */

void newAddManager(void)
{
    if (SubexpTable) ENGINE_ERROR("mopt newAddManager : subexp table exist.");
    auto* t = (AddManager*)MoptEngine::calloc(1, sizeof(AddManager));
    // The bucket counts repeat the moduli of the hash functions: 501, 101, 101, 47 and 47. Change
    // a count and its modulus together, or keys would point past the buckets or leave some of them
    // empty.
    t->chains = newHashlist(501, addAndMulHashFunc, addAndMulMatchFunc);
    t->indexes = newHashlist(101, arrayExpHashFunc, arrayExpMatchFunc);
    t->indirects = newHashlist(101, indirectHashFunc, indirectMatchFunc);
    t->operations = newGroupedHashlist(47, operationHashFunc, operationMatchFunc, operationGroupFunc);
    t->libCalls = newHashlist(47, libCallHashFunc, libCallMatchFunc);
    // 8 is not a class; it means that no lookup has hit yet.
    t->lastHit = 8;
    SubexpTable = t;
}

// Only the pointer is dropped, which lets newAddManager run again. The lists and records are not
// released here.
void freeAddManager(void) { SubexpTable = nullptr; }

int32_t operationType(const InfoCarry* carry)
{
    switch (carry->kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MINUS:
        // Pattern 4 marks an operation that is not taken as a pair from a chain. An add with
        // pattern 4 is filed with the fixed operations in class 6, while the same node with
        // pattern 0 to 3 is a pair in class 0. Add and subtract share that class because the
        // pattern carries the difference.
        return carry->pattern == 4 ? 6 : 0;
    case IL_MUL:
    case IL_DIV:
        return carry->pattern == 4 ? 6 : 1;
    case IL_MAX:
        return 2;
    case IL_MIN:
        return 3;
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
        return 4;
    case IL_INDIRECT:
        return 5;
    case IL_ABS:
    case IL_ADDRESS:
    case IL_BITFIELD:
    case IL_BIT_AND:
    case IL_BIT_COMP:
    case IL_BIT_CONV:
    case IL_BIT_NOT:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_COMP:
    case IL_CONV:
    case IL_LSHIFT:
    case IL_MOD:
    case IL_POW:
    case IL_ROUND:
    case IL_RSHIFT:
    case IL_SQUARE_ROOT:
    case IL_TYPE_CAST:
    case IL_LOAD_CONSTANT:
    case IL_LOAD:
    case IL_ADD_IM_LEFT:
    case IL_EXTRACT:
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_INT_COMP:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_MPY:
    case IL_FIXED_MPY:
    case IL_FLOAT_DIV:
    case IL_FLOAT_ABS:
    case IL_FLOAT_ROUND:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_CONVERT:
    case IL_FLOAT_COMP:
    case IL_FLOAT_NEG:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_NOT:
    case IL_INT_MPY:
    case IL_INT_DIV:
    case IL_SPECIAL_COPY:
    case IL_BITFIELD_GET:
    case IL_BITFIELD_PUT:
    case IL_FLOAT_MPY_ADDSUB:
    case IL_FLOAT_RECIPROCAL:
    case IL_LEADING_ZEROS:
        return 6;
    case IL_LIB_CALL:
        return 7;
    // A kind has to be listed above before it can be looked up or entered; the error keeps an
    // unlisted one out of a wrong list.
    default:
        ENGINE_ERROR("mopt operationType : invalid nodetype.");
    }
}

bool findAddManager(AddManager* table, const InfoCarry* carry)
{
    const int32_t c = operationType(carry);
    Hashlist* h = list_of(table, c);
    if (!h) {
        table->lastHit = 8;
        ENGINE_ERROR("mopt findAddManager: nodeCode inconsistent.");
    }
    if (findHash(h, carry)) {
        // The four chain classes share one list and are remembered as 0, the value number_of
        // expects: a hit on a product, class 1, is stored as 0.
        table->lastHit = c <= 3 ? 0 : c;
        return true;
    }
    // A miss wipes the earlier hit, so that retrieveAddManager raises an error instead of
    // returning the number of another expression.
    table->lastHit = 8;
    return false;
}

int32_t retrieveAddManager(AddManager* table)
{
    if (table->lastHit == 8) ENGINE_ERROR("mopt retrieveAddManager : current is NULL.");
    if ((table->lastHit >= 1 && table->lastHit <= 3) || table->lastHit > 8)
        ENGINE_ERROR("func retrieveAddManager : current invalid.");
    return number_of(table->lastHit, currentHashObject(list_of(table, table->lastHit)));
}

bool putToAddManager(AddManager* table, InfoCarry* carry, int32_t number)
{
    const int32_t c = operationType(carry);
    Hashlist* h = list_of(table, c);
    if (!h) ENGINE_ERROR("mopt putToAddManager: nodeCode inconsistent.");
    // The hash functions read a carry, so the carry is entered first to find the bucket, and
    // replaceHash then puts the lasting record in its place. Left there, the carry would be
    // misread by the match functions, which expect a record, and would change with its next use.
    addHash(h, carry);
    void* record;
    switch (c) {
    case 0:
    case 1:
    case 2:
    case 3:
        record = newAddAndMul(carry);
        ((AddAndMul*)record)->number = number;
        break;
    case 4:
        record = newArrayExp(carry);
        ((ArrayExp*)record)->number = number;
        break;
    case 5:
        record = newIndirect(carry);
        ((IndirectExp*)record)->number = number;
        break;
    case 6:
        record = newOperationExp(carry);
        ((OperationExp*)record)->number = number;
        break;
    // Only class 7 gets here, because list_of has no list for a class outside 0 to 7.
    default:
        record = newLibCallExp(carry);
        ((LibCallExp*)record)->number = number;
        break;
    }
    replaceHash(h, record);
    return true;
}

// Tells whether one temporary can serve both patterns. 0 and 3 go together, since -a - b is -(a +
// b) and dividing by a and by b is dividing by a * b. In sums 1 and 2 go together as well: a = 5
// and b = 3 give 2 and -2, and insertTmpILmanager absorbs the sign by its choice of side.
bool opPatternMatch(int32_t op_class, int32_t stored, int32_t asked)
{
    if (stored > 3 || stored < 0) ENGINE_ERROR("mopt opPatternMatch : pattern invalid.3");
    if (stored == asked) return true;
    if (stored == 0 || stored == 3) {
        if (asked > 3 || asked < 0) ENGINE_ERROR("mopt opPatternMatch : pattern invalid.1");
        return asked == 0 || asked == 3;
    }
    if (asked > 3 || asked < 0) ENGINE_ERROR("mopt opPatternMatch : pattern invalid.2");
    // In products 1 and 2 stay apart: 6 / 3 = 2 and 3 / 6 = 0.5 are reciprocals and get separate
    // numbers.
    if (op_class == 1) return false;
    return asked == 1 || asked == 2;
}

// The mark is 1 when the first operand of the pair is inverse, which is also what
// deleteAddExpression passes for its tag. The two must follow one rule, because tagMatchFunc
// compares the mark. Pattern 4 leaves the earlier value in place.
void setMinusField(InfoCarry* carry)
{
    switch (carry->pattern) {
    case 0:
    case 1:
        carry->minus = 0;
        break;
    case 2:
    case 3:
        carry->minus = 1;
        break;
    case 4:
        break;
    default:
        ENGINE_ERROR("mopt setMinusField : invalis pattern.");
    }
}
