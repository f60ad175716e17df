/*
 * Conversion of MIL expressions into region expressions.
 */
#include "IP_AFLOW/ipa_convert.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_FRAME/fw_common.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "Option/kx_option.h"

namespace ipa {

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_convert", line, 1, text, nullptr); }

int substitution_mode; /* 0 substitute, 1 no substitution */
int forcing;
/* the Objects whose definitions are being converted: a definition that
 * reaches its own Object (x = x + 1) gives no value */
std::vector<Object*> in_conversion;

ILNode* statement_of(ILNode* leaf)
{
    ILNode* p = IL_Parent(leaf);
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD) p = IL_Parent(p);
    return p;
}

exp* constant_of(const ILNode* node)
{
    int64_t v = 0;
    if (!Hopt_GetIntConstValue(node, &v) || v < INT32_MIN || v > INT32_MAX) return nullptr;
    return ar_exp_newcnst(static_cast<int32_t>(v));
}

bool converting(const Object* o) { return std::find(in_conversion.begin(), in_conversion.end(), o) != in_conversion.end(); }

/* Nothing in the function writes the Object: its value is the same at
 * every point. */
bool never_written(const Object* o)
{
    for (RefBlock* b = o->RefBlocks; b; b = b->NextRefBlockOfObject) {
        if (b->RefBlockFlags & RBF_RefPointIsOmitted) return false;
        for (ILNode* n = b->FirstRefPoint; n; n = RP(n)->NextRef)
            if (RP_IsDef(RP(n))) return false;
    }
    return true;
}

bool is_variable_leaf(int k) { return k == IL_ID || k == IL_TEMP || k == IL_OPT_ID || k == IL_OPT_TEMP; }

/* A variable that holds a value before the function's first statement:
 * its single definition is not its only value. */
bool valued_at_entry(const Object* o)
{
    return o->IP_Object || Obj_Is(o, OF_IsParameter) || Obj_Is(o, OF_IsGlobalObject) ||
           Obj_Is(o, OF_IsStaticInFunction);
}

/* A definition's value may stand for the variable at a later use only when
 * each variable it reads holds the same value at the use as at the
 * definition (k = n + 1; n = 5; a[k] is not a[n + 1]).  Without an order
 * of the references on the paths between the two, that holds for a
 * variable nothing writes, and for a compiler's temporary whose single
 * definition is itself such a value (it has no other value to be read). */
bool reads_only_fixed_values(const ILNode* value)
{
    return !IL_AnyNode(value, [](const ILNode* n) {
        if (!is_variable_leaf(IL_Kind(n))) return false;
        Object* o = Get_Object_Of_Node(n);
        if (!o || never_written(o)) return false;
        if (valued_at_entry(o) || converting(o)) return true;
        ILNode* def = IPA_Find_Single_Def(o);
        if (!def) return true;
        in_conversion.push_back(o);
        const bool fixed = reads_only_fixed_values(IL_Op(statement_of(def), 2));
        in_conversion.pop_back();
        return !fixed;
    });
}

exp* variable(ILNode* node)
{
    Object* o = Get_Object_Of_Node(node);
    if (!o) return nullptr;
    void* r = o->IP_Object;
    if ((!r || forcing) && !converting(o)) {
        ILNode* def = IPA_Find_Single_Def(o);
        if (def && reads_only_fixed_values(IL_Op(statement_of(def), 2))) {
            in_conversion.push_back(o);
            exp* v = IPA_MIL_To_Exp(IL_Op(statement_of(def), 2));
            in_conversion.pop_back();
            if (v) return v;
        }
    }
    if (r && IPA_Object_Info_Of(r)) return ar_exp_newid(1, r);
    return nullptr;
}

exp* both(int tcode, ILNode* a, ILNode* b)
{
    exp* l = IPA_MIL_To_Exp(a);
    exp* r = IPA_MIL_To_Exp(b);
    if (l && r) return ar_exp_newbin(tcode, 1, l, r);
    ar_exp_del0ref(l);
    ar_exp_del0ref(r);
    return nullptr;
}

} // namespace

int IPA_MIL_Code_To_Tcode(int mil_kind)
{
    switch (mil_kind) {
    case IL_ADD: return T_ADD;
    case IL_SUB: return T_SUB;
    case IL_MINUS:
    case IL_MUL: return T_MUL;
    case IL_DIV: return T_DIV;
    case IL_MOD: return T_MOD;
    case IL_MAX: return T_MAX;
    case IL_MIN: return T_MIN;
    case IL_CONST: return T_CNST;
    case IL_ID:
    case IL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_TEMP: return T_ID;
    case IL_SUBSCRIPT_INDEX: return T_HINDX;
    default: fail(__LINE__, "invalid mil_node_code");
    }
}

int IPA_Tcode_To_MIL_Code(int tcode)
{
    switch (tcode) {
    case T_CNST: return IL_CONST;
    case T_ID: return IL_OPT_ID;
    case T_ADD:
    case T_ADDN: return IL_ADD;
    case T_SUB: return IL_SUB;
    case T_MUL:
    case T_MULN: return IL_MUL;
    case T_DIV: return IL_DIV;
    case T_MOD: return IL_MOD;
    case T_MAX:
    case T_MAXN: return IL_MAX;
    case T_MIN:
    case T_MINN: return IL_MIN;
    case T_HINDX: return IL_SUBSCRIPT_INDEX;
    default: fail(__LINE__, "invalid ipa_node_code");
    }
}

exp* IPA_MIL_To_Exp(ILNode* node)
{
    if (!node) return nullptr;
    switch (const int k = IL_Kind(node)) {
    case IL_LSHIFT: {
        /* a shift by a known count is a product; 2 to the 31 has no
         * positive 32-bit form */
        int64_t c = 0;
        if (!Hopt_GetIntConstValue(IL_Op(node, 2), &c) || c < 0 || c % 32 == 31) return nullptr;
        exp* l = IPA_MIL_To_Exp(IL_Op(node, 1));
        return l ? ar_exp_newbin(T_MUL, 1, l, ar_exp_newcnst(static_cast<int32_t>(1) << (c % 32))) : nullptr;
    }
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV:
    case IL_MOD:
    case IL_MAX:
    case IL_MIN: return both(IPA_MIL_Code_To_Tcode(k), IL_Op(node, 1), IL_Op(node, 2));
    case IL_MINUS: {
        exp* x = IPA_MIL_To_Exp(IL_Op(node, 1));
        return x ? ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(-1), x) : nullptr;
    }
    case IL_CONST: return constant_of(node);
    case IL_ID:
    case IL_TEMP: return substitution_mode ? nullptr : variable(node);
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        if (!substitution_mode) return variable(node);
        /* the leaf's own variable, never its definition: the trees
         * converted so are the data flow's kept copies, whose leaves hold
         * the interprocedural record itself */
        void* r = IPD_IP_Object_Of_Node(node);
        return r && IPA_Object_Info_Of(r) ? ar_exp_newid(1, r) : nullptr;
    }
    default: return nullptr;
    }
}

exp* IPA_Convert_MIL_Exp(ILNode* node)
{
    substitution_mode = 0;
    exp* e = IPA_MIL_To_Exp(node);
    ar_exp_normal_inplace(&e);
    return e;
}

exp* IPA_Convert_MIL_Exp_Raw(ILNode* node)
{
    substitution_mode = 1;
    exp* e = IPA_MIL_To_Exp(node);
    substitution_mode = 0;
    return e;
}

exp* IPA_Convert_MIL_Exp_Forced(ILNode* node)
{
    forcing = 1;
    exp* e = IPA_Convert_MIL_Exp(node);
    forcing = 0;
    return e;
}

ILNode* IPA_Find_Single_Def(Object* object)
{
    /* one definition in all the chains: an earlier update (x += 1) or a
     * partial or aliased store changes the value as surely as a later one */
    ILNode* def = nullptr;
    for (RefBlock* b = object->RefBlocks; b; b = b->NextRefBlockOfObject) {
        if (b->RefBlockFlags & RBF_RefPointIsOmitted) return nullptr;
        for (ILNode* n = b->FirstRefPoint; n; n = RP(n)->NextRef) {
            const RefPoint* p = RP(n);
            if (!RP_IsDef(p)) continue;
            if (def || RP_Kind(p) != REF_DEFINE || RP_Type(p) != TRUE_REF) return nullptr;
            def = n;
        }
    }
    if (!def) return nullptr;
    ILNode* s = statement_of(def);
    return s && IL_Kind(s) == IL_ASSIGN && IL_Op(s, 1) == def ? def : nullptr;
}

exp* IPA_Convert_Defined_Value(Object* object)
{
    /* MAX(n, 0) stays a maximum: n may be negative */
    ILNode* def = IPA_Find_Single_Def(object);
    if (!def || !reads_only_fixed_values(IL_Op(statement_of(def), 2))) return nullptr;
    return IPA_Convert_MIL_Exp_Forced(IL_Op(statement_of(def), 2));
}

exp* IPA_Make_Hindx_Of_Subscript(ILNode* node, void* ip_object)
{
    if (!node || IL_Kind(node) != IL_SUBSCRIPT_INDEX) fail(__LINE__, "入力ノードがSUBSCRIPT_INDEXでない。");
    if (!IPA_Object_Info_Of(ip_object)) return nullptr;
    ar_listdesc args;
    ILNode* list = IL_Op(node, 2);
    const bool is_list = IL_IsList(list);
    for (ILNode* e = is_list ? IL_ListFirst(list) : list; e; e = is_list ? IL_NextElement(e) : nullptr) {
        substitution_mode = 0;
        exp* a = IPA_MIL_To_Exp(e);
        ar_exp_normal_inplace(&a);
        ar_list_append(args, a);
    }
    return ar_exp_newhindx(1, ip_object, args);
}

exp* IPA_Make_Hindx_Of_Whole_Object(void* ip_object)
{
    ar_listdesc args;
    const IPA_Object_Info* info = IPA_Object_Info_Of(ip_object);
    for (ar_cell* c = info ? info->ldimrlus : nullptr; c; c = c->next) ar_list_append(args, nullptr);
    return ar_exp_newhindx(1, ip_object, args);
}

rgnwid* IPA_Hindx_To_Rgnwid(exp* hindx)
{
    void* object = hindx->lvdictp;
    const IPA_Object_Info* info = IPA_Object_Info_Of(object);
    ar_cell* dims = info && info->ldimrlus ? info->ldimrlus : gunkrlulist;
    /* subscripts that do not match the declaration (an array seen through
     * another shape) say nothing about which elements: the whole object */
    if (info && info->ldimrlus && hindx->wnargs != info->wndims) {
        ar_exp_del0ref(hindx);
        hindx = IPA_Make_Hindx_Of_Whole_Object(object);
    }
    ar_listdesc ranges;
    for (ar_cell* c = hindx->larglist; c; c = c->next) {
        exp* a = static_cast<exp*>(c->elem);
        ar_list_append(ranges, ar_rlu_new(0, a, a));
    }
    rgn* made = ar_rgn_new(ar_rgn_flags(ranges, ranges), ranges, ranges.lhead);
    ar_hold(made);
    gdimrlulist = dims;
    rgn* normal = ar_rgn_norm(made);
    gdimrlulist = gunkrlulist;
    ar_listdesc one;
    ar_list_append(one, normal);
    const uint16_t f = ar_list_flags(one.lhead);
    rgnwid* w = ar_rgnwid_new(f, object, ar_rgnexp_new(f, one));
    ar_release(made);
    ar_rgn_del0ref(made);
    ar_exp_del0ref(hindx);
    return w;
}

rgnwid* IPA_Ref_To_Rgnwid(ILNode* leaf, void* ip_object)
{
    /* the base or the access's own reference names the element; a leaf
     * among the subscripts is another variable */
    ILNode* p = leaf ? IL_ParentThroughLinks(leaf) : nullptr;
    if (p && IL_Kind(p) == IL_SUBSCRIPT_INDEX) {
        ILNode* below = leaf;
        while (IL_Parent(below) != p) below = IL_Parent(below);
        if (below != IL_Op(p, 2))
            if (exp* h = IPA_Make_Hindx_Of_Subscript(p, ip_object)) return IPA_Hindx_To_Rgnwid(h);
    }
    return IPA_Hindx_To_Rgnwid(IPA_Make_Hindx_Of_Whole_Object(ip_object));
}

rgnset* IPA_Ref_To_Rgnset(ILNode* leaf, void* ip_object) { return ar_rgnset_new1(IPA_Ref_To_Rgnwid(leaf, ip_object)); }

namespace {
exp* fixed_bound(intptr_t v)
{
    return v < INT32_MIN || v > INT32_MAX ? nullptr : ar_exp_newcnst(static_cast<int32_t>(v));
}
} // namespace

exp* IPA_Convert_Bound(DictSymbol* symbol)
{
    if (!symbol) return nullptr;
    Object* o = Get_Object_Of_Symbol(symbol);
    return o ? IPA_Convert_Defined_Value(o) : nullptr;
}

rlu* IPA_Get_Dimension_Rlu(int k, const ArrayDict* array)
{
    const ArrayDimension& d = array->Dims[k - 1];
    const bool upper_symbol = d.Flags & 2, lower_symbol = d.Flags & 4;
    exp* lower = lower_symbol ? IPA_Convert_Bound(reinterpret_cast<DictSymbol*>(d.LowerBound)) : fixed_bound(d.LowerBound);
    exp* upper = upper_symbol ? IPA_Convert_Bound(reinterpret_cast<DictSymbol*>(d.UpperBound)) : fixed_bound(d.UpperBound);
    if (!lower_symbol && !upper_symbol && lower && upper && d.LowerBound == d.UpperBound) {
        /* one element in the first dimension is the mark of an array of
         * undetermined length */
        if (k == 1) {
            ar_exp_del0ref(upper);
            return ar_rlu_new(0x1B8, lower, nullptr);
        }
        return ar_rlu_new(0x1F8, lower, upper);
    }
    return ar_rlu_new(0x1B8, lower, upper);
}

ar_cell* IPA_Get_Dimension_Rlus(Object* object)
{
    DictSymbol* s = object->Symbol;
    if (!s) fail(__LINE__, "array_symbol == NULL");
    if (!s->Array) fail(__LINE__, "not array object");
    ar_listdesc d;
    for (int k = 1; k <= s->Array->NumOfDims; ++k) ar_list_append(d, IPA_Get_Dimension_Rlu(k, s->Array));
    return d.lhead;
}

void IPA_Setup_IPA_Object_Info_Of_All_Objects()
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        auto* r = static_cast<IP_Object*>(o->IP_Object);
        if (!r || IPA_Object_Info_Of(r)) continue;
        /* a variable the compiler made (a copy, a temporary result) takes
         * part only when asked for; without it its references give no
         * regions, which every reader takes as unknown */
        if (!opt_ip_aflow_analyze_compgen && !IPD_Is_User_Object(o)) continue;
        const int32_t t = Attr_CodeOfType(o->Type);
        /* an array's type word says only that it is an array (its element
         * kind is not kept with it): every array that is not one of
         * structures takes part */
        const bool plain_array = o->Kind == OBJ_ARRAY && (o->Type.TypeCode & TYPECODE_IS_ARRAY) &&
                                 !(o->Type.TypeCode & (TYPECODE_IS_STRUCTURE | TYPECODE_IS_POINTER)) &&
                                 Attr_KindOfType(o->Type) == ATTR_KIND_VOID;
        const bool integer = t >= 1 && t <= 7;
        const bool floating = t == ATTR_FLOAT_4 || t == ATTR_FLOAT_8 || t == ATTR_FLOAT_16 || t == ATTR_COMPLEX_8 ||
                              t == ATTR_COMPLEX_16 || t == ATTR_COMPLEX_32;
        /* an array without declared dimensions (a literal's storage, an
         * array seen through a member) does not take part */
        const bool declared = o->Symbol && o->Symbol->Array;
        if (o->Kind == OBJ_ARRAY && declared && (integer || floating || plain_array))
            IPA_New_Object_Info(r, IPA_Get_Dimension_Rlus(o));
        else if ((o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY) && integer)
            IPA_New_Object_Info(r, nullptr);
    }
    if (!opt_ip_aflow_dump_array_dcl) return;
    std::fputs("\n\n@@@ IPA_Setup_IPA_Object_Info_Of_All_Objects @@@\n\n", ar_out);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const IPA_Object_Info* info = o->Kind == OBJ_ARRAY ? IPA_Object_Info_Of(o->IP_Object) : nullptr;
        if (!info) continue;
        std::fputs("      DIMENSION ", ar_out);
        ar_rlulist_print(Dflow_Name_Of_Sym_Entry(o->Symbol), info->ldimrlus);
        std::fputc('\n', ar_out);
    }
    std::fputs("\n", ar_out);
}

} // namespace ipa

namespace ipa {

namespace {

/* whether the value is one of the integer type's (a pointer takes none:
 * its arithmetic is not the integers') */
bool fits_type(int64_t value, int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: return value >= -128 && value <= 127;
    case ATTR_UNSIGNED_INT_1: return value >= 0 && value <= 255;
    case ATTR_SIGNED_INT_2: return value >= -32768 && value <= 32767;
    case ATTR_UNSIGNED_INT_2: return value >= 0 && value <= 65535;
    case ATTR_SIGNED_INT_4: return value >= INT32_MIN && value <= INT32_MAX;
    case ATTR_UNSIGNED_INT_4: return value >= 0 && value <= UINT32_MAX;
    default: return false;
    }
}

void discard_tree(ILNode* tree);

/* coef * node, the constant of the node's own type; null (the node freed)
 * when the coefficient is not one of the type's values */
ILNode* with_coefficient(int32_t coef, ILNode* node)
{
    if (coef == 1) return node;
    const int32_t code = Hopt_NodeAttrCode(node);
    if (!fits_type(coef, code)) {
        discard_tree(node);
        return nullptr;
    }
    return Hopt_MakeBinaryNode(IL_MUL, Par_MakeIntConstNode(coef, code), node);
}

/* A tree built here and not used: its new references leave the chains of
 * their Objects before the nodes go, or a later reference would be linked
 * through a freed node. */
void discard_tree(ILNode* tree)
{
    IL_DetachNode(tree);
    IL_VisitPostOrder(tree, [](ILNode* n) {
        if ((IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n)) {
            Remove_Dangling_RefPoint(n);
            Free_RefPoint_Record(n);
        }
    });
    IL_FreeTree(tree);
}

void walk_opt_vars(ILNode* n, const std::function<void(ILNode*)>& f)
{
    if (!n) return;
    const int k = IL_Kind(n);
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) {
        f(n);
        return;
    }
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "ILツリーが壊れている");
    IL_ForEachChild(n, [&f](ILNode* child) { walk_opt_vars(child, f); });
}

} // namespace

ILNode* IPA_Exp_To_MIL(exp* e)
{
    if (!e) return nullptr;
    switch (e->tcode) {
    case T_CNST: return Par_MakeIntConstNode(e->wcoef, ATTR_SIGNED_INT_4);
    case T_ID: {
        Object* o = static_cast<IP_Object*>(e->lvdictp)->DflowObject;
        if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)) fail(__LINE__, "ObjectのKindが不正");
        return with_coefficient(e->wcoef, Make_Ref_Node_Of_Object(o, REF_USE));
    }
    case T_ADD:
    case T_SUB:
    case T_MUL:
    case T_DIV:
    case T_MOD:
    case T_MAX:
    case T_MIN: {
        ILNode* l = IPA_Exp_To_MIL(e->lexp1);
        ILNode* r = IPA_Exp_To_MIL(e->lexp2);
        /* the operands of one node are of one type: a constant takes the
         * variable side's (a variable narrower than int, say); operands of
         * two variable types have no tree without conversions */
        if (l && r && Hopt_NodeAttrCode(l) != Hopt_NodeAttrCode(r)) {
            const int32_t lc = Hopt_NodeAttrCode(l), rc = Hopt_NodeAttrCode(r);
            if (e->lexp2->tcode == T_CNST && fits_type(e->lexp2->wcoef, lc)) {
                discard_tree(r);
                r = Par_MakeIntConstNode(e->lexp2->wcoef, lc);
            } else if (e->lexp1->tcode == T_CNST && fits_type(e->lexp1->wcoef, rc)) {
                discard_tree(l);
                l = Par_MakeIntConstNode(e->lexp1->wcoef, rc);
            } else {
                discard_tree(l);
                discard_tree(r);
                return nullptr;
            }
        }
        if (!l || !r) {
            if (l) discard_tree(l);
            if (r) discard_tree(r);
            return nullptr;
        }
        return with_coefficient(e->wcoef, Hopt_MakeBinaryNode(IPA_Tcode_To_MIL_Code(e->tcode), l, r));
    }
    case T_HINDX:
    case T_RCNST: return nullptr;
    default: fail(__LINE__, "IPAノードコードが不正");
    }
}

void IPA_Free_MIL_Tree(ILNode* tree)
{
    if (tree) discard_tree(tree);
}

ILNode* IPA_MIL_Of(exp* e)
{
    if (!e) return nullptr;
    ar_hold(e);
    exp* two = ar_exp_inverse(e);
    ar_hold(two);
    ILNode* tree = IPA_Exp_To_MIL(two);
    ar_release(two);
    if (two != e) ar_exp_del0ref(two);
    ar_release(e);
    return tree;
}

asgn* IPA_Get_Scalar_Asgn(ILNode* statement)
{
    if (!statement || IL_Kind(statement) != IL_ASSIGN) return nullptr;
    ILNode* left = IL_Op(statement, 1);
    if (!left || (IL_Kind(left) != IL_OPT_ID && IL_Kind(left) != IL_OPT_TEMP)) return nullptr;
    Object* o = Get_Object_Of_Node(left);
    auto* r = o ? static_cast<IP_Object*>(o->IP_Object) : nullptr;
    if (!r || (r->Flags & IPO_IsArray) || !IPA_Object_Info_Of(r)) return nullptr;
    exp* v = IPA_Convert_MIL_Exp(IL_Op(statement, 2));
    return v ? ar_asgn_new(0, r, v, nullptr, nullptr) : nullptr;
}

void IPA_Walk_Opt_Vars(ILNode* tree, const std::function<void(ILNode*)>& f) { walk_opt_vars(tree, f); }

exp* IPA_Make_Hindx_Of_Array_Object(Object* object)
{
    DictSymbol* s = object->Symbol;
    if (!s) fail(__LINE__, "array_symbol == NULL");
    if (!s->Array) fail(__LINE__, "not array object");
    if (!object->IP_Object) fail(__LINE__, "ip_object == NULL");
    ar_listdesc args;
    for (int k = 0; k < s->Array->NumOfDims; ++k) ar_list_append(args, nullptr);
    return ar_exp_newhindx(1, object->IP_Object, args);
}

namespace {
rgnset* entry_reuse;
}

void IPA_Set_Entry_Reuse(rgnset* reuse) { entry_reuse = reuse; }

rgnset* IPA_Get_Array_Objects_Rgnset()
{
    rgnset* result = gemptyrgnset;
    ar_hold(result);
    if (!IPD_Current_Proc || !IPD_Current_Proc->is_main) {
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            auto* r = static_cast<IP_Object*>(o->IP_Object);
            if (!r || !IPA_Object_Info_Of(r) || !(r->Flags & IPO_IsArray)) continue;
            if (r->Key.Scope == IPD_SCOPE_PROC &&
                (r->Key.Location == IPD_LOC_STACK || r->Key.Location == IPD_LOC_REGISTER))
                continue;
            /* a function's own static array is seen again only by its
             * next call, which sees what the procedure reads before it
             * writes; without those reads at hand, the whole declared
             * extent */
            const bool own_static = r->Key.Scope == IPD_SCOPE_PROC && r->Key.Location == IPD_LOC_STATIC;
            rgnwid* w;
            if (own_static && entry_reuse) {
                /* none read first: nothing of it outlives the call */
                w = IPA_Region_Of_Object(entry_reuse, o);
                if (!w) continue;
            } else {
                w = IPA_Hindx_To_Rgnwid(IPA_Make_Hindx_Of_Array_Object(o));
            }
            rgnset* one = ar_rgnset_new1(w);
            ar_hold(one);
            ar_adds_to(&result, one);
            ar_release(one);
            ar_rgnset_del0ref(one);
        }
    }
    ar_release(result);
    return result;
}

} // namespace ipa
