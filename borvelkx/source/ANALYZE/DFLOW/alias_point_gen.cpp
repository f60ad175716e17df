/*
 * What a pointer-setting statement gives the pointer it sets, in the terms
 * of the points-to dumps: the effects ("PointGen") of an assignment, each an
 * Object pointed to or copied from, the kinds of other targets (unknown,
 * heap, any global, a constant address, an offset from a pointer, a
 * function), and whether the pointer takes another pointer's targets
 * (pointer_assign), an address or a fresh value (address_assign) or
 * something untraceable (other_def).
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "ANALYZE/DFLOW/alias_level2.h"
#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

enum : uint32_t {
    PK_OBJECT = 1u, PK_UNKNOWN = 2u, PK_INVISIBLE = 4u, PK_HEAP = 8u, PK_ANY_GLOBAL = 16u, PK_CONST = 32u,
    PK_SUBSCRIPTED = 64u, PK_FUNCTION = 128u
};

using level2::pointer_typed;

bool calls_one_of(char** list, const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    const DictSymbol* s = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    return Dflow_SymbolNamedIn(list, s);
}

/* The Object a node references: its own, or that of the reference an
 * access through a pointer carries as its third operand. */
Object* referenced_object(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Object* o = Get_Object_Of_Ref_Or_Name(n))
        return o;
    if (IL_Shape(n) == IL_SHAPE_TERNARY && IL_Op(n, 3))
        return Get_Object_Of_Ref_Or_Name(IL_Op(n, 3));
    return nullptr;
}

} // namespace

/* An effect names its Object only under the object bit: one without the
 * bit would be applied as a kind while it carries an Object. */
void new_Point_Gen(std::vector<PointGen>& out, Object* pointer, uint32_t kinds, Object* object, int32_t gen)
{
    if (object && !(kinds & PK_OBJECT))
        DFLOW_ERROR("objectにゴミが入っている");
    if (!pointer)
        DFLOW_ERROR("ポインタがNULL");
    out.push_back(PointGen{pointer, (kinds & PK_OBJECT) ? object : nullptr, kinds, gen});
}

int is_Null_Const(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_CONST)
        DFLOW_ERROR("CONSTノードでない");
    if (Is_Memory_Constant(n))
        return 0;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE)
        return 0;
    const int32_t code = Csym_AttrCode(c);
    if ((code == ATTR_SIGNED_INT_4 || code == ATTR_UNSIGNED_INT_4 || code == ATTR_POINTER) && Csym_Low(c) == 0)
        return 1;
    return opt_dflow_mode64bit && (code == ATTR_POINTER || code == ATTR_SIGNED_INT_8) && Csym_Low(c) == 0 &&
           Csym_High(c) == 0;
}

std::vector<PointGen> Point_Gens_Of_Assign(const ILNode* assign)
{
    std::vector<PointGen> out;
    Object* p = Get_Object_Of_Ref_Or_Name(IL_Op(assign, 1));
    if (!p) {
        /* a store through a pointer: the pointers it may set are those
         * whose address was taken, which the address's own effect made
         * unknown */
        if (!referenced_object(IL_Op(assign, 1)))
            DFLOW_ERROR("ポインタがわからない");
        return out;
    }
    const ILNode* r = IL_Op(assign, 2);
    uint32_t kinds = 0;
    for (;;) {
        if (!r)
            DFLOW_ERROR("ループ内でリターンしてない");
        switch (IL_Kind(r)) {
        case IL_ADD:
        case IL_SUB: {
            kinds |= PK_SUBSCRIPTED;
            const ILNode* a = IL_Op(r, 1);
            const ILNode* b = IL_Op(r, 2);
            if (pointer_typed(a) == pointer_typed(b)) {
                new_Point_Gen(out, p, kinds | PK_UNKNOWN, nullptr, PG_OTHER_DEF);
                return out;
            }
            r = pointer_typed(a) ? a : b;
            continue;
        }
        case IL_CONV:
        case IL_TYPE_CAST:
            if (pointer_typed(r)) {
                r = IL_Op(r, 1);
                continue;
            }
            break;
        case IL_ADDRESS: {
            const ILNode* x = IL_Op(r, 1);
            if (x && IL_Kind(x) == IL_SUBSTR)
                x = IL_Op(x, 1);
            Object* o = Get_Object_Of_Ref_Or_Name(x);
            if (!o) {
                /* a literal's storage, or an element named only by its
                 * reference: an address the effects do not follow */
                if (!(x && IL_Kind(x) == IL_CONST) && !referenced_object(x))
                    DFLOW_ERROR("unrecognizable object");
                break;
            }
            if (o->PointedBy)
                new_Point_Gen(out, p, kinds | PK_OBJECT, o->PointedBy, PG_POINTER_ASSIGN);
            else
                new_Point_Gen(out, p, kinds | PK_OBJECT, o, PG_ADDRESS_ASSIGN);
            return out;
        }
        case IL_BYTE_INDEX:
        case IL_INDIRECT:
        case IL_MEMBER:
        case IL_SCALE_INDEX:
        case IL_SUBSCRIPT_INDEX:
            if (IL_Shape(r) == IL_SHAPE_TERNARY && IL_Op(r, 3)) {
                r = IL_Op(r, 3);
                continue;
            }
            break;
        case IL_OPT_ID:
        case IL_OPT_TEMP: {
            Object* v = Get_Object_Of_Ref_Or_Name(r);
            if (v && Obj_Is(v, OF_IsPointer))
                new_Point_Gen(out, p, kinds | PK_OBJECT, v, PG_POINTER_ASSIGN);
            else
                new_Point_Gen(out, p, kinds | PK_UNKNOWN, nullptr, PG_OTHER_DEF);
            return out;
        }
        case IL_CALL:
        case IL_LIB_CALL:
            new_Point_Gen(out, p,
                 kinds | (IL_Kind(r) == IL_CALL && calls_one_of(opt_dflow_mem_alloc, r) ? PK_HEAP : PK_ANY_GLOBAL),
                 nullptr, PG_ADDRESS_ASSIGN);
            return out;
        case IL_CONST:
            if (Is_Memory_Constant(r))
                new_Point_Gen(out, p, kinds | PK_UNKNOWN, nullptr, PG_ADDRESS_ASSIGN);
            else if (!is_Null_Const(r))
                new_Point_Gen(out, p, kinds | (opt_dflow_safe_alias ? PK_UNKNOWN : PK_CONST), nullptr, PG_ADDRESS_ASSIGN);
            return out;
        case IL_ID: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(r, IL_WORD_SYMBOL);
            if (!s || Sym_Kind(s) != KIND_FUNCTION)
                DFLOW_ERROR("unexpected ID node");
            new_Point_Gen(out, p, kinds | PK_FUNCTION, nullptr, PG_ADDRESS_ASSIGN);
            return out;
        }
        default:
            if (pointer_typed(r))
                DFLOW_ERROR("unknown pointer type exp.");
            break;
        }
        new_Point_Gen(out, p, PK_UNKNOWN, nullptr, PG_OTHER_DEF);
        return out;
    }
}

void Dump_PointGen(FILE* f, const PointGen& g)
{
    if (g.pointer)
        std::fprintf(f, "  PointGen: %s -> ", std::string(Dflow_Name_Of_Object(g.pointer)).c_str());
    else
        std::fputs("  PointGen: NULL -> ", f);
    if (g.kinds & PK_OBJECT)
        std::fprintf(f, " %s", g.object ? std::string(Dflow_Name_Of_Object(g.object)).c_str() : "NULL");
    static const struct {
        uint32_t bit;
        const char* text;
    } kinds[] = {{PK_UNKNOWN, " unknown"},       {PK_INVISIBLE, " invisible"}, {PK_HEAP, " heap"},
                 {PK_ANY_GLOBAL, " any_global"}, {PK_CONST, " const"},         {PK_SUBSCRIPTED, " subscripted"},
                 {PK_FUNCTION, " function"}};
    for (const auto& k : kinds)
        if (g.kinds & k.bit)
            std::fputs(k.text, f);
    static const char* const gens[] = {" pointer_assign", " address_assign", " side_effect", " other_def"};
    if (g.gen >= 0 && g.gen < 4)
        std::fputs(gens[g.gen], f);
    std::fputs("\n", f);
}
