/*
 * Classes of Object names.
 *
 * Two accesses name one Object when their standard forms are the same
 * (Is_Same_Standard_Form), and the search for the Object of an access
 * compared the access's form with the names of its kind's Objects.  The form
 * of the k-th link of a chain p->p->...->p is a copy of the k links below it,
 * so naming the n links of a chain copied and compared n * n nodes.
 *
 * Here a form is reduced to a class number, interned from its top node and
 * the classes of its operands, so that two forms have one class exactly when
 * Is_Same_Standard_Form finds them the same.  The class of an access whose
 * operand is an access carrying its reference is made from that reference's
 * Object's class and the last step alone, and the Objects of a class are kept
 * by class: the Object of X->p is found from the class of X's Object and the
 * member, in steps that do not grow with the chain.  A name made the same way
 * shares the name of the operand's Object instead of copying it (names are
 * never changed or freed while their table lives).
 *
 * Forms with a node that Is_Same_Standard_Form does not compare get no class,
 * and their searches walk the list as before.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

/* The class of the missing operand of a form, and of no form at all. */
constexpr uint32_t kNoOperand = 1;
constexpr uint32_t kFirstClass = 2;

using Key = std::array<uintptr_t, 5>;

struct KeyHash {
    size_t operator()(const Key& k) const
    {
        uint64_t h = 0x9E3779B97F4A7C15u;
        for (uintptr_t w : k)
            h = (h ^ (uint64_t)w) * 0x100000001B3u + (h >> 29);
        return (size_t)h;
    }
};

struct Listed {
    const Object* list; /* the start sentinel of the Object table */
    uint32_t cls;
    bool operator==(const Listed& o) const { return list == o.list && cls == o.cls; }
};

struct ListedHash {
    size_t operator()(const Listed& l) const { return std::hash<const void*>()(l.list) * 31u + l.cls; }
};

struct Classes {
    std::unordered_map<Key, uint32_t, KeyHash> interned;
    /* by the top node of an Object's name: names share their operands'
     * names, so a name's class is found from the one below it */
    std::unordered_map<const ILNode*, uint32_t> of_name;
    std::unordered_map<Listed, std::vector<Object*>, ListedHash> named;
};

Classes& classes()
{
    static Classes c;
    return c;
}

uint32_t intern(int32_t kind, uintptr_t a, uintptr_t b, uint32_t c1, uint32_t c2)
{
    if (c1 == 0 || c2 == 0)
        return 0;
    auto& m = classes().interned;
    const Key k{(uintptr_t)kind, a, b, c1, c2};
    auto it = m.find(k);
    if (it != m.end())
        return it->second;
    const uint32_t cls = kFirstClass + (uint32_t)m.size();
    m.emplace(k, cls);
    return cls;
}

uint32_t operand_class(const ILNode* f, int i);

/* The class of a standard form: the keys are what Is_Same_Standard_Form
 * compares at each kind. */
uint32_t form_class(const ILNode* f)
{
    if (!f)
        return kNoOperand;
    if (auto it = classes().of_name.find(f); it != classes().of_name.end())
        return it->second;
    const int32_t k = IL_Kind(f);
    switch (k) {
    case IL_ADDRESS: return intern(k, 0, 0, operand_class(f, 1), kNoOperand);
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_LIL_ID:
    case IL_CONST: return intern(k, IL_Word(f, IL_WORD_SYMBOL), 0, kNoOperand, kNoOperand);
    case IL_TEMP: return intern(k, (uint32_t)IL_Word32(f, IL_WORD_TEMP), 0, kNoOperand, kNoOperand);
    case IL_LIL_TEMP: return intern(k, (uint32_t)IL_Word32(f, IL_WORD_LIL_TEMP), 0, kNoOperand, kNoOperand);
    case IL_ARRAY_BASE_MEMBER:
    case IL_MEMBER: return intern(IL_MEMBER, 0, 0, operand_class(f, 1), operand_class(f, 2));
    case IL_ARRAY_CAST:
        return intern(k, (uint32_t)IL_Word32(f, 3) & 0xEu, (uint32_t)IL_Word32(f, 4), operand_class(f, 1),
                      operand_class(f, 2));
    case IL_BYTE_INDEX: return intern(k, (uint32_t)IL_Word32(f, IL_WORD_BYTE), 0, operand_class(f, 1), kNoOperand);
    case IL_SCALE_INDEX:
        return intern(k, (uint32_t)IL_Word32(f, IL_WORD_BYTE), (uint32_t)IL_Word32(f, IL_WORD_SHIFT),
                      operand_class(f, 1), kNoOperand);
    case IL_SUBSCRIPT_INDEX: return intern(k, 0, 0, operand_class(f, 1), kNoOperand);
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_MACHINE_CALL: return intern(k, 0, 0, operand_class(f, 2), kNoOperand);
    case IL_INDIRECT: return intern(k, 0, 0, operand_class(f, 1), operand_class(f, 2));
    default: return 0;
    }
}

uint32_t operand_class(const ILNode* f, int i) { return form_class(IL_Op(f, i)); }

/* The Object of an access that carries its reference, when that Object's
 * name is the access's form (the way it was found or made). */
const Object* carried_object(const ILNode* n)
{
    if (!n || (IL_Kind(n) != IL_INDIRECT && IL_Kind(n) != IL_MEMBER))
        return nullptr;
    const ILNode* r = IL_Op(n, 3);
    if (!Dflow_IsRefNode(r) || !RP(r))
        return nullptr;
    const Object* o = RP(r)->Object;
    if (!o || !o->ObjectName || IL_Kind(o->ObjectName) != IL_Kind(n))
        return nullptr;
    if ((o->Kind != OBJ_MEMBER && o->Kind != OBJ_INDIRECT) || Obj_Is(o, OF_IsBitRegion))
        return nullptr;
    return o;
}

/* The class of a node's standard form without making it, where the node's
 * operands are accesses whose Objects are known; otherwise through the form
 * itself. */
uint32_t node_class(const ILNode* n)
{
    if (!n)
        return kNoOperand;
    if (const Object* o = carried_object(n))
        if (uint32_t c = Dflow_Name_Class(o))
            return c;
    const int32_t k = IL_Kind(n);
    if (k == IL_INDIRECT || k == IL_MEMBER) {
        const uint32_t c1 = node_class(IL_Op(n, 1));
        const uint32_t c2 = node_class(IL_Op(n, 2));
        /* an operand without a form leaves the access without one */
        if (c1 == kNoOperand && IL_Op(n, 1))
            return kNoOperand;
        if (c2 == kNoOperand && IL_Op(n, 2))
            return kNoOperand;
        return intern(k, 0, 0, c1, c2);
    }
    ILNode* f = Make_Standard_Form(n);
    if (!f)
        return kNoOperand;
    const uint32_t c = form_class(f);
    IL_FreeTree(f);
    return c;
}

} // namespace

uint32_t Dflow_Name_Class(const Object* o)
{
    if (!o->ObjectName)
        return 0;
    if (o->NameClassOf != o->ObjectName) {
        o->NameClass = form_class(o->ObjectName);
        o->NameClassOf = o->ObjectName;
        classes().of_name.emplace(o->ObjectName, o->NameClass);
    }
    return o->NameClass;
}

uint32_t Dflow_Name_Class_Of_Node(const ILNode* n)
{
    const uint32_t c = node_class(n);
    return c == kNoOperand ? 0 : c;
}

ILNode* Dflow_Standard_Name(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : 0;
    const Object* below = (k == IL_INDIRECT || k == IL_MEMBER) ? carried_object(IL_Op(n, 1)) : nullptr;
    const ILNode* m = below ? IL_Op(n, 2) : nullptr;
    if (!below || !Dflow_Name_Class(below) || (m && IL_Kind(m) != IL_ID))
        return Make_Standard_Form(n);
    ILNode* c = IL_CopyNode(n);
    /* the operand's name is shared, not adopted: its parent stays its own */
    IL_SetOp(c, 1, below->ObjectName);
    if (m) {
        ILNode* f = Make_Standard_Form(m);
        IL_SetOp(c, 2, f);
        IL_SetParent(f, c);
    }
    return c;
}

void Dflow_Note_Object_Name(Object* o)
{
    const Object* list = Dflow_Sentinels[SENT_START];
    const uint32_t c = list && o->ObjectName ? Dflow_Name_Class(o) : 0;
    if (c < kFirstClass)
        return;
    std::vector<Object*>& v = classes().named[Listed{list, c}];
    if (std::find(v.begin(), v.end(), o) == v.end())
        v.push_back(o);
}

const std::vector<Object*>* Dflow_Objects_Of_Name_Class(uint32_t cls)
{
    const Object* list = Dflow_Sentinels[SENT_START];
    if (!list || cls < kFirstClass)
        return nullptr;
    static const std::vector<Object*> none;
    auto it = classes().named.find(Listed{list, cls});
    return it == classes().named.end() ? &none : &it->second;
}

void Dflow_Forget_Name_Classes(void)
{
    Classes& c = classes();
    c.interned.clear();
    c.of_name.clear();
    c.named.clear();
}
