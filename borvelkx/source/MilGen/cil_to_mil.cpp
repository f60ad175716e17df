/*
 * The conversion of a finished CIL statement (or initializer tree) into MIL,
 * node by node through one table from CIL code to MIL kind, and the append of
 * the statement to its basic block with its statement number, subcheck value
 * and mark.  The walk has already taken every side effect out; here nothing is
 * reordered, only payloads are moved to their MIL places.
 */
#include <string>

#include <initializer_list>

#include "BackMain/logical_error.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cil_rewrites.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "MilGen/struct_expand.h"
#include "Option/kx_option.h"

// Both describe the latest statement put into a block; a statement linked into an item list leaves
// them as they were. MilGen_LastMilStmt becomes null when struct expansion has taken the statement
// out of its block.
CILNode* MilGen_LastCilStmt;
ILNode* MilGen_LastMilStmt;
// While this is set, an integer constant keeps its own Csym instead of being replaced by an equal
// one from the dictionary.
bool MilGen_Mapping;

namespace {

[[noreturn]] void conv_error(int line, const char* text) { LogicalError("MilGen/cil_to_mil", line, 1, text, nullptr); }

// Selects the allocator in new_mil. MilGen_CilToMil sets it for a whole tree and restores it
// afterwards.
bool static_tree;
// Set when a CIL_FUNC is converted, and read and cleared by MilGen_AppendStmt. Runtime routines,
// which become LIB_CALL, do not set it.
bool stmt_has_call;
/* Folding of max/min/ishft: the MIL kind the untyped pair nodes become. */
int32_t fold_kind = IL_LIB_CALL;
// The pairs have no type of their own, so each takes this one, the type of the max, min or ishft
// call above them.
TypePair fold_type;
bool fold_on;

/* MIL word k (the 32-bit word at byte 4k from the header). */
inline void Mset(ILNode* n, int k, uint32_t v) { IL_SetWord32(n, k + 1, (int32_t)v); }
inline uint32_t Mget(const ILNode* n, int k) { return (uint32_t)IL_Word32(n, k + 1); }
// Takes count bits starting at bit lo: bits(0x00500000, 20, 4) is 5. count must stay below 32,
// since a shift by 32 is undefined.
inline uint32_t bits(uint32_t w, int lo, int count) { return (w >> lo) & ((1u << count) - 1); }

// Nodes are made through this helper so that one tree does not mix static and ordinary nodes.
ILNode* new_mil(int32_t kind) { return static_tree ? IL_NewStaticNode(kind) : IL_NewNode(kind); }

void set_type(ILNode* m, TypePair t) { IL_SetNodeType(m, t.Attribute, t.TypeCode); }

void set_pointer_type(ILNode* m)
{
    uint32_t attribute = 0;
    Attr_FromAttrCode(&attribute, ATTR_POINTER);
    IL_SetNodeType(m, attribute, (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER);
}

// Replaces one header field and leaves the other bits alone. For at 11 and count 4 the mask is
// 0x7800; a value too wide for the field is cut off by it.
void set_header_bits(ILNode* m, int at, uint32_t value, int count)
{
    const uint32_t mask = ((1u << count) - 1) << at;
    IL_SetHeader(m, (IL_Header(m) & ~mask) | ((value << at) & mask));
}

bool is_fixed_kind(const CILNode* c)
{
    const int32_t k = CKind(c);
    return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
}

/* A DSP node for fixed-point and accumulator arithmetic. */
ILNode* dsp_node(const CILNode* c, uint32_t code)
{
    // Word 2 tells the operation: 1 ADD, 2 COMP, 3 CONV, 4 DIV, 5 MINUS, 6 MUL, 7 SUB. Word 3
    // holds the low four bits of the size.
    ILNode* m = new_mil(IL_DSP);
    set_type(m, CType(c));
    Mset(m, 2, code);
    Mset(m, 3, (uint32_t)CIntSize(c) & 0xF);
    return m;
}

ILNode* typed(int32_t kind, const CILNode* c)
{
    ILNode* m = new_mil(kind);
    set_type(m, CType(c));
    return m;
}

bool parent_is(const ILNode* p, int32_t kind) { return p && IL_Kind(p) == kind; }

const DictSymbol* callee_symbol(const CILNode* call)
{
    const CILNode* callee = CIL_Op(call, 2);
    return callee && CIL_Code(callee) == CIL_ID ? CSym(callee) : nullptr;
}

/* One CIL node by the conversion table; need_bitfield asks the caller to put
 * a BITFIELD above the converted parent. */
ILNode* convert_node(CILNode* c, ILNode* mparent, bool& bitfield_above_parent, TypePair& bitfield_type)
{
    // The MIL kind can depend on mparent, the node that will hold this one. It exists already, but
    // the link between the two is made after the child has been returned.
    const int32_t code = CIL_Code(c);
    const uint32_t w1 = Cw(c, 1);
    ILNode* m = nullptr;
    switch (code) {
    case CIL_LABDF: {
        m = new_mil(IL_LABEL_DEF);
        // Flags from bit 8 of the CIL header move to bit 10 of the MIL header, here and in the
        // cases below.
        set_header_bits(m, 10, CHeaderBit(c, 8), 1);
        Mset(m, 1, w1);
        if (CILNode* op = CIL_Op(c, 1))
            if (CIL_Code(op) == CIL_ID && CSym(op) && (CSym(op)->TypeInfo & TI_ADDRESS_IS_TAKEN))
                set_header_bits(m, 11, 1, 1);
        break;
    }
    case CIL_IF: m = new_mil(IL_IF); break;
    case CIL_GOTOV: m = new_mil(IL_ASSIGNED_GOTO); break;
    case CIL_RETURN: m = new_mil(IL_RETURN); break;
    case CIL_SWITCH:
        m = new_mil(IL_SWITCH);
        set_header_bits(m, 10, CHeaderBit(c, 8), 1);
        break;
    case CIL_CASEL:
        m = new_mil(IL_CASE_LIST);
        for (int k : {1, 2, 4, 5, 6, 7})
            Mset(m, k, Cw(c, k));
        break;
    case CIL_CLAB:
        m = new_mil(IL_CASE_LABEL);
        Mset(m, 1, w1);
        break;
    case CIL_FUNC:
        m = typed(IL_CALL, c);
        // The four bits move up by one and leave bit 0 clear: 5 becomes 10.
        Mset(m, 2, (bits(Cw(c, 4), 0, 4) << 1));
        Mset(m, 3, Cw(c, 5));
        Mset(m, 4, Cw(c, 6));
        Mset(m, 5, Cw(c, 7));
        stmt_has_call = true;
        break;
    case CIL_SFUNC: {
        // A zero type marks a pair from chain_min_max. In fold mode it becomes an operator node of
        // the call's kind and type. A typed SFUNC met inside the chain, such as f in max(f(x), y),
        // still becomes a LIB_CALL.
        const bool untyped = CType(c).TypeCode == 0 && CType(c).Attribute == 0;
        if (fold_on && untyped) {
            m = new_mil(fold_kind);
            set_type(m, fold_type);
            break;
        }
        // A pair outside fold mode has no operator to become, so the tree was built wrongly.
        if (untyped && fold_kind == IL_LIB_CALL)
            conv_error(__LINE__, "");
        m = typed(IL_LIB_CALL, c);
        Mset(m, 2, bits(w1, 20, 2));
        break;
    }
    case CIL_ARGL:
        m = new_mil(IL_ARG_LIST);
        set_header_bits(m, 10, CHeaderBit(c, 8), 1);
        break;
    case CIL_ARG: {
        m = typed(IL_ARG, c);
        uint32_t flags = bits(w1, 20, 5);
        const ILNode* call = mparent ? IL_ParentThroughLinks(mparent) : nullptr;
        if (parent_is(call, IL_LIB_CALL))
            flags |= 1u << 5;
        Mset(m, 2, flags);
        break;
    }
    case CIL_COMP: {
        const CILNode* l = CIL_Op(c, 1);
        const CILNode* r = CIL_Op(c, 2);
        // The operands are tested and not c, because the type of a comparison is that of its
        // result. Word 2 of a DSP node is taken by the operation, so the comparison code goes to
        // word 4 there.
        if ((l && is_fixed_kind(l)) || (r && is_fixed_kind(r))) {
            m = dsp_node(c, 2);
            Mset(m, 4, bits(w1, 20, 4));
        } else {
            m = typed(IL_COMP, c);
            Mset(m, 2, bits(w1, 20, 4));
        }
        break;
    }
    case CIL_SCOMP:
        m = typed(IL_STR_COMP, c);
        // Bit 24 goes to bit 0, the comparison code to bits 1 to 4, and the low four bits of word
        // 3 to bits 5 to 8. Code 5 with the rest zero gives 10.
        Mset(m, 2, bits(w1, 24, 1) | (bits(w1, 20, 4) << 1) | (bits(Cw(c, 3), 0, 4) << 5));
        break;
    case CIL_BCOMP:
        m = typed(IL_BIT_COMP, c);
        Mset(m, 2, bits(w1, 20, 2));
        break;
    case CIL_TCHK: m = typed(IL_TYPE_CHECK, c); break;
    case CIL_SZCHK:
        m = typed(IL_SIZE_CHECK, c);
        Mset(m, 2, bits(w1, 20, 8));
        break;
    case CIL_ASGN: m = new_mil(IL_ASSIGN); break;
    case CIL_SASGN:
        m = new_mil(IL_STR_ASSIGN);
        set_header_bits(m, 11, bits(Cw(c, 3), 0, 4), 4);
        Mset(m, 1, bits(w1, 24, 4));
        break;
    case CIL_BASGN: m = new_mil(IL_BIT_ASSIGN); break;
    case CIL_CONV:
        if (is_fixed_kind(c))
            m = dsp_node(c, 3);
        else
            m = typed(IL_CONV, c);
        break;
    case CIL_BCONV: m = typed(IL_BIT_CONV, c); break;
    case CIL_ATTR: m = typed(IL_TYPE_CAST, c); break;
    case CIL_AMPER: m = typed(IL_ADDRESS, c); break;
    case CIL_BAND: m = typed(IL_BIT_AND, c); break;
    case CIL_BOR: m = typed(IL_BIT_OR, c); break;
    case CIL_BXOR: m = typed(IL_BIT_XOR, c); break;
    case CIL_BNOT:
        m = typed(IL_BIT_NOT, c);
        Mset(m, 2, bits(w1, 20, 1));
        break;
    case CIL_ADD: m = is_fixed_kind(c) ? dsp_node(c, 1) : typed(IL_ADD, c); break;
    case CIL_SUB: m = is_fixed_kind(c) ? dsp_node(c, 7) : typed(IL_SUB, c); break;
    case CIL_MUL: m = is_fixed_kind(c) ? dsp_node(c, 6) : typed(IL_MUL, c); break;
    case CIL_DIV: m = is_fixed_kind(c) ? dsp_node(c, 4) : typed(IL_DIV, c); break;
    case CIL_MINUS: m = is_fixed_kind(c) ? dsp_node(c, 5) : typed(IL_MINUS, c); break;
    case CIL_MOD: m = typed(IL_MOD, c); break;
    case CIL_POW: m = typed(IL_POW, c); break;
    case CIL_SFTL: m = typed(IL_LSHIFT, c); break;
    case CIL_SFTR: m = typed(IL_RSHIFT, c); break;
    case CIL_LABRF:
        // Marks the label symbol, so that a definition of the label converted after this gets
        // header bit 11.
        if (CILNode* op = CIL_Op(c, 1))
            if (CIL_Code(op) == CIL_ID && CSym(op))
                CSym(op)->TypeInfo |= TI_ADDRESS_IS_TAKEN;
        m = typed(IL_LABEL_REF, c);
        Mset(m, 2, Cw(c, 3));
        break;
    case CIL_ROUND: m = typed(IL_ROUND, c); break;
    case CIL_ID: {
        DictSymbol* s = CSym(c);
        // Directly under a subscript node the ID is the base address of an array, so it gets a
        // pointer type instead of its own.
        if (parent_is(mparent, IL_SUBSCRIPT_INDEX)) {
            m = new_mil(IL_ARRAY_BASE);
            set_pointer_type(m);
            IL_SetWordPtr(m, 3, s);
            break;
        }
        // An ID directly below a CALL is the callee, since arguments hang below an argument list.
        // The lookup may put the unit's own definition in place of the declared symbol.
        if (opt_mil_gen_ppc && parent_is(mparent, IL_CALL))
            s = MilGen_LookupExternFunc(s);
        m = typed(IL_ID, c);
        IL_SetWordPtr(m, 3, s);
        if (CKind(c) == ATTR_KIND_INTEGER && s && (s->TypeInfo & TI_IS_BIT_FIELD)) {
            TypePair t = CType(c);
            // The BITFIELD has to enclose the whole access. Below an INDIRECT or MEMBER that is
            // the parent, which convert_tree wraps once its operands are linked; a bit field
            // standing alone is wrapped right here.
            if (parent_is(mparent, IL_INDIRECT) || parent_is(mparent, IL_MEMBER)) {
                bitfield_above_parent = true;
                bitfield_type = t;
            } else {
                ILNode* bf = new_mil(IL_BITFIELD);
                set_type(bf, t);
                if (w1 & (1u << 20))
                    Mset(bf, 2, 1u | (bits(w1, 21, 4) << 1));
                IL_SetOp(bf, 1, m);
                IL_SetParent(m, bf);
                return bf;
            }
        }
        break;
    }
    case CIL_CNST: {
        m = typed(IL_CONST, c);
        Csym* k = CConst(c);
        // Equal 4- and 8-byte integer constants share one Csym where the dictionary already has
        // it; other constants keep the one from the CIL node.
        if (!MilGen_Mapping && k && Csym_Kind(k) == CSYM_CONST_VALUE && Csym_Type(k) == ATTR_KIND_INTEGER &&
            (k->ByteSize == 4 || k->ByteSize == 8))
            if (Csym* same = Dict_FindCsym(k))
                k = same;
        IL_SetWordPtr(m, 3, k);
        break;
    }
    case CIL_TEMP: {
        /* the number is the CIL temporary's, not a new one */
        const int32_t counter = IL_TempCounter;
        m = typed(IL_TEMP, c);
        IL_TempCounter = counter;
        Mset(m, 2, Cw(c, 3));
        Mset(m, 3, bits(w1, 22, 1));
        break;
    }
    case CIL_SLOT:
    case CIL_SUBSTR:
    case CIL_BINDX:
        m = typed(code == CIL_SLOT ? IL_ELEMENT : code == CIL_SUBSTR ? IL_SUBSTR : IL_BIT_INDEX, c);
        Mset(m, 2, bits(w1, 20, 3));
        Mset(m, 3, Cw(c, 3));
        break;
    case CIL_AINDX:
        m = typed(IL_BYTE_INDEX, c);
        Mset(m, 3, Cw(c, 3));
        break;
    case CIL_PPNT: {
        // Bit 28 goes to bit 0, bits 20 to 22 to bits 1 to 3, and bits 12 to 19 to bits 4 to 11.
        // With bit 28 set and 3 in the next field the result is 7. The ARRAY_CAST form keeps just
        // the low four bits.
        const uint32_t w = bits(w1, 28, 1) | (bits(w1, 20, 3) << 1) | (bits(w1, 12, 8) << 4);
        if (parent_is(mparent, IL_SUBSCRIPT_INDEX)) {
            m = new_mil(IL_ARRAY_CAST);
            set_pointer_type(m);
            Mset(m, 2, w & 0xF);
        } else {
            m = typed(IL_INDIRECT, c);
            Mset(m, 2, w);
        }
        Mset(m, 3, Cw(c, 3));
        break;
    }
    case CIL_INITL:
        m = new_mil(IL_INIT_LIST);
        Mset(m, 1, Cw(c, 2));
        break;
    case CIL_INIT:
        m = new_mil(IL_INIT);
        set_header_bits(m, 10, bits(CHeader(c), 8, 8), 8);
        set_header_bits(m, 18, bits(CHeader(c), 16, 8), 8);
        // Words 1 and 2 change places between CIL and MIL, and so they do for CIL_SINIT; CIL_AINIT
        // below keeps their order.
        Mset(m, 1, Cw(c, 2));
        Mset(m, 2, Cw(c, 1));
        Mset(m, 3, Cw(c, 4));
        Mset(m, 4, Cw(c, 5));
        break;
    case CIL_SINIT:
        m = new_mil(IL_STR_INIT);
        set_header_bits(m, 10, bits(CHeader(c), 8, 8), 8);
        set_header_bits(m, 18, bits(CHeader(c), 16, 8), 8);
        set_header_bits(m, 26, bits(CHeader(c), 24, 4), 4);
        Mset(m, 1, Cw(c, 2));
        Mset(m, 2, Cw(c, 1));
        Mset(m, 3, Cw(c, 4));
        break;
    case CIL_AINIT:
        m = new_mil(IL_ARRAY_INIT);
        Mset(m, 1, Cw(c, 1));
        Mset(m, 2, Cw(c, 2));
        Mset(m, 3, Cw(c, 4));
        break;
    case CIL_IREPEAT:
        m = new_mil(IL_INIT_REPEAT);
        for (int k = 1; k <= 3; ++k)
            Mset(m, k, Cw(c, k));
        break;
    case CIL_ABS: m = typed(IL_ABS, c); break;
    case CIL_INFO:
        m = new_mil(IL_INFO_LIST);
        set_header_bits(m, 10, CHeaderBit(c, 8), 1);
        set_header_bits(m, 11, bits(CHeader(c), 9, 4), 4);
        set_header_bits(m, 15, CHeaderBit(c, 13), 1);
        // Copied with IL_SetWord and not with Mset, which writes 32 bits and would cut a wider
        // word.
        IL_SetWord(m, 2, CIL_Word(c, 2));
        IL_SetWord(m, 3, CIL_Word(c, 3));
        break;
    case CIL_PRAGMA:
        m = new_mil(IL_PRAGMA);
        set_header_bits(m, 10, CHeaderBit(c, 8), 1);
        IL_SetWord(m, 2, CIL_Word(c, 2));
        break;
    case CIL_RANGE:
        m = new_mil(IL_RANGE);
        Mset(m, 1, w1);
        break;
    case CIL_PARML:
        m = new_mil(IL_PARAM_LIST);
        set_header_bits(m, 10, bits(CHeader(c), 8, 4), 4);
        break;
    case CIL_HINDX: m = typed(IL_SUBSCRIPT_INDEX, c); break;
    case CIL_SUBSL: m = new_mil(IL_SUBSCRIPT_LIST); break;
    case CIL_WHERE: m = new_mil(IL_WHERE); break;
    case CIL_ACNST: m = typed(IL_ARRAY_CONSTRUCT, c); break;
    case CIL_STRUCT: m = typed(IL_STRUCT_CONSTRUCT, c); break;
    case CIL_DOT:
        if (parent_is(mparent, IL_SUBSCRIPT_INDEX)) {
            m = new_mil(IL_ARRAY_BASE_MEMBER);
            set_pointer_type(m);
        } else {
            m = typed(IL_MEMBER, c);
        }
        break;
    case CIL_DOH: m = new_mil(IL_DO_HEAD); break;
    case CIL_DOP: m = new_mil(IL_DO_PARAM); break;
    case CIL_IF_ITEML: m = new_mil(IL_ITEM_LIST); break;
    case CIL_IMDO: m = new_mil(IL_IMPLIED_DO); break;
    case CIL_TRIPLET: m = new_mil(IL_TRIPLET); break;
    case CIL_PARM:
        m = typed(IL_PARAM, c);
        Mset(m, 2, bits(w1, 20, 7));
        IL_SetWord(m, 4, CIL_Word(c, 4)); /* the symbol, a whole pointer */
        break;
    case CIL_SECLIST:
        /* the CIL node has no words: the section count and the end label
         * are put on the MIL node by the section list's lowering */
        m = new_mil(IL_SECTION_LIST);
        break;
    case CIL_SECLAB:
        m = new_mil(IL_SECTION_LABEL);
        Mset(m, 1, w1);
        // Each conversion of a section label uses up a new label number of the current function,
        // so the same tree must not be converted twice for one label.
        Mset(m, 2, (uint32_t)MilGen_W.curFunc->LabelCounter++);
        break;
    case CIL_DIR_ID:
        m = new_mil(IL_DIRECTIVE_ID);
        IL_SetWord(m, 2, CIL_Word(c, 2));
        IL_SetWord(m, 3, CIL_Word(c, 3));
        break;
    default:
        // A new CIL code needs a case above; there is no default conversion.
        conv_error(__LINE__, "未定義ノードが指定されました");
    }
    return m;
}

void link_child(ILNode* parent, int slot, ILNode* child)
{
    // Slot 0 means the parent is a list and the child goes to its end; from 1 on it is an operand
    // number.
    if (slot > 0) {
        IL_SetOp(parent, slot, child);
        IL_SetParent(child, parent);
    } else {
        IL_ListAppend(parent, child);
    }
}

ILNode* convert_tree(CILNode* c, ILNode* mparent);

/* The SFUNC of a max/min/ishft call: its operand (the pair chain) is converted
 * in its place with the fold mode on. */
ILNode* convert_folded(CILNode* c, ILNode* mparent, int32_t kind)
{
    // The fold state is saved because calls nest: in max(a, min(b, c)) the inner call switches the
    // kind to IL_MIN, and the pairs still to come outside it must be IL_MAX again.
    const bool saved_on = fold_on;
    const int32_t saved_kind = fold_kind;
    const TypePair saved_type = fold_type;
    fold_on = true;
    fold_kind = kind;
    fold_type = CType(c);
    // A MIL operator has no callee, so the name is dropped once it has served to choose the kind.
    if (CILNode* callee = CIL_Op(c, 2)) {
        CIL_DetachNode(callee);
        CIL_SetOp(c, 2, nullptr);
        MilGen_FreeTree(callee);
    }
    CILNode* operand = CIL_Op(c, 1);
    if (!operand)
        conv_error(__LINE__, "");
    // The call itself gets no node; its chain stands in its place. max(a, b, c) thus becomes
    // MAX(a, MAX(b, c)), with both nodes in the type of the call.
    ILNode* m = convert_tree(operand, mparent);
    fold_on = saved_on;
    fold_kind = saved_kind;
    fold_type = saved_type;
    return m;
}

ILNode* convert_tree(CILNode* c, ILNode* mparent)
{
    const int32_t code = CIL_Code(c);
    // The pairs of a chain being folded pass by here to convert_node. A typed SFUNC is checked by
    // name even in fold mode, which is how nested calls are found.
    if (code == CIL_SFUNC && !(fold_on && CType(c).TypeCode == 0 && CType(c).Attribute == 0)) {
        const DictSymbol* s = callee_symbol(c);
        if (s && MilGen_IsMinMaxShift(s)) {
            const std::string name = MilGen_SymbolName(s);
            const int32_t kind = name == "_tk_max" ? IL_MAX : name == "_tk_min" ? IL_MIN : IL_ISHIFT;
            return convert_folded(c, mparent, kind);
        }
        if (s && MilGen_IsSqrt(s)) {
            if (CILNode* callee = CIL_Op(c, 2)) {
                CIL_DetachNode(callee);
                CIL_SetOp(c, 2, nullptr);
                MilGen_FreeTree(callee);
            }
            ILNode* root = typed(IL_SQUARE_ROOT, c);
            // MilGen_LowerSfunc has already removed the argument list, so operand 1 is the value
            // itself.
            if (CILNode* value = CIL_Op(c, 1))
                link_child(root, 1, convert_tree(value, root));
            return root;
        }
    }
    bool bitfield_above = false;
    TypePair bitfield_type{};
    ILNode* m = convert_node(c, mparent, bitfield_above, bitfield_type);
    // convert_node may hand back an ID already wrapped in a BITFIELD; the shape check then applies
    // to the ID below it.
    ILNode* node = IL_Kind(m) == IL_BITFIELD && code == CIL_ID ? IL_Op(m, 1) : m;
    const int32_t mil_shape = IL_Shape(node);
    bool child_wants_bitfield = false;
    TypePair child_bitfield_type{};
    uint32_t child_region = 0; /* the region mark of p->m, s[i].m: BITFIELD word 2 */
    switch (CIL_Arity(c)) {
    case CIL_LEAF:
        break;
    case CIL_UNARY:
    case CIL_BINARY:
    case CIL_TERNARY:
        // Arity and shape values are one more than the number of operands, hence the strict bound
        // here and mil_shape - 1 below.
        for (int i = 1; i < CIL_Arity(c); ++i) {
            CILNode* op = CIL_Op(c, i);
            // An absent operand leaves its MIL slot unset, and the later operands keep their
            // numbers.
            if (!op)
                continue;
            // A MIL kind with too few operands for the CIL node means a wrong table entry or a
            // broken tree, and would otherwise lose an operand.
            if (mil_shape < IL_SHAPE_UNARY || mil_shape > IL_SHAPE_TERNARY || i > mil_shape - 1)
                conv_error(__LINE__, "ILツリーが壊れている");
            ILNode* child = convert_tree(op, node);
            link_child(node, i, child);
            // Records that the access around this bit-field ID needs a BITFIELD. The type and
            // region mark come from the ID: bit 20 set with 3 in bits 21 to 24 gives the mark 7.
            if (CIL_Code(op) == CIL_ID && IL_Kind(child) == IL_ID && CSym(op) &&
                (CSym(op)->TypeInfo & TI_IS_BIT_FIELD) && CKind(op) == ATTR_KIND_INTEGER &&
                (IL_Kind(node) == IL_INDIRECT || IL_Kind(node) == IL_MEMBER)) {
                child_wants_bitfield = true;
                child_bitfield_type = CType(op);
                const uint32_t w = Cw(op, 1);
                if (w & (1u << 20))
                    child_region = 1u | (bits(w, 21, 4) << 1);
            }
        }
        break;
    case CIL_LIST:
        // An empty list may become a node of another shape, as nothing has to be linked to it.
        if (CIL_ListFirst(c) && mil_shape != IL_SHAPE_LIST)
            conv_error(__LINE__, "ILツリーが壊れている");
        for (CILNode* e = CIL_ListFirst(c); e;) {
            CILNode* next = CIL_Next(e);
            link_child(node, 0, convert_tree(e, node));
            e = next;
        }
        break;
    default:
        conv_error(__LINE__, "ILツリーが壊れている");
    }
    (void)bitfield_above;
    (void)bitfield_type;
    // The wrapper is returned in place of m, so the caller links BITFIELD(access) where it would
    // have linked the access.
    if (child_wants_bitfield) {
        ILNode* bf = new_mil(IL_BITFIELD);
        IL_SetNodeType(bf, child_bitfield_type.Attribute, child_bitfield_type.TypeCode);
        if (child_region)
            Mset(bf, 2, child_region);
        IL_SetOp(bf, 1, m);
        IL_SetParent(m, bf);
        return bf;
    }
    return m;
}

/* The statement head of a MIL statement (through a link node). */
ILNode* head_of(ILNode* stmt)
{
    ILNode* p = IL_Parent(stmt);
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p && IL_Kind(p) == IL_STMT_HEAD ? p : nullptr;
}

} // namespace

bool MilGen_IsMinMaxShift(const DictSymbol* s)
{
    // The names must match those that MilGen_LowerSfunc sends to chain_min_max: convert_folded
    // expects a pair chain in operand 1 and not an argument list.
    const std::string name = MilGen_SymbolName(s);
    return name == "_tk_max" || name == "_tk_min" || name == "_tk_ishft";
}

// Goes together with lower_sqrt, which leaves the bare value in operand 1.
bool MilGen_IsSqrt(const DictSymbol* s) { return std::string(MilGen_SymbolName(s)) == "_tk_sqrt"; }

ILNode* MilGen_CilToMil(CILNode* tree, bool staticTree)
{
    // The state is saved so that a conversion started during another one does not disturb it.
    // fold_type needs no saving here, as it is read only while fold_on is set. The CIL tree still
    // belongs to the caller, although the callees of folded calls are freed from it.
    const bool saved_static = static_tree;
    const bool saved_on = fold_on;
    const int32_t saved_kind = fold_kind;
    static_tree = staticTree;
    fold_on = false;
    fold_kind = IL_LIB_CALL;
    ILNode* m = convert_tree(tree, nullptr);
    static_tree = saved_static;
    fold_on = saved_on;
    fold_kind = saved_kind;
    return m;
}

void MilGen_AttachLabel(CILNode* labdf, BBlock* block)
{
    // The label leaves the statement tree before it is freed; the block keeps the MIL node.
    CIL_DetachNode(labdf);
    ILNode* m = MilGen_CilToMil(labdf, false);
    MilGen_FreeTree(labdf);
    BBlock_AddLabel(m, block, 0);
}

void MilGen_AppendStmt(CILNode* stmt, CILNode* replaced, BBlock* block)
{
    if (CILNode* items = MilGen_W.implicitDoItems) {
        /* the statement runs for each item: it goes into the item list,
         * before the item that needed it */
        if (!replaced)
            return;
        // Climbs from the replaced node to the list element that contains it. That element must
        // belong to the current item list and not to another one.
        CILNode* item = replaced;
        while (CIL_Parent(item) && CIL_Code(CIL_Parent(item)) != CIL_IF_ITEML)
            item = CIL_Parent(item);
        if (CIL_Parent(item) != items)
            conv_error(__LINE__, "");
        // Links stmt in by hand between before and item. When item was the first element, operand
        // 2 of the list has to point to stmt instead. The statement stays CIL and now belongs to
        // the list, so the caller must not free it.
        CILNode* before = CIL_Prev(item);
        CIL_SetParent(stmt, items);
        CIL_SetNext(stmt, item);
        CIL_SetPrev(stmt, before);
        CIL_SetPrev(item, stmt);
        if (before)
            CIL_SetNext(before, stmt);
        else
            CIL_SetOp(items, 2, stmt);
        return;
    }
    MilGen_LastCilStmt = stmt;
    ILNode* m = MilGen_CilToMil(stmt, false);
    MilGen_LastMilStmt = m;
    // Fetched before the insertion, since afterwards the last statement of the block is the new
    // one.
    ILNode* previous_last = BBlock_GetEndStmt(block, 0);
    BBlock_InsertStmt(nullptr, m, block, 0);
    ILNode* head = head_of(m);
    if (!head)
        conv_error(__LINE__, "文にSTMT_HEADがない");
    IL_SetWord32(head, 4, MilGen_W.subcheckValue);
    // The mark applies to one statement, so the request is cleared as soon as it is used.
    if (MilGen_W.markNextStmt) {
        IL_SetWord32(head, 5, 1);
        MilGen_W.markNextStmt = false;
    }
    // Remembers the value given to a symbol of MilGen_FuncHash in the prologue. For n = max(m, 0)
    // the bound kept is m, the first operand of the MAX; another value is kept whole. It is a
    // copy, independent of the statement.
    if (opt_back_is_optimize && MilGen_W.inPrologue && MilGen_FuncHash && IL_Kind(m) == IL_ASSIGN) {
        const ILNode* target = IL_Op(m, 1);
        if (target && IL_Kind(target) == IL_ID) {
            auto* s = IL_WordPtr<DictSymbol>(target, IL_WORD_SYMBOL);
            if (HashLookup(MilGen_FuncHash, reinterpret_cast<HashWord>(s))) {
                const ILNode* value = IL_Op(m, 2);
                s->InitBoundOfParamArray = IL_CopyTree(IL_Kind(value) == IL_MAX ? IL_Op(value, 1) : value);
            }
        }
    }
    if (MilGen_W.curLineHolder) {
        const int32_t number = (int32_t)Cw(MilGen_W.curLineHolder, 1);
        bool numbered_before = false;
        // A source statement that becomes several MIL statements has its number on the first of
        // them. The search runs back to the nearest nonzero number: after heads 7, 0 a new
        // statement of number 7 keeps 0, while one of number 8 gets 8.
        for (ILNode* h = previous_last ? head_of(previous_last) : nullptr; h; h = IL_PrevElement(h)) {
            const int32_t n = IL_Word32(h, IL_WORD_STMT_NO);
            if (n != 0) {
                numbered_before = n == number;
                break;
            }
        }
        if (!numbered_before)
            IL_SetWord32(head, IL_WORD_STMT_NO, number);
    }
    if (stmt_has_call) {
        const int32_t n = IL_Word32(head, IL_WORD_STMT_NO);
        // The statement number is the index into the table, so 0 and numbers from NumOfStmts on
        // are left out. The call flag is cleared in either case, so that it does not reach the
        // next statement.
        if (n > 0 && MilGen_StmtTable && MilGen_FileInfo && n < MilGen_FileInfo->NumOfStmts)
            MilGen_StmtTable[n] |= 1;
        stmt_has_call = false;
    }
    // Comes last because the expansion may take the statement out of its block, and the steps
    // above still write to its head. A head without a block afterwards means that m is no longer
    // the last statement.
    if (IL_Kind(m) == IL_STR_ASSIGN && (opt_mil_gen_expand_struct_copy || opt_mil_gen_struct_copy_trans_pointee_copy)) {
        MilGen_ExpandStructAssign(m);
        if (!IL_GetBBlockOfNode(head))
            MilGen_LastMilStmt = nullptr;
    }
}
