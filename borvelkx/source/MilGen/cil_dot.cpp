/*
 * Member access.  s.x reaches the back end as DOT(s, x) with x the member as
 * declared in the structure type; it leaves MIL generation as the ID of a
 * member object symbol: a symbol for that member of that very variable, with
 * its own location inside it, made on first use and shared by every later
 * access, so that the optimizers can treat members as variables of their own.
 * The same parent chains and locations answer whether a reference may touch
 * the storage of a symbol.
 */
#include <cstring>
#include <vector>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"

namespace {

[[noreturn]] void dot_error(int line, const char* text) { LogicalError("MilGen/cil_dot", line, 1, text, nullptr); }

// Two members without a name count as equal; one with and one without do not.
bool same_name(const DictSymbol* a, const DictSymbol* b)
{
    if (!a->Ident || !b->Ident)
        return a->Ident == b->Ident;
    return a->Ident->length == b->Ident->length && std::memcmp(a->Ident->text, b->Ident->text, (size_t)a->Ident->length) == 0;
}

DictSymbol* make_member_object(DictSymbol* parent, const DictSymbol* member, int32_t location)
{
    // Starts as a copy of the declared member, so type, size and bit offset carry over. Function,
    // block and nesting level come from the parent, because the object lives where its variable
    // does.
    DictSymbol* s = Dict_NewSymbol(member);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    s->Location = location;
    s->FuncNo = parent->FuncNo;
    s->BlockNo = parent->BlockNo;
    s->BlockNestLevel = parent->BlockNestLevel;
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
        s->MemberList = nullptr;
    s->Parent = parent;
    s->Next = nullptr;
    /* sorted by location, after members of an equal location */
    DictSymbol** link = &parent->MemberList;
    while (*link && (*link)->Location <= location)
        link = &(*link)->Next;
    s->Next = *link;
    *link = s;
    return s;
}

const DictSymbol* outermost(const DictSymbol* s)
{
    // The limit stops the climb should the parent chain ever form a ring.
    int guard = 0;
    while (s && s->Parent && ++guard < 10000)
        s = s->Parent;
    return s;
}

bool is_pointer_symbol(const DictSymbol* s)
{
    const int32_t d = Sym_DeclaredType(s);
    return d == DT_POINTER || d == DT_ARRAY_POINTER;
}

} // namespace

// Compares just the properties that matter for the kind: size and sign for integers, the float
// class for float and complex. It is one of several tests MilGen_FindMemberObject applies, since
// members of a union can share a location.
bool MilGen_SameMemberType(const DictSymbol* a, const DictSymbol* b)
{
    const int32_t ka = Sym_Type(a), kb = Sym_Type(b);
    if (ka != kb)
        return false;
    const uint32_t shape = TI_IS_STRUCT | TI_IS_UNION;
    switch (ka) {
    case ATTR_KIND_INTEGER:
        return (a->Attribute & (ATTRIB_BYTE_SIZE_MASK | ATTRIB_IS_SIGNED)) ==
                   (b->Attribute & (ATTRIB_BYTE_SIZE_MASK | ATTRIB_IS_SIGNED)) &&
               (a->TypeInfo & TI_IS_BIT_FIELD) == (b->TypeInfo & TI_IS_BIT_FIELD);
    case ATTR_KIND_BIT_STRING:
        return a->Attribute == b->Attribute;
    case ATTR_KIND_FLOAT:
    case ATTR_KIND_COMPLEX:
        return Attr_FloatClass(a->Attribute) == Attr_FloatClass(b->Attribute);
    case ATTR_KIND_STRING:
        // Structures and unions are of the string kind too, so besides the size both sides must
        // agree on being one.
        return a->ByteOrBitSize == b->ByteOrBitSize && (a->TypeInfo & shape) == (b->TypeInfo & shape);
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return (a->Attribute & (ATTRIB_BYTE_SIZE_MASK | ATTRIB_IS_SIGNED)) ==
               (b->Attribute & (ATTRIB_BYTE_SIZE_MASK | ATTRIB_IS_SIGNED));
    default:
        dot_error(__LINE__, "オブジェクト型でない型がSTRUCTメンバに存在する");
    }
}

// Walks the declared member's parent chain down from the outermost type and, at each level, finds
// or makes the matching object under the variable. Repeated accesses to one member thus end at one
// symbol.
DictSymbol* MilGen_FindMemberObject(DictSymbol* object, DictSymbol* typeMember)
{
    std::vector<DictSymbol*> path;
    for (DictSymbol* s = typeMember; s && path.size() < 10000; s = s->Parent)
        path.push_back(s);
    // A symbol without a parent is not nested in a type, so there is nothing to map.
    if (path.size() == 1)
        return typeMember;
    // Member locations count from the start of the outermost structure. If the object is itself a
    // member at 16, a declared member at 4 is looked for, or made, at 20.
    const int32_t base = object->StructNestLevel != 0 ? object->Location : 0;
    DictSymbol* current = object;
    /* from below the outermost down to the member */
    for (size_t i = path.size() - 1; i-- > 0;) {
        DictSymbol* element = path[i];
        DictSymbol* found = nullptr;
        for (DictSymbol* m = current->MemberList; m && !found; m = m->Next)
            if (m->Location - base == element->Location && MilGen_SameMemberType(m, element) && same_name(m, element) &&
                m->BitOffset == element->BitOffset)
                found = m;
        current = found ? found : make_member_object(current, element, element->Location + base);
    }
    return current;
}

CILNode* MilGen_LowerDot(CILNode* n)
{
    CILNode* saved_dot = MilGen_W.currentDot;
    // Set before the object is walked, because MilGen_NewTempFor checks it to see that a structure
    // value needs a local copy rather than a TEMP. The previous value is restored for nested
    // accesses.
    MilGen_W.currentDot = n;
    CILNode* object = CIL_Op(n, 1);
    CILNode* member = CIL_Op(n, 2);
    if (!object || !member || CIL_Code(member) != CIL_ID)
        dot_error(__LINE__, "DOTノードの子が不正");
    object = MilGen_WalkExpr(MilGen_PromoteOperand(object), true);
    if (CIL_Code(object) == CIL_TEMP)
        dot_error(__LINE__, "DOTノードの１子にTEMPノードがきてはいけない");
    if (CIL_Code(object) == CIL_HINDX) {
        // An object reached through HINDX has no variable whose members could be listed, so the
        // DOT node stays and only its member is walked.
        MilGen_WalkId(member);
        MilGen_W.currentDot = saved_dot;
        return n;
    }
    if (CIL_Code(object) != CIL_ID) {
        // Any other object is a computed value. It is put into a local variable first, so that its
        // members can be symbols as well.
        object = MilGen_TakeOut(object);
        if (!object || CIL_Code(object) != CIL_ID)
            dot_error(__LINE__, "DOTの１子がIDノードに変換されてない");
    }
    DictSymbol* object_symbol = CSym(object);
    DictSymbol* member_symbol = CSym(member);
    // The member must be the one declared in the type. One that already hangs under this variable
    // has been resolved before, and mapping it again would be wrong.
    if (member_symbol->Parent == object_symbol)
        dot_error(__LINE__, "第2子が第1子のメンバであってはいけない");
    DictSymbol* result = MilGen_FindMemberObject(object_symbol, member_symbol);
    CILNode* id = CIL_NewNode(CIL_ID);
    CIL_SetWord(id, 4, reinterpret_cast<uintptr_t>(result));
    // The type comes from the access itself and has to be read before that node is freed.
    CIL_SetNodeType(id, CType(n));
    MilGen_Replace(n, id);
    MilGen_FreeTree(n);
    MilGen_WalkId(id);
    MilGen_W.currentDot = saved_dot;
    return id;
}

// Goes down through the address forms to the symbol that names the storage. Below a PPNT a DOT is
// followed by its member. Elsewhere the object is followed only if it alone has header bit 16, and
// the member otherwise. Any other node gives null.
DictSymbol* MilGen_LvalueBaseSymbol(const CILNode* n)
{
    bool below_ppnt = false;
    for (int guard = 0; n && guard < 100000; ++guard) {
        switch (CIL_Code(n)) {
        case CIL_ID:
            return CSym(n);
        case CIL_SUBSTR:
        case CIL_HINDX:
            n = CIL_Op(n, 1);
            break;
        case CIL_PPNT:
            below_ppnt = true;
            n = CIL_Op(n, 1);
            break;
        case CIL_DOT: {
            if (below_ppnt) {
                n = CIL_Op(n, 2);
                break;
            }
            const CILNode* a = CIL_Op(n, 1);
            const CILNode* b = CIL_Op(n, 2);
            const bool fa = a && CHeaderBit(a, 16), fb = b && CHeaderBit(b, 16);
            n = fa && !fb ? a : b;
            break;
        }
        default:
            return nullptr;
        }
    }
    return nullptr;
}

bool MilGen_RefMayOverlap(const CILNode* ref, const DictSymbol* symbol, bool sameStart, bool otherFlag)
{
    // Storage reached through PPNT is not known here, so an overlap has to be assumed.
    if (CIL_Code(ref) == CIL_PPNT)
        return true;
    if (CIL_Code(ref) != CIL_ID)
        return false;
    const DictSymbol* b = MilGen_LvalueBaseSymbol(ref);
    if (!b)
        return false;
    // The same symbol overlaps itself unless only sameStart is set; that case goes on to the
    // comparison of locations, which answers false.
    if (b == symbol && !(sameStart && !otherFlag))
        return true;
    if (b != symbol) {
        if (is_pointer_symbol(symbol) && (is_pointer_symbol(b) || (b->StorageFlags & (1u << 21))))
            return true;
        if ((symbol->StorageFlags & (1u << 21)) && is_pointer_symbol(b))
            return true;
    }
    // Parts of different variables do not share storage, so locations are compared only within one
    // outermost symbol.
    if (outermost(b) != outermost(symbol))
        return false;
    // The one that starts first overlaps if it reaches past the start of the other. With 4 bytes
    // at 0 and a symbol at 4 the answer is no, with 8 bytes at 0 it is yes. At equal starts
    // sameStart decides.
    const int32_t lb = b->Location, ls = symbol->Location;
    if (lb < ls)
        return ls < lb + b->ByteOrBitSize;
    if (ls < lb)
        return lb < ls + symbol->ByteOrBitSize;
    return !sameStart;
}
