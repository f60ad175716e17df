// The interprocedural variable table: identity keys, lookup and creation,
// structure members and their relations, array shapes and the
// classification of records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"

namespace {

// These four handles are distinct non-null addresses with no object behind them. The tests store
// and compare them as identities only; a path that read through one would touch invalid memory.
CG_Node* const proc_f = reinterpret_cast<CG_Node*>(uintptr_t{0x1000});
CG_Node* const proc_g = reinterpret_cast<CG_Node*>(uintptr_t{0x2000});
CIF_INFO* const unit_a = reinterpret_cast<CIF_INFO*>(uintptr_t{0x3000});
CIF_INFO* const unit_b = reinterpret_cast<CIF_INFO*>(uintptr_t{0x4000});

// A test starts from freshly initialised pools and an empty table, which is what lets
// OneRecordPerVariable expect exact record numbers. The helpers build keys and go through the
// ordinary look-up, so the records they return are real table entries.
struct IpdObjectTest : ::testing::Test {
    void SetUp() override
    {
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        // IPD_Get_IP_Object takes no procedure or unit argument and works from these two globals,
        // so a test that wants another context assigns them before the call.
        IPD_Current_Proc = proc_f;
        IPD_Current_Unit = unit_a;
    }
    void TearDown() override
    {
        // The table goes before the string pool because the keys in its records hold addresses of
        // pooled names.
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IPD_Current_Proc = nullptr;
        IPD_Current_Unit = nullptr;
    }
    // Builds a key for a named variable. Proc, File, Parent and MemberName stay null from the
    // value-initialisation, so a caller that needs an owner or a parent structure must set it
    // before the look-up.
    static IPD_ObjectKey key(int location, int scope, const char* name, int32_t size, int32_t offset = 0)
    {
        IPD_ObjectKey k{};
        k.Location = location;
        k.Scope = scope;
        k.NameClass = IPD_NAME_ID;
        // Name is an integer field because its meaning follows NameClass: here the address of a
        // pooled string, for IPD_NAME_INDIRECT the address of another record, for IPD_NAME_COMPGEN
        // a plain number. Interning gives equal texts one address, so names can be compared as
        // integers.
        k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
        k.Attr = 5;
        k.Size = size;
        k.Offset = offset;
        return k;
    }
    /* The clone's record points back at f as its origin. */
    static void make_clone_of_f(CG_Node& clone, CLONEINFO& info)
    {
        // Node and info point at each other, and both belong to the calling test, so they must
        // stay alive for as long as the clone is used in look-ups.
        info.Origin = proc_f;
        info.Self = &clone;
        clone.clone_info = &info;
    }
    struct StructAndMember {
        IP_Object* s;
        IP_Object* m;
    };
    /* f's 8-byte structure parameter s with its member at offset 4. */
    static StructAndMember parameter_struct_of_f(int32_t param_no)
    {
        IPD_ObjectKey lk = key(IPD_LOC_STACK, IPD_SCOPE_PROC, "s", 8);
        lk.Proc = proc_f;
        IP_Object* s = IPD_Lookup_IP_Object(&lk, 1);
        s->Flags |= IPO_IsParameter;
        s->ParamNo = param_no;
        // The member's key starts as a copy of the structure's, so it keeps the name "s", the
        // stack location and f as owner. What sets it apart is the name class, the parent record
        // and bytes 4 to 7 of the 8.
        IPD_ObjectKey mk = lk;
        mk.NameClass = IPD_NAME_MEMBER;
        mk.Parent = s;
        mk.Offset = 4;
        mk.Size = 4;
        IP_Object* m = IPD_Lookup_IP_Object(&mk, 1);
        // After this the chain of s consists of m alone, which the clone tests later use to check
        // that work on a clone leaves the origin's chain as it was.
        IPD_Link_Struct_Member(s, m);
        return {s, m};
    }
    // Finds or makes the record of a program-wide member and enters it in the parent's chain. The
    // parent's address is part of the key, so the parent record has to exist first.
    IP_Object* member(IP_Object* parent, const char* name, int32_t offset, int32_t size)
    {
        IPD_ObjectKey k = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, name, size, offset);
        k.NameClass = IPD_NAME_MEMBER;
        k.Parent = parent;
        IP_Object* m = IPD_Lookup_IP_Object(&k, 1);
        IPD_Link_Struct_Member(parent, m);
        return m;
    }
};

TEST_F(IpdObjectTest, OneRecordPerVariable)
{
    /* a program-wide variable met in two units is one record */
    IPD_ObjectKey g1 = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "g", 4);
    // The two keys differ in File alone. For program scope the unit does not take part in
    // identity, so the second look-up must find the first record although it is allowed to create
    // one.
    g1.File = unit_a;
    IPD_ObjectKey g2 = g1;
    g2.File = unit_b;
    IP_Object* a = IPD_Lookup_IP_Object(&g1, 1);
    IP_Object* b = IPD_Lookup_IP_Object(&g2, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GlobalNo, 1);
    /* the same name in two procedures is two */
    IPD_ObjectKey x1 = key(IPD_LOC_STACK, IPD_SCOPE_PROC, "x", 4);
    x1.Proc = proc_f;
    IPD_ObjectKey x2 = x1;
    x2.Proc = proc_g;
    IP_Object* xf = IPD_Lookup_IP_Object(&x1, 1);
    IP_Object* xg = IPD_Lookup_IP_Object(&x2, 1);
    EXPECT_NE(xf, xg);
    // Numbers count records made, not look-ups: g took 1, its second look-up took none, x of f
    // took 2, so x of g gets 3.
    EXPECT_EQ(xg->GlobalNo, 3);
    EXPECT_EQ(IPD_Lookup_IP_Object(&x1, 0), xf);
    // With 0 as second argument a look-up creates nothing and answers null for an unknown key.
    IPD_ObjectKey absent = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "none", 4);
    EXPECT_EQ(IPD_Lookup_IP_Object(&absent, 0), nullptr);
}

TEST_F(IpdObjectTest, SizeIsRaisedNeverLowered)
{
    IPD_ObjectKey k = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "s", 8);
    // The structure bit matters here. Keys of structures are equal whatever their sizes, so a
    // different size still reaches the same record; for a plain variable it would mean another
    // identity, as KeyEquality shows.
    k.Attr = 5 | TYPECODE_IS_STRUCTURE;
    IP_Object* r = IPD_Lookup_IP_Object(&k, 1);
    IPD_ObjectKey bigger = k;
    bigger.Size = 16;
    // Even a look-up that may not create updates what it finds: the stored size goes from 8 to 16
    // here, and the later request with 4 leaves it at 16.
    EXPECT_EQ(IPD_Lookup_IP_Object(&bigger, 0), r);
    EXPECT_EQ(r->Key.Size, 16);
    IPD_ObjectKey smaller = k;
    smaller.Size = 4;
    EXPECT_EQ(IPD_Lookup_IP_Object(&smaller, 0), r);
    EXPECT_EQ(r->Key.Size, 16);
}

// Which fields count depends on the kind of variable, so each case changes just the fields whose
// influence is in question and states whether the keys still match.
TEST_F(IpdObjectTest, KeyEquality)
{
    struct Case {
        const char* what;
        IPD_ObjectKey a, b;
        int equal;
    };
    IPD_ObjectKey s = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "s", 8);
    s.Attr |= TYPECODE_IS_STRUCTURE;
    IPD_ObjectKey s2 = s;
    s2.Size = 12;
    s2.Offset = 4;
    s2.HasArrayShape = 1;
    IPD_ObjectKey p = key(IPD_LOC_REF_PARAM, IPD_SCOPE_PROC, "p", 4);
    IPD_ObjectKey p2 = p;
    p2.Size = 8;
    p2.BitSize = 3;
    IPD_ObjectKey v = key(IPD_LOC_STACK, IPD_SCOPE_PROC, "v", 4);
    IPD_ObjectKey v2 = v;
    v2.Size = 8;
    IPD_ObjectKey deref{};
    deref.Location = IPD_LOC_UNKNOWN;
    deref.Scope = IPD_SCOPE_PROC;
    deref.NameClass = IPD_NAME_INDIRECT;
    // No record lives at this address; the comparison may use Name as a value but must not follow
    // it.
    deref.Name = 0x77;
    IPD_ObjectKey arrow = deref;
    // An empty MemberName means the whole pointed-to object, a set one means a member reached
    // through the pointer. Treating both as equal would merge *p with p->m.
    arrow.MemberName = IPD_Intern_String("m", 1);
    std::vector<Case> cases = {
        {"structures differing in size, offset and shape", s, s2, 1},
        {"reference parameters differing in size and bit size", p, p2, 1},
        {"plain variables differing in size", v, v2, 0},
        {"plain dereference and member through one pointer", deref, arrow, 0},
        {"two plain dereferences of one pointer", deref, deref, 1},
    };
    for (const Case& c : cases) {
        // The second key is passed as a writable copy, so nothing done to it during the comparison
        // can alter the table of cases.
        IPD_ObjectKey b = c.b;
        EXPECT_EQ(IPD_Equal_Object_Keys(&c.a, &b), c.equal) << c.what;
    }
}

TEST_F(IpdObjectTest, StructureMembersAndRelations)
{
    IPD_ObjectKey sk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "st", 16);
    IP_Object* st = IPD_Lookup_IP_Object(&sk, 1);
    // The members are entered out of offset order on purpose. They cover bytes 8-11 (c), 0-7 (a)
    // and 0-3 (a2), while u starts at 4 with size 0, which stands for an extent that is not known.
    IP_Object* c = member(st, "c", 8, 4);
    IP_Object* a = member(st, "a", 0, 8);
    IP_Object* a2 = member(st, "a2", 0, 4);
    IP_Object* u = member(st, "u", 4, 0);
    IPD_Link_Struct_Member(st, c); /* entered once */
    std::vector<IP_Object*> chain;
    // The structure's own SameStructChain is the head, and the members continue through the same
    // field. The chain ascends by offset; at offset 0 the smaller and later a2 comes before a, and
    // c appears once despite the repeated link.
    for (IP_Object* m = st->SameStructChain; m; m = m->SameStructChain) chain.push_back(m);
    EXPECT_EQ(chain, (std::vector<IP_Object*>{a2, a, u, c}));

    // a and a2 share bytes 0-3 and give 2; c begins at 8, just where a ends, and gives 0. A
    // structure paired with its own member also gives 0, since st is not itself a member of that
    // chain.
    EXPECT_EQ(IPD_Members_Overlap(a, a2), 2);
    EXPECT_EQ(IPD_Members_Overlap(a, c), 0);
    EXPECT_EQ(IPD_Members_Overlap(st, a), 0);
    // Mode 0 asks whether the two may share storage: u with its size of 0 may reach c, so the
    // answer is 1. Mode 2 is directional, whether x covers y: a covers a2 but not the reverse.
    // Mode 1 rejects a and a2, which start together but differ in size.
    struct Rel {
        IP_Object *x, *y;
        int mode, result;
    } rels[] = {
        {a, a2, 0, 1}, {a, a2, 1, 0}, {a, a2, 2, 1}, {a2, a, 2, 0}, {a, c, 0, 0},
        {u, c, 0, 1},  {u, c, 1, 0},  {u, c, 2, 0},  {st, a, 1, 0},
    };
    for (const Rel& r : rels) EXPECT_EQ(IPD_Member_Relation(r.x, r.y, r.mode), r.result) << r.mode;

    IPD_List* set = IPD_New_List(IPD_Object_Section());
    IPD_List_Insert_Sorted(set, reinterpret_cast<uintptr_t>(a));
    // The call with 1 comes first because it must add nothing; the call with 0 then enlarges the
    // same set. It brings in a2 and u, which lie within a's bytes 0-7, but not c at 8.
    IPD_Add_Struct_Relatives(set, 1);
    EXPECT_EQ(set->count, 1);
    IPD_Add_Struct_Relatives(set, 0);
    EXPECT_TRUE(IPD_List_Member(set, reinterpret_cast<uintptr_t>(a2)));
    EXPECT_TRUE(IPD_List_Member(set, reinterpret_cast<uintptr_t>(u)));
    EXPECT_FALSE(IPD_List_Member(set, reinterpret_cast<uintptr_t>(c)));
}

TEST_F(IpdObjectTest, ArrayShapesAreInterned)
{
    // Dims is a trailing array whose real length is NumOfDims, so the record is laid over a byte
    // buffer with room for two dimensions. The alignas is needed because a plain byte array
    // guarantees no alignment for ArrayDict.
    alignas(ArrayDict) unsigned char buffer[sizeof(ArrayDict) + 2 * sizeof(ArrayDimension)] = {};
    auto* array = reinterpret_cast<ArrayDict*>(buffer);
    array->NumOfDims = 2;
    array->Dims[0] = {0, 4, 9, 0, 10};
    array->Dims[1] = {2, 40, 0x1234, 1, 99};
    IPD_ArrayShape* s = IPD_Get_Array_Shape(array);
    // Equal descriptions give the same shape record, so shapes can be compared by address.
    EXPECT_EQ(IPD_Get_Array_Shape(array), s);
    // The second dimension is marked differently from the first, and its upper bound and extent
    // are stored as 0 rather than copied. Arrays that differ only in such values therefore share a
    // shape, while the first dimension keeps its extent of 10.
    EXPECT_EQ(s->Dims[1].UpperBound, 0);
    EXPECT_EQ(s->Dims[1].Extent, 0);
    EXPECT_EQ(s->Dims[0].Extent, 10);
    EXPECT_EQ(IPD_Intern_Array_Shape(s), s);
    // A shape is identified by its content: changing one bound from 9 to 19 in the same buffer
    // must lead to another record.
    array->Dims[0].UpperBound = 19;
    EXPECT_NE(IPD_Get_Array_Shape(array), s);
}

// Builds data-flow objects for the classification tests. The symbol and its identifier belong to
// the fixture and are shared by the objects that make returns, so a later make changes the class
// seen through earlier objects; finish looking up one object before making the next.
struct IpdDflowObjectTest : IpdObjectTest {
    DictSymbol symbol{};
    alignas(DictIdent) unsigned char ident_buffer[sizeof(DictIdent) + 8] = {};
    Object make(int kind, int cls, uint32_t location_flags)
    {
        auto* ident = reinterpret_cast<DictIdent*>(ident_buffer);
        // The copied text carries no terminator of its own. The zeroed buffer, eight bytes longer
        // than DictIdent, supplies one after "var".
        ident->length = 3;
        std::memcpy(ident->text, "var", 3);
        symbol.Ident = ident;
        Sym_SetClass(&symbol, cls);
        Sym_SetKind(&symbol, KIND_OBJECT);
        Object o{};
        o.Kind = kind;
        o.Symbol = &symbol;
        o.LocationFlags = location_flags;
        o.CompilerGenNo = -1;
        o.ObjectSize = 4;
        o.Type.TypeCode = 5;
        return o;
    }
};

TEST_F(IpdDflowObjectTest, RecordsOfDataFlowObjects)
{
    // File stays null although unit_a is current, since a program-wide record must not depend on
    // the unit that met it first. That is what makes the look-up from unit_b succeed.
    Object global = make(OBJ_SCALAR, CLASS_EXTERN_DEF, OLF_IsExternal | OLF_HasFixedLocation);
    IP_Object* r = IPD_Get_IP_Object(&global, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Key.Location, IPD_LOC_STATIC);
    EXPECT_EQ(r->Key.Scope, IPD_SCOPE_PROGRAM);
    EXPECT_EQ(r->Key.File, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(r->Key.Name), "var");
    /* found again from another procedure of another unit */
    IPD_Current_Proc = proc_g;
    IPD_Current_Unit = unit_b;
    Object again = global;
    EXPECT_EQ(IPD_Get_IP_Object(&again, 1), r);

    Object local = make(OBJ_SCALAR, CLASS_AUTO, OLF_HasFixedLocation);
    // The owner is the procedure current at the time of the call, by now proc_g, not the one set
    // up by the fixture.
    IP_Object* l = IPD_Get_IP_Object(&local, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Key.Scope, IPD_SCOPE_PROC);
    EXPECT_EQ(l->Key.Proc, proc_g);
    EXPECT_EQ(l->Key.Location, IPD_LOC_STACK);

    /* a static variable of a function is found again, not made anew */
    Object fstatic = make(OBJ_SCALAR, CLASS_STATIC, OLF_IsExternal | OLF_HasFixedLocation);
    // The location flags equal those of the global above; static class and this flag are what
    // narrow the scope to the procedure.
    fstatic.ObjectFlags = OF_IsStaticInFunction;
    IP_Object* fs = IPD_Get_IP_Object(&fstatic, 1);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->Key.Scope, IPD_SCOPE_PROC);
    Object fstatic2 = fstatic;
    EXPECT_EQ(IPD_Get_IP_Object(&fstatic2, 1), fs);

    Object dummy = make(OBJ_DUMMY, CLASS_AUTO, 0);
    // Null is the answer even with leave to create: dummies and, below, constants get no record,
    // so callers must be ready for null.
    EXPECT_EQ(IPD_Get_IP_Object(&dummy, 1), nullptr);
    Object constant = make(OBJ_SCALAR, CLASS_AUTO, 0);
    constant.RefFlags = ORF_IsConst;
    EXPECT_EQ(IPD_Get_IP_Object(&constant, 1), nullptr);

    // The class lists are read only after this step, which sorts the records made so far. Of the
    // three, r alone has program scope, hence one entry in the global list.
    IPD_Analyze_Objects();
    EXPECT_EQ(IPD_First_IP_Object(), r);
    EXPECT_EQ(IPD_Object_Class_List(IPD_CLASS_GLOBAL)->count, 1);
    EXPECT_EQ(IPD_Object_Class_List(IPD_CLASS_GLOBAL_COPY)->count, 1);
}

} // namespace

#include "IP_DFLOW/ipd_dump.h"

namespace {

TEST_F(IpdObjectTest, PrintedNames)
{
    IPD_ObjectKey sk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "s", 8);
    IP_Object* s = IPD_Lookup_IP_Object(&sk, 1);
    IP_Object* b = member(s, "b", 4, 4);
    IPD_ObjectKey pk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "p", 4);
    IP_Object* p = IPD_Lookup_IP_Object(&pk, 1);
    IPD_ObjectKey dk{};
    dk.NameClass = IPD_NAME_INDIRECT;
    // For an indirect name the key refers to the pointer's record, so the printer can build "*(p)"
    // from the name of p.
    dk.Name = reinterpret_cast<uintptr_t>(p);
    IP_Object* deref = IPD_New_IP_Object_From_Key(&dk);
    // The same key is changed and used again. deref must still print as "*(p)" afterwards, so a
    // record has to keep its own copy of the key.
    dk.MemberName = IPD_Intern_String("x", 1);
    IP_Object* arrow = IPD_New_IP_Object_From_Key(&dk);
    IPD_ObjectKey ak = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "a", 40);
    // The shape type already holds one dimension, so adding one more IPD_ArrayShapeDim makes room
    // for two. The printer writes one bracket pair per dimension, giving "a[][]".
    alignas(IPD_ArrayShape) unsigned char two[sizeof(IPD_ArrayShape) + sizeof(IPD_ArrayShapeDim)] = {};
    reinterpret_cast<IPD_ArrayShape*>(two)->NumOfDims = 2;
    ak.ArrayShape = IPD_Intern_Array_Shape(reinterpret_cast<IPD_ArrayShape*>(two));
    ak.HasArrayShape = 1;
    IP_Object* a = IPD_Lookup_IP_Object(&ak, 1);
    a->Flags |= IPO_IsArray;
    IPD_ObjectKey ck{};
    ck.Scope = IPD_SCOPE_PROC;
    ck.NameClass = IPD_NAME_COMPGEN;
    ck.Name = 3;
    ck.Proc = proc_f;
    IP_Object* cg = IPD_New_IP_Object_From_Key(&ck);
    IPD_ObjectKey uk{};
    IP_Object* unknown = IPD_New_IP_Object_From_Key(&uk);
    // The dump code gets procedure names through this hook. It answers by comparing addresses
    // because proc_f has no node behind it to read a name from.
    IPD_Proc_Name = [](const void* node) { return node == proc_f ? "f" : "(NULL)"; };
    struct Case {
        IP_Object* object;
        const char* name;
    } cases[] = {{b, "s.b"},           {deref, "*(p)"}, {arrow, "p->x"},           {a, "a[][]"},
                 {cg, "CompGen #3(f)"}, {nullptr, "NULL"}, {unknown, "(unknown name)"}};
    // Each name is checked before the next one is requested, so the comparison holds even if the
    // names share one buffer.
    for (const Case& c : cases) EXPECT_STREQ(IPD_Dump_Object_Name(c.object), c.name);
    EXPECT_STREQ(IPD_Name_Of_Location(IPD_LOC_REF_PARAM), "REF_PARAM");
    EXPECT_STREQ(IPD_Name_Of_Scope(IPD_SCOPE_BLOCK), "BLOCK");
    EXPECT_STREQ(IPD_Name_Of_Pass(2048), "IPA_IPP_REGION");
    // A number that names no pass ends the program with code 11. EXPECT_EXIT runs the call in a
    // child process, so the test itself goes on.
    EXPECT_EXIT(IPD_Name_Of_Pass(3), ::testing::ExitedWithCode(11), "");
    /* deep member paths are cut to the buffer */
    IP_Object* deep = s;
    // Forty levels of ".member" after "s" would need 1 + 40 * 7 = 281 characters, well beyond the
    // 131 allowed below, so the printer has to stop early without overrunning.
    for (int i = 0; i < 40; ++i) {
        IPD_ObjectKey mk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "member", 4, i);
        mk.NameClass = IPD_NAME_MEMBER;
        mk.Parent = deep;
        deep = IPD_New_IP_Object_From_Key(&mk);
    }
    EXPECT_LE(std::strlen(IPD_Dump_Object_Name(deep)), 131u);
}

} // namespace

#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_summary.h"

namespace {

TEST_F(IpdObjectTest, StaticAliasesNewestFirstPerObject)
{
    IPD_ObjectKey sk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "u", 8);
    IP_Object* u = IPD_Lookup_IP_Object(&sk, 1);
    IP_Object* hi = member(u, "hi", 4, 4);
    IP_Object* lo = member(u, "lo", 0, 4);
    CG_Node node{};
    DflowInfo* d = IPD_New_Node_Info();
    node.DflowInfo = d;
    // IPD_Add_Static_Alias receives only the node, so the summary that heads the list and the
    // memory section must be in place before the first call.
    d->LocalSummary = IPD_New_LS_Record();
    d->MemForLS = IPD_Object_Section();
    StaticAliasRec* first = IPD_Add_Static_Alias(&node, hi, lo);
    StaticAliasRec* second = IPD_Add_Static_Alias(&node, hi, u);
    StaticAliasRec* third = IPD_Add_Static_Alias(&node, u, hi);
    /* ordered by the object's address, highest first; the newest first
     * among the records of one object */
    std::vector<const StaticAliasRec*> order;
    for (const StaticAliasRec* a = d->LocalSummary->StaticAlias; a; a = a->Next) order.push_back(a);
    // Where the allocator puts hi and u is not fixed, so both orders are allowed for. Either way
    // second stands directly before first, as both belong to hi and second is newer.
    const std::vector<const StaticAliasRec*> expected =
        hi > u ? std::vector<const StaticAliasRec*>{second, first, third} : std::vector<const StaticAliasRec*>{third, second, first};
    EXPECT_EQ(order, expected);
    // The offset is the alias's position minus the object's: u at 0 to hi at 4 gives 4, while hi
    // to u or lo, both at 0, gives -4.
    EXPECT_EQ(third->Offset, 4);
    EXPECT_EQ(second->Offset, -4);
    EXPECT_EQ(second->Next, first);
    EXPECT_EQ(first->Offset, -4);
    EXPECT_EQ(first->Flags, IPD_ALIAS_DEFINITE);
    // Asking for several records returns them already chained, with the last Next null. A count of
    // zero is not an empty list but a stop with code 11.
    StaticAliasRec* three = IPD_New_Alias_Records(IPD_Object_Section(), 3);
    EXPECT_NE(three->Next->Next, nullptr);
    EXPECT_EQ(three->Next->Next->Next, nullptr);
    EXPECT_EXIT(IPD_New_Alias_Records(IPD_Object_Section(), 0), ::testing::ExitedWithCode(11), "");
}

} // namespace


namespace {

/* A clone shares the program's and the unit's variables with its origin and
 * gets records of its own for the origin's local ones, found again on the
 * next look-up; a member's record hangs under the clone's structure. */
TEST_F(IpdObjectTest, RecordsOfAClone)
{
    CG_Node clone{};
    CLONEINFO info{};
    make_clone_of_f(clone, info);

    IPD_ObjectKey gk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "g", 4);
    IP_Object* g = IPD_Lookup_IP_Object(&gk, 1);
    EXPECT_EQ(IPD_Map_Object_To_Clone(g, &clone, 0), g);
    IPD_ObjectKey other = key(IPD_LOC_STACK, IPD_SCOPE_PROC, "v", 4);
    // The clone's origin is f, so a local of g has nothing to do with it and maps to itself.
    other.Proc = proc_g;
    IP_Object* v = IPD_Lookup_IP_Object(&other, 1);
    EXPECT_EQ(IPD_Map_Object_To_Clone(v, &clone, 0), v) << "a local of another procedure";

    auto [s, m] = parameter_struct_of_f(2);

    // This has to run before the structure is mapped below. Mapping a member does not make its
    // parent, so it stops here even with leave to create; whatever the child process does leaves
    // this table unchanged.
    EXPECT_EXIT(IPD_Map_Object_To_Clone(m, &clone, 1), ::testing::ExitedWithCode(11), "")
        << "the structure has no record in the clone yet";
    EXPECT_EXIT(IPD_Map_Object_To_Clone(s, &clone, 0), ::testing::ExitedWithCode(11), "")
        << "nothing found and nothing to be made";
    // The new record takes the parameter flag and number 2 from the origin, and only the owner
    // changes to the clone. From here on the member can be mapped too.
    IP_Object* cs = IPD_Map_Object_To_Clone(s, &clone, 1);
    ASSERT_NE(cs, s);
    EXPECT_EQ(cs->Key.Proc, &clone);
    EXPECT_TRUE(cs->Flags & IPO_IsParameter);
    EXPECT_EQ(cs->ParamNo, 2);
    EXPECT_EQ(IPD_Map_Object_To_Clone(s, &clone, 0), cs) << "found again";
    IP_Object* cm = IPD_Map_Object_To_Clone(m, &clone, 1);
    EXPECT_EQ(cm->Key.Parent, cs);
    EXPECT_EQ(cs->SameStructChain, cm);
    EXPECT_EQ(s->SameStructChain, m) << "the origin's chain is untouched";

    // With an unknown scope it cannot be told whether the variable is shared or local to f, so the
    // mapping stops instead of choosing.
    IPD_ObjectKey uk = key(IPD_LOC_STACK, IPD_SCOPE_UNKNOWN, "w", 4);
    IP_Object* w = IPD_Lookup_IP_Object(&uk, 1);
    EXPECT_EXIT(IPD_Map_Object_To_Clone(w, &clone, 1), ::testing::ExitedWithCode(11), "");
}

} // namespace

namespace {

/* The transfer's counterparts: shared variables stand for themselves, an
 * origin's local is found or made in the clone (a member together with its
 * structure, whichever comes first), and without leave to make one a
 * missing counterpart is none rather than a stop. */
TEST_F(IpdObjectTest, CounterpartsOfAnOriginsVariables)
{
    CG_Node clone{};
    CLONEINFO info{};
    make_clone_of_f(clone, info);

    struct Shared {
        int scope;
        CG_Node* proc;
        const char* what;
    };
    const Shared shared[] = {
        {IPD_SCOPE_PROGRAM, nullptr, "a program variable"},
        {IPD_SCOPE_FILE, nullptr, "a unit static"},
        {IPD_SCOPE_MODULE, nullptr, "a module variable"},
        {IPD_SCOPE_PROC, proc_g, "a local of another procedure"},
        {IPD_SCOPE_BLOCK, proc_g, "a block local of another procedure"},
    };
    for (const Shared& c : shared) {
        // The description doubles as the variable's name, which gives each row a record of its
        // own.
        IPD_ObjectKey k = key(IPD_LOC_STATIC, c.scope, c.what, 4);
        k.Proc = c.proc;
        IP_Object* o = IPD_Lookup_IP_Object(&k, 1);
        EXPECT_EQ(IPD_Counterpart_Object(o, &clone, 0), o) << c.what;
        EXPECT_EQ(IPD_Counterpart_Object(o, &clone, 1), o) << c.what;
    }

    auto [s, m] = parameter_struct_of_f(3);

    // These two come before anything is made. Unlike IPD_Map_Object_To_Clone, which stops in this
    // situation, the counterpart look-up reports null.
    EXPECT_EQ(IPD_Counterpart_Object(m, &clone, 0), nullptr) << "none yet, none made";
    EXPECT_EQ(IPD_Counterpart_Object(s, &clone, 0), nullptr);
    // The member is asked for first on purpose: its structure must be made along the way and carry
    // the origin's flag and parameter number.
    IP_Object* cm = IPD_Counterpart_Object(m, &clone, 1);
    ASSERT_NE(cm, nullptr);
    ASSERT_NE(cm, m);
    IP_Object* cs = cm->Key.Parent;
    ASSERT_NE(cs, nullptr) << "the member's structure is made with it";
    EXPECT_NE(cs, s);
    EXPECT_EQ(cs->Key.Proc, &clone);
    EXPECT_EQ(cm->Key.Proc, &clone);
    EXPECT_EQ(cm->Key.Offset, 4);
    EXPECT_TRUE(cs->Flags & IPO_IsParameter) << "the origin's attributes";
    EXPECT_EQ(cs->ParamNo, 3);
    EXPECT_EQ(cs->SameStructChain, cm);
    EXPECT_EQ(s->SameStructChain, m) << "the origin's chain is untouched";
    EXPECT_EQ(IPD_Counterpart_Object(s, &clone, 0), cs) << "found again";
    EXPECT_EQ(IPD_Counterpart_Object(m, &clone, 1), cm) << "not made twice";

    /* p->x through the origin's pointer p is the clone's own p->x; g->x
     * through a program variable is shared */
    auto through = [&](IP_Object* base) {
        IPD_ObjectKey k{};
        k.Location = IPD_LOC_UNKNOWN;
        k.Scope = IPD_SCOPE_UNKNOWN;
        k.NameClass = IPD_NAME_INDIRECT;
        k.Name = reinterpret_cast<uintptr_t>(base);
        k.MemberName = IPD_Intern_String("x", 1);
        k.Attr = 5;
        k.Size = 4;
        return IPD_Lookup_IP_Object(&k, 1);
    };
    IPD_ObjectKey pk = key(IPD_LOC_STACK, IPD_SCOPE_PROC, "p", 4);
    pk.Proc = proc_f;
    IP_Object* p = IPD_Lookup_IP_Object(&pk, 1);
    IPD_ObjectKey gk = key(IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, "gp", 4);
    IP_Object* gp = IPD_Lookup_IP_Object(&gk, 1);
    IP_Object* px = through(p);
    IP_Object* gx = through(gp);
    EXPECT_EQ(IPD_Counterpart_Object(gx, &clone, 1), gx) << "reached through a shared variable";
    EXPECT_EQ(IPD_Counterpart_Object(px, &clone, 0), nullptr) << "neither the clone's p nor its p->x yet";
    IP_Object* cpx = IPD_Counterpart_Object(px, &clone, 1);
    ASSERT_NE(cpx, nullptr);
    ASSERT_NE(cpx, px);
    // Name may be read back as a record because the counterpart keeps the indirect name class.
    auto* cp = reinterpret_cast<IP_Object*>(cpx->Key.Name);
    EXPECT_NE(cp, p);
    EXPECT_EQ(cp->Key.Proc, &clone) << "through the clone's own pointer";
    // The clone's p was made as a by-product of asking for p->x; finding it without leave to
    // create proves it was entered in the table.
    EXPECT_EQ(IPD_Counterpart_Object(p, &clone, 0), cp);
    EXPECT_EQ(IPD_Counterpart_Object(px, &clone, 0), cpx) << "found again";

    // Unknown scope is accepted for the indirect names above because their base settles the
    // matter. A plain name has no base to consult, so the call stops with code 11 rather than
    // returning null.
    IPD_ObjectKey uk = key(IPD_LOC_STACK, IPD_SCOPE_UNKNOWN, "w", 4);
    IP_Object* w = IPD_Lookup_IP_Object(&uk, 1);
    EXPECT_EXIT(IPD_Counterpart_Object(w, &clone, 1), ::testing::ExitedWithCode(11), "") << "a named variable without scope";
}

} // namespace
