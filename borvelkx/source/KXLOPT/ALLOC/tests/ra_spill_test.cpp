/* Spill code of spilled variables on the IR fixture: a temporary that
 * allocation left in memory is reloaded before its use and stored after its
 * definition through one frame slot on the stack pointer; a parameter's
 * temporary uses the parameter's slot; a recomputable temporary is copied,
 * never stored; registers are never spilled. */
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "BackMain/hash_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/tests/bls_builder.h"
#include "Option/kx_option.h"
#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_spill_packed.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "cmn/cominf.h"
#include "Storage/location.h"
#include "KXLilGen/lil_gen.h"

namespace {

using namespace ra_func_fixture;

struct Spill : FuncWork {
    std::string target = "PPC";
    char* saved_target = nullptr;
    void SetUp() override
    {
        FuncWork::SetUp();
        saved_target = opt_storage_target;
        opt_storage_target = target.data();
        Loc_InitFrame(0);
        initializeAllocate();
        RA_ParamHash = HashCreate(8, RA_MemFunction);
    }
    void TearDown() override
    {
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        opt_storage_target = saved_target;
        FuncWork::TearDown();
    }
    static ILNode* temp(int number)
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        IL_SetNodeType(t, (4u << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, number);
        return t;
    }
    /* The reload of a word-or-narrower temporary spilled to the static x:
     * the address constant it loads and the access through it. */
    struct StaticAccess {
        ILNode* constant = nullptr;
        ILNode* access = nullptr;
    };
    StaticAccess reloadFromStatic(DictSymbol* x, int temp_number, int32_t size)
    {
        BBlock* b = BBlock_New();
        ILNode* s = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
        append(b, s);
        const int32_t v = RA_VariableNoOf(temp(temp_number), 0);
        RA_VariableTable[v].ByteSize = (uint8_t)size;
        RA_VariableTable[v].type_and_kind &= ~0x1Fu;
        RA_SpillTarget = reg("R5");
        EXPECT_EQ(makeStaticAccess(s, v, b, RA_REF_USE, x, 0, 2), RA_SpillTarget);
        StaticAccess r;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* a = IL_Op(h, 1);
            if (IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD_CONSTANT)
                r.constant = IL_Op(IL_Op(a, 2), 1);
            if (IL_Op(a, 2) && IL_Kind(IL_Op(a, 2)) == IL_LOAD)
                r.access = IL_Op(a, 2);
        }
        return r;
    }
};

TEST_F(Spill, ASpilledTemporaryGoesThroughOneFrameSlot)
{
    const int32_t v = RA_VariableNoOf(temp(7), 0);
    ILNode* def = set(reg("R5"), op(IL_INT_ADD, reg("R4"), reg("R6")));
    ILNode* use = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
    append(pro, def);
    append(pro, use);
    RA_SpillTarget = reg("R5");
    EXPECT_EQ(makeSpillAccess(def, v, pro, RA_REF_DEF, 3), RA_SpillTarget);
    RA_SpillTarget = reg("R5");
    makeSpillAccess(use, v, pro, RA_REF_USE, 2);
    const std::vector<std::string> c = code(pro);
    ASSERT_EQ(c.size(), 4u);
    const int32_t slot = (int32_t)RA_VariableTable[v].value;
    EXPECT_NE(slot, -1);
    const std::string at = "(R15," + std::to_string(slot) + ")";
    EXPECT_EQ(c[1], "STORE" + at + "=R5");
    EXPECT_EQ(c[2], "R5=LOAD" + at);
    EXPECT_EQ(c[3], "R1=INT_COPY(R5)");
    EXPECT_EQ(RA_CurrentSpillOffset, -1);
    EXPECT_EQ(RA_SpUsedOtherwise, 1) << "a slot of its own needs no revision";
    ILNode* load = IL_Op(IL_Op(IL_ListFirst(pro->Stmt) ? IL_NextElement(IL_NextElement(IL_ListFirst(pro->Stmt))) : nullptr, 1), 2);
    EXPECT_EQ(Lil_GetField(load, LF_LoadByteSize), 4);
    EXPECT_EQ(Lil_GetField(load, LF_IsSignExtended), 1);
    EXPECT_EQ(Lil_GetField(IL_Op(load, 2), LF_ImmediateIsOffsetFromSP), 1);
}

TEST_F(Spill, AParameterTemporaryUsesTheParametersSlotAndRecordsANewOne)
{
    static int32_t record[3] = {0, 0, 24};
    HashInsert(RA_ParamHash, (HashWord)9, (HashWord)(uintptr_t)record);
    const int32_t v = RA_VariableNoOf(temp(9), 0);
    EXPECT_EQ(getParameterLocation(v), 24);
    ILNode* use = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
    append(pro, use);
    RA_SpillTarget = reg("R5");
    makeSpillAccess(use, v, pro, RA_REF_USE, 2);
    EXPECT_EQ(code(pro)[0], "R5=LOAD(R15,24)");

    static int32_t unset[3] = {0, 0, -1};
    HashInsert(RA_ParamHash, (HashWord)11, (HashWord)(uintptr_t)unset);
    const int32_t w = RA_VariableNoOf(temp(11), 0);
    RA_SpillTarget = reg("R5");
    makeSpillAccess(use, w, pro, RA_REF_USE, 2);
    EXPECT_NE(unset[2], -1) << "the new slot is written back into the parameter's record";
    const int32_t u = RA_VariableNoOf(temp(13), 0);
    EXPECT_DEATH(getParameterLocation(u), "the offset of a formal parameter has not been set");
}

TEST_F(Spill, RegistersAreNeverSpilled)
{
    const int32_t v = RA_VariableNoOf(reg("R9"), 0);
    ILNode* s = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
    append(pro, s);
    EXPECT_DEATH(makeSpillAccess(s, v, pro, RA_REF_USE, 2), "an attempt to spill a REG node");
}

TEST_F(Spill, RegisterSaveAndRestoreInAFrameLocation)
{
    const int32_t v = RA_VariableNoOf(temp(15), 0);
    ILNode* s = set(reg("R1"), op(IL_INT_COPY, reg("R8")));
    append(pro, s);
    makeRegisterSaveRestore(8, RA_ID_WHOLE, 12, 1, s, pro, v);
    makeRegisterSaveRestore(8, RA_ID_WHOLE, 12, 0, s, pro, v);
    EXPECT_EQ(code(pro), (std::vector<std::string>{"R8=LOAD(R15,12)", "R1=INT_COPY(R8)", "STORE(R15,12)=R8"}));
    EXPECT_EQ(RA_CurrentSpillOffset, 0);
}

/* A static variable of a GBR section is reached from GBR at its offset in
 * the section, where the GBR-relative moves can carry it; anything else goes
 * through its address in a temporary of its own. */
TEST_F(Spill, AStaticVariableOfAGbrSectionIsReachedFromGbr)
{
    COMINF cominf{};
    KX_Cominf = &cominf;
    const int32_t saved_cpu = opt_back_kx_cpu;
    DictSymbol t{};
    t.Ident = Dict_NewIdent("g");
    Sym_SetClass(&t, CLASS_STATIC);
    Sym_SetKind(&t, KIND_OBJECT);
    DictSymbol* aggregate = Dict_NewSymbol(&t);
    aggregate->ExtraFlags = EF_GBR_BASE;
    struct Case {
        const char* what;
        int gbr; /* the compilation's GBR mode: 1 user, 0 auto */
        uint32_t flags;
        bool member;
        int32_t var_type, size, cpu;
        bool from_gbr;
    };
    const Case cases[] = {
        {"a word of gbr_base", 1, EF_GBR_BASE, false, 0, 4, 1, true},
        {"a byte of gbr_base1", 1, EF_GBR_BASE1, false, 0, 1, 1, true},
        {"a member of a gbr_base structure", 1, 0, true, 0, 2, 1, true},
        {"a float without an FPU", 1, EF_GBR_BASE, false, 1, 4, 1, true},
        {"a float on an FPU model", 1, EF_GBR_BASE, false, 1, 4, 3, false},
        {"a fixed-point value", 1, EF_GBR_BASE, false, 6, 4, 1, false},
        {"a variable of no GBR section", 1, 0, false, 0, 4, 1, false},
        {"a fixed address in gbr_base", 1, EF_GBR_BASE | (1u << 26), false, 0, 4, 1, false},
        {"automatic GBR without an address map", 0, EF_GBR_BASE, false, 0, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cominf.gbr = c.gbr;
        opt_back_kx_cpu = c.cpu;
        DictSymbol* x = Dict_NewSymbol(&t);
        x->ExtraFlags = c.flags;
        if (c.member) {
            x->TypeInfo |= TI_IS_STRUCT_MEMBER;
            x->Parent = aggregate;
        }
        for (const bool use : {true, false}) {
            BBlock* b = BBlock_New();
            ILNode* s = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
            append(b, s);
            const int32_t v = RA_VariableNoOf(temp(40 + (int)use), 0);
            RA_VariableTable[v].ByteSize = (uint8_t)c.size;
            RA_VariableTable[v].type_and_kind = (RA_VariableTable[v].type_and_kind & ~0x1Fu) | (uint32_t)c.var_type;
            RA_SpillTarget = reg("R5");
            EXPECT_EQ(makeStaticAccess(s, v, b, use ? RA_REF_USE : RA_REF_DEF, x, 0, use ? 2 : 3), RA_SpillTarget);
            const std::vector<std::string> text = code(b);
            ILNode* access = nullptr;
            for (ILNode* h : IL_Stmts(b)) {
                ILNode* a = IL_Op(h, 1);
                for (int side : {1, 2})
                    if (IL_Op(a, side) && (IL_Kind(IL_Op(a, side)) == IL_LOAD || IL_Kind(IL_Op(a, side)) == IL_STORE))
                        access = IL_Op(a, side);
            }
            ASSERT_NE(access, nullptr);
            EXPECT_EQ(IL_Kind(access), use ? IL_LOAD : IL_STORE);
            int32_t base_code = 0;
            const bool on_gbr = lilRegOfLeaf(IL_Op(access, 1), &base_code, nullptr) && base_code == RA_CODE_GBR;
            EXPECT_EQ(on_gbr, c.from_gbr) << text_of(access);
            ILNode* disp = IL_Op(access, 2);
            if (c.from_gbr) {
                EXPECT_EQ(text.size(), 2u) << "no address load";
                ASSERT_EQ(IL_Kind(disp), IL_LIL_CONST);
                EXPECT_EQ(lilGetConstDictField(disp), x);
                EXPECT_EQ(Lil_GetField(disp, LF_LilConstIsOffsetFromGBR), 1) << "an offset in the GBR section";
            } else {
                EXPECT_EQ(text.size(), 3u) << "the address is loaded first";
                EXPECT_EQ(IL_Kind(disp), IL_IMMEDIATE);
            }
            EXPECT_EQ(Lil_GetField(access, use ? LF_LoadByteSize : LF_StoreByteSize), c.size);
            /* a reload before the statement, a store after it */
            EXPECT_EQ(text[use ? text.size() - 1 : 0], "R1=INT_COPY(R5)");
        }
    }
    opt_back_kx_cpu = saved_cpu;
    KX_Cominf = nullptr;
}

/* A variable of #pragma address is reached through a load of its symbol's
 * address; with lopt,set_const_value_for_pragma_address through its address
 * as a plain constant, and with lopt,add_base_and_offset_for_pragma_address
 * too through the part of that address above what the access's scaled
 * displacement reaches (an address its size does not divide stays whole). */
TEST_F(Spill, AVariableOfPragmaAddressIsReachedByNameOrByItsAddress)
{
    COMINF cominf{};
    KX_Cominf = &cominf;
    const uint32_t saved_value = opt_lopt_set_const_value_for_pragma_address;
    const uint32_t saved_split = opt_lopt_add_base_and_offset_for_pragma_address;
    DictSymbol t{};
    t.Ident = Dict_NewIdent("port");
    Sym_SetClass(&t, CLASS_STATIC);
    Sym_SetKind(&t, KIND_OBJECT);
    DictSymbol* block_of_ports = Dict_NewSymbol(&t);
    block_of_ports->ExtraFlags = 1u << 26;
    block_of_ports->Word43 = 0x00300200;
    struct Case {
        const char* what;
        bool value, split;
        uint32_t address; /* for a member: its offset in the structure at 0x300200 */
        bool member;
        int32_t size;
        bool by_name;
        uint32_t loaded;
        int32_t displacement;
    };
    const Case cases[] = {
        {"by name", false, false, 0x00300206, false, 2, true, 0, 0},
        {"by name, the split asked alone", false, true, 0x00300206, false, 2, true, 0, 0},
        {"a halfword by its address", true, false, 0x00300206, false, 2, false, 0x00300206, 0},
        {"a halfword split", true, true, 0x00300206, false, 2, false, 0x00300200, 6},
        {"a byte split", true, true, 0x00300209, false, 1, false, 0x00300200, 9},
        {"a word split at the last displacement", true, true, 0x0030023C, false, 4, false, 0x00300200, 0x3C},
        {"a word beyond it", true, true, 0x00300240, false, 4, false, 0x00300240, 0},
        {"a word its size does not divide", true, true, 0x00300206, false, 4, false, 0x00300206, 0},
        {"a member by its address", true, false, 8, true, 4, false, 0x00300208, 0},
        {"a member split", true, true, 8, true, 4, false, 0x00300200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_lopt_set_const_value_for_pragma_address = c.value;
        opt_lopt_add_base_and_offset_for_pragma_address = c.split;
        DictSymbol* x = Dict_NewSymbol(&t);
        if (c.member) {
            x->TypeInfo |= TI_IS_STRUCT_MEMBER;
            x->Parent = block_of_ports;
            x->Location = (int32_t)c.address;
        } else {
            x->ExtraFlags = 1u << 26;
            x->Word43 = c.address;
        }
        const auto [constant, access] = reloadFromStatic(x, 60, c.size);
        ASSERT_NE(constant, nullptr) << "the address is loaded first";
        ASSERT_NE(access, nullptr);
        ASSERT_EQ(IL_Kind(constant), IL_LIL_CONST);
        if (c.by_name) {
            EXPECT_EQ(lilGetConstDictField(constant), x);
        } else {
            EXPECT_EQ(lilGetConstDictField(constant), nullptr) << "a plain constant";
            EXPECT_EQ(Csym_Low(IL_WordPtr<Csym>(constant, LIL_WORD_CONST_CSYM)), c.loaded);
        }
        ASSERT_EQ(IL_Kind(IL_Op(access, 2)), IL_IMMEDIATE);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(access, 2)), c.displacement);
    }
    opt_lopt_set_const_value_for_pragma_address = saved_value;
    opt_lopt_add_base_and_offset_for_pragma_address = saved_split;
    KX_Cominf = nullptr;
}

/* A member of a static structure: with lopt,common_base_for_struct_or_union
 * its access goes through the structure's address while the scaled
 * displacement of its size reaches it, else through its own address at
 * displacement 0; without struct_union_base_address, through its own address
 * too (the structure's address at 0 would read its first bytes). */
TEST_F(Spill, AStaticMemberIsReachedThroughItsStructureWhileTheDisplacementReaches)
{
    COMINF cominf{};
    KX_Cominf = &cominf;
    const uint32_t saved_common = opt_lopt_common_base_for_struct_or_union;
    const uint32_t saved_base = opt_lopt_struct_union_base_address;
    DictSymbol t{};
    t.Ident = Dict_NewIdent("record");
    Sym_SetClass(&t, CLASS_STATIC);
    Sym_SetKind(&t, KIND_OBJECT);
    DictSymbol* record = Dict_NewSymbol(&t);
    record->TypeInfo |= TI_IS_STRUCT;
    record->Location = 0x100; /* its place in its section: members hold 0x100 plus their offsets */
    struct Case {
        const char* what;
        bool common, base;
        int32_t offset, size;
        bool through_structure;
    };
    const Case cases[] = {
        {"without the common base", false, true, 8, 4, false},
        {"a word at the last displacement", true, true, 60, 4, true},
        {"a word beyond it", true, true, 64, 4, false},
        {"a byte at 15", true, true, 15, 1, true},
        {"a byte at 16", true, true, 16, 1, false},
        {"a halfword at 30", true, true, 30, 2, true},
        {"a halfword at 32", true, true, 32, 2, false},
        {"a word at the structure's start", true, true, 0, 4, true},
        {"without struct_union_base_address", true, false, 8, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_lopt_common_base_for_struct_or_union = c.common;
        opt_lopt_struct_union_base_address = c.base;
        DictSymbol* x = Dict_NewSymbol(&t);
        x->TypeInfo |= TI_IS_STRUCT_MEMBER;
        x->Parent = record;
        x->Location = record->Location + c.offset;
        x->ByteOrBitSize = (uint32_t)c.size;
        const auto [constant, access] = reloadFromStatic(x, 70, c.size);
        ASSERT_NE(constant, nullptr) << "the address is loaded first";
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(lilGetConstDictField(constant), c.through_structure ? record : x);
        ASSERT_EQ(IL_Kind(IL_Op(access, 2)), IL_IMMEDIATE);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(access, 2)), c.through_structure ? c.offset : 0);
    }
    opt_lopt_common_base_for_struct_or_union = saved_common;
    opt_lopt_struct_union_base_address = saved_base;
    KX_Cominf = nullptr;
}

/* Under automatic GBR the address map of an earlier link puts GBR at a
 * variable that many accesses share; a neighbour within the GBR-relative
 * moves' reach is loaded from GBR at its distance, and a byte further than 15
 * units away marks GBR as needed by an access that only R0 can reach. */
TEST_F(Spill, AStaticVariableWithinReachOfTheMapsGbrIsReachedFromIt)
{
    COMINF cominf{};
    CominfFileNo file{};
    file.number = 1;
    file.name = const_cast<char*>("/nonexistent/src/u.c");
    cominf.file_name_no_list = &file;
    cominf.map_only = 1;
    cominf.gbr = 0;
    KX_Cominf = &cominf;
    /* the prologue loads GBR with the map's base under this option only */
    const int saved_autogbr = opt_lopt_use_autogbr;
    opt_lopt_use_autogbr = 1;
    Map_SetGbrThreshold(opt_back_address_map_base_min_ref);
    BlsBuilder m;
    m.sections = {{"$G0", 0x2000}};
    m.globals = {{"_a", 0x2000, 1}, {"_b", 0x2010, 1}, {"_w", 0x203C, 1}, {"_f", 0x2040, 1},
                 {"_x", 0x2064, 1}, {"_y", 0x212C, 1}};
    m.source = file.name;
    const std::string path = ::testing::TempDir() + "spill_map_test.bls";
    {
        const std::vector<uint8_t> bytes = m.build();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    auto symbol = [](const char* name) {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(name);
        Sym_SetClass(&t, CLASS_EXTERN_DEF);
        Sym_SetKind(&t, KIND_OBJECT);
        return Dict_NewSymbol(&t);
    };
    DictSymbol* a = symbol("a");
    DictSymbol* b = symbol("b");
    DictSymbol* w = symbol("w");
    DictSymbol* f = symbol("f");
    DictSymbol* x = symbol("x");
    DictSymbol* y = symbol("y");
    a->Next = b;
    b->Next = w;
    w->Next = f;
    f->Next = x;
    x->Next = y;
    FunctionRecord root{};
    root.ExternSymbolList = a;
    FunctionRecord* saved_root = unit_root;
    unit_root = &root;
    Map_ReadFile(path.c_str());
    ASSERT_EQ(Map_IsLoaded(), 1);
    func.MapBaseLimit = 64;
    for (int i = 0; i < 10; ++i) {
        Map_AddSymbolRef(a, 0, ATTR_SIGNED_INT_1);
        Map_AddSymbolRef(b, 0, ATTR_SIGNED_INT_1);
        Map_AddSymbolRef(w, 0, ATTR_SIGNED_INT_4);
    }
    Map_SelectBaseAddress();
    ASSERT_EQ(Map_Gbr()->address, 0x2000u) << "GBR is put at the shared variable";
    struct Case {
        DictSymbol* symbol;
        int32_t size, var_type, cpu;
        int64_t displacement; /* -1: through the address */
        int gbr_seen;
    };
    const int32_t saved_cpu = opt_back_kx_cpu;
    const Case cases[] = {
        {b, 1, 0, 1, 16, 1},
        {w, 4, 0, 1, 60, 0},
        {f, 4, 1, 3, -1, 0}, /* a float on an FPU model has no GBR move */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displacement);
        opt_back_kx_cpu = c.cpu;
        RA_GbrAccessSeen = 0;
        BBlock* blk = BBlock_New();
        ILNode* st = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
        append(blk, st);
        const int32_t v = RA_VariableNoOf(temp(50), 0);
        RA_VariableTable[v].ByteSize = (uint8_t)c.size;
        RA_VariableTable[v].type_and_kind = (RA_VariableTable[v].type_and_kind & ~0x1Fu) | (uint32_t)c.var_type;
        RA_SpillTarget = reg("R5");
        makeStaticAccess(st, v, blk, RA_REF_USE, c.symbol, 0, 2);
        ILNode* load = IL_Op(IL_Op(IL_ListFirst(blk->Stmt), 1), 2);
        if (c.displacement < 0) {
            EXPECT_EQ(code(blk).size(), 3u) << "the address is loaded first";
            continue;
        }
        ASSERT_EQ(IL_Kind(load), IL_LOAD);
        int32_t base_code = 0;
        EXPECT_TRUE(lilRegOfLeaf(IL_Op(load, 1), &base_code, nullptr) && base_code == RA_CODE_GBR);
        int64_t d = -1;
        EXPECT_TRUE(RA_IntValueOf(IL_Op(load, 2), &d));
        EXPECT_EQ(d, c.displacement);
        EXPECT_EQ(RA_GbrAccessSeen, c.gbr_seen);
    }
    opt_back_kx_cpu = saved_cpu;
    {
        /* the same word as a member of a structure packed to bytes: its bytes
         * from a copy of GBR, at its offset from GBR */
        SCOPED_TRACE("packed");
        Dict_SetField(&w->ExtraFlags, EF_PACK_SHIFT, 3, 1);
        RA_NewVariableRecord();
        const int32_t v = RA_VariableTable.last;
        RA_VariableTable[v].type_and_kind = 4u << 5;
        RA_VariableTable[v].ByteSize = 4;
        ILNode* leaf = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(leaf, LIL_WORD_ID_SYMBOL, w);
        RA_VariableTable[v].leaf = leaf;
        BBlock* blk = BBlock_New();
        ILNode* st = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
        append(blk, st);
        RA_SpillTarget = reg("R5");
        makeStaticAccess(st, v, blk, RA_REF_USE, w, 0, 2);
        const auto c = code(blk);
        ASSERT_GE(c.size(), 3u);
        EXPECT_EQ(c[0], "LIL_TEMP=SPECIAL_COPY(GBR)");
        EXPECT_NE(std::find(c.begin(), c.end(), "LIL_TEMP=INT_ADD(LIL_TEMP,60)"), c.end());
        int byte_loads = 0;
        for (const auto& t : c)
            byte_loads += t.find("=LOAD(") != std::string::npos;
        EXPECT_EQ(byte_loads, 4);
        EXPECT_EQ(RA_GbrAccessSeen, 0) << "60 / 4 is within the short reach";
        Dict_SetField(&w->ExtraFlags, EF_PACK_SHIFT, 3, 0);
    }
    /* a byte logical operation made memory-direct takes in R0 the byte's
     * distance from the function's GBR: a short immediate, or a literal */
    for (const auto& [byte, distance] : {std::make_pair(x, 100), std::make_pair(y, 300)}) {
        SCOPED_TRACE(distance);
        BBlock* blk = BBlock_New();
        ILNode* v = IL_NewNode(IL_LIL_OPT_ID);
        lilSetNodeAttr(v, ATTR_UNSIGNED_INT_1);
        ILNode* d = IL_NewNode(IL_LIL_OPT_ID);
        lilSetNodeAttr(d, ATTR_UNSIGNED_INT_1);
        ILNode* operation = op(IL_OR, v, imm(4, 0));
        ILNode* st = set(d, operation);
        append(blk, st);
        ILNode* md = makeGbrMemDirect(st, operation, byte, 4);
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(Lil_GetField(md, LF_MemDirectCode), 1);
        EXPECT_EQ(Lil_GetField(md, LF_MemDirectValue), 4);
        ILNode* load = IL_Op(IL_Op(IL_ListFirst(blk->Stmt), 1), 2);
        ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
        ILNode* value = IL_Op(load, 1);
        EXPECT_EQ(IL_Kind(value), distance <= 127 ? IL_IMMEDIATE : IL_LIL_CONST);
        int64_t got = -1;
        EXPECT_TRUE(RA_IntValueOf(value, &got));
        EXPECT_EQ(got, distance);
    }
    RA_GbrAccessSeen = 0;
    Map_Close(nullptr);
    std::remove(path.c_str());
    unit_root = saved_root;
    KX_Cominf = nullptr;
    opt_lopt_use_autogbr = saved_autogbr;
}

/* Inside an innermost loop a variable left in memory takes a register of the
 * loop: each reference becomes that register, except a leaf bound to a
 * register of its own (a call's argument, a result), which keeps it and is
 * joined to the loop's register by a copy before a use or after a
 * definition. */
TEST_F(Spill, ALoopRegisterReachesABoundLeafThroughACopy)
{
    struct Case {
        const char* what;
        bool def;
        const char* bound;
        std::vector<std::string> code;
    };
    const Case cases[] = {
        {"a use", false, nullptr, {"R1=INT_COPY(R9)"}},
        {"a definition", true, nullptr, {"R9=INT_COPY(R4)"}},
        {"a use bound to an argument register", false, "R5", {"R5=INT_COPY(R9)", "R1=INT_COPY(R5)"}},
        {"a definition bound to the result register", true, "R0", {"R0=INT_COPY(R4)", "R9=INT_COPY(R0)"}},
        {"a use bound to the loop's own register", false, "R9", {"R1=INT_COPY(R9)"}},
    };
    int32_t id = 0;
    const int32_t r9 = regTableRegNoOfCode(code_of("R9"), &id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BBlock* b = BBlock_New();
        ILNode* t = temp(60);
        if (c.bound)
            lilSetNodeRegister(t, code_of(c.bound));
        append(b, c.def ? set(t, op(IL_INT_COPY, reg("R4"))) : set(reg("R1"), op(IL_INT_COPY, t)));
        RA_Reference r{};
        r.node = t;
        r.kind_and_attr = c.def ? 4u : 2u;
        RA_RewriteLoopReference(&r, r9, RA_ID_WHOLE);
        EXPECT_EQ(code(b), c.code);
        EXPECT_EQ(r.node, nullptr);
        EXPECT_TRUE(raRefIsDummy(&r)) << "the reference is the loop register's now";
    }
}

/* A constant left in memory is built in its register before each use: a short
 * move, a move and an extension or a shift, or a literal. */
TEST_F(Spill, IntegerConstantsAreSynthesisedOrTakenFromThePool)
{
    const auto saved = std::make_tuple(opt_lopt_exp_create_intconst, opt_lopt_exp_create_intconst_const_load,
                                       opt_lopt_expand_const_load_after_gra);
    opt_lopt_exp_create_intconst = 1;
    opt_lopt_exp_create_intconst_const_load = 0;
    opt_lopt_expand_const_load_after_gra = 0;
    const struct {
        int64_t value;
        std::vector<std::string> code;
    } cases[] = {
        {100, {"R5=LOAD_CONSTANT(100)"}},
        {-128, {"R5=LOAD_CONSTANT(-128)"}},
        {255, {"R5=LOAD_CONSTANT(-1)", "R5=BITFIELD_GET(R5)"}},
        {256, {"R5=LOAD_CONSTANT(1)", "R5=LEFT_SHIFT(R5,8)"}},
        {260, {"R5=LOAD_CONSTANT(65)", "R5=LEFT_SHIFT(R5,2)"}},
        {512, {"R5=LOAD_CONSTANT(2)", "R5=LEFT_SHIFT(R5,8)"}},
        {65535, {"R5=LOAD_CONSTANT(-1)", "R5=BITFIELD_GET(R5)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        BBlock* b = BBlock_New();
        ILNode* use = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
        append(b, use);
        const int32_t v = RA_VariableNoOf(imm(c.value, 0), 0);
        RA_SpillTarget = reg("R5");
        EXPECT_EQ(makeSpillAccess(use, v, b, RA_REF_USE, 2), RA_SpillTarget);
        std::vector<std::string> want = c.code;
        want.push_back("R1=INT_COPY(R5)");
        EXPECT_EQ(code(b), want);
    }
    for (int64_t literal : {257, 258, 100000, -300}) {
        SCOPED_TRACE(literal);
        BBlock* b = BBlock_New();
        ILNode* use = set(reg("R1"), op(IL_INT_COPY, reg("R5")));
        append(b, use);
        const int32_t v = RA_VariableNoOf(imm(literal, 0), 0);
        RA_SpillTarget = reg("R5");
        makeSpillAccess(use, v, b, RA_REF_USE, 2);
        ASSERT_EQ(code(b).size(), 2u);
        ILNode* load = IL_Op(IL_Op(IL_ListFirst(b->Stmt), 1), 2);
        ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
        EXPECT_EQ(IL_Kind(IL_Op(load, 1)), IL_LIL_CONST) << "from the literal pool";
    }
    std::tie(opt_lopt_exp_create_intconst, opt_lopt_exp_create_intconst_const_load,
             opt_lopt_expand_const_load_after_gra) = saved;
}

/* Where extensions are left out unless needed, a constant is built in its own
 * type: a byte above 127 is always moved and zero-extended, the 16-bit forms
 * stop at the signed halfword range, and a multiple of 65536 is its high half
 * shifted into place. */
TEST_F(Spill, IntegerConstantsInTheirOwnType)
{
    const auto saved = std::make_tuple(opt_lopt_exp_create_intconst, opt_lopt_exp_create_intconst_const_load,
                                       opt_lopt_expand_const_load_after_gra, opt_lopt_extend_loadconst_to_20bit,
                                       opt_lopt_not_generate_unnecessary_zero_sign_extend);
    opt_lopt_exp_create_intconst = 1;
    opt_lopt_expand_const_load_after_gra = 0;
    opt_lopt_not_generate_unnecessary_zero_sign_extend = 1;
    const struct {
        int64_t value;
        int32_t const_load; /* 1: the rich forms */
        bool twenty_bit;
        std::vector<std::string> code; /* empty: from the literal pool */
    } cases[] = {
        {4660 * 65536, 1, false,
         {"R5=LOAD_CONSTANT(18)", "R5=LEFT_SHIFT(R5,8)", "R5=INT_ADD(R5,52)", "R5=LEFT_SHIFT(R5,16)"}},
        {4660 * 65536, 0, false, {}},
        {128 * 65536, 0, false, {"R5=LOAD_CONSTANT(-128)", "R5=BITFIELD_GET(R5)", "R5=LEFT_SHIFT(R5,16)"}},
        {200, 0, true, {"R5=LOAD_CONSTANT(-56)", "R5=BITFIELD_GET(R5)"}},
        {100, 0, true, {"R5=LOAD_CONSTANT(100)"}},
        {65535, 0, false, {"R5=LOAD_CONSTANT(-1)", "R5=BITFIELD_GET(R5)"}},
        {100000, 1, false, {}},
        {-32896, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.const_load ? " rich" : "") + (c.twenty_bit ? " 20-bit" : ""));
        opt_lopt_exp_create_intconst_const_load = c.const_load;
        opt_lopt_extend_loadconst_to_20bit = c.twenty_bit;
        BBlock* b = BBlock_New();
        ILNode* use = set(reg("R5"), op(IL_INT_COPY, reg("R5")));
        append(b, use);
        const int32_t v = RA_VariableNoOf(imm(c.value, 0), 0);
        RA_SpillTarget = reg("R5");
        makeSpillAccess(use, v, b, RA_REF_USE, 2);
        std::vector<std::string> got = code(b);
        got.pop_back();
        if (c.code.empty()) {
            ASSERT_EQ(got.size(), 1u);
            ILNode* load = IL_Op(IL_Op(IL_ListFirst(b->Stmt), 1), 2);
            ASSERT_EQ(IL_Kind(load), IL_LOAD_CONSTANT);
            EXPECT_EQ(IL_Kind(IL_Op(load, 1)), IL_LIL_CONST) << "from the literal pool";
        } else {
            EXPECT_EQ(got, c.code);
        }
    }
    /* a halfword constant: every step is a halfword operation */
    opt_lopt_exp_create_intconst_const_load = 0;
    opt_lopt_extend_loadconst_to_20bit = 0;
    BBlock* b = BBlock_New();
    ILNode* use = set(reg("R5"), op(IL_INT_COPY, reg("R5")));
    append(b, use);
    ILNode* half = lilMakeLilConst(512, 0, ATTR_SIGNED_INT_2);
    lilSetNodeAttr(half, ATTR_SIGNED_INT_2); /* the maker widens narrow constants */
    const int32_t v = RA_VariableNoOf(half, 0);
    RA_SpillTarget = reg("R5");
    makeSpillAccess(use, v, b, RA_REF_USE, 2);
    EXPECT_EQ(code(b), (std::vector<std::string>{"R5=LOAD_CONSTANT(2)", "R5=LEFT_SHIFT(R5,8)", "R5=INT_COPY(R5)"}));
    for (ILNode* h = IL_ListFirst(b->Stmt); IL_NextElement(h); h = IL_NextElement(h))
        EXPECT_EQ(lilGetNodeAttr(IL_Op(IL_Op(h, 1), 2)), ATTR_SIGNED_INT_2);
    std::tie(opt_lopt_exp_create_intconst, opt_lopt_exp_create_intconst_const_load,
             opt_lopt_expand_const_load_after_gra, opt_lopt_extend_loadconst_to_20bit,
             opt_lopt_not_generate_unnecessary_zero_sign_extend) = saved;
}

/* A float constant in a register of an FPU model: the single-precision unit
 * loads 0.0 and 1.0 itself and makes -0.0, -1.0 and 2.0 from them; every other
 * value, every double, and every value on a model whose unit also computes in
 * double precision, comes from the constant's pool entry through R0. */
TEST_F(Spill, FloatConstantsComeFromTheUnitOrThePoolThroughR0)
{
    const uint32_t saved_cpu = opt_back_kx_cpu;
    auto constant = [](int32_t attr, double value) {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        lilSetNodeAttr(n, attr);
        IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupFloatConst(attr, value));
        return n;
    };
    const struct {
        uint32_t cpu;
        int32_t attr;
        double value;
        const char* target;
        std::vector<std::string> kinds; /* the source kind of each statement before the use */
    } cases[] = {
        {5, ATTR_FLOAT_4, 1.0, "FR5", {"LOAD_CONSTANT"}},
        {5, ATTR_FLOAT_4, 0.0, "FR5", {"LOAD_CONSTANT"}},
        {5, ATTR_FLOAT_4, -0.0, "FR5", {"LOAD_CONSTANT", "FLOAT_NEG"}},
        {5, ATTR_FLOAT_4, -1.0, "FR5", {"LOAD_CONSTANT", "FLOAT_NEG"}},
        {5, ATTR_FLOAT_4, 2.0, "FR5", {"LOAD_CONSTANT", "FLOAT_ADD"}},
        {5, ATTR_FLOAT_4, 5.0, "FR5", {"LOAD_ADDRESS", "LOAD"}},
        {5, ATTR_FLOAT_8, 0.0, "DR4", {"LOAD_ADDRESS", "LOAD"}},
        {5, ATTR_FLOAT_8, 2.5, "DR4", {"LOAD_ADDRESS", "LOAD"}},
        {13, ATTR_FLOAT_4, 1.0, "FR5", {"LOAD_ADDRESS", "LOAD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " on kind " + std::to_string(c.cpu));
        opt_back_kx_cpu = c.cpu;
        BBlock* b = BBlock_New();
        ILNode* use = set(reg("R1"), op(IL_INT_COPY, reg(c.target)));
        append(b, use);
        ILNode* leaf = constant(c.attr, c.value);
        const int32_t v = RA_VariableNoOf(leaf, 0);
        RA_SpillTarget = reg(c.target);
        EXPECT_EQ(makeSpillAccess(use, v, b, RA_REF_USE, 2), RA_SpillTarget);
        std::vector<std::string> kinds;
        std::vector<ILNode*> stmts;
        for (ILNode* h : IL_Stmts(b)) stmts.push_back(IL_Op(h, 1));
        ASSERT_EQ(stmts.size(), c.kinds.size() + 1);
        for (size_t i = 0; i < c.kinds.size(); ++i)
            kinds.push_back(IL_KindName(IL_Kind(IL_Op(stmts[i], 2))));
        EXPECT_EQ(kinds, c.kinds);
        /* every step writes the target; the pool's address goes to R0 */
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(text_of(IL_Op(stmts[i], 1)), c.kinds[i] == "LOAD_ADDRESS" ? "R0" : c.target);
        EXPECT_EQ(IL_Op(stmts[c.kinds.size() - 1], 1), RA_SpillTarget) << "the last step assigns the target itself";
        if (c.kinds[0] == "LOAD_ADDRESS") {
            ILNode* load = IL_Op(stmts[1], 2);
            EXPECT_EQ(text_of(IL_Op(load, 1)), "R0");
            EXPECT_EQ(Lil_GetField(load, LF_LoadByteSize), c.attr == ATTR_FLOAT_8 ? 8 : 4);
            EXPECT_EQ(IL_WordPtr<Csym>(IL_Op(IL_Op(stmts[0], 2), 1), LIL_WORD_CONST_CSYM),
                      IL_WordPtr<Csym>(leaf, LIL_WORD_CONST_CSYM));
        }
    }
    opt_back_kx_cpu = saved_cpu;
}

} // namespace

namespace {

/* The routine a statement calls, or "". */
std::string routine_of(const ILNode* s)
{
    const ILNode* call = s && IL_Kind(s) == IL_MACHINE_CALL ? s : nullptr;
    if (s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(const_cast<ILNode*>(s), 2) &&
        IL_Kind(IL_Op(const_cast<ILNode*>(s), 2)) == IL_MACHINE_CALL)
        call = IL_Op(const_cast<ILNode*>(s), 2);
    const auto* symbol = call ? IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL) : nullptr;
    return symbol && symbol->Ident ? std::string(symbol->Ident->text, (size_t)symbol->Ident->length) : "";
}

std::vector<ILNode*> statements(BBlock* b)
{
    std::vector<ILNode*> out;
    for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
        out.push_back(IL_Op(h, 1));
    return out;
}

/* The register the first argument of a call is bound to. */
int32_t first_argument_register(const ILNode* s)
{
    const ILNode* call = IL_Kind(s) == IL_MACHINE_CALL ? s : IL_Op(const_cast<ILNode*>(s), 2);
    ILNode* arg = IL_ListFirst(IL_Op(const_cast<ILNode*>(call), 1));
    return arg ? lilGetNodeRegister(IL_Op(arg, 1)) : 0;
}

/* Members of structures packed to bytes: which accesses need the byte
 * handling, and the byte-by-byte copy and constant store that the rewriting
 * of references builds at the points the packed-access step linked. */
struct PackedSpill : Spill {
    COMINF record{};
    COMINF* saved_cominf = nullptr;
    uint32_t saved_little = 0, saved_dynamic_stack = 0;
    void SetUp() override
    {
        Spill::SetUp();
        lilResetRuntimeCallees(); /* the routines' symbols went with the last test's dictionary */
        saved_cominf = KX_Cominf;
        KX_Cominf = &record;
        saved_little = opt_lilgen_kx_endian_little;
        saved_dynamic_stack = opt_lilgen_kxc_dynamic_stack;
        opt_lilgen_kxc_dynamic_stack = 1;
    }
    void TearDown() override
    {
        KX_Cominf = saved_cominf;
        opt_lilgen_kx_endian_little = saved_little;
        opt_lilgen_kxc_dynamic_stack = saved_dynamic_stack;
        Spill::TearDown();
    }
    int32_t variable(uint32_t kind, int type, int size)
    {
        RA_NewVariableRecord();
        const int32_t v = RA_VariableTable.last;
        RA_VariableTable[v].type_and_kind = (uint32_t)type | (kind << 5);
        RA_VariableTable[v].ByteSize = (uint8_t)size;
        return v;
    }
    /* a packed automatic member at a frame location */
    int32_t member(int size, int32_t location)
    {
        const int32_t v = variable(4, 0, size);
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        Sym_SetClass(s, CLASS_AUTO);
        Dict_SetField(&s->ExtraFlags, EF_PACK_SHIFT, 3, 1);
        s->Location = location;
        ILNode* leaf = IL_NewNode(IL_LIL_ID);
        IL_SetWordPtr(leaf, LIL_WORD_ID_SYMBOL, s);
        RA_VariableTable[v].leaf = leaf;
        return v;
    }
    static std::vector<std::string> of_kind(const std::vector<std::string>& code, const char* prefix)
    {
        std::vector<std::string> out;
        for (const auto& s : code)
            if (s.find(prefix) != std::string::npos)
                out.push_back(s);
        return out;
    }
};

TEST_F(PackedSpill, AccessCodesAndTheRuntimeChoiceFollowTypeSizeAndModel)
{
    struct Case {
        int type, size, cpu, unaligned, attr;
    };
    const Case codes[] = {
        {0, 2, 1, 1, ATTR_SIGNED_INT_2}, {0, 4, 1, 1, ATTR_SIGNED_INT_4}, {0, 1, 1, 1, ATTR_OTHER},
        {0, 8, 1, 1, ATTR_OTHER},        {1, 4, 3, 1, ATTR_FLOAT_4},      {2, 8, 4, 2, ATTR_FLOAT_8},
        {2, 8, 4, 1, ATTR_OTHER},        {2, 8, 3, 2, ATTR_OTHER},        {6, 2, 8, 1, ATTR_SIGNED_FIXED_2},
        {6, 4, 8, 1, ATTR_SIGNED_FIXED_4}, {7, 4, 8, 1, ATTR_SIGNED_ACCUM_4}, {8, 8, 8, 1, ATTR_SIGNED_ACCUM_8},
        {3, 4, 1, 1, ATTR_OTHER},
    };
    for (const Case& c : codes) {
        opt_back_kx_cpu = (uint32_t)c.cpu;
        record.unaligned = (int8_t)c.unaligned;
        EXPECT_EQ(packedAccessAttrCode(variable(4, c.type, c.size)), c.attr)
            << "type " << c.type << " size " << c.size << " cpu " << c.cpu;
    }
    EXPECT_DEATH(packedAccessAttrCode(variable(4, 9, 4)), "");

    struct Runtime {
        int cpu, unaligned, attr;
        uint32_t kind;
        bool runtime;
    };
    const Runtime choices[] = {
        {10, 2, ATTR_SIGNED_INT_4, RA_REF_USE, true},  {11, 2, ATTR_SIGNED_INT_4, RA_REF_USE, false},
        {10, 2, ATTR_SIGNED_INT_2, RA_REF_USE, true},  {11, 2, ATTR_SIGNED_INT_2, RA_REF_USE, true},
        {13, 2, ATTR_FLOAT_8, RA_REF_USE, true},       {13, 2, ATTR_FLOAT_4, RA_REF_USE, false},
        {11, 2, ATTR_SIGNED_INT_4, RA_REF_DEF, true},  {10, 1, ATTR_SIGNED_INT_4, RA_REF_USE, false},
        {10, 1, ATTR_SIGNED_INT_4, RA_REF_DEF, false},
    };
    for (const Runtime& c : choices) {
        opt_back_kx_cpu = (uint32_t)c.cpu;
        record.unaligned = (int8_t)c.unaligned;
        EXPECT_EQ(usePackedRuntime(c.attr, c.kind), c.runtime) << "cpu " << c.cpu << " attr " << c.attr;
    }
}

TEST_F(PackedSpill, AStructureCopyGoesByteByByte)
{
    record.unaligned = 1;
    const int32_t to = member(6, 8), from = member(6, 20);
    RA_Reference r{};
    r.kind_and_attr = RA_REF_DEF;
    r.partner_var = from;
    ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
    append(pro, anchor);
    makePackedMemcopy(anchor, to, pro, &r, 3);
    const auto c = code(pro);
    const auto loads = of_kind(c, "=LOAD(");
    const auto stores = of_kind(c, "STORE(");
    EXPECT_EQ(loads.size(), 6u);
    EXPECT_EQ(stores.size(), 6u);
    EXPECT_EQ(c.front(), "R0=INT_COPY(R0)") << "a definition's code follows it";
    /* each byte at its own displacement from the variable's address */
    for (size_t i = 0; i < stores.size(); ++i) {
        EXPECT_NE(loads[i].find("," + std::to_string(i) + ")"), std::string::npos) << loads[i];
        EXPECT_NE(stores[i].find("," + std::to_string(i) + ")"), std::string::npos) << stores[i];
    }
    const int32_t not_id = variable(8, 0, 4);
    EXPECT_DEATH(makePackedMemcopy(anchor, not_id, pro, &r, 3), "");
}

TEST_F(PackedSpill, UnderTheRuntimeSettingAStructureCopyCallsSlowMvn)
{
    /* R0 the size, R1 the destination, R2 the source (the routine's own
     * order), right before the copy */
    record.unaligned = 2;
    opt_lilgen_kxc_dynamic_stack = 1;
    const int32_t to = member(6, 8), from = member(6, 20);
    RA_Reference r{};
    r.kind_and_attr = RA_REF_DEF;
    r.partner_var = from;
    BBlock* b = BBlock_New();
    ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
    append(b, anchor);
    makePackedMemcopy(anchor, to, b, &r, 3);
    const auto stmts = statements(b);
    ASSERT_GE(stmts.size(), 3u);
    EXPECT_EQ(stmts.back(), anchor);
    ILNode* call = stmts[stmts.size() - 2];
    EXPECT_EQ(routine_of(call), "_slow_mvn");
    std::vector<int32_t> regs;
    for (ILNode* a = IL_ListFirst(IL_Op(call, 1)); a; a = IL_NextElement(a))
        regs.push_back(lilGetNodeRegister(IL_Op(a, 1)));
    EXPECT_EQ(regs, (std::vector<int32_t>{KXREG_R0, KXREG_R1, KXREG_R2}));
    /* R1 copies the base set up from the destination's frame location 8,
     * R2 the one from the source's 20 */
    auto temp_no = [](const ILNode* n) {
        return n && IL_Kind(n) == IL_LIL_TEMP ? (int32_t)IL_Word32(n, IL_WORD_LIL_TEMP) : -1;
    };
    int32_t size = -1;
    std::map<int32_t, int32_t> constant_of, location_of, location_in;
    for (ILNode* s : stmts) {
        if (IL_Kind(s) != IL_LIL_ASSIGN)
            continue;
        ILNode* d = IL_Op(s, 1);
        ILNode* v = IL_Op(s, 2);
        int32_t k = 0;
        if (IL_Kind(v) == IL_LOAD_CONSTANT && lilGetIntConstValue(IL_Op(v, 1), &k))
            constant_of[temp_no(d)] = k;
        if (IL_Kind(v) == IL_INT_ADD && constant_of.count(temp_no(IL_Op(v, 2))))
            location_of[temp_no(d)] = constant_of[temp_no(IL_Op(v, 2))];
        if (IL_Kind(v) == IL_INT_COPY && location_of.count(temp_no(IL_Op(v, 1))))
            location_in[lilGetNodeRegister(d)] = location_of[temp_no(IL_Op(v, 1))];
        if (lilGetNodeRegister(d) == KXREG_R0 && IL_Kind(v) == IL_LOAD_CONSTANT)
            size = k;
    }
    EXPECT_EQ(size, 6);
    EXPECT_EQ(location_in, (std::map<int32_t, int32_t>{{KXREG_R1, 8}, {KXREG_R2, 20}}));
    EXPECT_TRUE(of_kind(code(b), "=LOAD(").empty()) << "no byte of its own";
}

TEST_F(PackedSpill, AConstantIsStoredFromItsLeastSignificantByte)
{
    record.unaligned = 1;
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        opt_lilgen_kx_endian_little = little;
        BBlock* b = BBlock_New();
        const int32_t m = member(4, 0);
        const int32_t k = variable(2, 0, 4);
        RA_VariableTable[k].leaf = imm(0x11223344);
        RA_Reference r{};
        r.kind_and_attr = RA_REF_DEF;
        r.partner_var = k;
        ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        append(b, anchor);
        makePackedStoreConst(anchor, m, b, &r, 3);
        /* the byte each store writes, in order, and where */
        std::vector<int32_t> bytes, displacements;
        int32_t pending = -1, combines = 0;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            ILNode* st = s;
            if (IL_Kind(s) == IL_COMBINE) {
                ++combines;
                st = IL_ListLast(s);
            }
            ILNode* src = IL_Op(st, 2);
            if (IL_Kind(src) == IL_LOAD_CONSTANT && IL_Kind(IL_Op(src, 1)) == IL_LIL_CONST) {
                int32_t v = -1;
                if (lilGetIntConstValue(IL_Op(src, 1), &v) && v >= 0 && v < 256)
                    pending = v;
            }
            if (IL_Kind(IL_Op(st, 1)) == IL_STORE) {
                bytes.push_back(pending);
                displacements.push_back((int32_t)Lil_ImmediateValue(IL_Op(IL_Op(st, 1), 2)));
            }
        }
        EXPECT_EQ(bytes, (std::vector<int32_t>{0x44, 0x33, 0x22, 0x11}));
        if (little) {
            EXPECT_EQ(displacements, (std::vector<int32_t>{0, 1, 2, 3}));
            EXPECT_EQ(combines, 0);
        } else {
            /* from the end downwards: the most significant byte ends at the lowest address */
            EXPECT_EQ(displacements, (std::vector<int32_t>{0, 0, 0, 0}));
            EXPECT_EQ(combines, 4);
        }
    }
}

TEST_F(PackedSpill, ALinkedCopyIsRewrittenIntoItsBytesOnce)
{
    /* to = from between two packed 4-byte members: the packed-access step
     * links the two references, the rewriting of each side then builds the
     * copy once and leaves the statement moving R0 to itself */
    record.unaligned = 1;
    const int32_t from = member(4, 20), to = member(4, 8);
    ILNode* to_leaf = IL_CopyNode(RA_VariableTable[to].leaf);
    ILNode* from_leaf = IL_CopyNode(RA_VariableTable[from].leaf);
    ILNode* stmt = set(to_leaf, from_leaf);
    append(pro, stmt);
    CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
    RA_Layer layer{};
    layer.kind = 2;
    RA_NewLayer(&layer);
    RA_StartLayerPPoints();
    const int32_t bb = RA_NewBBlock(pro);
    RA_BBlockTable[bb].first_ppoint = RA_PPointTable.last + 1;
    RA_NewPPoint(stmt, RA_PP_COPY, nullptr);
    const int32_t p = RA_PPointTable.last;
    RA_AddReference(bb, p, from, RA_REF_USE, from_leaf);
    RA_AddReference(bb, p, to, RA_REF_DEF, to_leaf);
    RA_BBlockTable[bb].last_ppoint = p;
    RA_FinishLayer();
    DeleteMemSection(RA_MemImmd);
    RA_MemImmd = nullptr;
    for (RA_Reference* r = raPointsOfBlock(bb)[p].first_ref; r; r = r->next_at_point)
        if (r->var_no == from)
            raRefSet(r, RA_ATTR_LOAD);
    const uint32_t saved_single = opt_lopt_single_layer;
    opt_lopt_single_layer = RA_LayerTable.last == 1 ? 1 : 0;
    markPackedAccesses();
    opt_lopt_single_layer = saved_single;
    ASSERT_TRUE(RA_VariableTable[from].VarAttr & 0x40000);
    for (int32_t v : {from, to}) {
        RA_VariableTable[v].current_layer()->reg_no = -1;
        rewriteVariableRefsEconomical(v);
    }
    const auto c = code(pro);
    EXPECT_EQ(of_kind(c, "=LOAD(").size(), 4u);
    EXPECT_EQ(of_kind(c, "STORE(").size(), 4u);
    EXPECT_EQ(c.back(), "LIL_TEMP=LIL_TEMP") << "the copy itself is left moving R0";
    int32_t code_no = 0, part = 0;
    ILNode* last = IL_Op(IL_ListLast(pro->Stmt), 1);
    ASSERT_TRUE(lilRegOfLeaf(IL_Op(last, 1), &code_no, &part));
    EXPECT_EQ(code_no, RA_CODE_R0);
    /* the bytes come from the variable read: the loads use its base, set up from frame location 20 */
    bool from_20 = false;
    for (const auto& s : c)
        from_20 = from_20 || s.find("LOAD_CONSTANT(LIL_CONST") != std::string::npos;
    EXPECT_TRUE(from_20);
    RA_UsesR1 = RA_UsesR2 = 0;
}

TEST_F(PackedSpill, UnderTheRuntimeSettingR1AndR2HoldNoValueWhereAPackedVariableIsReferenced)
{
    /* the spill code there calls _pack1_st32 and its kin, which take R1 and
     * R2 and change them: global allocation leaves both free at the point */
    for (int8_t unaligned : {int8_t(1), int8_t(2)}) {
        SCOPED_TRACE(unaligned == 2 ? "runtime" : "inline");
        record.unaligned = unaligned;
        const int32_t m = member(4, 8);
        const int32_t plain = variable(2, 0, 4);
        ILNode* leaf = IL_CopyNode(RA_VariableTable[m].leaf);
        ILNode* first = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        ILNode* stmt = set(leaf, reg("R5"));
        append(pro, first);
        append(pro, stmt);
        CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
        RA_Layer layer{};
        layer.kind = 2;
        RA_NewLayer(&layer);
        RA_StartLayerPPoints();
        const int32_t bb = RA_NewBBlock(pro);
        RA_BBlockTable[bb].first_ppoint = RA_PPointTable.last + 1;
        RA_NewPPoint(first, RA_PP_COPY, nullptr);
        RA_AddReference(bb, RA_PPointTable.last, plain, RA_REF_USE, RA_VariableTable[plain].leaf);
        RA_NewPPoint(stmt, RA_PP_COPY, nullptr);
        const int32_t p = RA_PPointTable.last;
        RA_AddReference(bb, p, m, RA_REF_DEF, leaf);
        RA_BBlockTable[bb].last_ppoint = p;
        RA_FinishLayer();
        DeleteMemSection(RA_MemImmd);
        RA_MemImmd = nullptr;
        const uint32_t saved_single = opt_lopt_single_layer;
        opt_lopt_single_layer = RA_LayerTable.last == 1 ? 1 : 0;
        const int32_t layer_no = opt_lopt_single_layer ? 1 : 0;
        RA_LayerTable[layer_no].preferred = nullptr;
        RA_UsesR1 = RA_UsesR2 = 0;
        reservePackedRuntimeRegisters();
        opt_lopt_single_layer = saved_single;
        std::vector<std::pair<int32_t, int32_t>> held;
        for (const RA_PreferredReg* e = RA_LayerTable[layer_no].preferred; e; e = e->next)
            held.emplace_back(e->reg_no, e->ppoint);
        std::sort(held.begin(), held.end());
        if (unaligned == 2) {
            EXPECT_EQ(held, (std::vector<std::pair<int32_t, int32_t>>{{1, p}, {2, p}})) << "only at the packed point";
            EXPECT_TRUE(RA_UsesR1 && RA_UsesR2);
        } else {
            EXPECT_TRUE(held.empty());
        }
        RA_UsesR1 = RA_UsesR2 = 0;
    }
}

TEST_F(PackedSpill, ACopyReadsTheLoadedVariableWhicheverSideAsks)
{
    /* a static source (reached through its address) and an automatic
     * destination: the load side names the stored variable, the store side
     * the loaded one, and either way the bytes come from the source */
    record.unaligned = 1;
    const int32_t from = member(4, 0), to = member(4, 8);
    Sym_SetClass(RA_SymbolOfLeaf(RA_VariableTable[from].leaf), CLASS_STATIC);
    struct Ask {
        int32_t var;
        uint32_t kind;
        int32_t partner;
    };
    for (const Ask& ask : {Ask{from, RA_REF_USE, to}, Ask{to, RA_REF_DEF, from}}) {
        SCOPED_TRACE(ask.kind == RA_REF_USE ? "load side" : "store side");
        BBlock* b = BBlock_New();
        ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        append(b, anchor);
        RA_Reference r{};
        r.kind_and_attr = ask.kind;
        r.partner_var = ask.partner;
        makePackedMemcopy(anchor, ask.var, b, &r, ask.kind == RA_REF_USE ? 2 : 3);
        auto temp_no = [](const ILNode* n) {
            return n && IL_Kind(n) == IL_LIL_TEMP ? (int32_t)IL_Word32(n, IL_WORD_LIL_TEMP) : -1;
        };
        int32_t address = -1, source_base = -1, loads = 0, stores = 0;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* st = IL_Op(h, 1);
            ILNode* d = IL_Op(st, 1);
            ILNode* v = IL_Op(st, 2);
            if (IL_Kind(v) == IL_LOAD_CONSTANT && IL_Kind(IL_Op(v, 1)) != IL_LIL_CONST)
                address = temp_no(d);
            else if (IL_Kind(v) == IL_LOAD_CONSTANT && lilGetConstDictField(IL_Op(v, 1)))
                address = temp_no(d);
            else if (IL_Kind(v) == IL_INT_COPY && address != -1 && temp_no(IL_Op(v, 1)) == address)
                source_base = temp_no(d);
            else if (IL_Kind(v) == IL_LOAD) {
                ++loads;
                EXPECT_EQ(temp_no(IL_Op(v, 1)), source_base) << "a byte read from the source";
            } else if (IL_Kind(d) == IL_STORE) {
                ++stores;
                EXPECT_NE(temp_no(IL_Op(d, 1)), source_base) << "a byte written to the source";
            }
        }
        EXPECT_NE(source_base, -1);
        EXPECT_EQ(loads, 4);
        EXPECT_EQ(stores, 4);
    }
}

} // namespace

namespace {

/* A value that is an address (an address constant, the stack pointer plus an
 * offset) and found no register is not kept in memory: its expression is
 * computed again right before each use, into the register a bound use asks
 * for, and its definition goes once allocation is done.  A piece of a divided
 * value that begins with a use takes the expression of the piece that
 * defines it. */
struct Recompute : Spill {
    RA_Layer layer{};
    int32_t bb = -1;
    void SetUp() override
    {
        Spill::SetUp();
        CreateMemSection(&RA_MemImmd, "&RA_MemImmd");
        layer.kind = 2;
        RA_NewLayer(&layer);
        RA_StartLayerPPoints();
        bb = RA_NewBBlock(pro);
        RA_BBlockTable[bb].first_ppoint = RA_PPointTable.last + 1;
        RA_DeferredDeletions = nullptr;
    }
    void TearDown() override
    {
        RA_DeferredDeletions = nullptr;
        if (RA_MemImmd)
            DeleteMemSection(RA_MemImmd);
        RA_MemImmd = nullptr;
        RA_DividedVarList = nullptr;
        Spill::TearDown();
    }
    /* a statement of its own program point, with references in order: a
     * leaf (a fresh temporary of the number, bound to a register when named),
     * its variable and its kind */
    struct Ref {
        ILNode* leaf;
        int32_t var;
        uint32_t kind;
    };
    ILNode* point(ILNode* stmt, std::initializer_list<Ref> refs)
    {
        append(pro, stmt);
        RA_NewPPoint(stmt, RA_PP_ORDINARY, nullptr);
        for (const Ref& r : refs)
            RA_AddReference(bb, RA_PPointTable.last, r.var, r.kind, r.leaf);
        return stmt;
    }
    void finish()
    {
        RA_BBlockTable[bb].last_ppoint = RA_PPointTable.last;
        RA_FinishLayer();
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v)
            if (RA_VariableTable[v].current_layer())
                RA_VariableTable[v].current_layer()->reg_no = -1;
    }
    static RA_VarLayer* layer_of(int32_t v) { return RA_VariableTable[v].current_layer(); }
    /* the statement before a statement of the block */
    static ILNode* before(ILNode* stmt)
    {
        ILNode* h = IL_PrevElement(IL_GetStmtHead(stmt));
        return h ? IL_Op(h, 1) : nullptr;
    }
};

TEST_F(Recompute, AnAddressConstantIsLoadedAgainBeforeEachUse)
{
    const int32_t v = RA_VariableNoOf(temp(7), 0);
    ILNode* d = temp(7), *u1 = temp(7), *u2 = temp(7);
    lilSetNodeRegister(u2, code_of("R5"));
    ILNode* def = point(set(d, op(IL_LOAD_CONSTANT, imm(4096))), {{d, v, RA_REF_DEF}});
    point(set(reg("R1"), op(IL_INT_COPY, reg("R2"))), {});
    ILNode* use1 = point(set(reg("R3"), op(IL_INT_ADD, u1, reg("R4"))), {{u1, v, RA_REF_USE}});
    point(set(reg("R6"), op(IL_INT_COPY, u2)), {{u2, v, RA_REF_USE}});
    finish();
    RA_VariableTable[v].VarAttr |= 0x800;
    rewriteVariableRefs(v, layer_of(v));
    EXPECT_EQ(code(pro), (std::vector<std::string>{"LIL_TEMP=LOAD_CONSTANT(4096)", "R1=INT_COPY(R2)",
                                                   "LIL_TEMP=LOAD_CONSTANT(4096)", "R3=INT_ADD(LIL_TEMP,R4)",
                                                   "R5=LOAD_CONSTANT(4096)", "R6=INT_COPY(R5)"}))
        << "the use bound to R5 has the address loaded into R5";
    /* the use reads the register loaded right before it, one of its own */
    const ILNode* loaded = IL_Op(before(use1), 1);
    const ILNode* read = IL_Op(IL_Op(use1, 2), 1);
    EXPECT_EQ(IL_Word32(read, IL_WORD_LIL_TEMP), IL_Word32(loaded, IL_WORD_LIL_TEMP));
    EXPECT_NE(IL_Word32(read, IL_WORD_LIL_TEMP), 7);
    EXPECT_EQ(RA_VariableTable[v].value, -1) << "no frame slot";
    ASSERT_NE(RA_DeferredDeletions, nullptr);
    EXPECT_EQ(RA_DeferredDeletions->stmt, def);
    DeleteDeferredStatements();
    EXPECT_EQ(code(pro).front(), "R1=INT_COPY(R2)");
}

TEST_F(Recompute, AStackAddressIsAddedAgainFromTheStackPointer)
{
    const int32_t v = RA_VariableNoOf(temp(10), 0);
    ILNode* d = temp(10), *u = temp(10);
    ILNode* def = point(set(d, op(IL_INT_ADD, reg("R15"), imm(8))), {{d, v, RA_REF_DEF}});
    point(set(reg("R1"), op(IL_INT_COPY, reg("R2"))), {});
    ILNode* use = point(set(reg("R3"), op(IL_INT_COPY, u)), {{u, v, RA_REF_USE}});
    finish();
    RA_VariableTable[v].VarAttr |= 0x400;
    rewriteVariableRefs(v, layer_of(v));
    ILNode* again = before(use);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text_of(again), "LIL_TEMP=INT_ADD(R15,8)");
    EXPECT_EQ(Lil_GetField(IL_Op(IL_Op(again, 2), 2), LF_ImmediateIsOffsetFromSP), 1)
        << "the offset is one from the frame, revised with it";
    ASSERT_NE(RA_DeferredDeletions, nullptr);
    EXPECT_EQ(RA_DeferredDeletions->stmt, def);
    EXPECT_EQ(RA_DeferredDeletions->next, nullptr);
}

TEST_F(Recompute, APieceThatBeginsWithAUseTakesTheExpressionOfItsDefiningSibling)
{
    /* pieces 8 (defined here, used) and 9 (used only) of one divided value,
     * 11 a use-only piece of a value whose pieces define nothing, 12 a value
     * defined twice */
    const int32_t head = RA_VariableNoOf(temp(8), 0), tail = RA_VariableNoOf(temp(9), 0);
    const int32_t lone = RA_VariableNoOf(temp(11), 0), other = RA_VariableNoOf(temp(13), 0);
    const int32_t twice = RA_VariableNoOf(temp(12), 0);
    ILNode* hd = temp(8), *hu = temp(8), *tu = temp(9), *lu = temp(11), *od = temp(13);
    ILNode* w1 = temp(12), *w2 = temp(12), *wu = temp(12);
    point(set(hd, op(IL_LOAD_CONSTANT, imm(8192))), {{hd, head, RA_REF_DEF}});
    point(set(reg("R1"), op(IL_INT_COPY, hu)), {{hu, head, RA_REF_USE}});
    ILNode* tail_use = point(set(reg("R2"), op(IL_INT_COPY, tu)), {{tu, tail, RA_REF_USE}});
    point(set(reg("R3"), op(IL_INT_COPY, lu)), {{lu, lone, RA_REF_USE}});
    point(set(reg("R4"), op(IL_INT_COPY, od)), {{od, other, RA_REF_USE}});
    point(set(w1, op(IL_LOAD_CONSTANT, imm(16))), {{w1, twice, RA_REF_DEF}});
    point(set(w2, op(IL_LOAD_CONSTANT, imm(32))), {{w2, twice, RA_REF_DEF}});
    point(set(reg("R5"), op(IL_INT_COPY, wu)), {{wu, twice, RA_REF_USE}});
    finish();
    for (int32_t p : {head, tail, lone, other}) {
        RA_VariableTable[p].VarAttr |= 0x800 | RA_VA_DIVIDED;
        RA_VariableTable[p].divided_key = p == head || p == tail ? head : lone;
    }
    RA_VariableTable[twice].VarAttr |= 0x800;
    RA_DividedVarList = RA_AddToDividedGroup(nullptr, head, tail);
    RA_DividedVarList = RA_AddToDividedGroup((RA_DividedVar*)RA_DividedVarList, lone, other);
    ASSERT_NE(dividedSiblingDef(tail), nullptr);
    EXPECT_EQ(dividedSiblingDef(lone), nullptr);
    const std::vector<std::string> untouched = code(pro);
    EXPECT_FALSE(rematerializeAddress(lone, layer_of(lone)));
    EXPECT_EQ(rematerialize(lone, 0x400, layer_of(lone)), 0);
    EXPECT_FALSE(rematerializeAddress(twice, layer_of(twice))) << "two definitions give no one expression";
    EXPECT_EQ(code(pro), untouched) << "nothing changes when the value must be spilled after all";
    EXPECT_EQ(RA_DeferredDeletions, nullptr);
    EXPECT_TRUE(rematerializeAddress(tail, layer_of(tail)));
    EXPECT_EQ(text_of(before(tail_use)), "LIL_TEMP=LOAD_CONSTANT(8192)");
    EXPECT_EQ(text_of(tail_use), "R2=INT_COPY(LIL_TEMP)");
    EXPECT_EQ(RA_DeferredDeletions, nullptr) << "the sibling's definition stays for its own uses";
}

} // namespace

namespace {

TEST_F(PackedSpill, AMemberLeftInMemoryIsReadAndWrittenWhereverItLies)
{
    /* the spill access of a packed member of a frame slot: byte by byte,
     * with the unaligned 4-byte load, or by the unaligned-access routine */
    struct Case {
        int cpu, unaligned, size;
        uint32_t kind;
        const char* routine; /* "" inline */
        int byte_accesses;   /* byte LOADs or STOREs */
    };
    const Case cases[] = {
        {10, 2, 4, RA_REF_USE, "_pack1_ld32", 0}, {11, 2, 4, RA_REF_USE, "", 0},
        {10, 2, 2, RA_REF_USE, "_pack1_ld16", 0}, {11, 2, 2, RA_REF_USE, "_pack1_ld16", 0},
        {11, 2, 4, RA_REF_DEF, "_pack1_st32", 0}, {10, 2, 2, RA_REF_DEF, "_pack1_st16", 0},
        {1, 1, 4, RA_REF_USE, "", 4},             {1, 1, 4, RA_REF_DEF, "", 4},
        {1, 1, 2, RA_REF_USE, "", 2},
    };
    const uint32_t saved_no_offset = opt_lilgen_kxc_pack_no_offset;
    /* both inline forms, both byte orders (a little-endian 4-byte store hands
     * the stack pointer and the displacement to the expansion as they are) */
    for (uint32_t form : {0u, 1u, 2u, 3u})
    for (const Case& c : cases) {
        opt_lilgen_kxc_pack_no_offset = form & 1u;
        opt_lilgen_kx_endian_little = form >> 1;
        SCOPED_TRACE("cpu " + std::to_string(c.cpu) + " size " + std::to_string(c.size) +
                     (c.kind == RA_REF_USE ? " load" : " store") + ((form & 1u) ? " address form" : " offset form") +
                     ((form >> 1) ? " little-endian" : " big-endian"));
        opt_back_kx_cpu = (uint32_t)c.cpu;
        record.unaligned = (int8_t)c.unaligned;
        BBlock* b = BBlock_New();
        const int32_t m = member(c.size, 8);
        ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        append(b, anchor);
        RA_SpillTarget = reg("R5");
        EXPECT_EQ(makeSpillAccess(anchor, m, b, c.kind, c.kind == RA_REF_USE ? 2 : 3), RA_SpillTarget);
        const auto stmts = statements(b);
        std::string routine;
        int bytes = 0, words = 0;
        for (ILNode* s : stmts) {
            if (routine_of(s).size()) {
                routine = routine_of(s);
                EXPECT_EQ(first_argument_register(s), KXREG_R1) << "the member's address";
            }
            /* a byte of the address form moves its register in the same instruction */
            std::vector<ILNode*> parts{s};
            if (IL_Kind(s) == IL_COMBINE) {
                parts.clear();
                for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
                    parts.push_back(e);
            }
            for (ILNode* a : parts) {
                if (IL_Kind(a) != IL_LIL_ASSIGN)
                    continue;
                ILNode* mem = c.kind == RA_REF_USE ? IL_Op(a, 2) : IL_Op(a, 1);
                if (mem && IL_Kind(mem) == (c.kind == RA_REF_USE ? IL_LOAD : IL_STORE)) {
                    const int32_t n = Lil_GetField(mem, c.kind == RA_REF_USE ? LF_LoadByteSize : LF_StoreByteSize);
                    (n == 1 ? bytes : words)++;
                }
            }
        }
        EXPECT_EQ(routine, c.routine);
        EXPECT_EQ(bytes, c.byte_accesses);
        EXPECT_EQ(words, c.cpu == 11 && c.kind == RA_REF_USE && c.size == 4 ? 1 : 0) << "the unaligned load";
        /* a load's code goes before its use and ends in the spill target; a
         * store's follows the definition */
        if (c.kind == RA_REF_USE) {
            EXPECT_EQ(stmts.back(), anchor);
            EXPECT_EQ(IL_Op(stmts[stmts.size() - 2], 1), RA_SpillTarget);
        } else {
            EXPECT_EQ(stmts.front(), anchor);
        }
        /* the member's address counts from the stack pointer's frame */
        ILNode* add = IL_Op(stmts[c.kind == RA_REF_USE ? 1 : 2], 2);
        ASSERT_EQ(IL_Kind(add), IL_INT_ADD);
        EXPECT_EQ(Lil_ImmediateValue(IL_Op(add, 2)), 8);
        EXPECT_EQ(Lil_GetField(IL_Op(add, 2), LF_ImmediateIsOffsetFromSP), 1);
    }
    opt_lilgen_kxc_pack_no_offset = saved_no_offset;
}

TEST_F(PackedSpill, APackedDoubleOfTheDoubleUnitPassesThroughTheStack)
{
    opt_back_kx_cpu = 13;
    record.unaligned = 2;
    for (uint32_t kind : {RA_REF_USE, RA_REF_DEF}) {
        SCOPED_TRACE(kind == RA_REF_USE ? "load" : "store");
        BBlock* b = BBlock_New();
        const int32_t m = member(8, 8);
        RA_VariableTable[m].type_and_kind = 2u | (4u << 5);
        ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        append(b, anchor);
        RA_SpillTarget = reg("DR4");
        makeSpillAccess(anchor, m, b, kind, kind == RA_REF_USE ? 2 : 3);
        std::vector<std::string> shape;
        for (ILNode* s : statements(b))
            shape.push_back(routine_of(s).size() ? routine_of(s) : s == anchor ? "anchor" : "");
        const auto c = code(b);
        if (kind == RA_REF_USE) {
            /* 8 bytes for the result, R2 = their address pushed, the call,
             * then the double from the stack top before its use */
            EXPECT_EQ(c, (std::vector<std::string>{"LIL_TEMP=INT_COPY(R15)", "LIL_TEMP=INT_ADD(LIL_TEMP,8)",
                                                   "R15=INT_ADD(R15,-8)", "R2=INT_COPY(R15)",
                                                   "{R15=INT_ADD(R15,-4); STORE(R15,0)=R2}", c[5], "DR4=LOAD(R15,0)",
                                                   "R0=INT_COPY(R0)"}));
            EXPECT_EQ(shape[5], "_pack1_ld64");
        } else {
            /* the member's address first (it counts from the stack pointer
             * before the double is pushed), the double, the call, the release */
            EXPECT_EQ(c, (std::vector<std::string>{"R0=INT_COPY(R0)", "LIL_TEMP=INT_COPY(R15)",
                                                   "LIL_TEMP=INT_ADD(LIL_TEMP,8)", "STORE(R15,0)=DR4", c[4],
                                                   "R15=INT_ADD(R15,8)"}));
            EXPECT_EQ(shape[4], "_pack1_st64");
        }
    }
}

std::vector<ILNode*> nodes_seen;

TEST_F(PackedSpill, AnAccumulatorTravelsInItsMemoryWords)
{
    /* A packed accumulator of the DSP models: a 4-byte one is stored as its
     * bits 47..16 and loaded back shifted up by 16; an 8-byte one as its
     * low word and the word above (the value shifted down by 32) in the
     * target's byte order, and loaded back from the middle word (XTRCT of
     * low and high) shifted up by 16 plus the low half. */
    struct Case {
        int type, unaligned, little;
        const char* routine; /* "" inline */
    };
    const Case cases[] = {
        {7, 1, 1, ""}, {7, 1, 0, ""}, {7, 2, 1, "_pack1_"}, {7, 2, 0, "_pack1_"},
        {8, 1, 1, ""}, {8, 1, 0, ""}, {8, 2, 1, "_pack1_"}, {8, 2, 0, "_pack1_"},
    };
    opt_back_kx_cpu = 8;
    auto temp_no = [](const ILNode* n) {
        return n && IL_Kind(n) == IL_LIL_TEMP ? (int32_t)IL_Word32(n, IL_WORD_LIL_TEMP) : -1;
    };
    /* the temporary an assignment writes, through a PAIR */
    auto written = [&](ILNode* a) {
        ILNode* d = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 1) : nullptr;
        if (d && IL_Kind(d) == IL_PAIR)
            d = IL_ListFirst(d);
        return temp_no(d);
    };
    auto dsp_code = [](ILNode* a) {
        ILNode* v = IL_Op(a, 2);
        return v && IL_Kind(v) == IL_LIL_DSP ? (int32_t)Lil_GetField(v, LF_LilDspCode) : -1;
    };
    const uint32_t saved_no_offset = opt_lilgen_kxc_pack_no_offset;
    for (uint32_t form : {0u, 1u})
    for (const Case& c : cases)
    for (uint32_t kind : {RA_REF_USE, RA_REF_DEF}) {
        const bool load = kind == RA_REF_USE, wide = c.type == 8;
        opt_lilgen_kxc_pack_no_offset = form;
        SCOPED_TRACE(std::string(wide ? "8-byte" : "4-byte") + (c.unaligned == 2 ? " runtime" : " inline") +
                     (c.little ? " little-endian" : " big-endian") + (load ? " load" : " store") +
                     (form ? " address form" : " offset form"));
        opt_lilgen_kx_endian_little = (uint32_t)c.little;
        record.unaligned = (int8_t)c.unaligned;
        BBlock* b = BBlock_New();
        const int32_t m = member(wide ? 8 : 4, 8);
        RA_VariableTable[m].type_and_kind = (uint32_t)c.type | (4u << 5);
        ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
        append(b, anchor);
        RA_SpillTarget = reg("A0");
        EXPECT_EQ(makeSpillAccess(anchor, m, b, kind, load ? 2 : 3), RA_SpillTarget);
        const auto stmts = statements(b);
        const auto text = code(b);
        std::string routine;
        for (ILNode* s : stmts)
            if (routine_of(s).size())
                routine = routine_of(s);
        if (*c.routine)
            EXPECT_EQ(routine, std::string("_pack1_") + (load ? "ld" : "st") + (wide ? "64" : "32"));
        else
            EXPECT_EQ(routine, "");
        const size_t n = stmts.size();
        if (load) {
            ASSERT_GE(n, 3u);
            EXPECT_EQ(stmts.back(), anchor);
            if (!wide) {
                /* the word into the unit, then up by 16 into the target */
                EXPECT_EQ(text[n - 3], "LIL_TEMP=SPECIAL_COPY(LIL_TEMP)");
                EXPECT_EQ(text[n - 2], "PAIR(A0,DSR)=LIL_DSP(LIL_TEMP,16)");
                EXPECT_EQ(dsp_code(stmts[n - 2]), 14);
                continue;
            }
            size_t x = 0;
            for (size_t i = 0; i < n; ++i)
                if (text[i] == "LIL_TEMP=XTRCT(LIL_TEMP,LIL_TEMP)")
                    x = i;
            ASSERT_GT(x, 0u);
            ASSERT_EQ(n - x, 8u);
            EXPECT_EQ(std::vector<std::string>(text.begin() + (long)x - 1, text.end() - 1),
                      (std::vector<std::string>{"LIL_TEMP=INT_COPY(LIL_TEMP)", "LIL_TEMP=XTRCT(LIL_TEMP,LIL_TEMP)",
                                                "LIL_TEMP=BITFIELD_GET(LIL_TEMP)", "LIL_TEMP=SPECIAL_COPY(LIL_TEMP)",
                                                "PAIR(LIL_TEMP,DSR)=LIL_DSP(LIL_TEMP,16)",
                                                "LIL_TEMP=SPECIAL_COPY(LIL_TEMP)",
                                                "PAIR(LIL_TEMP,DSR)=LIL_DSP(LIL_TEMP,LIL_TEMP)",
                                                "PAIR(A0,DSR)=LIL_DSP(LIL_TEMP,_)"}));
            EXPECT_EQ(dsp_code(stmts[x + 3]), 14);
            EXPECT_EQ(dsp_code(stmts[x + 5]), 2);
            EXPECT_EQ(dsp_code(stmts[x + 6]), 6);
            /* W1 is the low word: the middle word starts from it, its low
             * half is the fixed-point addend */
            const int32_t w1 = temp_no(IL_Op(IL_Op(stmts[x - 1], 2), 1));
            const int32_t w2 = temp_no(IL_Op(IL_Op(stmts[x], 2), 2));
            EXPECT_EQ(written(stmts[x + 1]), w1);
            EXPECT_EQ(temp_no(IL_Op(IL_Op(stmts[x + 1], 2), 1)), w1);
            EXPECT_EQ(temp_no(IL_Op(IL_Op(stmts[x + 4], 2), 1)), w1);
            /* the low word comes first in memory on a little-endian target,
             * so it is complete before the high one */
            size_t def1 = 0, def2 = 0;
            for (size_t i = 0; i + 1 < x; ++i) {
                std::vector<ILNode*> parts{stmts[i]};
                if (IL_Kind(stmts[i]) == IL_COMBINE)
                    parts = {IL_ListFirst(stmts[i]), IL_ListLast(stmts[i])};
                for (ILNode* a : parts) {
                    if (written(a) == w1)
                        def1 = i;
                    if (written(a) == w2)
                        def2 = i;
                }
            }
            ASSERT_NE(w1, w2);
            EXPECT_EQ(def1 < def2, c.little == 1) << "W1 defined at " << def1 << ", W2 at " << def2;
            continue;
        }
        /* a store: the words out of the unit right after the address */
        EXPECT_EQ(stmts.front(), anchor);
        int32_t low = -1, high = -1, shifted = -1;
        size_t last_word = 0;
        for (size_t i = 0; i < n; ++i) {
            ILNode* v = IL_Kind(stmts[i]) == IL_LIL_ASSIGN ? IL_Op(stmts[i], 2) : nullptr;
            if (text[i] == std::string("PAIR(LIL_TEMP,DSR)=LIL_DSP(A0,") + (wide ? "-32)" : "-16)")) {
                EXPECT_EQ(dsp_code(stmts[i]), 14);
                shifted = written(stmts[i]);
            } else if (text[i] == "LIL_TEMP=SPECIAL_COPY(A0)") {
                low = written(stmts[i]);
                last_word = i;
            } else if (v && IL_Kind(v) == IL_SPECIAL_COPY && shifted != -1 && temp_no(IL_Op(v, 1)) == shifted) {
                high = written(stmts[i]);
                last_word = i;
            }
        }
        ASSERT_NE(high, -1) << "the word above the shift";
        EXPECT_EQ(low != -1, wide);
        /* the first of the words that the expansion takes: the one that
         * comes first in memory, or for the runtime routine the one pushed
         * first, which ends above the other */
        int32_t first = -1;
        for (size_t i = last_word + 1; i < n && first == -1; ++i) {
            nodes_seen.clear();
            IL_WalkTreePreOrder(stmts[i], [](ILNode* e) { nodes_seen.push_back(e); });
            for (ILNode* e : nodes_seen)
                if (first == -1 && temp_no(e) != -1 && (temp_no(e) == low || temp_no(e) == high))
                    first = temp_no(e);
        }
        /* (the address form of a big-endian target stores from the end backwards) */
        const bool memory_first = !*c.routine && !(form && !c.little);
        const int32_t expected = !wide ? high : ((c.little == 1) == memory_first ? low : high);
        EXPECT_EQ(first, expected);
    }
    opt_lilgen_kxc_pack_no_offset = saved_no_offset;
}

TEST_F(PackedSpill, AStaticMemberUnderGbrIsReachedFromACopyOfGbr)
{
    /* -gbr=user: a member of a GBR section is GBR plus its offset there,
     * computed in a register of its own */
    opt_back_kx_cpu = 1;
    record.unaligned = 1;
    record.gbr = 1;
    const int32_t m = member(4, 0);
    DictSymbol* s = RA_SymbolOfLeaf(RA_VariableTable[m].leaf);
    Sym_SetClass(s, CLASS_STATIC);
    s->ExtraFlags |= EF_GBR_BASE;
    BBlock* b = BBlock_New();
    ILNode* anchor = set(reg("R0"), op(IL_INT_COPY, reg("R0")));
    append(b, anchor);
    RA_SpillTarget = reg("R5");
    makeSpillAccess(anchor, m, b, RA_REF_USE, 2);
    const auto c = code(b);
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], "LIL_TEMP=SPECIAL_COPY(GBR)");
    ILNode* offset = IL_Op(IL_Op(statements(b)[1], 2), 1);
    ASSERT_EQ(IL_Kind(offset), IL_LIL_CONST);
    EXPECT_EQ(Lil_GetField(offset, LF_LilConstIsOffsetFromGBR), 1);
    EXPECT_EQ(of_kind(c, "=LOAD(").size(), 4u) << "the bytes themselves";
    record.gbr = 0;
}

} // namespace
