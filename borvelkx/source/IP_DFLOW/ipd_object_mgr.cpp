/*
 * The interprocedural variable table: identity keys of DFLOW Objects, the
 * 288-bucket table of records by location, scope and name class, creation
 * and attributes, interned array shapes, structure-member chains and their
 * overlap relations, the classification after the per-procedure analysis,
 * and the pool of records.
 */
#include "IP_DFLOW/ipd_object_mgr.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"
#include "IP_DFLOW/ipd_utility.h"
#include "MEM/mem_mgr.h"

// Gives a variable seen by the per-function data flow one record for the whole program, so that
// summaries of different functions can name it by the same pointer. An Object is turned into a
// key, the key is sought in a bucket table, and a record is made on request; a key points to the
// records of its outermost structure and its base, so building one can recurse. Records, buckets
// and shapes share one memory section, so the table must be initialised before a lookup and no
// record pointer may outlive its end. Later steps sort the records into class lists and translate
// them between a procedure and its clone, or between caller and callee. Key building reads the
// current procedure and unit as shared state, and both must be set before a record is created.
CG_Node* IPD_Current_Proc;
CIF_INFO* IPD_Current_Unit;
// Non-zero lets set_name accept a compiler-generated variable that has neither procedure scope nor
// a parent; at zero such a variable ends in fail.
int IPD_In_Post_Pass;
// Objects numbered above this are refused as candidates. The initial INT32_MAX refuses none.
int32_t IPD_Setup_Object_Count = INT32_MAX;

namespace {

CG_Node* same_node(CG_Node* node) { return node; }

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_object_mgr", line, 1, text, nullptr); }

// The three factors must agree with the limits and multipliers in bucket_of, or an index could
// leave the table.
constexpr int BUCKETS = 6 * 6 * 8;
// Keeps bits 0 to 6 and 8 to 11 of the type code. Types that differ only in other bits get the
// same Attr and can share a record.
constexpr uint32_t ATTR_KEY_MASK = 0x1Fu | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);

MemSection* IPD_MemObject;
IPD_List* table[BUCKETS];
// Linked through Next, newest record first until IPD_Analyze_Objects reverses it.
IP_Object* all_objects;
IPD_ArrayShape* all_shapes;
int32_t global_counter;
// Unused records, chained through the same Next field as all_objects, so a record can be on only
// one of the two lists.
IP_Object* free_records;
int32_t record_count;
IPD_List* class_lists[IPD_CLASS_COUNT];
int32_t class_counts[IPD_CLASS_COUNT];

// Only these three key fields choose the bucket. Changing one of them on an entered record needs
// IPD_Rehash_Object, or later lookups search the wrong list.
int bucket_of(const IPD_ObjectKey& k)
{
    if (k.Location < 0 || k.Location > 5 || k.Scope < 0 || k.Scope > 5 || k.NameClass < 0 || k.NameClass > 7)
        fail(__LINE__, "オブジェクト名の種類が変");
    // Location 1, scope 2 and name class 3 give (1 * 6 + 2) * 8 + 3 = 67; the largest values 5, 5
    // and 7 give 287, the last bucket.
    return (k.Location * 6 + k.Scope) * 8 + k.NameClass;
}

bool same_text(const char* a, const char* b)
{
    // Two nulls are equal, while a null and a text differ, so strcmp is not reached with a null.
    if (!a || !b) return a == b;
    return a == b || std::strcmp(a, b) == 0;
}

// Returns null for a missing or empty identifier; callers must handle that, since a key cannot be
// named by it.
const char* pooled_ident(const DictSymbol* symbol)
{
    if (!symbol || !symbol->Ident || symbol->Ident->length <= 0) return nullptr;
    return IPD_Intern_String(symbol->Ident->text, symbol->Ident->length);
}

bool is_external(const Object* o) { return (o->LocationFlags & OLF_IsExternal) != 0; }
bool has_fixed_location(const Object* o) { return (o->LocationFlags & OLF_HasFixedLocation) != 0; }
bool is_constant(const Object* o) { return (o->RefFlags & ORF_IsConst) != 0; }
bool is_compiler_generated(const Object* o) { return o->CompilerGenNo != -1; }

int location_of_symbol(const DictSymbol* s)
{
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_STATIC:
    case CLASS_COMMON_DEF:
        return IPD_LOC_STATIC;
    case CLASS_AUTO:
        // A parameter not passed by value gets a location of its own, because
        // IPD_Equal_Object_Keys ignores size and array shape there.
        return (Sym_Kind(s) == KIND_PARAMETER && !(s->SymbolFlags & SF_IS_PASSED_BY_VALUE)) ? IPD_LOC_REF_PARAM
                                                                                            : IPD_LOC_STACK;
    case CLASS_REGISTER:
        return IPD_LOC_REGISTER;
    default:
        fail(__LINE__, "シンボル辞書が変");
    }
}

Object* outermost(Object* o)
{
    while (o->Parent) o = o->Parent;
    return o;
}

/* set when a key named a base the analysis keeps no record of (a pointer
 * it does not follow): such a variable gets no key, and no record */
bool base_unknown;

// The flag is set after the nested lookup returns. That lookup may build a key and clear the flag
// itself, so setting it earlier would lose the failure.
IP_Object* base_record(ILNode* node, int create)
{
    Object* base = node ? Get_Object_Of_Node(node) : nullptr;
    IP_Object* r = base ? IPD_Get_IP_Object(base, create) : nullptr;
    if (!r) base_unknown = true;
    return r;
}

// What Name holds depends on NameClass: a number for compiler-generated variables and temporaries,
// an interned text for identifiers and members, or the address of a base record for the other
// classes. Scope and Parent must already be filled in, as the check for compiler-generated
// variables reads them.
void set_name(IPD_ObjectKey* key, Object* object, int create)
{
    DictSymbol* s = object->Symbol;
    if (s && Sym_Is(s, TI_IS_COMPILER_GENERATED)) {
        key->NameClass = IPD_NAME_COMPGEN;
        // Going through uint32_t keeps a negative number from being sign-extended: -1 becomes
        // 4294967295 also where uintptr_t has 64 bits.
        key->Name = static_cast<uintptr_t>(static_cast<uint32_t>(object->CompilerGenNo));
        if (!IPD_In_Post_Pass && key->Scope != IPD_SCOPE_PROC && !key->Parent)
            fail(__LINE__, "手続きスコープでないコンパイラ生成変数");
        return;
    }
    // A symbol with a name expression is not taken here, since the expression below says how the
    // object is reached.
    if (s && !object->ObjectName) {
        const char* name = pooled_ident(s);
        if (!name) fail(__LINE__, "nameless symbol");
        key->NameClass = IPD_NAME_ID;
        key->Name = reinterpret_cast<uintptr_t>(name);
        return;
    }
    if (object->Kind == OBJ_TEMPORARY) {
        key->NameClass = IPD_NAME_TEMP;
        key->Name = static_cast<uintptr_t>(static_cast<uint32_t>(object->TempNo));
        return;
    }
    ILNode* name = object->ObjectName;
    if (!name) fail(__LINE__, "オブジェクト名が式でない");
    switch (IL_Kind(name)) {
    case IL_ARRAY_CAST:
        key->NameClass = IPD_NAME_ARRAY_CAST;
        key->Name = reinterpret_cast<uintptr_t>(base_record(IL_Op(name, 1), create));
        return;
    case IL_INDIRECT: {
        key->NameClass = IPD_NAME_INDIRECT;
        // The base record is the identity of what the pointer reaches, so two indirections through
        // the same variable get the same Name.
        key->Name = reinterpret_cast<uintptr_t>(base_record(IL_Op(name, 1), create));
        ILNode* member = IL_OperandCount(name) >= 2 ? IL_Op(name, 2) : nullptr;
        // The second operand is optional. Without it MemberName stays null, which same_text
        // matches only with another null.
        if (member) {
            if (IL_Kind(member) != IL_ID) fail(__LINE__, "INDIRECTの二子がIDでない");
            const char* text = pooled_ident(IL_WordPtr<DictSymbol>(member, IL_WORD_SYMBOL));
            if (!text) fail(__LINE__, "nameless symbol");
            key->MemberName = text;
        }
        return;
    }
    case IL_MEMBER: {
        key->NameClass = IPD_NAME_MEMBER;
        ILNode* member = IL_OperandCount(name) >= 2 ? IL_Op(name, 2) : nullptr;
        if (!member) fail(__LINE__, "MEMBERに二子がない");
        if (IL_Kind(member) != IL_ID) fail(__LINE__, "MEMBERの二子がIDでない");
        const char* text = pooled_ident(IL_WordPtr<DictSymbol>(member, IL_WORD_SYMBOL));
        // A nameless member gets a shared placeholder text instead of ending the run, so such
        // members of one structure are told apart only by the other key fields.
        if (!text) {
            std::fputs("warning: nameless symbol\n", stderr);
            text = IPD_Intern_String("(no name)", 9);
        }
        key->Name = reinterpret_cast<uintptr_t>(text);
        return;
    }
    case IL_SUBSCRIPT_INDEX: {
        key->NameClass = IPD_NAME_SUBSCRIPT;
        ILNode* base = IL_Op(name, 1);
        // The cast is skipped so that a subscript is named by the array variable itself, whether
        // or not a cast stands between them.
        if (base && IL_Kind(base) == IL_ARRAY_CAST) base = IL_Op(base, 1);
        key->Name = reinterpret_cast<uintptr_t>(base_record(base, create));
        return;
    }
    default:
        fail(__LINE__, "オブジェクト名の式でない");
    }
}

bool same_shape(const IPD_ArrayShape* a, const IPD_ArrayShape* b)
{
    if (a->NumOfDims != b->NumOfDims) return false;
    for (int i = 0; i < a->NumOfDims; ++i) {
        const IPD_ArrayShapeDim& x = a->Dims[i];
        const IPD_ArrayShapeDim& y = b->Dims[i];
        // The value fields are compared even when the flags mark them as absent, so shapes must
        // hold zero there to be found equal.
        if ((x.Flags & 7) != (y.Flags & 7) || x.Multiplier != y.Multiplier || x.UpperBound != y.UpperBound ||
            x.LowerBound != y.LowerBound || x.Extent != y.Extent)
            return false;
    }
    return true;
}

IPD_ArrayShape* new_shape(int32_t dims)
{
    // Room for at least one dimension is reserved, so a shape with none still has a complete
    // Dims[0].
    int32_t size = static_cast<int32_t>(offsetof(IPD_ArrayShape, Dims) + sizeof(IPD_ArrayShapeDim) * (dims > 0 ? dims : 1));
    auto* s = static_cast<IPD_ArrayShape*>(AllocSectionMemZero(IPD_MemObject, size));
    s->NumOfDims = dims;
    return s;
}

// Values marked absent by bits 0, 1 and 2 are not copied and stay zero from the allocation. With
// flags 2, for instance, UpperBound and Extent remain 0, so whatever the dictionary holds there
// cannot make two equal shapes differ.
IPD_ArrayShape* shape_from_dict(const ArrayDict* array)
{
    IPD_ArrayShape* s = new_shape(array->NumOfDims);
    for (int i = 0; i < array->NumOfDims; ++i) {
        const ArrayDimension& d = array->Dims[i];
        IPD_ArrayShapeDim& o = s->Dims[i];
        o.Flags = d.Flags & 7;
        if (!(d.Flags & 1)) o.Multiplier = d.Multiplier;
        if (!(d.Flags & 2)) o.UpperBound = d.UpperBound;
        if (!(d.Flags & 4)) o.LowerBound = d.LowerBound;
        if (!(d.Flags & 7)) o.Extent = d.ExtentSize;
    }
    return s;
}

// Equal shapes end up as one pointer, which is what lets keys compare shapes by address. Without
// copy the candidate itself is linked in, so it must live in the object section; with copy the
// caller keeps its own.
IPD_ArrayShape* intern(IPD_ArrayShape* candidate, bool copy)
{
    for (IPD_ArrayShape* s = all_shapes; s; s = s->Next)
        if (same_shape(s, candidate)) return s;
    IPD_ArrayShape* made = candidate;
    if (copy) {
        made = new_shape(candidate->NumOfDims);
        std::memcpy(made->Dims, candidate->Dims, sizeof(IPD_ArrayShapeDim) * static_cast<size_t>(candidate->NumOfDims));
    }
    made->Next = all_shapes;
    all_shapes = made;
    return made;
}

/* Reached through a pointer: an alias of its own, a local whose address
 * left the function (the data flow holds it as a global), or a variable
 * whose address the unit takes anywhere.  A function that only hands &g to
 * a callee links g to no pointer of its own, and one that only reads g
 * knows nothing of the address; yet the callee may change g through it. */
bool reached_through_pointer(const Object* object)
{
    if ((object->ObjectFlags & OF_HasAlias) || (!is_external(object) && (object->ObjectFlags & OF_IsGlobalObject)))
        return true;
    // Follows the Parent links, so an address taken of a symbol further up the chain counts for
    // this one too.
    for (const DictSymbol* s = object->Symbol; s; s = s->Parent)
        if (Sym_Is(s, TI_ADDRESS_IS_TAKEN)) return true;
    return false;
}

// Refines a key already filled by IPD_Make_Object_Key and derives the flags from the Object. It
// can change Location and Scope, so it has to run before the record is entered in a bucket.
void set_attributes(IP_Object* r, Object* object)
{
    IPD_ObjectKey& k = r->Key;
    k.File = IPD_Current_Unit;
    if (!is_external(object)) k.Proc = IPD_Current_Proc;
    if (object->ObjectFlags & OF_IsPointer) r->Flags |= IPO_IsPointer;
    if (reached_through_pointer(object)) r->Flags |= IPO_IsTarget;
    if (!has_fixed_location(object)) r->Flags |= IPO_IsDeref;
    if (object->Kind == OBJ_ARRAY) r->Flags |= IPO_IsArray;
    if (is_constant(object)) r->Flags |= IPO_IsConst;
    if (DictSymbol* s = object->Symbol) {
        if (Sym_Is(s, TI_IS_BIT_FIELD)) {
            r->Flags |= IPO_IsBitField;
            k.BitSize = s->ByteOrBitSize;
            k.BitOffset = s->FixedBitPosition;
        }
        if (Sym_Is(s, TI_IS_COMPILER_GENERATED)) r->Flags |= IPO_IsCompilerGen;
        if (has_fixed_location(object)) {
            k.Location = location_of_symbol(s);
            /* a static variable of a function is entered under the scope its
             * key is looked up with */
            if (!is_external(object) || (Sym_Class(s) == CLASS_STATIC && (object->ObjectFlags & OF_IsStaticInFunction))) {
                k.Scope = IPD_SCOPE_PROC;
            } else if (Sym_Class(s) == CLASS_STATIC) {
                k.Scope = IPD_SCOPE_FILE;
            } else {
                k.Scope = IPD_SCOPE_PROGRAM;
                // A variable of program scope belongs to no single unit, so the unit that happened
                // to create the record is not kept.
                k.File = nullptr;
            }
            if (Sym_Kind(s) == KIND_PARAMETER) r->Flags |= IPO_IsParameter;
            if (Sym_Kind(s) == KIND_FUNCTION) r->Flags |= IPO_IsDummyProc;
        }
    }
    if (object->Kind == OBJ_TEMPORARY) {
        r->Flags |= IPO_IsTemp;
        // The same number, cast the same way, as in set_name, so that later keys for this
        // temporary match the record.
        k.Name = static_cast<uintptr_t>(static_cast<uint32_t>(object->TempNo));
        k.Location = IPD_LOC_STACK;
        k.Scope = IPD_SCOPE_PROC;
    }
}

bool ranges_intersect(const IP_Object* a, const IP_Object* b)
{
    // The ranges are half open and computed in 64 bits. Offset 0 with size 4 and offset 4 with
    // size 4 only touch: 0 < 8 holds, but 4 < 4 does not, so they do not intersect.
    int64_t a0 = a->Key.Offset, a1 = a0 + a->Key.Size;
    int64_t b0 = b->Key.Offset, b1 = b0 + b->Key.Size;
    return a0 < b1 && b0 < a1;
}

} // namespace

// Applied to the current procedure when a procedure-scope key is built. By default a node stands
// for itself.
CG_Node* (*IPD_Primary_Of)(CG_Node* node) = same_node;

MemSection* IPD_Object_Section(void) { return IPD_MemObject; }

// Forgets the free chain without releasing it; the memory stays with the section until that is
// deleted.
void IPD_Init_Record_Pools(void)
{
    if (!IPD_MemObject) CreateMemSection(&IPD_MemObject, "&IPD_MemObject");
    free_records = nullptr;
    record_count = 0;
}

void IPD_Init_Object_Table(void)
{
    if (!IPD_MemObject) CreateMemSection(&IPD_MemObject, "&IPD_MemObject");
    // Each bucket gets a list at once, because lookup and entry read the list without testing for
    // null.
    for (IPD_List*& b : table) b = IPD_New_List(IPD_MemObject);
    all_objects = nullptr;
    all_shapes = nullptr;
    global_counter = 0;
    for (IPD_List*& l : class_lists) l = nullptr;
}

// Deleting the section releases the records, lists and shapes together, so the pointers into it
// are cleared here. A stale free_records would otherwise hand out released memory after the next
// start.
void IPD_Term_Object_Table(void)
{
    if (IPD_MemObject) DeleteMemSection(IPD_MemObject);
    IPD_MemObject = nullptr;
    for (IPD_List*& b : table) b = nullptr;
    for (IPD_List*& l : class_lists) l = nullptr;
    all_objects = nullptr;
    all_shapes = nullptr;
    free_records = nullptr;
    global_counter = 0;
}

IP_Object* IPD_Alloc_IP_Object(void)
{
    if (!free_records) {
        auto* block = static_cast<IP_Object*>(
            AllocSectionMemArrayZero(IPD_MemObject, 32, static_cast<int32_t>(sizeof(IP_Object))));
        // Links 31 of the 32 records to their successor; the last keeps the null Next from the
        // zeroed allocation and ends the chain.
        for (int i = 0; i < 31; ++i) block[i].Next = &block[i + 1];
        free_records = block;
    }
    IP_Object* r = free_records;
    // The successor must be taken before the record is cleared, since memset also wipes Next.
    free_records = r->Next;
    std::memset(r, 0, sizeof *r);
    r->GlobalNo = -1;
    r->LocalNo = -1;
    r->Flags = IPO_IsOptimizable;
    r->Next = all_objects;
    all_objects = r;
    ++record_count;
    return r;
}

IP_Object* IPD_First_IP_Object(void) { return all_objects; }

// Refuses dummies, constants, objects above the setup limit, user symbols without a name, and
// external compiler-generated objects that have a parent. IPD_Get_IP_Object then returns null for
// them unless a record is already linked.
int IPD_Is_IP_Object_Candidate(const Object* object)
{
    if (!object || object->Kind == OBJ_DUMMY) return 0;
    if (is_constant(object)) return 0;
    if (object->ObjectNo > IPD_Setup_Object_Count) return 0;
    if (const DictSymbol* s = object->Symbol) {
        if (!is_compiler_generated(object) && (!s->Ident || s->Ident->length <= 0)) return 0;
        if (is_compiler_generated(object) && is_external(object) && object->Parent) return 0;
    }
    return 1;
}

int IPD_Is_User_Object(const Object* object) { return object->CompilerGenNo == -1; }

// The shape built from the dictionary is already in the object section, so it can be linked
// without a copy.
IPD_ArrayShape* IPD_Get_Array_Shape(const ArrayDict* array) { return intern(shape_from_dict(array), false); }

// The cast only serves the shared signature: with copy set, the caller's shape is read and neither
// changed nor kept.
IPD_ArrayShape* IPD_Intern_Array_Shape(const IPD_ArrayShape* shape)
{
    return intern(const_cast<IPD_ArrayShape*>(shape), true);
}

// Returns 0 when the parent or base has no record, and the key is then incomplete and must not be
// used. With create 1, missing parent and base records are made on the way, so even a key meant
// for a lookup can enlarge the table.
int IPD_Make_Object_Key(IPD_ObjectKey* key, Object* object, int create)
{
    if (create) {
        if (!IPD_Current_Proc) fail(__LINE__, "処理中手続きがわからない");
        if (!IPD_Current_Unit) fail(__LINE__, "処理中ファイルがわからない");
    }
    // Fields that do not apply must be zero, since key comparison also reads some that are filled
    // only for bit fields or structure members.
    std::memset(key, 0, sizeof *key);
    key->Type = object->Type.Attribute;
    key->Attr = object->Type.TypeCode & ATTR_KEY_MASK;
    key->Size = object->ObjectSize;
    key->Offset = object->Offset;
    DictSymbol* s = object->Symbol;
    if (s) {
        if (Sym_Is(s, TI_IS_BIT_FIELD)) {
            key->BitSize = s->ByteOrBitSize;
            key->BitOffset = s->FixedBitPosition;
        }
        if (s->Array) {
            key->ArrayShape = IPD_Get_Array_Shape(s->Array);
            key->HasArrayShape = 1;
        }
    }
    if (s && has_fixed_location(object))
        key->Location = location_of_symbol(s);
    else
        key->Location = object->Kind == OBJ_TEMPORARY ? IPD_LOC_STACK : IPD_LOC_UNKNOWN;
    if (!is_external(object))
        key->Scope = IPD_SCOPE_PROC;
    else if (s && Sym_Class(s) == CLASS_STATIC)
        key->Scope = (object->ObjectFlags & OF_IsStaticInFunction) ? IPD_SCOPE_PROC : IPD_SCOPE_FILE;
    else
        key->Scope = has_fixed_location(object) ? IPD_SCOPE_PROGRAM : IPD_SCOPE_UNKNOWN;
    if (key->Scope == IPD_SCOPE_PROC) key->Proc = IPD_Current_Proc ? IPD_Primary_Of(IPD_Current_Proc) : nullptr;
    if (key->Scope == IPD_SCOPE_PROC || key->Scope == IPD_SCOPE_FILE) key->File = IPD_Current_Unit;
    if (object->Parent) {
        // The parent is the outermost object, not the nearest one, so members at different nesting
        // depths of one structure share a Parent and can be compared by offset.
        key->Parent = IPD_Get_IP_Object(outermost(object), create);
        if (!key->Parent) return 0;
    }
    // Cleared only now because finding the parent may have built another key and left the flag
    // set.
    base_unknown = false;
    set_name(key, object, create);
    return base_unknown ? 0 : 1;
}

// Compares in stages: the bucket fields, the owner as far as the scope needs it, the parent, the
// name by its class, and then type and layout. File counts only for file scope and Proc only for
// procedure scope.
int IPD_Equal_Object_Keys(const IPD_ObjectKey* a, const IPD_ObjectKey* b)
{
    if (a == b) return 1;
    if (a->Location != b->Location || a->Scope != b->Scope || a->NameClass != b->NameClass) return 0;
    if (a->Scope == IPD_SCOPE_FILE && a->File != b->File) return 0;
    if (a->Scope == IPD_SCOPE_PROC && a->Proc != b->Proc) return 0;
    if (a->Parent != b->Parent) return 0;
    switch (a->NameClass) {
    case IPD_NAME_ID:
    case IPD_NAME_MEMBER:
        if (!same_text(reinterpret_cast<const char*>(a->Name), reinterpret_cast<const char*>(b->Name))) return 0;
        break;
    case IPD_NAME_COMPGEN:
    case IPD_NAME_TEMP:
    case IPD_NAME_ARRAY_CAST:
    case IPD_NAME_SUBSCRIPT:
        if (a->Name != b->Name) return 0;
        break;
    case IPD_NAME_INDIRECT:
        if (a->Name != b->Name || !same_text(a->MemberName, b->MemberName)) return 0;
        break;
    default:
        std::fputs("オブジェクト名の種類が変\n", stderr);
        break;
    }
    // Two structures with the same name, owner and parent are taken as one, whatever their type,
    // size or offset.
    if ((a->Attr & TYPECODE_IS_STRUCTURE) && (b->Attr & TYPECODE_IS_STRUCTURE)) return 1;
    if (a->Type != b->Type || a->Attr != b->Attr || a->Offset != b->Offset || a->BitOffset != b->BitOffset) return 0;
    // Size and array shape are not compared for a reference parameter, so differing sizes still
    // find one record.
    if (a->Location == IPD_LOC_REF_PARAM) return 1;
    if (a->Size != b->Size || a->BitSize != b->BitSize) return 0;
    if (a->HasArrayShape && (!b->HasArrayShape || a->ArrayShape != b->ArrayShape)) return 0;
    return 1;
}

void IPD_Enter_IP_Object(IP_Object* record)
{
    IPD_List_Insert_Sorted(table[bucket_of(record->Key)], reinterpret_cast<uintptr_t>(record));
}

// The caller must save the key before changing it, as the old bucket can be found only from the
// old values. If the record is not in that bucket, it is simply entered in the new one.
void IPD_Rehash_Object(IP_Object* record, const IPD_ObjectKey* old_key)
{
    for (IPD_ListCell** p = &table[bucket_of(*old_key)]->first; *p; p = &(*p)->next)
        if ((*p)->key == reinterpret_cast<uintptr_t>(record)) {
            *p = (*p)->next;
            --table[bucket_of(*old_key)]->count;
            break;
        }
    IPD_Enter_IP_Object(record);
}

IP_Object* IPD_Lookup_IP_Object(const IPD_ObjectKey* key, int create)
{
    if (!key) fail(__LINE__, "引数がNULL");
    for (IPD_ListCell* c = table[bucket_of(*key)]->first; c; c = c->next) {
        auto* r = reinterpret_cast<IP_Object*>(c->key);
        if (IPD_Equal_Object_Keys(&r->Key, key)) {
            // A match may differ in size, for structures and reference parameters. The record
            // keeps the largest size seen: a record of 8 bytes found with a key of 16 becomes 16.
            if (key->Size > r->Key.Size) r->Key.Size = key->Size;
            return r;
        }
    }
    return create == 1 ? IPD_New_IP_Object_From_Key(key) : nullptr;
}

// Copies the key as given and sets no attributes, so the caller supplies the flags. It does not
// look for an equal key first.
IP_Object* IPD_New_IP_Object_From_Key(const IPD_ObjectKey* key)
{
    IP_Object* r = IPD_Alloc_IP_Object();
    r->GlobalNo = ++global_counter;
    r->Key = *key;
    IPD_Enter_IP_Object(r);
    return r;
}

IP_Object* IPD_New_IP_Object(Object* object)
{
    if (!object) fail(__LINE__, "引数がNULL");
    if (is_constant(object)) fail(__LINE__, "定数は手続き間変数情報テーブルを作らない");
    if (object->IP_Object) fail(__LINE__, "すでに手続き間変数情報テーブルがある");
    IP_Object* r = IPD_Alloc_IP_Object();
    r->GlobalNo = ++global_counter;
    if (!IPD_Make_Object_Key(&r->Key, object, 1)) fail(__LINE__, "変数の新規登録に失敗");
    set_attributes(r, object);
    // Entered last, because the bucket is computed from the Location and Scope that set_attributes
    // has just settled.
    IPD_Enter_IP_Object(r);
    return r;
}

// A linked record is returned without building a key. Otherwise the key is looked up first, and a
// record is made only when create is exactly 1; null means the object is no candidate, its parent
// or base is unknown, or nothing was found.
IP_Object* IPD_Get_IP_Object(Object* object, int create)
{
    if (!object) return nullptr;
    if (object->IP_Object) return static_cast<IP_Object*>(object->IP_Object);
    if (!IPD_Is_IP_Object_Candidate(object)) return nullptr;
    IPD_ObjectKey key;
    if (!IPD_Make_Object_Key(&key, object, create)) return nullptr;
    if (IP_Object* found = IPD_Lookup_IP_Object(&key, 0)) {
        /* the record may come from a function or unit that never takes the
         * variable's address */
        if (reached_through_pointer(object)) found->Flags |= IPO_IsTarget;
        return found;
    }
    return create == 1 ? IPD_New_IP_Object(object) : nullptr;
}

int IPD_Object_Has_Key(const IPD_ObjectKey* key, Object* object)
{
    IPD_ObjectKey own;
    return IPD_Make_Object_Key(&own, object, 0) && IPD_Equal_Object_Keys(&own, key);
}

// Goes from a record back to an Object by building a key for each candidate in the current table,
// so the cost grows with the table. The result depends on the current procedure and unit, which
// those keys contain.
Object* IPD_Find_Dflow_Object(const IP_Object* record)
{
    ObjectTable* t = Dflow_CurrentTable;
    if (!t) return nullptr;
    for (Object* o = t->Sentinels[SENT_START]; o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && IPD_Is_IP_Object_Candidate(o) && IPD_Object_Has_Key(&record->Key, o)) return o;
    return nullptr;
}

void IPD_Copy_Object_Flags(IP_Object* to, const IP_Object* from)
{
    // Only the bits in IPO_FLAG_MASK are replaced; the target keeps its others.
    to->Flags = (to->Flags & ~IPO_FLAG_MASK) | (from->Flags & IPO_FLAG_MASK);
    to->ParamNo = from->ParamNo;
}

// Keeps the members in order of offset, then size: a member at offset 4 with size 2 goes before
// one at offset 4 with size 4. The parent's SameStructChain is the head and each member's is the
// link to the next, so entering a member twice would make a loop.
void IPD_Link_Struct_Member(IP_Object* parent, IP_Object* member)
{
    if (member->Key.Parent != parent) fail(__LINE__, "親変数が異なる");
    IP_Object** link = &parent->SameStructChain;
    int steps = 0;
    while (*link) {
        IP_Object* m = *link;
        if (m == member) return;
        // The step limit turns a chain that loops into an error instead of an endless walk.
        if (++steps > 1000000) fail(__LINE__, "prevチェインがループしている");
        bool before = member->Key.Offset < m->Key.Offset ||
                      (member->Key.Offset == m->Key.Offset && member->Key.Size < m->Key.Size);
        if (before) break;
        link = &m->SameStructChain;
    }
    /* a member already further on is not entered again */
    for (IP_Object* m = *link; m; m = m->SameStructChain)
        if (m == member) return;
    IP_Object* next = *link;
    member->SameStructChain = next;
    *link = member;
    if (member->SameStructChain != next) fail(__LINE__, "prevの次がnextでない");
}

// Answers 2 for overlap and 0 for none. Members of different structures, or variables without a
// parent, do not overlap unless they are the same record.
int IPD_Members_Overlap(const IP_Object* a, const IP_Object* b)
{
    if (a == b) return 2;
    if (!a->Key.Parent || b->Key.Parent != a->Key.Parent) return 0;
    return ranges_intersect(a, b) ? 2 : 0;
}

// Mode 0 asks whether the two may overlap, mode 1 whether they cover exactly the same place.
int IPD_Member_Relation(const IP_Object* a, const IP_Object* b, int mode)
{
    bool related = a->Key.Parent == b->Key.Parent || a->Key.Parent == b || b->Key.Parent == a;
    if (!related) return 0;
    if (a->Key.BitOffset || a->Key.BitSize || b->Key.BitOffset || b->Key.BitSize) {
        /* bit fields by their bits: they may overlap where the bits meet,
         * one stands for another only over the same bits */
        auto start = [](const IP_Object* o) { return int64_t{o->Key.Offset} * 8 + o->Key.BitOffset; };
        // Take a field at offset 4, bit offset 3 and 5 bits: it starts at bit 35 and ends before
        // 40. A plain byte at offset 4 covers 32 to 40, so the two meet in mode 0, differ in mode
        // 1, and the byte covers the field in mode 2.
        auto bits = [](const IP_Object* o) { return o->Key.BitSize ? int64_t{o->Key.BitSize} : int64_t{o->Key.Size} * 8; };
        const int64_t sa = start(a), sb = start(b), la = bits(a), lb = bits(b);
        const bool meet = la == 0 || lb == 0 || (sa < sb + lb && sb < sa + la);
        switch (mode) {
        case 0:
            return meet ? 1 : 0;
        case 1:
            return sa == sb && la == lb ? 1 : 0;
        case 2:
            return la > 0 && lb > 0 && sa <= sb && sb + lb <= sa + la ? 1 : 0;
        default:
            fail(__LINE__, "合流演算が不正");
        }
    }
    // A size of 0 gives no extent to compare, so the pair may overlap but neither can stand for
    // the other.
    if (a->Key.Size == 0 || b->Key.Size == 0) return mode == 0 ? 1 : 0;
    switch (mode) {
    case 0:
        return a->Key.Offset == b->Key.Offset || ranges_intersect(a, b);
    case 1:
        return a->Key.Offset == b->Key.Offset && a->Key.Size == b->Key.Size;
    case 2:
        if (a->Key.Offset == b->Key.Offset) return a->Key.Size >= b->Key.Size;
        return ranges_intersect(a, b);
    default:
        fail(__LINE__, "合流演算が不正");
    }
}

// Extends the list in place with the structure relatives of its entries under the given mode.
void IPD_Add_Struct_Relatives(IPD_List* list, int mode)
{
    if (!list) fail(__LINE__, "変数リストがNULL");
    for (IPD_ListCell* c = list->first; c;) {
        // Read before the insertions, so a relative entered directly after this cell is not
        // expanded in its turn.
        IPD_ListCell* following = c->next;
        IPD_For_Each_Struct_Relative(
            reinterpret_cast<IP_Object*>(c->key), mode, [](const IP_Object*) { return true; },
            [list](IP_Object* y) { IPD_List_Insert_Sorted(list, reinterpret_cast<uintptr_t>(y)); });
        c = following;
    }
}

namespace {

/* The variable of the key, found or, with create 1, made with the
 * attributes of the origin's record. */
IP_Object* counterpart_of_key(IPD_ObjectKey* key, IP_Object* origin_record, int create)
{
    if (IP_Object* found = IPD_Lookup_IP_Object(key, 0)) return found;
    if (create != 1) return nullptr;
    // The key differs from the origin's in its owner or base, so flags and parameter number have
    // to be copied over, and a member has to be linked into the chain of its new parent.
    IP_Object* made = IPD_New_IP_Object_From_Key(key);
    IPD_Copy_Object_Flags(made, origin_record);
    if (made->Key.Parent) IPD_Link_Struct_Member(made->Key.Parent, made);
    return made;
}

} // namespace

// Works on a copy of the key, so the origin's record is untouched. Variables visible beyond one
// procedure, and those of a procedure other than the clone's origin, are returned as they are.
// Finding no twin without create is an error here, whereas IPD_Counterpart_Object returns null.
IP_Object* IPD_Map_Object_To_Clone(IP_Object* record, CG_Node* clone, int create)
{
    IPD_ObjectKey key = record->Key;
    switch (key.Scope) {
    case IPD_SCOPE_PROGRAM:
    case IPD_SCOPE_FILE:
    case IPD_SCOPE_MODULE:
        return record;
    case IPD_SCOPE_PROC:
    case IPD_SCOPE_BLOCK: {
        CG_Node* origin = clone && clone->clone_info ? clone->clone_info->Origin : nullptr;
        if (key.Proc != origin) return record;
        key.Proc = clone;
        if (key.Parent) {
            // The parent is looked up without create, so a structure must be mapped to the clone
            // before its members.
            key.Parent = IPD_Map_Object_To_Clone(key.Parent, clone, 0);
            if (!key.Parent) fail(__LINE__, "クローン手続きに親変数がない");
        }
        if (IP_Object* twin = counterpart_of_key(&key, record, create)) return twin;
        break;
    }
    default:
        fail(__LINE__, "変数のスコープがおかしい");
    }
    fail(__LINE__, "クローン手続きに対応する変数が見つからない");
}

IP_Object* IPD_Counterpart_Object(IP_Object* object, CG_Node* clone, int create)
{
    IPD_ObjectKey key = object->Key;
    switch (key.Scope) {
    case IPD_SCOPE_PROGRAM:
    case IPD_SCOPE_FILE:
    case IPD_SCOPE_MODULE:
        return object;
    case IPD_SCOPE_PROC:
    case IPD_SCOPE_BLOCK:
        break;
    case IPD_SCOPE_UNKNOWN:
        /* what a pointer, an array cast or a subscript reaches has no scope
         * of its own: it is the clone's own when the variable it is reached
         * through is */
        if (key.NameClass == IPD_NAME_INDIRECT || key.NameClass == IPD_NAME_ARRAY_CAST ||
            key.NameClass == IPD_NAME_SUBSCRIPT) {
            // For these three name classes Name is the address of the base record, so the base can
            // be mapped by recursion and its twin put in its place.
            auto* base = reinterpret_cast<IP_Object*>(key.Name);
            IP_Object* twin_base = base ? IPD_Counterpart_Object(base, clone, create) : nullptr;
            IP_Object* twin_parent = key.Parent ? IPD_Counterpart_Object(key.Parent, clone, create) : nullptr;
            if ((base && !twin_base) || (key.Parent && !twin_parent)) return nullptr;
            // Neither base nor parent belongs to the origin procedure, so origin and clone reach
            // the same variable and share the record.
            if (twin_base == base && twin_parent == key.Parent) return object;
            key.Name = reinterpret_cast<uintptr_t>(twin_base);
            key.Parent = twin_parent;
            return counterpart_of_key(&key, object, create);
        }
        fail(__LINE__, "変数のスコープがおかしい");
    default:
        fail(__LINE__, "変数のスコープがおかしい");
    }
    CG_Node* origin = clone && clone->clone_info ? clone->clone_info->Origin : nullptr;
    if (key.Proc != origin) return object;
    key.Proc = clone;
    /* a member may come before its structure in the origin's lists: the
     * structure's counterpart is made with the member's */
    if (key.Parent) {
        key.Parent = IPD_Counterpart_Object(key.Parent, clone, create);
        if (!key.Parent) return nullptr;
    }
    return counterpart_of_key(&key, object, create);
}

namespace {

/* The work lists of one mapping between a caller and a callee. */
MemSection* map_tmp_mem;

struct MapWork {
    MapWork()
    {
        if (!map_tmp_mem) CreateMemSection(&map_tmp_mem, "&map_Tmp_Mem");
    }
    // Drops all temporary lists when the mapping ends, including one made by one_object. A result
    // must therefore be in another section, and two mappings must not be nested.
    ~MapWork() { FlushMemSection(map_tmp_mem); }
    MapWork(const MapWork&) = delete;
    MapWork& operator=(const MapWork&) = delete;
};

/* whether an object of the other side is taken for r under the
 * approximation: always, same size, or no larger */
bool size_fits(const IP_Object* r, const IP_Object* f, int mode)
{
    switch (mode) {
    case 0:
        return true;
    case 1:
        return r->Key.Size != 0 && r->Key.Size == f->Key.Size;
    case 2:
        // A size of 4 fits one of 8 but not the reverse, and a size of 0 is refused as unknown.
        return r->Key.Size != 0 && r->Key.Size <= f->Key.Size;
    default:
        fail(__LINE__, "近似法の指定が変");
    }
}

// Formals and actuals keep this mark in different bits, bit 1 here and bit 0 for the actual, so
// the tests cannot be exchanged.
bool by_reference(const IPD_Formal* f) { return (f->Flags & (1u << 1)) != 0; }
bool by_reference(const IPD_Actual* a) { return (a->Flags & 1u) != 0; }

enum class MapWay { FromCallee, FromCaller };

// The target is the side being mapped to: the caller for FromCallee, the callee for FromCaller.
// Objects cross the call by matching by-reference arguments by position, or unchanged when their
// scope is the program or a module. Without a call site only the latter cross.
IPD_List* map_set(const IPD_List* set, CG_Node* target, CGCallSite* site, int mode, MemSection* section, MapWay way)
{
    if (!target || target->type != OPT_PROC) fail(__LINE__, "呼び出し先が手続き間解析対象手続きでない");
    MapWork work;
    IPD_GS* gs = IPD_Open_GS(target);
    // A private copy is widened, so the caller's set stays as it was.
    IPD_List* s = IPD_List_Union_Copy(set, nullptr, map_tmp_mem);
    IPD_Add_Struct_Relatives(s, mode);
    IPD_List* r = IPD_New_List(map_tmp_mem);
    const auto in_s = [s](const IP_Object* o) { return o && IPD_List_Member(s, reinterpret_cast<uintptr_t>(o)); };
    if (site) {
        auto* info = static_cast<IPD_CallSiteInfo*>(site->DflowInfo);
        const int32_t count = info ? info->NumOfArguments : 0;
        if (way == MapWay::FromCallee) {
            CG_Node* callee = site->edge ? site->edge->callee : nullptr;
            DflowInfo* d = callee ? IPD_Dflow_Info(callee) : nullptr;
            int32_t k = 1;
            // Stops at the shorter of the two lists, so formals without an actual at this call are
            // left out.
            for (IPD_Formal* f = d ? d->Parameters : nullptr; f && k <= count; f = f->Next, ++k) {
                if (!by_reference(f) || !in_s(f->Object)) continue;
                IPD_Actual* a = IPD_Find_Actual(site, k);
                if (!a || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !a->ArgExp.RhsObject) continue;
                if (size_fits(a->ArgExp.RhsObject, f->Object, mode))
                    IPD_List_Insert_Sorted(r, reinterpret_cast<uintptr_t>(a->ArgExp.RhsObject));
            }
        } else {
            IPD_Actual* a = info ? info->Arguments : nullptr;
            for (int32_t k = 1; k <= count; ++k, a = a->Next) {
                // The walk relies on the table holding as many entries as NumOfArguments says; a
                // shorter one is an error.
                if (!a) fail(__LINE__, "実引数テーブル数が合わない");
                if (!by_reference(a) || a->ArgExp.ExpKind != IPD_EXP_OBJECT || !in_s(a->ArgExp.RhsObject)) continue;
                IPD_Formal* f = IPD_Find_Formal(target, k);
                if (f && f->Object && size_fits(f->Object, a->ArgExp.RhsObject, mode))
                    IPD_List_Insert_Sorted(r, reinterpret_cast<uintptr_t>(f->Object));
            }
        }
    }
    for (const IPD_ListCell* c = s->first; c; c = c->next) {
        const auto* o = reinterpret_cast<const IP_Object*>(c->key);
        if (o->Key.Scope == IPD_SCOPE_PROGRAM || o->Key.Scope == IPD_SCOPE_MODULE) IPD_List_Insert_Sorted(r, c->key);
    }
    IPD_Add_Struct_Relatives(r, mode);
    // Keeps only what the target's summary lists in Affect, and places the result in the caller's
    // section so that it outlives the temporary lists.
    IPD_List* result = IPD_List_Intersection(r, gs->Affect, section);
    IPD_Close_GS(target);
    return result;
}

// The list lives in the temporary section and must be used before the mapping it is passed to
// ends, as that flushes the section.
IPD_List* one_object(IP_Object* object)
{
    if (!map_tmp_mem) CreateMemSection(&map_tmp_mem, "&map_Tmp_Mem");
    IPD_List* list = IPD_New_List(map_tmp_mem);
    IPD_List_Insert_Sorted(list, reinterpret_cast<uintptr_t>(object));
    return list;
}

} // namespace

IPD_List* IPD_Map_Callee_Summary(const IPD_List* set, CG_Node* caller, CGCallSite* site, int mode, MemSection* section)
{
    return map_set(set, caller, site, mode, section, MapWay::FromCallee);
}

IPD_List* IPD_Map_Caller_Set(const IPD_List* set, CG_Node* callee, CGCallSite* site, int mode, MemSection* section)
{
    return map_set(set, callee, site, mode, section, MapWay::FromCaller);
}

IPD_List* IPD_Map_Callee_Object(IP_Object* object, CG_Node* caller, CGCallSite* site, int mode, MemSection* section)
{
    return IPD_Map_Callee_Summary(one_object(object), caller, site, mode, section);
}

IPD_List* IPD_Map_Caller_Object(IP_Object* object, CG_Node* callee, CGCallSite* site, int mode, MemSection* section)
{
    return IPD_Map_Caller_Set(one_object(object), callee, site, mode, section);
}

// Meant for the point where the records have been entered: later ones appear in no class list
// until this runs again, and a second run would also reverse the record order once more.
void IPD_Analyze_Objects(void)
{
    IP_Object* reversed = nullptr;
    for (IP_Object* r = all_objects; r;) {
        // New records are put at the front, so reversing the links gives the order in which they
        // were made. Next must be saved before it is overwritten.
        IP_Object* next = r->Next;
        r->Next = reversed;
        reversed = r;
        r = next;
    }
    all_objects = reversed;
    for (int i = 0; i < IPD_CLASS_COUNT; ++i) {
        class_lists[i] = IPD_New_List(IPD_MemObject);
        class_counts[i] = 0;
    }
    auto add = [](int cls, IP_Object* r) { IPD_List_Insert_Sorted(class_lists[cls], reinterpret_cast<uintptr_t>(r)); };
    for (IP_Object* r = all_objects; r; r = r->Next) {
        // The tests are independent, so a record can be in several lists; a global array whose
        // address is taken is entered as global, array and target.
        if (r->Key.Scope == IPD_SCOPE_PROGRAM || r->Key.Scope == IPD_SCOPE_FILE) add(IPD_CLASS_GLOBAL, r);
        if (r->Flags & IPO_IsParameter) add(IPD_CLASS_PARAMETER, r);
        if (r->Flags & IPO_IsArray) add(IPD_CLASS_ARRAY, r);
        if (r->Flags & IPO_IsPointer) add(IPD_CLASS_POINTER, r);
        if (r->Flags & IPO_IsTarget) add(IPD_CLASS_TARGET, r);
        if (r->Flags & IPO_IsDeref) add(IPD_CLASS_DEREF, r);
        if (r->Flags & IPO_IsCompilerGen) add(IPD_CLASS_COMPGEN, r);
    }
    // A separate list with the same entries, so that changing one leaves the other as it is. It
    // must be made after the loop has filled the original.
    class_lists[IPD_CLASS_GLOBAL_COPY] = IPD_List_Union_Copy(class_lists[IPD_CLASS_GLOBAL], nullptr, IPD_MemObject);
    for (int i = 0; i < IPD_CLASS_COUNT; ++i) class_counts[i] = class_lists[i]->count;
}

IPD_List* IPD_Object_Class_List(int object_class)
{
    // Gives null for a class out of range, and also for a valid one before IPD_Analyze_Objects has
    // built the lists.
    return object_class >= 0 && object_class < IPD_CLASS_COUNT ? class_lists[object_class] : nullptr;
}
