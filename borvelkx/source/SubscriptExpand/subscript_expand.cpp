/*
 * The subscript expansion walk.  Trees are walked post-order; each
 * SUBSCRIPT_INDEX is replaced in its slot by the address form built from its
 * array's dimension records: the linear index is the sum of subscript times
 * multiplier over the dimensions (record 1 the rightmost declared one), the
 * virtual origin is subtracted, and constant terms move into the byte
 * displacement where they may.  An element of an integer or floating type
 * whose fixed multipliers all divide by its size is indexed in elements
 * (SCALE_INDEX), anything else in bytes (BYTE_INDEX).  In the initializer run
 * every node made or kept lives in the static-initializer section.
 */
#include "SubscriptExpand/subscript_expand.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/mdump.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

#define SubError(text) LogicalError("SubscriptExpand/subscript_expand", __LINE__, 1, (text), nullptr)

MemSection* subscriptMem;

namespace {

int32_t index_code = ATTR_SIGNED_INT_4;
bool init_mode;
bool scope_mode;
bool stmt_check;
ILNode* last_expanded;

void set_op(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
}

/* An element's displacement in bytes as its node keeps it: one that leaves
 * the 32-bit address space names no address and is refused at the line of
 * the statement that holds `at`. */
int32_t displacement_word(const ILNode* at, int64_t bytes)
{
    if (bytes != (int32_t)bytes) {
        int32_t line = 0, file = 0;
        MilGen_StatementPosition(at, &line, &file);
        Back_FatalMessageAt(KX_FindFunctionEntry((int16_t)file), line, 3206, nullptr);
    }
    return (int32_t)bytes;
}

ILNode* new_node(int32_t kind) { return init_mode ? IL_NewStaticNode(kind) : IL_NewNode(kind); }

TypePair index_type()
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, index_code) & TYPECODE_KIND_MASK;
    return t;
}

ILNode* typed(int32_t kind, TypePair t)
{
    ILNode* n = new_node(kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* index_const(int64_t value)
{
    ILNode* n = typed(IL_CONST, index_type());
    const uint64_t v = (uint64_t)value;
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(index_code, (uint32_t)v, (uint32_t)(v >> 32)));
    return n;
}

ILNode* id_of(DictSymbol* s)
{
    ILNode* n = new_node(IL_ID);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* binary(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = typed(kind, index_type());
    set_op(n, 1, a);
    set_op(n, 2, b);
    return n;
}

/* A subscript in the index type: a narrower integer is converted. */
ILNode* as_index(ILNode* s)
{
    const TypePair t = IL_GetNodeType(s);
    const TypePair want = index_type();
    if ((t.TypeCode & TYPECODE_KIND_MASK) == (want.TypeCode & TYPECODE_KIND_MASK) && t.Attribute == want.Attribute)
        return s;
    ILNode* conv = typed(IL_CONV, want);
    set_op(conv, 1, s);
    return conv;
}

/* The value of an integer constant of 1, 2, 4 or 8 bytes (low 32 bits). */
bool const_value(const ILNode* n, int32_t* value)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c || Csym_Type(c) != ATTR_KIND_INTEGER)
        return false;
    const int32_t size = c->ByteSize;
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    uint32_t v = Csym_Low(c);
    if (size < 4) {
        const int bits = 8 * size;
        v &= (1u << bits) - 1;
        if ((c->Attribute & ATTRIB_IS_SIGNED) && ((v >> (bits - 1)) & 1))
            v |= ~((1u << bits) - 1);
    }
    *value = (int32_t)v;
    return true;
}

bool is_4byte_int_or_pointer(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if ((t.TypeCode & TYPECODE_KIND_MASK) != ATTR_KIND_INTEGER)
        return false;
    return (t.TypeCode & TYPECODE_IS_POINTER) || Attr_IntByteSize(t.Attribute) == 4;
}

/* Takes one constant term off *slot (an ADD or SUB of a 4-byte type, or a whole
 * CONST where an index is expected); only 0 unless folding is on. */
int32_t take_constant(ILNode** slot, bool whole_const_allowed, bool fold)
{
    ILNode* n = *slot;
    if (!n)
        return 0;
    int32_t v = 0;
    if (whole_const_allowed && const_value(n, &v)) {
        if (!fold && v != 0)
            return 0;
        IL_DetachNode(n);
        IL_FreeTree(n);
        *slot = nullptr;
        return v;
    }
    const int32_t kind = IL_Kind(n);
    if ((kind != IL_ADD && kind != IL_SUB) || !is_4byte_int_or_pointer(n))
        return 0;
    ILNode* a = IL_Op(n, 1);
    ILNode* b = IL_Op(n, 2);
    int32_t c = 0;
    ILNode* keep = nullptr;
    int32_t result = 0;
    if (const_value(b, &c) && (fold || c == 0)) {
        keep = a;
        result = kind == IL_ADD ? c : (int32_t)(0u - (uint32_t)c);
    } else if (kind == IL_ADD && const_value(a, &c) && (fold || c == 0)) {
        keep = b;
        result = c;
    } else if (kind == IL_SUB && const_value(a, &c) && (fold || c == 0)) {
        ILNode* minus = typed(IL_MINUS, IL_GetNodeType(n));
        IL_DetachNode(b);
        set_op(minus, 1, b);
        IL_SwapNodes(n, minus);
        IL_FreeTree(n);
        *slot = minus;
        return c;
    } else {
        return 0;
    }
    IL_DetachNode(keep);
    IL_SwapNodes(n, keep);
    IL_FreeTree(n);
    *slot = keep;
    return result;
}

/* The walk goes up from the leaves and folds the address of every INDIRECT
 * it passes, which nothing later in the walk rewrites: the base of a chain
 * of n links is folded once, not once per link above it. */
bool folded_below(const ILNode* n) { return IL_Kind(n) == IL_INDIRECT; }

ILNode* fold_tree(ILNode* t)
{
    if (!t)
        return t;
    t = ConstantFoldingOfTreeAbove(t, folded_below);
    if (init_mode) {
        ILNode* copy = IL_CopyTreeToStatic(t);
        if (IL_Parent(t))
            IL_SwapNodes(t, copy);
        IL_FreeTree(t);
        t = copy;
    }
    return t;
}

bool inside_aggregate_reference(const ILNode* s)
{
    const ILNode* p = IL_ParentThroughLinks(s);
    return p && (IL_Kind(p) == IL_ARRAY_BASE_MEMBER || IL_Kind(p) == IL_MEMBER);
}

/* Inside a MEMBER, the array member's own offset is left to the MEMBER only
 * when its member is one of the array member's: that Location counts from
 * the outermost aggregate.  A member of the element's structure type counts
 * from the element, and the array member's offset is still to be added. */
bool member_counts_from_outermost(const ILNode* s, const DictSymbol* array_member)
{
    const ILNode* p = IL_ParentThroughLinks(s);
    if (!p || IL_Kind(p) != IL_MEMBER)
        return true;
    const ILNode* id = IL_Op(p, 2);
    const DictSymbol* m = id && IL_Kind(id) == IL_ID ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
    return !m || !array_member || m->Parent == array_member;
}

/* Whether the member m lies in the member chain under the aggregate a. */
bool encloses(const DictSymbol* a, const DictSymbol* m)
{
    for (int guard = 0; m && guard < 1000; ++guard) {
        if (m->Parent == a)
            return true;
        m = m->Parent;
    }
    return false;
}

const DictSymbol* outermost(const DictSymbol* s)
{
    for (int guard = 0; s->Parent && guard < 1000; ++guard)
        s = s->Parent;
    return s;
}

bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

/* Scale of an element type: 2 or 4 for integers of that size, 4 and 8 for floats. */
int32_t candidate_scale(const ILNode* s)
{
    const TypePair t = IL_GetNodeType(s);
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return 0;
    const int32_t code = Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
    switch (code) {
    case ATTR_SIGNED_INT_2: case 4: return 2;
    case ATTR_SIGNED_INT_4: case 6: return 4;
    case ATTR_FLOAT_4: return 4;
    case ATTR_FLOAT_8: return 8;
    default: return 0;
    }
}

bool dims_fixed_and_divisible(const ArrayDict* r, int32_t used, int32_t scale)
{
    if (r->Flags & 1)
        return false;
    for (int32_t k = 0; k < used && k < r->NumOfDims; ++k) {
        const ArrayDimension& d = r->Dims[k];
        if ((d.Flags & 1) || d.Multiplier % scale != 0)
            return false;
    }
    return true;
}

} // namespace

int32_t SubscriptExpand_IndexAttr(void) { return index_code; }

namespace {

ILNode* expand_subscript(ILNode* s)
{
    ILNode* base = IL_Op(s, 1);
    ILNode* list = IL_Op(s, 2);
    if (!list || IL_Kind(list) != IL_SUBSCRIPT_LIST || !base)
        SubError("SUBSCRIPT_INDEXの第2オペランドがSUBSCRIPT_LISTでない");
    ILNode* x = IL_Op(s, 3) ? IL_DetachNode(IL_Op(s, 3)) : nullptr;
    int64_t c_off = 0;
    DictSymbol* a = nullptr;
    const DictSymbol* g = nullptr;
    const int32_t base_kind = IL_Kind(base);
    if (base_kind == IL_ARRAY_BASE) {
        a = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
        g = a;
    } else if (base_kind == IL_ARRAY_BASE_MEMBER || base_kind == IL_ARRAY_CAST) {
        ILNode* p = IL_Op(base, 1);
        ILNode* q = IL_Op(base, 2);
        if (p && IL_Kind(p) == IL_ID && Sym_DeclaredType(IL_WordPtr<DictSymbol>(p, IL_WORD_SYMBOL)) == DT_ARRAY_POINTER)
            a = IL_WordPtr<DictSymbol>(p, IL_WORD_SYMBOL);
        else if (q)
            a = IL_WordPtr<DictSymbol>(q, IL_WORD_SYMBOL);
        if (base_kind == IL_ARRAY_BASE_MEMBER && p && IL_Op(p, 1) && IL_Kind(IL_Op(p, 1)) == IL_ARRAY_BASE)
            g = IL_WordPtr<DictSymbol>(IL_Op(p, 1), IL_WORD_SYMBOL);
    } else {
        SubError("SUBSCRIPT_INDEXのベースの種類が不正");
    }
    if (!a || !a->Array)
        SubError("配列シンボルに次元情報がない");
    const ArrayDict* r = a->Array;
    const uint32_t b = a->Boundary ? a->Boundary : 1;
    const bool inside = inside_aggregate_reference(s);

    /* the new base */
    ILNode* new_base = nullptr;
    ILNode* member_index = nullptr;
    if (base_kind == IL_ARRAY_BASE) {
        new_base = IL_DetachNode(base);
    } else if (base_kind == IL_ARRAY_BASE_MEMBER) {
        ILNode* p = IL_Op(base, 1);
        ILNode* q = IL_Op(base, 2);
        if (!p || IL_Kind(p) != IL_BYTE_INDEX)
            SubError("ARRAY_BASE_MEMBERの第1オペランドがBYTE_INDEXでない");
        if (q && (!inside || !member_counts_from_outermost(s, IL_WordPtr<DictSymbol>(q, IL_WORD_SYMBOL)))) {
            const DictSymbol* m = IL_WordPtr<DictSymbol>(q, IL_WORD_SYMBOL);
            c_off = m ? m->Location : 0;
            ILNode* pb = IL_Op(p, 1);
            if (pb && IL_Kind(pb) == IL_ARRAY_BASE) {
                const DictSymbol* e = IL_WordPtr<DictSymbol>(pb, IL_WORD_SYMBOL);
                /* a member of the array member's own chain counts from the
                 * outermost aggregate; one of the element's structure type
                 * counts from the element, which the base already reaches */
                if (e && is_member(e) && (!m || encloses(e, m))) {
                    if (Sym_SectionKind(e) == SK_NO_LOCATION)
                        c_off -= e->Location;
                    else
                        c_off += outermost(e)->Location - e->Location;
                }
            }
        }
        c_off += IL_Word32(p, SUBSCRIPT_WORD_OFFSET);
        new_base = IL_Op(p, 1) ? IL_DetachNode(IL_Op(p, 1)) : nullptr;
        member_index = IL_Op(p, 2) ? IL_DetachNode(IL_Op(p, 2)) : nullptr;
        IL_DetachNode(base);
        IL_FreeTree(base);
    } else {
        ILNode* p = IL_Op(base, 1);
        ILNode* q = IL_Op(base, 2);
        if (q && (!inside || !member_counts_from_outermost(s, IL_WordPtr<DictSymbol>(q, IL_WORD_SYMBOL)))) {
            const DictSymbol* qs = IL_WordPtr<DictSymbol>(q, IL_WORD_SYMBOL);
            c_off = qs ? qs->Location : 0;
        }
        const TypePair st = IL_GetNodeType(s);
        if ((st.TypeCode & TYPECODE_KIND_MASK) == ATTR_KIND_STRING && st.Attribute == 0xFFFFFFFFu)
            SubError("長さ可変の文字型配列要素は展開できない");
        new_base = p ? IL_DetachNode(p) : nullptr;
        IL_DetachNode(base);
        IL_FreeTree(base);
    }
    if (!new_base)
        SubError("SUBSCRIPT_INDEXのベースがない");

    /* the scale */
    const int32_t used = IL_ListLength(list);
    int32_t scale = 0;
    /* an array member of a packed structure may lie at any byte: its
     * elements are reached by bytes, and the boundary says 1 */
    const bool packed = Sym_IsPacked1(a);
    if (opt_subscript_scale_index && !member_index && !packed) {
        const int32_t c = candidate_scale(s);
        if (c && dims_fixed_and_divisible(r, used, c))
            scale = c;
    }

    /* the check request */
    const bool check = stmt_check && a->Ident;
    ILNode* check_list = nullptr;
    if (check) {
        bool exempt = false;
        if (opt_subscript_fortran_subcheck && Sym_Kind(a) == KIND_PARAMETER && r->NumOfDims > 0) {
            const ArrayDimension& d1 = r->Dims[0];
            const bool lower_one = !(d1.Flags & 4) && d1.LowerBound == 1;
            const bool fixed_one = !(r->Flags & 2) && !(d1.Flags & 2) && d1.UpperBound == 1;
            const bool assumed = (d1.Flags & 2) && d1.UpperBound == 0;
            exempt = lower_one && (fixed_one || assumed);
        }
        if (!exempt)
            check_list = IL_CopyTree(list);
    }

    /* the linear index, nested to the right */
    std::vector<ILNode*> terms;
    int32_t k = 0;
    /* constant subscripts' displacement in bytes, summed before the 32-bit
     * index folds them */
    int64_t constant_bytes = 0;
    bool constant_subscripts = true;
    for (ILNode* e = IL_ListFirst(list); e; ++k) {
        ILNode* next = IL_NextElement(e);
        if (k >= r->NumOfDims)
            SubError("添字の数が次元数を超える");
        const ArrayDimension& d = r->Dims[k];
        ILNode* sub = as_index(IL_DetachNode(e));
        int32_t v = 0;
        if (!(d.Flags & 1) && const_value(sub, &v))
            constant_bytes += (int64_t)v * d.Multiplier;
        else
            constant_subscripts = false;
        ILNode* term;
        if (d.Flags & 1) {
            term = binary(IL_MUL, sub, id_of(reinterpret_cast<DictSymbol*>(d.Multiplier)));
        } else {
            const int64_t m = scale ? d.Multiplier / scale : d.Multiplier;
            term = m == 1 ? sub : binary(IL_MUL, sub, index_const(m));
        }
        terms.push_back(term);
        e = next;
    }
    if (terms.empty())
        SubError("線形化した添字式が空");
    if (constant_subscripts)
        displacement_word(s, constant_bytes);
    ILNode* index = terms.back();
    for (size_t i = terms.size() - 1; i-- > 0;)
        index = binary(IL_ADD, terms[i], index);
    if (member_index)
        index = binary(IL_ADD, as_index(member_index), index);

    new_base = fold_tree(new_base);
    index = fold_tree(index);
    const int64_t unit = scale ? scale : 1;
    if (opt_subscript_fold) {
        if (IL_Kind(new_base) != IL_CONST)
            c_off += take_constant(&new_base, false, true);
        c_off += (int64_t)take_constant(&index, true, true) * unit;
    }
    if (r->Flags & 1) {
        ILNode* origin = id_of(reinterpret_cast<DictSymbol*>(r->RelativeVirtualOrigin));
        if (index) {
            index = binary(IL_SUB, index, origin);
        } else {
            index = typed(IL_MINUS, index_type());
            set_op(index, 1, origin);
        }
    } else if (opt_subscript_fold) {
        c_off -= r->RelativeVirtualOrigin;
    } else {
        int32_t v = 0;
        bool moved = false;
        if (index && const_value(index, &v) && g) {
            const int64_t t = (int64_t)v * unit - r->RelativeVirtualOrigin + c_off;
            const int32_t cls = Sym_Class(g);
            /* A displacement that leaves the 32-bit range stays an index, which
             * LIL generation refuses at its statement. */
            const bool ok = t == (int32_t)t &&
                            (((cls == CLASS_EXTERN_DEF || cls == CLASS_EXTERN_DECL || cls == CLASS_FORMAL_EXTERN ||
                               cls == CLASS_STATIC) &&
                              t >= -4096) ||
                             (cls == CLASS_AUTO && t <= 0));
            if (ok) {
                c_off = t;
                IL_FreeTree(index);
                index = nullptr;
                moved = true;
            }
        }
        if (!moved && r->RelativeVirtualOrigin != 0) {
            if (scale && r->RelativeVirtualOrigin % scale != 0)
                SubError("SCALE_INDEX候補なのにRVOがShiftSizeで割れない");
            const int64_t origin = scale ? r->RelativeVirtualOrigin / scale : r->RelativeVirtualOrigin;
            index = index ? binary(IL_SUB, index, index_const(origin))
                          : [&] {
                                ILNode* m = typed(IL_MINUS, index_type());
                                set_op(m, 1, index_const(origin));
                                return m;
                            }();
        }
    }
    new_base = fold_tree(new_base);
    index = fold_tree(index);
    const int32_t base_const = IL_Kind(new_base) == IL_CONST ? 0 : take_constant(&new_base, false, opt_subscript_fold);
    const int32_t index_constant = take_constant(&index, true, opt_subscript_fold);

    ILNode* result;
    const TypePair st = IL_GetNodeType(s);
    if (!scale) {
        result = typed(IL_BYTE_INDEX, st);
        IL_SetWord32(result, SUBSCRIPT_WORD_OFFSET, displacement_word(s, c_off + base_const + index_constant));
        uint32_t align = 1;
        if (r->NumOfDims > 0 && !(r->Dims[0].Flags & 1)) {
            const int64_t m = r->Dims[0].Multiplier;
            align = m >= 8 ? 8 : m == 4 ? 4 : m == 2 ? 2 : 1;
        }
        uint32_t flags = (packed ? 1u : std::min(b, align)) & 0xFF;
        if (IL_Word32(s, 3) & 1)
            flags |= BYTE_INDEX_COALESCED;
        IL_SetWord32(result, SUBSCRIPT_WORD_FLAGS, (int32_t)flags);
    } else {
        result = typed(IL_SCALE_INDEX, st);
        IL_SetWord32(result, SUBSCRIPT_WORD_OFFSET,
                     displacement_word(s, c_off + base_const + (int64_t)index_constant * scale));
        IL_SetWord32(result, SUBSCRIPT_WORD_FLAGS, scale);
    }
    set_op(result, 1, new_base);
    set_op(result, 2, index);
    set_op(result, 3, x);
    IL_SwapNodes(s, result);
    IL_FreeTree(s);
    if (check_list) {
        std::string name(a->Ident->text, (size_t)a->Ident->length);
        auto* text = static_cast<char*>(AllocSectionMemZero(subscriptMem, (int32_t)name.size() + 1));
        std::copy(name.begin(), name.end(), text);
        SubscriptExpand_AddCheckRequest(r, text, check_list, result);
    }
    return result;
}

void fold_indirect(ILNode* n)
{
    ILNode* address = IL_Op(n, 1);
    if (!address)
        return;
    address = fold_tree(address);
    if (opt_subscript_fold && IL_Kind(address) != IL_CONST) {
        const int32_t c = take_constant(&address, false, true);
        IL_SetWord32(n, SUBSCRIPT_WORD_OFFSET, IL_Word32(n, SUBSCRIPT_WORD_OFFSET) + c);
    }
}

ILNode* expand_member(ILNode* n)
{
    ILNode* e = IL_Op(n, 1);
    ILNode* mid = IL_Op(n, 2);
    if (!e || !mid)
        SubError("MEMBERが壊れている");
    if (IL_Kind(mid) != IL_ID)
        SubError("MEMBERのメンバがIDでない");
    DictSymbol* m = IL_WordPtr<DictSymbol>(mid, IL_WORD_SYMBOL);
    const TypePair mt = Dict_GetSymbolType(&m->Attribute);
    const TypePair nt = IL_GetNodeType(n);
    /* the member's type, with the mark of a conversion that MIL generation
     * deleted above it (a long long read for its low word) */
    IL_SetNodeType(e, mt.Attribute, mt.TypeCode | (nt.TypeCode & TYPECODE_CAST_IS_DELETED));
    /* A member of an element of an array member Y counts its Location from
     * the outermost aggregate, as Y does: the element's own offset is that
     * Location less Y's.  The front end may name instead the member of the
     * element's structure type, whose Location already counts from the
     * element: it is taken as it stands. */
    int64_t d = 0;
    if (IL_Kind(e) == IL_BYTE_INDEX && IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) == IL_ARRAY_BASE) {
        const DictSymbol* y = IL_WordPtr<DictSymbol>(IL_Op(e, 1), IL_WORD_SYMBOL);
        if (y && is_member(y) && m->Parent == y) {
            d = y->Location;
            if (Sym_SectionKind(y) != SK_NO_LOCATION)
                d -= outermost(y)->Location;
        }
    }
    const bool bitfield = Sym_Is(m, TI_IS_BIT_FIELD) && (mt.TypeCode & TYPECODE_KIND_MASK) == ATTR_KIND_INTEGER;
    const int32_t ek = IL_Kind(e);
    if (!bitfield && ek != IL_TEMP && ek != IL_ID) {
        if (ek != IL_BYTE_INDEX)
            SubError("MEMBERのベースの種類が不正");
        IL_SetWord32(e, SUBSCRIPT_WORD_OFFSET,
                     displacement_word(n, (int64_t)IL_Word32(e, SUBSCRIPT_WORD_OFFSET) + m->Location - d));
        /* a member of a packed structure may lie at any byte whatever its
         * type's alignment: the boundary says 1, which the LIL generator
         * reads as the packed mark where the base is a pointer */
        const uint32_t boundary = Sym_IsPacked1(m) ? 1u : m->Boundary & 0xFF;
        IL_SetWord32(e, SUBSCRIPT_WORD_FLAGS, (IL_Word32(e, SUBSCRIPT_WORD_FLAGS) & ~0xFF) | (int32_t)boundary);
        ILNode* info = IL_Op(n, 3) ? IL_DetachNode(IL_Op(n, 3)) : nullptr;
        if (info) {
            ILNode* old = IL_Op(e, 3) ? IL_DetachNode(IL_Op(e, 3)) : nullptr;
            if (old && opt_aflow_execute) {
                Inherit_SNF_Vector_Of_Node(old, info);
                Adjust_SNF_Vector_Offset(info, 1, m->Location, m->ByteOrBitSize);
            }
            if (old)
                IL_FreeTree(old);
            set_op(e, 3, info);
        }
        IL_DetachNode(e);
        IL_SwapNodes(n, e);
        IL_FreeTree(n);
        return e;
    }
    ILNode* ind = typed(IL_INDIRECT, nt);
    ILNode* addr = new_node(IL_ADDRESS);
    uint32_t pattr = 0;
    const int32_t pkind = Attr_FromAttrCode(&pattr, ATTR_POINTER);
    IL_SetNodeType(addr, pattr, (uint32_t)pkind | TYPECODE_IS_POINTER);
    set_op(addr, 1, IL_DetachNode(e));
    set_op(ind, 1, addr);
    set_op(ind, 2, IL_DetachNode(mid));
    if (IL_Op(n, 3))
        set_op(ind, 3, IL_DetachNode(IL_Op(n, 3)));
    IL_SetWord32(ind, SUBSCRIPT_WORD_OFFSET, (int32_t)-d);
    IL_SwapNodes(n, ind);
    IL_FreeTree(n);
    return ind;
}

void walk(ILNode* n)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_STMT_HEAD) {
        last_expanded = nullptr;
        stmt_check = opt_subscript_subcheck && IL_Word32(n, IL_WORD_MIL_STMT_FLAG) != 0;
    }
    if (IL_Shape(n) != IL_SHAPE_NONE && !IL_HasWalkableShape(n))
        SubError("ILツリーの形が不正");
    IL_ForEachChild(n, [](ILNode* c) { walk(c); });
    switch (kind) {
    case IL_INDIRECT:
        fold_indirect(n);
        last_expanded = n;
        break;
    case IL_MEMBER: last_expanded = expand_member(n); break;
    case IL_SUBSCRIPT_INDEX:
        last_expanded = expand_subscript(n);
        if (scope_mode && stmt_check) {
            CflowUpdateScope(1);
            Register_RefPoints_Of_Tree(last_expanded);
        }
        break;
    case IL_STMT_HEAD:
        if (scope_mode && last_expanded) {
            if (stmt_check)
                CflowUpdateScope(1);
            Register_RefPoints_Of_Tree(n);
        }
        break;
    default: break;
    }
}

/* Walks a tree that is no statement: its root may be replaced. */
ILNode* walk_root(ILNode* root)
{
    if (!root)
        return root;
    ILNode* holder = new_node(IL_ADDRESS);
    set_op(holder, 1, root);
    walk(root);
    ILNode* now = IL_DetachNode(IL_Op(holder, 1));
    if (!init_mode)
        IL_FreeNode(holder);
    return now;
}

void dump_function(const char* stem, bool with_scope)
{
    std::string name = std::string(stem) + Function_Name(current_function);
    if (with_scope)
        name += "_" + std::to_string(current_scope_no);
    if (FILE* f = std::fopen(name.c_str(), "w")) {
        Hopt_DumpFunction(f, current_function);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(name.c_str(), "a")) {
        BBlock_DumpChain(f, current_function);
        std::fclose(f);
    }
}

void set_index_type() { index_code = opt_subscript_mode64Bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

void run(bool in_scope)
{
    if (!current_function)
        return;
    scope_mode = in_scope;
    init_mode = false;
    last_expanded = nullptr;
    if (opt_subscript_predump)
        dump_function("dump_pre_subscript.", in_scope);
    if (opt_subscript_predump || opt_subscript_postdump)
        std::fprintf(stderr, "** SubscriptExpand Start **\n");
    if (opt_subscript_mil_predump) {
        std::printf("\n<<SubscriptExpand MIL PreDump>>\n");
        std::fflush(stdout);
        MDUMP_DumpFunction(current_function);
    }
    CreateMemSection(&subscriptMem, "&subscriptMem");
    HashTable* element_symbols = HashCreate(100, subscriptMem);
    (void)element_symbols;
    set_index_type();
    std::vector<BBlock*> order;
    if (in_scope) {
        CflowUpdateScope(1);
        for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b && order.size() < 10000000;
             b = b->Ext ? b->Ext->DFN_Next : nullptr)
            order.push_back(b);
    } else {
        for (BBlock* b : IL_SequenceBlocks(current_function)) order.push_back(b);
    }
    for (BBlock* b : order)
        if (b->Stmt)
            walk(b->Stmt);
    if (opt_subscript_subcheck)
        SubscriptExpand_MakeAllSubchecks();
    if (in_scope) {
        CflowUpdateScope(57);
        RegisterRefBlock();
    }
    DeleteMemSection(subscriptMem);
    subscriptMem = nullptr;
    if (opt_subscript_postdump)
        dump_function("dump_post_subscript.", in_scope);
    if (opt_subscript_predump || opt_subscript_postdump)
        std::fprintf(stderr, "** SubscriptExpand End **\n");
    if (opt_subscript_mil_postdump) {
        std::printf("\n<<SubscriptExpand MIL PostDump>>\n");
        std::fflush(stdout);
        MDUMP_DumpFunction(current_function);
    }
    scope_mode = false;
}

void init_symbols(DictSymbol* first, int depth)
{
    for (DictSymbol* s = first; s && depth < 1000; s = s->Next) {
        if (Sym_Is(s, TI_HAS_INIT_VALUE) && s->Init_IL_Tree && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL))
            s->Init_IL_Tree = walk_root(static_cast<ILNode*>(s->Init_IL_Tree));
        if (Sym_Is(s, TI_IS_STRUCT) && Sym_Kind(s) != KIND_FUNCTION && Sym_Kind(s) != KIND_DEFINED)
            init_symbols(s->MemberList, depth + 1);
    }
}

void init_dicts(FunctionRecord* f, int depth)
{
    for (; f && depth < 1000; f = f->NextDecl) {
        for (DictSymbol* list : {f->StaticSymbolList, f->StaticInitSymbolList, f->ExternSymbolList,
                                 f->AutoSymbolList})
            init_symbols(list, 0);
        init_dicts(f->FirstNested, depth + 1);
    }
}

} // namespace

void SubscriptExpand(void) { run(false); }

void SubscriptExpandInScope(void) { run(true); }

void SubscriptExpandInit(void)
{
    SubscriptExpand_ResetUnit();
    set_index_type();
    init_mode = true;
    scope_mode = false;
    stmt_check = false;
    init_dicts(unit_root, 0);
    if (UnitDict* u = Dict_CurrentUnit)
        for (Csym* list : {u->aggregate_csym_chain, u->string_csym_chain})
            for (Csym* c = list; c; c = c->Next)
                if (c->Init_IL_Tree)
                    c->Init_IL_Tree = walk_root(static_cast<ILNode*>(c->Init_IL_Tree));
    init_mode = false;
}
