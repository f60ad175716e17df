/*
 * MIL back to CIL.  Every function scope becomes an FNCDF tree whose BLOCK
 * holds three statement lists (prologue, body, epilogue); secondary entry
 * points get ENTRY nodes of their own.  Each basic block becomes its label
 * (the block's number) followed by its statements, and the control transfer
 * that the block's successor edges describe is written out as GOTOs, so that
 * the reader's lowering rebuilds the same blocks.  Nodes are converted by one
 * table from MIL kind to CIL code; the few MIL forms that CIL cannot hold
 * (scaled and byte indexes, max/min/ishft) are spelled in the CIL that the
 * lowering turns into them.  The MIL itself is left as it is.
 */
#include "Debugger/mil_to_cil.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

const char* const kSource = "Debugger/mil_to_cil";

[[noreturn]] void convert_error(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

/* One row per MIL kind that CIL can hold: its CIL code and whether the CIL
 * node takes the MIL node's type pair.  Kinds without a row cannot be written. */
struct KindRow {
    int32_t kind;
    uint8_t code;
    bool typed;
};

constexpr KindRow kKindRows[] = {
    {IL_ABS, CILC_ABS, true},
    {IL_ADD, CILC_ADD, true},
    {IL_ADDRESS, CILC_AMPER, true},
    {IL_ARG, CILC_ARG, true},
    {IL_ARG_LIST, CILC_ARGL, false},
    {IL_ARRAY_BASE, CILC_ID, true},
    {IL_ID, CILC_ID, true},
    {IL_ARRAY_BASE_MEMBER, CILC_DOT, true},
    {IL_MEMBER, CILC_DOT, true},
    {IL_ARRAY_CAST, CILC_PPNT, true},
    {IL_INDIRECT, CILC_PPNT, true},
    {IL_ARRAY_CONSTRUCT, CILC_ACNST, true},
    {IL_ARRAY_INIT, CILC_AINIT, false},
    {IL_ASSIGN, CILC_ASGN, false},
    {IL_ASSIGNED_GOTO, CILC_GOTOV, false},
    {IL_BIT_AND, CILC_BAND, true},
    {IL_BIT_ASSIGN, CILC_BASGN, false},
    {IL_BIT_COMP, CILC_BCOMP, true},
    {IL_BIT_CONV, CILC_BCONV, true},
    {IL_BIT_INDEX, CILC_BINDX, true},
    {IL_BIT_NOT, CILC_BNOT, true},
    {IL_BIT_OR, CILC_BOR, true},
    {IL_BIT_XOR, CILC_BXOR, true},
    {IL_BYTE_INDEX, CILC_PPNT, true},
    {IL_SCALE_INDEX, CILC_PPNT, true},
    {IL_CALL, CILC_FUNC, true},
    {IL_CASE_LABEL, CILC_CLAB, false},
    {IL_CASE_LIST, CILC_CASEL, false},
    {IL_COMP, CILC_COMP, true},
    {IL_CONST, CILC_CNST, true},
    {IL_CONV, CILC_CONV, true},
    {IL_DIV, CILC_DIV, true},
    {IL_DO_HEAD, CILC_DOH, false},
    {IL_DO_PARAM, CILC_DOP, false},
    {IL_ELEMENT, CILC_SLOT, true},
    {IL_IF, CILC_IF, false},
    {IL_IMPLIED_DO, CILC_IMDO, false},
    {IL_INFO_LIST, CILC_INFO, false},
    {IL_INIT, CILC_INIT, false},
    {IL_INIT_LIST, CILC_INITL, false},
    {IL_INIT_REPEAT, CILC_IREPEAT, false},
    {IL_ISHIFT, CILC_SFUNC, true},
    {IL_MAX, CILC_SFUNC, true},
    {IL_MIN, CILC_SFUNC, true},
    {IL_ITEM_LIST, CILC_IF_ITEML, false},
    {IL_LABEL_REF, CILC_LABRF, true},
    {IL_LIB_CALL, CILC_SFUNC, true},
    {IL_LSHIFT, CILC_SFTL, true},
    {IL_MINUS, CILC_MINUS, true},
    {IL_MOD, CILC_MOD, true},
    {IL_MUL, CILC_MUL, true},
    {IL_PARAM, CILC_PARM, true},
    {IL_PARAM_LIST, CILC_PARML, false},
    {IL_POW, CILC_POW, true},
    {IL_RANGE, CILC_RANGE, false},
    {IL_RETURN, CILC_RETURN, false},
    {IL_ROUND, CILC_ROUND, true},
    {IL_RSHIFT, CILC_SFTR, true},
    {IL_SIZE_CHECK, CILC_SZCHK, true},
    {IL_STRUCT_CONSTRUCT, CILC_STRUCT, true},
    {IL_STR_ASSIGN, CILC_SASGN, false},
    {IL_STR_COMP, CILC_SCOMP, true},
    {IL_STR_INIT, CILC_SINIT, false},
    {IL_SUB, CILC_SUB, true},
    {IL_SUBSCRIPT_INDEX, CILC_HINDX, true},
    {IL_SUBSCRIPT_LIST, CILC_SUBSL, false},
    {IL_SUBSTR, CILC_SUBSTR, true},
    {IL_SWITCH, CILC_SWITCH, false},
    {IL_TEMP, CILC_TEMP, true},
    {IL_TRIPLET, CILC_TRIPLET, false},
    {IL_TYPE_CAST, CILC_ATTR, true},
    {IL_TYPE_CHECK, CILC_TCHK, true},
    {IL_WHERE, CILC_WHERE, false},
};

const KindRow* row_of(int32_t kind)
{
    for (const KindRow& r : kKindRows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

/* 32-bit word k of a node, counted from 0 at the header (byte 4k in the file). */
inline uint32_t Mget(const ILNode* m, int k) { return (uint32_t)IL_Word32(m, k + 1); }
inline uint32_t Cget(const CILNode* c, int k) { return (uint32_t)CIL_Word(c, k + 1); }
inline void Cset(CILNode* c, int k, uint32_t v) { CIL_SetWord(c, k + 1, v); }
inline uint32_t bits(uint32_t w, int lo, int count) { return (w >> lo) & ((1u << count) - 1); }
inline void Cor(CILNode* c, int k, uint32_t v) { Cset(c, k, Cget(c, k) | v); }
/* Header bits of a CIL node from bit `at` on (the code byte below stays). */
inline void Cheader(CILNode* c, int at, uint32_t value) { Cor(c, 0, value << at); }

/* State of one run of the writer. */
struct Run {
    bool static_tree = false;
    int32_t highest_temp = 0;
};
Run run;

/* State of the function scope being converted. */
struct ScopeState {
    int32_t label_counter = 0;
    int32_t largest_label = 0;
    std::map<int32_t, int32_t> block_of_label; /* a label of the MIL -> its block's number */
    std::map<CILNode*, CILNode*> stmth_of;     /* statement list -> the STMTH that holds its blocks */
};
ScopeState scope;

CILNode* new_cil(int32_t code) { return run.static_tree ? CIL_NewStaticNode(code) : CIL_NewNode(code); }

/* The type pair lives in the header and in word 2, which only the codes of
 * twelve bytes and more have. */
void set_type(CILNode* c, TypePair t)
{
    if (Cif_NodeSize[CIL_Code(c)] >= 12)
        CIL_SetNodeType(c, t);
}

void use_label(int32_t label) { scope.largest_label = std::max(scope.largest_label, label); }

CILNode* new_label_def(int32_t label)
{
    CILNode* n = new_cil(CILC_LABDF);
    Cset(n, 1, (uint32_t)label);
    use_label(label);
    return n;
}

CILNode* new_goto(int32_t label)
{
    CILNode* n = new_cil(CILC_GOTO);
    Cset(n, 1, (uint32_t)label);
    return n;
}

CILNode* stmth_holding(CILNode* element)
{
    CILNode* h = new_cil(CILC_STMTH);
    CIL_ListAppend(h, element);
    return h;
}

/* Attaches a converted node where its MIL node sits: operand i of a fixed-shape
 * parent, or the end of a list. */
void attach(CILNode* parent, int operand, CILNode* child)
{
    const int32_t shape = Cif_NodeShape[CIL_Code(parent)];
    if (operand > 0) {
        if (shape < CIF_SHAPE_ONE || shape > CIF_SHAPE_THREE || operand > shape - 1)
            convert_error(__LINE__, "ILツリーが壊れている");
        CIL_SetOp(parent, operand, child);
        CIL_SetParent(child, parent);
        return;
    }
    if (shape != CIF_SHAPE_LIST)
        convert_error(__LINE__, "CILの接続先が不明");
    CIL_ListAppend(parent, child);
}

CILNode* convert_tree(ILNode* m);

/* The operands of a MIL node, by its MIL shape, under the CIL node. */
void convert_operands(ILNode* m, CILNode* c)
{
    /* by hand: an operand keeps its place in the CIL node */
    switch (IL_Shape(m)) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i < IL_Shape(m); ++i)
            if (ILNode* op = IL_Op(m, i))
                attach(c, i, convert_tree(op));
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(m); e; e = IL_NextElement(e))
            attach(c, 0, convert_tree(e));
        break;
    default:
        convert_error(__LINE__, "ILツリーが壊れている");
    }
}

CILNode* typed_node(int32_t code, TypePair t)
{
    CILNode* c = new_cil(code);
    set_type(c, t);
    return c;
}

/* BYTE_INDEX(base, index) and SCALE_INDEX(base, index, scale) become
 * PPNT(ADD(base, index)), the index shifted by the scale and an array base
 * taken by its address, as the lowering reads an AINDX. */
CILNode* convert_index(ILNode* m)
{
    if (IL_Op(m, 3))
        convert_error(__LINE__, "ILツリーが壊れている");
    CILNode* ppnt = typed_node(CILC_PPNT, IL_GetNodeType(m));
    Cset(ppnt, 3, Mget(m, 3));
    ILNode* base = IL_Op(m, 1);
    if (!base)
        convert_error(__LINE__, "ILツリーが壊れている");
    CILNode* cbase = convert_tree(base);
    if (IL_Kind(base) == IL_ARRAY_BASE) {
        CILNode* amper = typed_node(CILC_AMPER, IL_GetNodeType(base));
        attach(amper, 1, cbase);
        cbase = amper;
    }
    ILNode* index = IL_Op(m, 2);
    if (!index) {
        attach(ppnt, 1, cbase);
        return ppnt;
    }
    const TypePair index_type = IL_GetNodeType(index);
    CILNode* cindex = convert_tree(index);
    if (IL_Kind(m) == IL_SCALE_INDEX) {
        const uint32_t scale = (uint32_t)IL_Word32(m, IL_WORD_SHIFT) & 0xFF;
        const uint32_t shift = scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0;
        if (!shift)
            convert_error(__LINE__, "SCALE_INDEXのShiftSizeが不正である");
        CILNode* sftl = typed_node(CILC_SFTL, index_type);
        attach(sftl, 1, cindex);
        CILNode* k = new_cil(CILC_CNST);
        TypePair int_type{0, ATTR_KIND_INTEGER};
        Attr_FromAttrCode(&int_type.Attribute, ATTR_SIGNED_INT_4);
        set_type(k, int_type);
        CIL_SetWord(k, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(ATTR_SIGNED_INT_4, shift, 0)));
        attach(sftl, 2, k);
        cindex = sftl;
    }
    CILNode* add = typed_node(CILC_ADD, index_type);
    attach(add, 1, cbase);
    attach(add, 2, cindex);
    attach(ppnt, 1, add);
    return ppnt;
}

/* ISHIFT, MAX and MIN become calls of the runtime routines that the lowering
 * folds back into them; each gets a symbol of its own, typed as the node. */
CILNode* convert_folded_call(ILNode* m)
{
    const int32_t kind = IL_Kind(m);
    const char* name = kind == IL_MAX ? "_tk_max" : kind == IL_MIN ? "_tk_min" : "_tk_ishft";
    const TypePair t = IL_GetNodeType(m);
    const DictSymbol blank{};
    DictSymbol* f = Dict_NewSymbol(&blank);
    Sym_SetKind(f, KIND_FUNCTION);
    Sym_SetClass(f, CLASS_EXTERN_DECL);
    Dict_SetSymbolType(&f->Attribute, t);
    f->Ident = Dict_NewIdent(name);
    CILNode* call = typed_node(CILC_SFUNC, t);
    CILNode* args = new_cil(CILC_ARGL);
    for (int i = 1; i <= 2; ++i) {
        ILNode* op = IL_Op(m, i);
        if (!op)
            convert_error(__LINE__, "ILツリーが壊れている");
        CILNode* arg = typed_node(CILC_ARG, t);
        attach(arg, 1, convert_tree(op));
        attach(args, 0, arg);
    }
    attach(call, 1, args);
    CILNode* callee = typed_node(CILC_ID, t);
    CIL_SetWord(callee, 4, reinterpret_cast<uintptr_t>(f));
    attach(call, 2, callee);
    return call;
}

/* The payload fields that the lowering moved from the CIL node into the MIL
 * node, moved back. */
void copy_payload(ILNode* m, CILNode* c)
{
    const uint32_t header = IL_Header(m);
    switch (IL_Kind(m)) {
    case IL_ARG:
        Cor(c, 1, bits(Mget(m, 2), 0, 5) << 20);
        break;
    case IL_ARG_LIST:
    case IL_SWITCH:
        Cheader(c, 8, bits(header, 10, 1));
        break;
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_CONST:
        CIL_SetWord(c, 4, IL_Word(m, IL_WORD_SYMBOL));
        break;
    case IL_ARRAY_CAST:
        Cor(c, 1, (bits(Mget(m, 2), 0, 1) << 28) | (bits(Mget(m, 2), 1, 3) << 20));
        Cset(c, 3, Mget(m, 3));
        break;
    case IL_INDIRECT: {
        const uint32_t w = Mget(m, 2);
        Cor(c, 1, (bits(w, 0, 1) << 28) | (bits(w, 1, 3) << 20) | (bits(w, 4, 8) << 12));
        Cset(c, 3, Mget(m, 3));
        break;
    }
    case IL_ARRAY_INIT:
        Cset(c, 1, Mget(m, 1));
        Cset(c, 2, Mget(m, 2));
        Cset(c, 4, Mget(m, 3));
        break;
    case IL_BIT_COMP:
    case IL_LIB_CALL:
        Cor(c, 1, bits(Mget(m, 2), 0, 2) << 20);
        break;
    case IL_BIT_INDEX:
    case IL_ELEMENT:
    case IL_SUBSTR:
        Cor(c, 1, bits(Mget(m, 2), 0, 3) << 20);
        Cset(c, 3, Mget(m, 3));
        break;
    case IL_BIT_NOT:
        Cor(c, 1, bits(Mget(m, 2), 0, 1) << 20);
        break;
    case IL_CALL:
        Cset(c, 4, bits(Mget(m, 2), 1, 4));
        Cset(c, 5, Mget(m, 3));
        Cset(c, 6, Mget(m, 4));
        Cset(c, 7, Mget(m, 5));
        break;
    case IL_CASE_LABEL:
    case IL_RANGE:
        Cset(c, 1, Mget(m, 1));
        break;
    case IL_CASE_LIST:
        for (int k : {1, 2, 4, 5, 6, 7})
            Cset(c, k, Mget(m, k));
        break;
    case IL_COMP:
        Cor(c, 1, bits(Mget(m, 2), 0, 4) << 20);
        break;
    case IL_INFO_LIST:
        Cheader(c, 8, bits(header, 10, 1));
        Cheader(c, 9, bits(header, 11, 4));
        Cheader(c, 13, bits(header, 15, 1));
        CIL_SetWord(c, 2, IL_Word(m, 2));
        CIL_SetWord(c, 3, IL_Word(m, 3));
        break;
    case IL_INIT:
        Cheader(c, 8, bits(header, 10, 8));
        Cheader(c, 16, bits(header, 18, 8));
        Cset(c, 2, Mget(m, 1));
        Cset(c, 1, Mget(m, 2));
        Cset(c, 4, Mget(m, 3));
        Cset(c, 5, Mget(m, 4));
        break;
    case IL_INIT_LIST:
        Cset(c, 2, Mget(m, 1));
        break;
    case IL_INIT_REPEAT:
        for (int k = 1; k <= 3; ++k)
            Cset(c, k, Mget(m, k));
        break;
    case IL_LABEL_REF: {
        /* blocks are labelled by their numbers: the reference follows its label */
        const int32_t label = (int32_t)Mget(m, 2);
        const auto found = scope.block_of_label.find(label);
        Cset(c, 3, (uint32_t)(found != scope.block_of_label.end() ? found->second : label));
        break;
    }
    case IL_PARAM:
        Cor(c, 1, bits(Mget(m, 2), 0, 7) << 20);
        CIL_SetWord(c, 4, IL_Word(m, 4));
        break;
    case IL_PARAM_LIST:
        Cheader(c, 8, bits(header, 10, 4));
        break;
    case IL_SIZE_CHECK:
        Cor(c, 1, bits(Mget(m, 2), 0, 8) << 20);
        break;
    case IL_STR_ASSIGN:
        Cor(c, 1, bits(Mget(m, 1), 0, 4) << 24);
        Cset(c, 3, bits(header, 11, 4));
        break;
    case IL_STR_COMP: {
        const uint32_t w = Mget(m, 2);
        Cor(c, 1, (bits(w, 0, 1) << 24) | (bits(w, 1, 4) << 20));
        Cset(c, 3, bits(w, 5, 4));
        break;
    }
    case IL_STR_INIT:
        Cheader(c, 8, bits(header, 10, 8));
        Cheader(c, 16, bits(header, 18, 8));
        Cheader(c, 24, bits(header, 26, 4));
        Cset(c, 2, Mget(m, 1));
        Cset(c, 1, Mget(m, 2));
        Cset(c, 4, Mget(m, 3));
        break;
    case IL_TEMP: {
        const int32_t number = (int32_t)Mget(m, 2);
        Cset(c, 3, (uint32_t)number);
        Cor(c, 1, bits(Mget(m, 3), 0, 1) << 22);
        run.highest_temp = std::max(run.highest_temp, number);
        break;
    }
    default:
        break;
    }
}

bool is_field_id(const ILNode* n)
{
    const auto* s = n && IL_Kind(n) == IL_ID ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) : nullptr;
    return s && (s->TypeInfo & TI_IS_BIT_FIELD);
}

CILNode* convert_tree(ILNode* m)
{
    const int32_t kind = IL_Kind(m);
    if (kind == IL_BITFIELD) {
        ILNode* op = IL_Op(m, 1);
        if (!op)
            convert_error(__LINE__, "ILツリーが壊れている");
        CILNode* c = convert_tree(op);
        /* the bit-region mark that the lowering moved from the ID: of a
         * field by name, or of the member ID of p->m and s[i].m, whose
         * operand keeps its place in the CIL node */
        const uint32_t mark = Mget(m, 2);
        const uint32_t region = (1u << 20) | (bits(mark, 1, 4) << 21);
        if ((mark & 1) && IL_Kind(op) == IL_ID)
            Cor(c, 1, region);
        else if ((mark & 1) && (IL_Kind(op) == IL_INDIRECT || IL_Kind(op) == IL_MEMBER))
            for (int i = 1; i < IL_Shape(op); ++i)
                if (is_field_id(IL_Op(op, i)) && CIL_Op(c, i))
                    Cor(CIL_Op(c, i), 1, region);
        return c;
    }
    const KindRow* row = row_of(kind);
    if (!row)
        LogicalErrorf(kSource, __LINE__, 1, "未定義ノードが指定されました: %s", IL_KindName(kind));
    if (kind == IL_BYTE_INDEX || kind == IL_SCALE_INDEX)
        return convert_index(m);
    if (kind == IL_ISHIFT || kind == IL_MAX || kind == IL_MIN)
        return convert_folded_call(m);
    const int32_t serial = CIL_SerialCounter;
    CILNode* c = new_cil(row->code);
    CIL_SerialCounter = serial; /* a TEMP keeps the number of its MIL temporary */
    if (row->typed)
        set_type(c, IL_GetNodeType(m));
    copy_payload(m, c);
    convert_operands(m, c);
    return c;
}

[[noreturn]] void block_error(int line, const char* text, const BBlock* b)
{
    LogicalErrorf(kSource, line, 1, "%s (BB%d)", text, b->Number);
}

bool defines_label(const BBlock* b, int32_t label)
{
    if (!b->Label)
        return false;
    for (ILNode* l = IL_ListFirst(b->Label); l; l = IL_NextElement(l))
        if (IL_Word32(l, IL_WORD_LABEL_NO) == label)
            return true;
    return false;
}

const BBlock* case_target(const BBlock* b, int32_t label)
{
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ && defines_label(e->BBlock_, label))
            return e->BBlock_;
    return nullptr;
}

/* A SWITCH jumps through labels of its own: each case gets a new label that
 * its body list defines, followed by a GOTO to the block of the case. */
void finish_switch(CILNode* sw, const BBlock* b)
{
    if (CIL_Op(sw, 3))
        block_error(__LINE__, "SWITCHの第3オペランドが既にある", b);
    CILNode* body = new_cil(CILC_OPLST);
    attach(sw, 3, body);
    auto redirect = [&](int32_t label) {
        const BBlock* target = case_target(b, label);
        if (!target)
            block_error(__LINE__, "SWITCHのcaseに対応する後続がない", b);
        const int32_t fresh = ++scope.label_counter;
        use_label(fresh);
        attach(body, 0, new_label_def(fresh));
        attach(body, 0, stmth_holding(new_goto(target->Number)));
        return fresh;
    };
    CILNode* cases = CIL_Op(sw, 2);
    if (cases && CIL_Code(cases) == CILC_CASEL) {
        for (CILNode* clab = CIL_ListFirst(cases); clab; clab = CIL_Next(clab))
            Cset(clab, 1, (uint32_t)redirect((int32_t)Cget(clab, 1)));
        if ((int32_t)Cget(cases, 2) != -1)
            Cset(cases, 2, (uint32_t)redirect((int32_t)Cget(cases, 2)));
    }
}

void finish_if(CILNode* c, const BBlock* b)
{
    if (BBlock_NumSucc(b) > 2)
        block_error(__LINE__, "IFの後続が3つ以上ある", b);
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        const int operand = e->Kind == EDGE_TAKEN ? 2 : e->Kind == EDGE_NOT_TAKEN ? 3 : 0;
        if (!operand || CIL_Op(c, operand) || !e->BBlock_)
            block_error(__LINE__, "IFの後続の枝が不正", b);
        attach(c, operand, stmth_holding(new_goto(e->BBlock_->Number)));
    }
}

/* One block into a statement list: its label, its statements, its jump. */
void convert_block(BBlock* b, CILNode* oplst)
{
    CILNode* label = new_label_def(b->Number);
    CILNode*& holder = scope.stmth_of[oplst];
    if (!holder) {
        holder = new_cil(CILC_STMTH);
        attach(oplst, 0, holder);
    }
    attach(holder, 0, label);
    CILNode* last = nullptr;
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (ILNode* stmt = IL_Op(h, 1)) {
                last = convert_tree(stmt);
                attach(holder, 0, last);
            }
    switch (last ? CIL_Code(last) : -1) {
    case CILC_IF:
        finish_if(last, b);
        return;
    case CILC_GOTOV:
        if (CILNode* targets = CIL_Op(last, 2)) {
            CIL_DetachNode(targets);
            CIL_WalkTreePostOrder(targets, CIL_FreeNode);
        }
        return;
    case CILC_RETURN:
        return;
    case CILC_SWITCH:
        finish_switch(last, b);
        return;
    default:
        break;
    }
    switch (BBlock_NumSucc(b)) {
    case 0:
        if (b->Kind != BB_END)
            block_error(__LINE__, "ENDでないブロックに後続がない", b);
        return;
    case 1:
        if (b->HeadSuccList->BBlock_ != b->Sequence)
            attach(holder, 0, new_goto(b->HeadSuccList->BBlock_->Number));
        return;
    default:
        block_error(__LINE__, "後続が2つ以上あるブロックの最後の文がIFでもSWITCHでもない", b);
    }
}

CILNode* convert_scope(FunctionRecord* f)
{
    scope = ScopeState{};
    for (BBlock* b : IL_SequenceBlocks(f)) {
        scope.label_counter = std::max(scope.label_counter, b->Number);
        if (b->Label)
            for (ILNode* l = IL_ListFirst(b->Label); l; l = IL_NextElement(l))
                scope.block_of_label.emplace(IL_Word32(l, IL_WORD_LABEL_NO), b->Number);
    }
    CILNode* fncdf = new_cil(CILC_FNCDF);
    CIL_SetWord(fncdf, 2, reinterpret_cast<uintptr_t>(f));
    CILNode* block = new_cil(CILC_BLOCK);
    attach(fncdf, 0, block);
    CILNode* entry = nullptr;
    CILNode* body = nullptr;
    CILNode* last_made = nullptr;
    auto new_list_at = [&](CILNode* owner, int operand) {
        CILNode* list = new_cil(CILC_OPLST);
        attach(owner, operand, list);
        last_made = list;
        return list;
    };
    for (BBlock* b : IL_SequenceBlocks(f)) {
        CILNode* oplst = nullptr;
        switch (b->Kind) {
        case BB_START:
            continue;
        case BB_FUNC_PRO:
            oplst = new_list_at(block, 1);
            break;
        case BB_FUNC_EPI:
            oplst = new_list_at(block, 3);
            break;
        case BB_ENTRY_PRO:
            entry = new_cil(CILC_ENTRY);
            CIL_SetWord(entry, 2, reinterpret_cast<uintptr_t>(b->Func));
            attach(fncdf, 0, entry);
            oplst = new_list_at(entry, 1);
            break;
        case BB_ENTRY_EPI:
            if (!entry)
                block_error(__LINE__, "ENTRY-EPIの前にENTRY-PROがない", b);
            oplst = new_list_at(entry, 3);
            break;
        case BB_END:
            oplst = last_made;
            if (!oplst)
                block_error(__LINE__, "ENDブロックの置き場所がない", b);
            break;
        case BB_ENTRY:
            /* the entry's own block would need its ENTRYP, which the unit reader
             * pairs with the entry's prologue: not written yet */
            block_error(__LINE__, "二次入口点のあるユニットは書き出せない", b);
        default:
            if (!body) {
                body = new_cil(CILC_OPLST);
                attach(block, 2, body);
            }
            oplst = body;
            break;
        }
        convert_block(b, oplst);
    }
    f->LabelCounter = scope.largest_label + 1;
    return fncdf;
}

/* Scopes in list order, each followed by the scopes nested in it. */
void convert_scopes(FunctionRecord* f, MilToCil_Trees& trees)
{
    for (; f; f = f->NextDecl) {
        trees.bodies.emplace_back(f, convert_scope(f));
        convert_scopes(f->FirstNested, trees);
    }
}

CILNode* convert_initializer(ILNode* tree, int line)
{
    CILNode* c = convert_tree(tree);
    const int32_t code = CIL_Code(c);
    if (code < CILC_INITL || code > CILC_AINIT)
        convert_error(line, "初期化子の根がINITLでもINITでもSINITでもAINITでもない");
    return c;
}

/* Initializers of the symbols (in table order) and of the aggregate constants. */
void convert_initializers(MilToCil_Trees& trees)
{
    run.static_tree = true;
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (!(s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->Init_IL_Tree)
            trees.symbol_inits.emplace_back(s, convert_initializer(static_cast<ILNode*>(s->Init_IL_Tree), __LINE__));
    for (Csym* c = Dict_FirstCsym; c; c = c->next_csym)
        if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL && c->Init_IL_Tree)
            trees.constant_inits.emplace_back(c, convert_initializer(static_cast<ILNode*>(c->Init_IL_Tree), __LINE__));
    run.static_tree = false;
}

} // namespace

void MilToCil_WriteUnit(const char* file_name)
{
    if (!file_name || !*file_name)
        return;
    MemSection* const saved_tree = CIL_TreeMemSection;
    MemSection* const saved_static = CIL_StaticInitTreeMemSection;
    const int32_t saved_serial = CIL_SerialCounter;
    run = Run{};
    CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
    CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
    CIL_ClearNodeFreeLists();

    MilToCil_Trees trees;
    convert_scopes(unit_root ? unit_root->NextDecl : nullptr, trees);
    convert_initializers(trees);
    trees.temp_base = run.highest_temp + 1;
    MilToCil_WriteFile(file_name, trees);

    /* the trees die with their sections */
    for (auto& [f, fncdf] : trees.bodies)
        f->FuncTree = nullptr;
    CIL_ClearNodeFreeLists();
    DeleteMemSection(CIL_TreeMemSection);
    DeleteMemSection(CIL_StaticInitTreeMemSection);
    CIL_TreeMemSection = saved_tree;
    CIL_StaticInitTreeMemSection = saved_static;
    CIL_SerialCounter = saved_serial;
}

void MilToCil_WriteUnitAndExit(const char* file_name)
{
    MilToCil_WriteUnit(file_name);
    std::exit(0);
}
