/*
 * Lowering of the Fortran constructs: run-time-length strings and their
 * temporaries, the address tests of present/allocated, length-checked
 * substrings, implied-DO item lists and the records of DO loops.
 */
#include "MilGen/tests/lowering_fixture.h"

#include <cctype>

#include "IL_Tree/il_walk.h"
#include "MilGen/mil_walk.h"

namespace {

#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

/* The MIL text with the compiler's symbols #n named S1, S2, ... in the order
 * they first appear. */
std::string named(const std::string& text)
{
    std::map<std::string, std::string> names;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '#' && i + 1 < text.size() && std::isdigit((unsigned char)text[i + 1])) {
            size_t j = i + 1;
            while (j < text.size() && std::isdigit((unsigned char)text[j]))
                ++j;
            const std::string key = text.substr(i, j - i);
            if (!names.count(key))
                names[key] = "S" + std::to_string(names.size() + 1);
            out += names[key];
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class FortranLowering : public Lowering {
protected:
    static constexpr uint32_t kOpenLength = 0xFFFFFFFFu;

    uint32_t routine(const std::string& name)
    {
        const uint32_t r = b.symbol(b.name(name), KIND_FUNCTION, CLASS_EXTERN_DECL, ATTR_KIND_INTEGER);
        syms[name] = r;
        return r;
    }
    T string_var(const std::string& name, uint32_t length)
    {
        if (!syms.count(name))
            var(name, length, ATTR_KIND_STRING, {{44, length}});
        return id(name, length, ATTR_KIND_STRING);
    }
    T sfunc(const std::string& callee, std::vector<T> args, uint32_t attribute, uint32_t kind)
    {
        T c = call(callee, args, attribute, kind);
        c.code = CILC_SFUNC;
        return c;
    }
};

TEST_F(FortranLowering, TrimmedStringsShareOneReleaseAfterTheirStatement)
{
    var("x");
    routine("_tk_len");
    routine("_tk_trim");
    T len_s = sfunc("_tk_len", {sfunc("_tk_trim", {string_var("s", 10)}, kOpenLength, ATTR_KIND_STRING)}, kInt,
                    ATTR_KIND_INTEGER);
    T len_u = sfunc("_tk_len", {sfunc("_tk_trim", {string_var("u", 6)}, kOpenLength, ATTR_KIND_STRING)}, kInt,
                    ATTR_KIND_INTEGER);
    const std::string mil = named(lower(stmth(1, {asgn(id("x"), op2(CILC_ADD, len_s, len_u))})));
    /* each trim: its length, its allocation, its copy; one release after the
     * statement frees both */
    EXPECT_CONTAINS(mil, "    S1 = lib _tk_len_trim(s);\n    _tk_autoalloc(1, S2, S1);\n    S3 = s;\n"
                         "    S4 = lib _tk_len_trim(u);\n    _tk_autoalloc(1, S5, S4);\n    S6 = u;\n"
                         "    x = (S1 + S4);\n    _tk_autofree(2, S2, S1, S5, S4);\n");
}

TEST_F(FortranLowering, PresentAndAllocatedTestTheAddress)
{
    var("r");
    var("q");
    var("a");
    routine("_tk_present");
    routine("_tk_allocated");
    const std::string mil = lower(oplst({
        stmth(1, {asgn(id("r"), sfunc("_tk_present", {id("a")}, kInt, ATTR_KIND_INTEGER))}),
        stmth(2, {asgn(id("q"), sfunc("_tk_allocated", {id("a")}, kInt, ATTR_KIND_INTEGER))}),
    }));
    EXPECT_CONTAINS(mil, "    r = (&a != 0);\n    q = (&a != 0);\n");
    EXPECT_EQ(mil.find("_tk_"), std::string::npos) << mil;
}

TEST_F(FortranLowering, LengthCheckedSubstringIsClippedAtZero)
{
    var("i");
    var("j");
    string_var("c", 4);
    T sub{CILC_SUBSTR, {1u << 28, kOpenLength}, ATTR_KIND_STRING, {string_var("s", 10), id("i"), id("j")}};
    const std::string mil = named(lower(stmth(1, {T{CILC_SASGN, {}, 0, {string_var("c", 4), sub}}})));
    EXPECT_CONTAINS(mil, "    S1 = max(((j - i) + 1), 0);\n    c = SUBSTR(s, i, S1);\n");
}

TEST_F(FortranLowering, ImpliedDoItemsTakeTheirStatementsAlong)
{
    constexpr uint32_t kArray = ATTR_KIND_INTEGER | 0x100;
    var("i");
    var("v");
    extern_function("g");
    extern_function("h");
    T head{CILC_DOH, {}, 0, {id("i"), T{CILC_DOP, {}, 0, {cnst(1), cnst(3), none()}}}};
    T items{CILC_IF_ITEML, {}, 0, {call("h", {call("g", {id("i")})})}};
    T imdo{CILC_IMDO, {}, 0, {head, items}};
    T constructor{CILC_ACNST, {0, kInt}, kArray, {T{CILC_IF_ITEML, {}, 0, {imdo}}}};
    const std::string mil = lower(stmth(1, {asgn(id("v", kInt, kArray), constructor)}));
    /* the call taken out of an item is assigned inside the item list, once
     * per trip, not once before the statement */
    EXPECT_CONTAINS(mil, "    v = ARRAY_CONSTRUCT(ITEM_LIST(IMPLIED_DO(DO_HEAD(i, DO_PARAM(1, 3, -)), "
                         "ITEM_LIST(t1 = g(i), h(t1)))));\n");
    EXPECT_EQ(mil.find("t1 = g(i);"), std::string::npos) << mil;
}

/* DO i = 1, n: the zero-trip guard and the DO_INFO record in the loop's head
 * list, the test after the body. */
class DoLoopLowering : public FortranLowering {
protected:
    std::string lower_do_loop()
    {
        var("i");
        var("n");
        var("x");
        T info{CILC_DO_INFO, {}, 0, {id("i"), cnst(1), id("n"), cnst(1), id("x")}};
        T guard = if_(comp(CIF_REL_GT, id("n"), cnst(0)), stmth(1, {asgn(id("x"), cnst(1))}), none());
        T body = stmth(2, {asgn(id("x"), op2(CILC_ADD, id("x"), id("i")))});
        T step = stmth(2, {asgn(id("i"), op2(CILC_ADD, id("i"), cnst(1)))});
        return lower(stmth(2, {loop(oplst({info, guard}), comp(CIF_REL_LE, id("i"), id("n")), step, body, true)}));
    }
    /* The record of the loop's head block, or none. */
    ILNode** record()
    {
        for (BBlock* blk : IL_SequenceBlocks(function))
            if (blk->DoLoop)
                return static_cast<ILNode**>(blk->DoLoop);
        return nullptr;
    }
    static const DictSymbol* symbol_of(const ILNode* n)
    {
        return n && IL_Kind(n) == IL_ID ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) : nullptr;
    }
};

TEST_F(DoLoopLowering, OptimizedLoopKeepsItsRecordAndItsGuard)
{
    opt_back_is_optimize = 1;
    const std::string mil = lower_do_loop();
    ILNode** r = record();
    ASSERT_NE(r, nullptr) << mil;
    /* the fifth element first, then the first four */
    EXPECT_STREQ(MilGen_SymbolName(symbol_of(r[0])), "x");
    EXPECT_STREQ(MilGen_SymbolName(symbol_of(r[1])), "i");
    EXPECT_EQ(IL_Kind(r[2]), IL_CONST);
    EXPECT_STREQ(MilGen_SymbolName(symbol_of(r[3])), "n");
    EXPECT_EQ(IL_Kind(r[4]), IL_CONST);
    EXPECT_CONTAINS(mil, "(n > 0)");
}

TEST_F(DoLoopLowering, WithTheLoopOptimizerTheGuardGoes)
{
    opt_back_is_optimize = 1;
    opt_hopt_exec = 1;
    const std::string mil = lower_do_loop();
    EXPECT_NE(record(), nullptr);
    EXPECT_EQ(mil.find("(n > 0)"), std::string::npos) << mil;
}

TEST_F(DoLoopLowering, WithoutTheOptimizerThereIsNoRecord)
{
    const std::string mil = lower_do_loop();
    EXPECT_EQ(record(), nullptr);
    EXPECT_CONTAINS(mil, "(n > 0)");
}

} // namespace
