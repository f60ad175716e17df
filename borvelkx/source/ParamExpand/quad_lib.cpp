/*
 * Lowers arithmetic, comparisons and conversions that involve 16-byte reals or wide integers to
 * LIB_CALLs of quad-precision routines. ExpandQuadOperation drives it: NeedsQuadLibCall decides,
 * BuildQuadLibCall picks the routine and moves the operands into ARG slots, and
 * ConvertQuadLibResult brings the answer back to the node's type. An integer operand may need
 * widening first, which FixQuadArgIntType does before its slot is expanded for passing. The calls
 * share one name table, which keeps a routine's symbol from its first use on, so later calls name
 * the same symbol.
 */
#include "ParamExpand/quad_lib.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/call_args.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"

#define QuadError(text) LogicalError("ParamExpand/QuadLib", __LINE__, 1, (text), nullptr)
#define QuadEntryError(text) LogicalError("ParamExpand/QuadLibEntrySymbol", __LINE__, 1, (text), nullptr)

namespace {

struct QuadLibEntry {
    const char* name;
    DictSymbol* symbol;
};

/* In byte order of the names, which the bisection needs; sorted once rather
 * than trusted. */
QuadLibEntry QuadLibEntryTable[] = {
    {"_U_Qfabs", nullptr}, {"_U_Qfadd", nullptr}, {"_U_Qfcmp", nullptr},
    {"_U_Qfcnvff_dbl_to_quad", nullptr}, {"_U_Qfcnvff_quad_to_dbl", nullptr}, {"_U_Qfcnvff_quad_to_sgl", nullptr},
    {"_U_Qfcnvff_sgl_to_quad", nullptr}, {"_U_Qfcnvfx_dbl_to_quad", nullptr}, {"_U_Qfcnvfx_quad_to_dbl", nullptr},
    {"_U_Qfcnvfx_quad_to_quad", nullptr}, {"_U_Qfcnvfx_quad_to_sgl", nullptr}, {"_U_Qfcnvfx_sgl_to_quad", nullptr},
    {"_U_Qfcnvfxt_dbl_to_quad", nullptr}, {"_U_Qfcnvfxt_quad_to_dbl", nullptr}, {"_U_Qfcnvfxt_quad_to_quad", nullptr},
    {"_U_Qfcnvfxt_quad_to_sgl", nullptr}, {"_U_Qfcnvfxt_sgl_to_quad", nullptr}, {"_U_Qfcnvxf_dbl_to_quad", nullptr},
    {"_U_Qfcnvxf_quad_to_dbl", nullptr}, {"_U_Qfcnvxf_quad_to_quad", nullptr}, {"_U_Qfcnvxf_quad_to_sgl", nullptr},
    {"_U_Qfcnvxf_sgl_to_quad", nullptr}, {"_U_Qfdiv", nullptr}, {"_U_Qfmax", nullptr},
    {"_U_Qfmin", nullptr}, {"_U_Qfmpy", nullptr}, {"_U_Qfrem", nullptr},
    {"_U_Qfrnd", nullptr}, {"_U_Qfsqrt", nullptr}, {"_U_Qfsub", nullptr},
    {"tk_$xmax5", nullptr}, {"tk_$xmin5", nullptr},
};

// Bisects the table by strcmp and returns the row itself, so that callers can write its symbol.
// Rows move just once, in the sort before the first search, so a returned pointer stays good
// afterwards. A null name and an unknown name both give null. With the 32 rows the first probe is
// row 16, and the range then becomes rows 0 to 15 or 17 to 31.
QuadLibEntry* Find(const char* name)
{
    static const bool sorted = [] {
        std::sort(std::begin(QuadLibEntryTable), std::end(QuadLibEntryTable),
                  [](const QuadLibEntry& a, const QuadLibEntry& b) { return std::strcmp(a.name, b.name) < 0; });
        return true;
    }();
    (void)sorted;
    if (!name)
        return nullptr;
    size_t lo = 0, hi = std::size(QuadLibEntryTable);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, QuadLibEntryTable[mid].name);
        if (c == 0)
            return &QuadLibEntryTable[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

/* The ATTR code of a node; pointers and structures are never 16-byte reals. */
int32_t CodeOf(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(t);
}

bool IsReal(int32_t code) { return code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16; }
// An unsigned 8-byte integer counts as wide since values from 2^63 up do not fit a signed 8-byte
// one; the conversions carry it as a signed 16-byte integer.
bool IsWideInt(int32_t code) { return code == ATTR_SIGNED_INT_16 || code == ATTR_UNSIGNED_INT_8; }

} // namespace

DictSymbol* LookupQuadLibSymbol(const char* name)
{
    const QuadLibEntry* e = Find(name);
    if (!e)
        QuadEntryError("4倍精度ライブラリ名称でないものがキーとして与えられた。");
    return e->symbol;
}

void SetQuadLibSymbol(const char* name, DictSymbol* symbol)
{
    QuadLibEntry* e = Find(name);
    if (!e)
        QuadEntryError("4倍精度ライブラリ名称でないものがキーとして与えられた。");
    // Worked out before the store, which overwrites the old symbol. Passing null clears the row
    // and never counts as twice, while passing the same symbol again does.
    const bool twice = e->symbol && symbol;
    e->symbol = symbol;
    if (twice)
        QuadEntryError("同一の4倍精度演算ライブラリ名称を二重に設定しようとした。");
}

// Besides giving the yes or no, this checks the operand types that BuildQuadLibCall relies on:
// 16-byte arithmetic must have 16-byte real operands throughout, and a comparison must not mix
// them with another type. A mixture is reported as an internal error instead of being answered
// with false.
bool NeedsQuadLibCall(const ILNode* node)
{
    if (!node)
        return false;
    switch (IL_Kind(node)) {
    case IL_ABS:
    case IL_ADD:
    case IL_DIV:
    case IL_MAX:
    case IL_MIN:
    case IL_MUL:
    case IL_SUB: {
        if (CodeOf(node) != ATTR_FLOAT_16)
            return false;
        const int operands = IL_Kind(node) == IL_ABS ? 1 : 2;
        for (int i = 1; i <= operands; ++i)
            if (!IL_Op(node, i) || CodeOf(IL_Op(node, i)) != ATTR_FLOAT_16)
                QuadError("自ノードの型が16バイト実数なのに、子ノードに16バイト実数型でないものがある。");
        return true;
    }
    case IL_COMP: {
        const ILNode* a = IL_Op(node, 1);
        const ILNode* b = IL_Op(node, 2);
        const bool qa = a && CodeOf(a) == ATTR_FLOAT_16, qb = b && CodeOf(b) == ATTR_FLOAT_16;
        if (!qa && !qb)
            return false;
        if (!(qa && qb))
            QuadError("16バイト実数の比較で、子どもの型が揃っていない。");
        return true;
    }
    case IL_CONV: {
        const ILNode* operand = IL_Op(node, 1);
        if (!operand)
            return false;
        const int32_t d = CodeOf(node), s = CodeOf(operand);
        if (d == ATTR_FLOAT_16 && s == ATTR_FLOAT_16)
            QuadError("16バイト実数から16バイト実数への冗長なCONVが出現。");
        if ((d == ATTR_FLOAT_16) != (s == ATTR_FLOAT_16))
            return true;
        // Neither side is a 16-byte real here. A conversion between a wide integer and a shorter
        // real still needs a routine: unsigned 8-byte integer to 8-byte real gives true, signed
        // 4-byte integer to 8-byte real gives false.
        return (IsWideInt(d) && IsReal(s)) || (IsReal(d) && IsWideInt(s));
    }
    default: return false;
    }
}

namespace {

enum { QUAD_WORD_COMP_RELATION = 3, COMP_NE = 2, CALL_IS_REDUCIBLE = 1u << 0 };

// The first request for a routine creates its ID and keeps the symbol found in it; later requests
// wrap the kept symbol in another ID. Asking the table first is also what keeps the duplicate
// check in SetQuadLibSymbol from being tripped.
ILNode* RoutineId(const char* name)
{
    if (DictSymbol* kept = LookupQuadLibSymbol(name))
        return PE_MakeIdOfSymbol(kept);
    ILNode* id = PE_MakeRoutineId(name);
    SetQuadLibSymbol(name, IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL));
    return id;
}

void SetType(ILNode* n, int32_t code)
{
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

ILNode* AddSlot(ILNode* list, int32_t code)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    SetType(arg, code);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, 0);
    IL_ListAppend(list, arg);
    return arg;
}

/* The PA-RISC floating compare condition of a COMP relation. */
uint32_t CompareCondition(int32_t relation)
{
    switch (relation) {
    case 0: return 17; /* GT */
    case 1: return 9;  /* LT */
    case 2: return 26; /* NE */
    case 3: return 4;  /* EQ */
    case 4: return 21; /* GE */
    case 5: return 13; /* LE */
    default: QuadError("16byte実数COMPの条件コードが異常。");
    }
}

/* 16-byte operands go by reference, long ones by value as the calls want */
void ExpandSlot(ILNode* slot)
{
    ExpandLongActualValueParam(slot);
    ExpandIntConstArg(slot);
    ExpandActualAddressParamOfExp(slot);
}

void FillSlot(ILNode* slot, ILNode* operand)
{
    IL_SetOperand(slot, 1, IL_DetachNode(operand));
    ExpandSlot(slot);
}

/* The routine of a conversion to D from S, the type of its one argument and
 * the type of its result. */
struct ConvRow {
    const char* name;
    int32_t slot, call;
};

bool IsSmallSigned(int32_t c) { return c == ATTR_SIGNED_INT_1 || c == ATTR_SIGNED_INT_2 || c == ATTR_SIGNED_INT_4; }
bool IsSmallUnsigned(int32_t c) { return c == ATTR_UNSIGNED_INT_1 || c == ATTR_UNSIGNED_INT_2 || c == ATTR_UNSIGNED_INT_4; }

// Chooses by destination type first, then by source. The call type may be wider than the node: for
// an unsigned 4-byte integer the routine answers in a signed 8-byte one, which holds 0 to
// 4294967295 in full, and ConvertQuadLibResult narrows it. The caller must have asked
// NeedsQuadLibCall first, since the small-integer rows do not look at the source at all.
ConvRow ConvRowOf(int32_t d, int32_t s)
{
    if (IsSmallSigned(d)) return {"_U_Qfcnvfxt_quad_to_sgl", ATTR_FLOAT_16, ATTR_SIGNED_INT_4};
    if (IsSmallUnsigned(d) || d == ATTR_POINTER || d == ATTR_SIGNED_INT_8)
        return {"_U_Qfcnvfxt_quad_to_dbl", ATTR_FLOAT_16, ATTR_SIGNED_INT_8};
    switch (d) {
    case ATTR_FLOAT_4:
        if (IsWideInt(s)) return {"_U_Qfcnvxf_quad_to_sgl", ATTR_SIGNED_INT_16, ATTR_FLOAT_4};
        return {"_U_Qfcnvff_quad_to_sgl", ATTR_FLOAT_16, ATTR_FLOAT_4};
    case ATTR_FLOAT_8:
        if (IsWideInt(s)) return {"_U_Qfcnvxf_quad_to_dbl", ATTR_SIGNED_INT_16, ATTR_FLOAT_8};
        return {"_U_Qfcnvff_quad_to_dbl", ATTR_FLOAT_16, ATTR_FLOAT_8};
    case ATTR_FLOAT_16:
        if (s == ATTR_SIGNED_INT_1 || s == ATTR_UNSIGNED_INT_1 || s == ATTR_SIGNED_INT_2 || s == ATTR_UNSIGNED_INT_2 ||
            s == ATTR_SIGNED_INT_4)
            return {"_U_Qfcnvxf_sgl_to_quad", ATTR_UNSIGNED_INT_4, ATTR_FLOAT_16};
        if (s == ATTR_UNSIGNED_INT_4 || s == ATTR_POINTER || s == ATTR_SIGNED_INT_8)
            return {"_U_Qfcnvxf_dbl_to_quad", ATTR_SIGNED_INT_8, ATTR_FLOAT_16};
        if (s == ATTR_FLOAT_4) return {"_U_Qfcnvff_sgl_to_quad", ATTR_FLOAT_4, ATTR_FLOAT_16};
        if (s == ATTR_FLOAT_8) return {"_U_Qfcnvff_dbl_to_quad", ATTR_FLOAT_8, ATTR_FLOAT_16};
        if (IsWideInt(s)) return {"_U_Qfcnvxf_quad_to_quad", ATTR_SIGNED_INT_16, ATTR_FLOAT_16};
        QuadError("QuadLibコールに変換できない型の組合せのCONVが出現");
    case ATTR_SIGNED_INT_16: return {"_U_Qfcnvfxt_quad_to_quad", ATTR_FLOAT_16, ATTR_SIGNED_INT_16};
    case ATTR_UNSIGNED_INT_8:
        if (s == ATTR_FLOAT_4) return {"_U_Qfcnvfxt_sgl_to_quad", ATTR_FLOAT_4, ATTR_SIGNED_INT_16};
        if (s == ATTR_FLOAT_8) return {"_U_Qfcnvfxt_dbl_to_quad", ATTR_FLOAT_8, ATTR_SIGNED_INT_16};
        if (s == ATTR_FLOAT_16) return {"_U_Qfcnvfxt_quad_to_quad", ATTR_FLOAT_16, ATTR_SIGNED_INT_16};
        QuadError("符号無し8バイト整数への変換元が不正。");
    default: QuadError("４倍精度ライブラリコールに変換できないCONVが出現。ライブラリコール化可能判定関数が異常。");
    }
}

ILNode* NewTemp(int32_t code)
{
    ILNode* t = IL_NewNode(IL_TEMP);
    SetType(t, code);
    return t;
}

} // namespace

// Makes the operand slots first, then moves the operands in, so the node keeps its kind, type and
// relation but loses its operands. The caller has to place the call and dispose of the node. A
// missing operand is an internal error.
ILNode* BuildQuadLibCall(ILNode* node)
{
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_SetOperand(call, 1, list);
    IL_SetWord32(call, PE_WORD_CALL_FLAGS, (int32_t)CALL_IS_REDUCIBLE);
    const char* name = nullptr;
    int moved = 2;
    int32_t type = ATTR_FLOAT_16;
    const bool fortlib = opt_param_use_fortlib_for_quadmax_and_quadmin != 0;
    int32_t conv_slot = ATTR_FLOAT_16;
    switch (IL_Kind(node)) {
    case IL_ABS: name = "_U_Qfabs", moved = 1; break;
    case IL_ADD: name = "_U_Qfadd"; break;
    case IL_SUB: name = "_U_Qfsub"; break;
    case IL_MUL: name = "_U_Qfmpy"; break;
    case IL_DIV: name = "_U_Qfdiv"; break;
    case IL_MAX: name = fortlib ? "tk_$xmax5" : "_U_Qfmax"; break;
    case IL_MIN: name = fortlib ? "tk_$xmin5" : "_U_Qfmin"; break;
    case IL_COMP: name = "_U_Qfcmp", type = ATTR_SIGNED_INT_4; break;
    case IL_CONV: {
        const ConvRow row = ConvRowOf(CodeOf(node), IL_Op(node, 1) ? CodeOf(IL_Op(node, 1)) : ATTR_VOID);
        name = row.name, moved = 1, type = row.call;
        conv_slot = row.slot;
        break;
    }
    default: QuadError("４倍精度ライブラリコールに変換できないノードが出現ライブラリコール化可能判定関数が異常。");
    }
    ILNode* first = AddSlot(list, IL_Kind(node) == IL_CONV ? conv_slot : ATTR_FLOAT_16);
    ILNode* second = moved == 2 ? AddSlot(list, ATTR_FLOAT_16) : nullptr;
    // A comparison takes a third argument, the condition code, which must follow both operands.
    // Relation 4 (GE) gives condition 21, hence the constant bytes 21, 0, 0, 0. The relation has
    // to be read here because ExpandQuadOperation overwrites it once the call is built.
    if (IL_Kind(node) == IL_COMP) {
        ILNode* code = AddSlot(list, ATTR_UNSIGNED_INT_4);
        ILNode* k = PE_MakeDataConst(ATTR_UNSIGNED_INT_4, 4);
        const uint32_t condition = CompareCondition(IL_Word32(node, QUAD_WORD_COMP_RELATION) & 0xF);
        Csym* c = IL_WordPtr<Csym>(k, IL_WORD_SYMBOL);
        for (int i = 0; i < 4; ++i)
            c->ConstValue[i] = (unsigned char)(condition >> (8 * i));
        IL_SetOperand(code, 1, k);
    }
    SetType(call, type);
    IL_SetOperand(call, 2, RoutineId(name));
    if (!IL_Op(node, 1))
        QuadError("作成したQLib用ARG_LISTの可変第1子(ARG)がない");
    IL_SetOperand(first, 1, IL_DetachNode(IL_Op(node, 1)));
    // The widening must come before ExpandSlot, which prepares the operand for passing as it then
    // stands. The second operand skips this step: a conversion has one operand, and the other
    // operations take 16-byte reals.
    FixQuadArgIntType(first);
    ExpandSlot(first);
    if (second) {
        if (!IL_Op(node, 2))
            QuadError("作成したQLib用ARG_LISTの可変第2子(ARG)がない");
        FillSlot(second, IL_Op(node, 2));
    }
    return call;
}

ILNode* ExpandQuadOperation(ILNode* node)
{
    if (!NeedsQuadLibCall(node))
        return nullptr;
    ILNode* call = BuildQuadLibCall(node);
    // The COMP node stays, so whatever uses its truth value is untouched: a GE b becomes call(a,
    // b, 21) NE 0. Just the low four bits of the relation word are replaced; the bits above them
    // are kept.
    if (IL_Kind(node) == IL_COMP) {
        IL_SetOperand(node, 1, call);
        IL_SetOperand(node, 2, PE_MakeIntConst(ATTR_SIGNED_INT_4, 0));
        const int32_t relation = IL_Word32(node, QUAD_WORD_COMP_RELATION);
        IL_SetWord32(node, QUAD_WORD_COMP_RELATION, (relation & ~0xF) | COMP_NE);
        return call;
    }
    /* the call takes the node's place; the node, empty now, goes after its
     * type has served the result */
    if (IL_Parent(node)) IL_SwapNodes(node, call);
    ConvertQuadLibResult(call, node);
    ExpandCallWithLongReturnValue(call);
    IL_FreeTree(node);
    return call;
}

// An unsigned 4-byte operand in a signed 8-byte slot is assigned to a signed 8-byte temporary, so
// 4294967295 stays positive. An unsigned 8-byte operand goes to a signed 16-byte one. Equal types
// and the other pairs are left as they are.
void FixQuadArgIntType(ILNode* slot)
{
    ILNode* operand = IL_Op(slot, 1);
    if (!operand) return;
    const int32_t want = CodeOf(slot), have = CodeOf(operand);
    if (want == ATTR_SIGNED_INT_8 && (have == ATTR_UNSIGNED_INT_4 || have == ATTR_POINTER))
        PE_AssignToTempNode(operand, ATTR_SIGNED_INT_8);
    else if ((want == ATTR_SIGNED_INT_8 || want == ATTR_SIGNED_INT_16) && have == ATTR_UNSIGNED_INT_8)
        PE_AssignToTempNode(operand, ATTR_SIGNED_INT_16);
}

void ConvertQuadLibResult(ILNode* call, const ILNode* replaced)
{
    const int32_t r = CodeOf(call), o = CodeOf(replaced);
    if (r == o) return;
    if (r == ATTR_SIGNED_INT_8) {
        if (!(o == ATTR_POINTER || (o >= ATTR_SIGNED_INT_1 && o <= ATTR_POINTER)))
            QuadError("QuadLibCallの結果が8バイト整数型のとき、元の型が4バイト以下の整数でない。QuadLibCallの名称決定方法が誤っている。");
        PE_AssignToTempNode(call, o);
        return;
    }
    if (r == ATTR_SIGNED_INT_16) {
        if (o != ATTR_UNSIGNED_INT_8)
            QuadError("QuadLibCallの結果が16バイト整数型のとき、QuadLibCallの名称決定方法が誤っている。");
        // Under an ASSIGN a single 16-byte temporary takes the call's value. Elsewhere the
        // surrounding expression expects an unsigned 8-byte value, so a second temporary of that
        // type has to stand in the call's place.
        const ILNode* parent = IL_ParentThroughLinks(call);
        if (parent && IL_Kind(parent) == IL_ASSIGN) {
            PE_AssignToTempNode(call, ATTR_SIGNED_INT_16);
            return;
        }
        /* B := A := call before the statement, B in the call's place */
        ILNode* a = NewTemp(ATTR_SIGNED_INT_16);
        ILNode* b = NewTemp(ATTR_UNSIGNED_INT_8);
        // Each temporary needs two nodes, one as the target of its assignment and one where it is
        // read, since a node has one place in the tree.
        ILNode* a_use = IL_CopyNode(a);
        ILNode* b_use = IL_CopyNode(b);
        IL_SwapNodes(b_use, call);
        PE_InsertAssign(a, call);
        PE_InsertAssign(b, a_use);
        for (ILNode* t : {a, b, a_use, b_use}) ReplaceLongTemp(t);
        return;
    }
    // What remains is a result whose size may differ from the node's, such as a signed 4-byte
    // answer for a conversion to a signed 2-byte integer: 4 and 2 bytes differ, so it is narrowed.
    // Types of equal size are left alone.
    const TypePair rt = IL_GetNodeType(call), ot = IL_GetNodeType(replaced);
    if (Attr_IntByteSize(rt.Attribute) != Attr_IntByteSize(ot.Attribute)) PE_AssignToTempNode(call, o);
}
