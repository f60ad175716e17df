/*
 * A fixture of the lowering tests: a unit of one function "f" is described
 * as CIL trees (with a few symbols and constants), written as a unit file,
 * read and lowered by the real unit driver step, and the result is read back
 * as the C-like MIL text of the function.
 */
#ifndef BORVELKX_MILGEN_TESTS_LOWERING_FIXTURE_H
#define BORVELKX_MILGEN_TESTS_LOWERING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/tests/cif_builder.h"
#include "MilInline/inline_main.h"
#include "Option/kx_option.h"
#include "SubscriptExpand/subscript_expand.h"
#include "ANALYZE/LOOP/loop_dump.h"

/* A CIL tree: code, payload words from offset 4, header bits from bit 8, kids
 * (operands in order, or list elements); a null marker stands for an absent operand. */
struct T {
    uint8_t code;
    std::vector<uint32_t> words;
    uint32_t header;
    std::vector<T> kids;
};

class Lowering : public ::testing::Test {
protected:
    static constexpr uint32_t kInt = 0x00400002;    /* signed 4 bytes */
    static constexpr uint32_t kShort = 0x00200002;  /* signed 2 bytes */
    static constexpr uint32_t kUChar = 0x00100000;  /* unsigned 1 byte */
    static constexpr uint32_t kDouble = 1;           /* floating, double class */

    CifBuilder b;
    std::map<std::string, uint32_t> syms;
    uint32_t fn_symbol = 0;

    void SetUp() override
    {
        b.file_info("t.c");
        fn_symbol = b.symbol(b.name("f"), KIND_FUNCTION, CLASS_EXTERN_DEF, ATTR_KIND_INTEGER,
                             {{64, CifBuilder::ref(2, 1)}});
        b.function({{0, 0}, {12, CifBuilder::ref(2, 1)}});
        b.function({{0, 1}, {24, fn_symbol}});
        CmdLine_ResetAllOptions();
        BBlock_NumberCounter = 0;
        IL_ResetTempCounter();
        /* options are the cells the test sets: the run does not rebuild them */
        saved_option_state = CmdLine_OptionState;
        CmdLine_OptionState = 1;
    }
    int32_t saved_option_state = 0;

    /* An automatic variable of 4-byte int (or another attribute and kind);
     * further item words by offset. */
    uint32_t var(const std::string& name, uint32_t attribute = kInt, uint32_t kind = ATTR_KIND_INTEGER,
                 std::vector<std::pair<int, uint32_t>> more = {}, uint32_t sym_kind = KIND_OBJECT,
                 uint32_t cls = CLASS_AUTO)
    {
        std::vector<std::pair<int, uint32_t>> words = {{0, attribute}, {44, 4}};
        words.insert(words.end(), more.begin(), more.end());
        const uint32_t r = b.symbol(b.name(name), sym_kind, cls, kind, words);
        syms[name] = r;
        return r;
    }
    /* A function symbol that the unit only declares. */
    uint32_t extern_function(const std::string& name)
    {
        const uint32_t r = b.symbol(b.name(name), KIND_FUNCTION, CLASS_EXTERN_DECL, ATTR_KIND_INTEGER);
        syms[name] = r;
        return r;
    }

    T id(const std::string& name, uint32_t attribute = kInt, uint32_t kind = ATTR_KIND_INTEGER)
    {
        return T{CILC_ID, {0, attribute, syms.at(name)}, kind, {}};
    }
    T cnst(int32_t v)
    {
        uint32_t u = (uint32_t)v;
        const uint32_t c = b.constant(kInt, 1, {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)});
        return T{CILC_CNST, {0, kInt, c}, ATTR_KIND_INTEGER, {}};
    }
    static T none() { return T{CILC_NULL_MARKER, {}, 0, {}}; }
    static T op2(uint8_t code, T a, T c, uint32_t attribute = kInt, uint32_t kind = ATTR_KIND_INTEGER, uint32_t w1 = 0)
    {
        return T{code, {w1, attribute}, kind, {a, c}};
    }
    static T op1(uint8_t code, T a, uint32_t attribute = kInt, uint32_t kind = ATTR_KIND_INTEGER, uint32_t w1 = 0)
    {
        return T{code, {w1, attribute}, kind, {a}};
    }
    static T asgn(T target, T value) { return T{CILC_ASGN, {}, 0, {target, value}}; }
    static T comp(uint32_t relation, T a, T c) { return op2(CILC_COMP, a, c, kInt, ATTR_KIND_INTEGER, relation << 20); }
    static T stmth(int32_t number, std::vector<T> items) { return T{CILC_STMTH, {(uint32_t)number}, 0, items}; }
    static T oplst(std::vector<T> items) { return T{CILC_OPLST, {}, 0, items}; }
    T call(const std::string& callee, std::vector<T> args, uint32_t attribute = kInt,
           uint32_t kind = ATTR_KIND_INTEGER)
    {
        std::vector<T> list;
        for (T& a : args)
            list.push_back(T{CILC_ARG, {0, a.words.size() > 1 ? a.words[1] : kInt}, a.header & 0x1F, {a}});
        return T{CILC_FUNC, {0, attribute}, kind, {T{CILC_ARGL, {}, 0, list}, id(callee)}};
    }
    static T ret(T value) { return T{CILC_RETURN, {}, 0, {value}}; }
    static T label(int32_t number) { return T{CILC_LABDF, {(uint32_t)number}, 0, {none()}}; }
    static T jump(int32_t number) { return T{CILC_GOTO, {(uint32_t)number}, 0, {none()}}; }
    static T brk(bool loop, bool sw) { return T{CILC_BREAK, {}, (loop ? 1u : 0u) | (sw ? 2u : 0u), {}}; }
    static T cont() { return T{CILC_CONTI, {}, 0, {}}; }
    static T if_(T cond, T then_list, T else_list) { return T{CILC_IF, {}, 0, {cond, then_list, else_list}}; }
    /* A loop: for (init; cond; step) body, or with test_after a do-while. */
    static T loop(T init, T cond, T step, T body, bool test_after)
    {
        T itrat{CILC_ITRAT, {}, 0, {cond, none()}};
        return T{CILC_LOOP, {}, test_after ? 1u : 0u, {T{CILC_LOOPH, {}, 0, {init, none()}}, body, T{CILC_LOOPE, {}, 0, {step, itrat, none()}}}};
    }

    /* Writes the unit with the body statements and lowers it; the MIL text of f. */
    std::string lower(T statements, T prologue = none())
    {
        b.node(0, {CifBuilder::ref(2, 1)});
        write(T{CILC_BLOCK, {}, 0, {prologue, statements, none()}});
        b.end_list();
        read_unit(b.build());
        char* text = nullptr;
        size_t size = 0;
        FILE* mem = open_memstream(&text, &size);
        Hopt_DumpFunction(mem, function);
        std::fclose(mem);
        std::string result(text, size);
        std::free(text);
        return result;
    }

    /* Reads the unit file's bytes with the real unit driver step (MIL
     * generation included); function is the unit's first function. */
    void read_unit(const std::vector<uint8_t>& bytes)
    {
        const std::string path = "/tmp/bv_lower_" + std::to_string(getpid()) + ".cif";
        FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);

        CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        Dict_InitCsymHash();
        char* saved = CmdLine_UnitFileName;
        CmdLine_UnitFileName = const_cast<char*>(path.c_str());
        InlineMain();
        CmdLine_UnitFileName = saved;
        std::remove(path.c_str());
        function = unit_root ? unit_root->NextDecl : nullptr;
        EXPECT_NE(function, nullptr);
    }

    /* Frees the unit held now: its trees, blocks, dictionary and counters. */
    void release_unit()
    {
        for (int32_t i = 0; IL_TreeMemTbl && i < MaxFncdfNo; ++i) {
            if (IL_TreeMemTbl[i])
                DeleteMemSection(IL_TreeMemTbl[i]);
            if (BBlockMemTbl[i])
                DeleteMemSection(BBlockMemTbl[i]);
        }
        IL_TreeMemSection = BBlockMemSection = nullptr;
        Dict_TermCsymHash();
        DeleteMemSection(DictMemSection);
        DeleteMemSection(IL_StaticInitTreeMemSection);
        DeleteMemSection(BackMainMemSection);
        IL_StaticInitTreeMemSection = DictMemSection = BackMainMemSection = nullptr;
        Dict_ResetState();
        /* what else names the unit's dictionary, as the driver's clean-up */
        InitData_ClearMadeValues();
        SubscriptExpand_ResetUnit();
        MilGen_ResetUnitLists();
        BBlock_NumberCounter = 0;
        IL_ResetTempCounter();
        IL_ClearNodeFreeLists();
        IL_TreeMemTbl = BBlockMemTbl = nullptr;
        current_function = nullptr;
        unit_root = nullptr;
    }

    void TearDown() override
    {
        if (!BackMainMemSection) {
            CmdLine_OptionState = saved_option_state;
            CmdLine_ResetAllOptions();
            return;
        }
        release_unit();
        CmdLine_OptionState = saved_option_state;
        CmdLine_ResetAllOptions();
    }

    FunctionRecord* function = nullptr;

private:
    void write(const T& t)
    {
        b.node(t.code, t.words, t.header);
        if (t.code == CILC_NULL_MARKER || t.code == CILC_END_VAR)
            return;
        const int arity = CIL_ArityTable[t.code];
        if (arity == CIL_LIST) {
            for (const T& k : t.kids)
                write(k);
            b.end_list();
        } else {
            for (int i = 0; i < arity - 1; ++i)
                write(i < (int)t.kids.size() ? t.kids[(size_t)i] : none());
        }
    }
};

#endif
