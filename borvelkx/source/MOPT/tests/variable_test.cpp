/* Variablization and the commonning of array elements on real C loops.  The
 * array data flow gives no subscript vectors yet, so the back end runs in a
 * child of this program with the passes' array queries pointed to a small
 * stand-in: a subscript of a SUBSCRIPT_INDEX that is a constant, a variable
 * or a variable plus or minus a constant is known, two of one variable differ
 * by their constants, and the variable counts as advancing by one per
 * iteration.  The child writes the scope before every middle-level pass
 * (inner_dump); the test reads the scope as Variablization left it and the
 * back end must end with status 0. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_main.h"
#include "Drivers/back_end_main.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/variable.h"
#include "MilGen/tests/child_run.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

extern char** environ;

namespace {

/* --- the stand-in of the array data flow ------------------------------------ */

ILNode* index_of(const ILNode* ref)
{
    // Goes from a reference node up to the access that owns it. The access must hold that very
    // node as operand 3; a reference in another position, or under another kind of parent, gives
    // null.
    ILNode* p = ref ? IL_ParentThroughLinks(ref) : nullptr;
    if (!p || IL_Op(p, 3) != ref) return nullptr;
    const int32_t k = IL_Kind(p);
    return k == IL_SUBSCRIPT_INDEX || k == IL_SCALE_INDEX || k == IL_INDIRECT ? p : nullptr;
}

/* A subscript as variable + constant (no variable: null). */
bool linear(const ILNode* s, const Object** var, int64_t* c)
{
    if (!s) return false;
    if (IL_Kind(s) == IL_SCALE_INDEX) {
        /* the element number: subscript + displacement / scale */
        const int64_t scale = IL_Word32(s, IL_WORD_SHIFT) & 0xFF;
        // Folds the displacement into the subscript. With four-byte elements, displacement 20 and
        // no subscript operand give constant 5 and no variable. Displacement 6 is refused because
        // it falls inside an element, and a scale of 0 is refused before it can be used as a
        // divisor.
        const int64_t disp = IL_Word32(s, IL_WORD_BYTE);
        if (scale == 0 || disp % scale != 0) return false;
        *var = nullptr;
        *c = 0;
        // The recursive call overwrites *c, so the displacement has to be added after it.
        // Subscript i + 1 with displacement 8 and scale 4 first gives 1 and then 1 + 2 = 3.
        if (IL_Op(s, 2) && !linear(IL_Op(s, 2), var, c)) return false;
        *c += disp / scale;
        return true;
    }
    if (IL_Kind(s) == IL_CONST && IsIntegerAttrCode(NodeAttrCode(s))) {
        *var = nullptr;
        *c = GetInt8ValueOfConst(s);
        return true;
    }
    // A variable is identified by the Object of its reference, so two reads of i yield the same
    // pointer and can be compared directly.
    if (IL_Kind(s) == IL_OPT_ID && RP(s)) {
        *var = RP(s)->Object;
        *c = 0;
        return true;
    }
    // Accepts the variable on the left and the constant on the right: i - 1 gives -1. A form such
    // as 1 + i or (i + 1) - 1 does not match and ends as unknown.
    if ((IL_Kind(s) == IL_ADD || IL_Kind(s) == IL_SUB) && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_OPT_ID
        && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_CONST) {
        *var = RP(IL_Op(s, 1))->Object;
        *c = GetInt8ValueOfConst(IL_Op(s, 2)) * (IL_Kind(s) == IL_SUB ? -1 : 1);
        return true;
    }
    return false;
}

// Set by compile in the child before the back end starts; has_dep_info gives this one answer for
// whichever loop is asked about.
int g_dep_info;

int has_dep_info(const Loop*) { return g_dep_info; }
void no_op(Loop*) { }
// Decides whether a reference has a vector at all. An INDIRECT has one without dimensions, a
// SCALE_INDEX needs its single subscript to be linear, and in a SUBSCRIPT_LIST one subscript that
// is not linear makes the whole vector unknown.
int has_snf(const ILNode* ref)
{
    const ILNode* x = index_of(ref);
    if (!x) return 0;
    const Object* v = nullptr;
    int64_t c = 0;
    if (IL_Kind(x) == IL_INDIRECT) return 1; /* a vector of no dimension */
    if (IL_Kind(x) == IL_SCALE_INDEX) return linear(x, &v, &c);
    if (!IL_Op(x, 2) || IL_Kind(IL_Op(x, 2)) != IL_SUBSCRIPT_LIST) return 0;
    for (const ILNode* s = IL_ListFirst(IL_Op(x, 2)); s; s = IL_NextElement(s))
        if (!linear(s, &v, &c)) return 0;
    return 1;
}
// The index node serves as the vector. dimension and element cast it back without a test, so they
// must be given a known vector and not SNF_UNKNOWN.
void* get_snf(const ILNode* ref) { return has_snf(ref) ? index_of(ref) : SNF_UNKNOWN; }
int32_t dimension(const void* v)
{
    const ILNode* x = static_cast<const ILNode*>(v);
    if (IL_Kind(x) == IL_INDIRECT) return 0;
    return IL_Kind(x) == IL_SCALE_INDEX ? 1 : IL_ListLength(IL_Op(x, 2));
}
// Dimensions are numbered from 1. A SCALE_INDEX is returned as its own first subscript, because
// linear needs the whole access to include the displacement. For a list, d - 1 steps are taken,
// and running off its end gives SNF_UNKNOWN.
void* element(const void* v, int32_t d)
{
    const ILNode* x = static_cast<const ILNode*>(v);
    if (IL_Kind(x) == IL_SCALE_INDEX) return d == 1 ? const_cast<ILNode*>(x) : SNF_UNKNOWN;
    ILNode* s = IL_ListFirst(IL_Op(x, 2));
    for (int32_t i = 1; i < d && s; ++i) s = IL_NextElement(s);
    return s ? s : SNF_UNKNOWN;
}
ILNode* make_enf(const void*) { return MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 0); }
// Gives a minus b when both have the same variable or neither has one: i + 1 against i gives 1,
// and 5 against 2 gives 3. For i against j the difference is not known, so the result is 0 and *d
// is left untouched.
int enf_difference(const void* a, const void* b, int32_t, int64_t* d)
{
    const Object *va = nullptr, *vb = nullptr;
    int64_t ca = 0, cb = 0;
    if (!linear(static_cast<const ILNode*>(a), &va, &ca) || !linear(static_cast<const ILNode*>(b), &vb, &cb)
        || va != vb)
        return 0;
    *d = ca - cb;
    return 1;
}
// Restricted to one dimension, so a pointer reference, which has none, gets 0. a[i+1] against a[i]
// gives distance 1 and a[5] against a[5] distance 0. Two different constants such as 1 and 2
// return 0, which is also the answer for different variables.
int dependence_test(const ILNode* a, const ILNode* b, int64_t* d)
{
    if (!has_snf(a) || !has_snf(b) || dimension(index_of(a)) != 1 || dimension(index_of(b)) != 1) return 0;
    const Object *va = nullptr, *vb = nullptr;
    int64_t ca = 0, cb = 0;
    linear(static_cast<const ILNode*>(element(index_of(a), 1)), &va, &ca);
    linear(static_cast<const ILNode*>(element(index_of(b), 1)), &vb, &cb);
    if (va != vb || (!va && ca != cb)) return 0;
    *d = va ? ca - cb : 0;
    return 1;
}
// The entries are matched by position, so their order has to follow the fields of VarArrayInfo. A
// swap of two functions with the same signature, such as dimension and another of its type, would
// compile unnoticed.
const VarArrayInfo stand_in
    = { has_dep_info, no_op, no_op, has_snf, get_snf, dimension, element, make_enf, enf_difference, dependence_test,
        nullptr };

/* --- the child and the dump ---------------------------------------------------- */

/* The scope as Variablization left it for the function: the dump written
 * before the pass after it. */
std::string after_variablization(const std::string& dump, const std::string& function)
{
    std::istringstream in(dump);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // A heading is a non-empty line that starts neither with a blank nor with BB or <<. Scope text
    // starts in one of those ways, so the next heading marks the end of a section.
    auto heading = [](const std::string& l) {
        return !l.empty() && l[0] != ' ' && l.rfind("BB", 0) != 0 && l.rfind("<<", 0) != 0;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Variablization" || i + 1 >= lines.size()
            || lines[i + 1].find("( " + function + " )") == std::string::npos)
            continue;
        // The section under "Variablization" shows the scope as the pass receives it. Its result
        // is the input of the following pass, so the search skips to the next heading and the copy
        // begins below that one.
        size_t j = i + 1;
        while (j < lines.size() && !heading(lines[j])) ++j;
        /* block and temporary numbers depend on what ran before in this
         * process: blocks are shown by their kind, temporaries renumbered in
         * the order they appear (T1, T2, ...) */
        std::string out;
        std::map<std::string, std::string> temps;
        // The block pattern keeps the kind and drops the number and the rest of the line, so "BB12
        // LOOP_HEAD ..." becomes "BB LOOP_HEAD". The word boundaries keep a name that merely
        // contains a t and digits from being renamed.
        const std::regex temp("\\bt[0-9]+\\b"), block("^BB[0-9]+ ([A-Z_-]+) .*$");
        for (size_t k = j + 1; k < lines.size() && !heading(lines[k]); ++k) {
            std::string l = std::regex_replace(lines[k], block, "BB $1");
            std::string renamed;
            auto at = l.cbegin();
            for (std::sregex_iterator m(l.begin(), l.end(), temp), end; m != end; ++m) {
                renamed.append(at, l.cbegin() + m->position());
                // The new name is computed before the insertion, so the first temporary becomes T1
                // and the next new one T2. If the key is already there, emplace inserts nothing
                // and the earlier name is used: t57, t12, t57 gives T1, T2, T1. The map lives
                // outside the line loop, which keeps names stable across the scope.
                auto [it, fresh] = temps.emplace(m->str(), "T" + std::to_string(temps.size() + 1));
                renamed += it->second;
                at = l.cbegin() + m->position() + m->length();
            }
            // Copies what follows the last match, or the whole line if it holds no temporary.
            renamed.append(at, l.cend());
            out += renamed + "\n";
        }
        return out;
    }
    return "(no Variablization of " + function + ")";
}

class Variablization : public ::testing::Test {
public:
    void SetUp() override
    {
        // An environment variable that is set but empty counts as unset, and the directory given
        // at build time is used.
        bin = std::getenv("KX_BIN") && *std::getenv("KX_BIN") ? std::getenv("KX_BIN") : KX_BIN_DIR;
        testbin = std::getenv("KX_TESTBIN") && *std::getenv("KX_TESTBIN") ? std::getenv("KX_TESTBIN") : KX_TESTBIN_DIR;
        if (!std::filesystem::exists(bin + "/kxcfrt")) GTEST_SKIP() << "kxcfrt is not built";
        // The process number in the name keeps test processes that run at the same time out of
        // each other's files.
        dir = ::testing::TempDir() + "variablization_" + std::to_string(getpid());
        std::filesystem::create_directories(dir + "/tmp");
        CmdLine_ResetSwitches();
    }
    void TearDown() override
    {
        std::error_code ignored;
        // When SetUp skips because kxcfrt is absent it returns before dir is assigned, and there
        // is nothing to remove.
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    /* Compiles the source; the back end's status, and the dump in *dump. */
    int compile(const std::string& source, const std::vector<std::string>& options, bool stand_in_on, bool dep_info,
        bool loop_optimizer, std::string* dump)
    {
        {
            // The inner block closes the stream, so the source is completely written before
            // another program opens it.
            std::ofstream f(dir + "/a.c");
            f << source;
        }
        std::error_code ignored;
        // The cases of a test share one directory. Without the removals, a failed front end could
        // be hidden by the a.cif of the case before, and an old dump could be read as the new one.
        std::filesystem::remove(dir + "/a.cif", ignored);
        std::filesystem::remove(dir + "/dump7.mopt", ignored);
        EXPECT_EQ(Test_RunIn({ testbin + "/kxtest_cmn", "source", "a.cmn", dir + "/a.c" }, dir), 0);
        setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
        const int front = Test_RunIn({ bin + "/kxcfrt", "a.cmn" }, dir);
        unsetenv("KXC_TMP");
        // Status 1 is accepted as well as 0, provided that a.cif was written. The result -2
        // differs from the -1 given for a child that did not exit normally.
        if ((front != 0 && front != 1) || !std::filesystem::exists(dir + "/a.cif")) return -2;
        // Output still buffered at the fork would be copied into the child and written a second
        // time by its own flush.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // The options name their files relative to dir, so the child cannot go on without this
            // change of directory. Status 120 then ends the child at once, without returning into
            // the test framework.
            if (chdir(dir.c_str()) != 0) _exit(120);
            const int log = open("back.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            setenv("KXC_LIB", bin.c_str(), 1);
            setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
            // These assignments come after the fork and affect the child alone, so the next case
            // starts again from the parent's values.
            g_dep_info = dep_info;
            if (stand_in_on) VarArrayQueries = &stand_in;
            /* the pass runs as the loop optimizer's phase list would run it */
            Hopt_PhaseListActive = loop_optimizer;
            /* the expected forms are those of the operands as written
             * (no reassociation of sums, which the shipped set allows) */
            std::vector<std::string> argv { "borvelkx", "-f", "a.cif", "-Pback,no_retry", "-Pmopt,variable=TRUE",
                "-Pmopt,inner_dump=TRUE", "-Pmopt,permutation_level=0" };
            // The options of the case follow the fixed ones, and the source argument comes last.
            argv.insert(argv.end(), options.begin(), options.end());
            argv.push_back("a.cmn");
            std::vector<char*> args;
            // The pointers are taken once argv is complete. Another push_back could move the
            // strings and leave args pointing at released memory. The closing null is not counted
            // in the argument count.
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            const int code = BackEndMain((int)argv.size(), args.data(), environ);
            std::fflush(nullptr);
            // _exit runs no exit handlers and flushes no streams, which keeps the parent's
            // inherited state out of play but makes the flush before it necessary.
            _exit(code);
        }
        int status = 0;
        // The dump is complete once the child has ended, so the wait has to come before the read.
        // If no dump was written, the string is simply empty.
        waitpid(pid, &status, 0);
        std::ifstream in(dir + "/dump7.mopt");
        dump->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0) {
            std::ifstream log(dir + "/back.log");
            const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            std::fprintf(stderr, "the back end ended with status %d:\n%s", code, text.c_str());
        }
        return code;
    }
    std::string bin, testbin, dir;
};

/* One case: the body of f's loop over i (globals a, b, x, y, s of int), the
 * options, and the lines that must and must not be in the scope after the
 * pass (temporaries renumbered, blocks shown by kind). */
struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> options;
    std::vector<std::string> present, absent;
    bool stand_in = true;
    bool dep_info = true;
    std::string declarations = "int a[101]; int b[101]; int x[101]; int y[101]; int s[101]; void g(void);\n";
    /* a whole function f in place of the loop over i around the body */
    std::string function = "";
    bool loop_optimizer = false;
};

void check(Variablization* fixture, const Case& c)
{
    SCOPED_TRACE(c.what);
    std::string dump;
    // The generated function returns u + v + w, so values a body computes into them are used after
    // the loop. k is set before the loop and gives bodies a subscript that does not change in it.
    // If function is given, body is ignored.
    const std::string function = !c.function.empty()
        ? c.function
        : "int f(int n, int j, int m, int* p){ int i, k = j - m, u = 0, v = 0, w = 0; for(i=0;i<n;i++) { " + c.body
            + " } return u + v + w; }\n";
    // A failed ASSERT returns from check alone, so the calling loop goes on with its next case.
    ASSERT_EQ(
        fixture->compile(c.declarations + function, c.options, c.stand_in, c.dep_info, c.loop_optimizer, &dump), 0);
    const std::string scope = after_variablization(dump, "f");
    // The fragments are searched for one by one, so the order between two of them is not tested.
    // Where order matters, a fragment spans several lines and includes the block headings.
    for (const std::string& p : c.present)
        EXPECT_NE(scope.find(p), std::string::npos) << "missing:\n" << p << "\nin:\n" << scope;
    for (const std::string& p : c.absent)
        EXPECT_EQ(scope.find(p), std::string::npos) << "unexpected:\n" << p << "\nin:\n" << scope;
}

TEST_F(Variablization, AnElementOfInvariantAddressLivesInATemporary)
{
    // The dump shows a constant subscript as "-" without its displacement, so a[1] and a[2] look
    // alike in the expected text. The case that stores both tells them apart by their temporaries.
    const std::string kept
        = "    SCALE_INDEX(base(a), -, a) = (SCALE_INDEX(base(a), -, a) * SCALE_INDEX(base(x), i, x));\n";
    // For s[j] and s[m], which may be one element, the second sum is gathered from 0 and added to
    // memory at the exit. If j equals m, the element starts at 10, x adds 3 and y adds 4, the
    // first store leaves 13 and the final addition gives 17, as in the loop. Loading s[m] before
    // the loop would lose the 3.
    const Case cases[] = {
        { "loaded before the loop, stored at its exit", "a[5] = a[5] * x[i];", {},
            { "BB OTHER\n    T1 = SCALE_INDEX(base(a), -, a);\nBB LOOP_HEAD\n    T1 = (T1 * SCALE_INDEX(base(x), i, "
              "x));\n",
                "BB OTHER\n    SCALE_INDEX(base(a), -, a) = T1;\n" },
            {} },
        { "the same without array dependence information", "a[5] = a[5] * x[i];", {},
            { "BB LOOP_HEAD\n    T1 = (T1 * SCALE_INDEX(base(x), i, x));\n", "    SCALE_INDEX(base(a), -, a) = T1;\n" },
            {}, true, false },
        { "no subscript vectors: no candidate", "a[5] = a[5] * x[i];", {}, { kept }, { "T1" }, false },
        { "a call may touch the element", "a[5] = a[5] * x[i]; g();", {}, {},
            { "    SCALE_INDEX(base(a), -, a) = T" } },
        { "a store to a[i] may be the element", "a[5] = a[5] * x[i]; a[i] = 1;", {}, {},
            { "    SCALE_INDEX(base(a), -, a) = T" } },
        { "a store to a[j] may be the element", "a[5] = a[5] * x[i]; a[j] = 1;", {}, {},
            { "    SCALE_INDEX(base(a), -, a) = T" } },
        { "a store to another constant element", "a[1] = a[1] + x[i]; a[2] = x[i];", {},
            { "BB OTHER\n    SCALE_INDEX(base(a), -, a) = T2;\n    SCALE_INDEX(base(a), -, a) = T1;\n" },
            { "BB LOOP_HEAD\n    SCALE_INDEX(base(a), -, a)" } },
        { "two blocks: left alone", "if (x[i]) a[5] = a[5] * x[i];", {}, { kept },
            { "T1 = SCALE_INDEX(base(a), -, a)" } },
        { "two blocks under expmove", "if (x[i]) a[5] = a[5] * x[i];", { "-Pmopt,expmove=TRUE" },
            { "    T1 = SCALE_INDEX(base(a), -, a);\nBB LOOP_HEAD\n", "    T1 = (T1 * SCALE_INDEX(base(x), i, x));\n",
                "    SCALE_INDEX(base(a), -, a) = T1;\n" },
            {} },
        { "one accumulation: the plain form", "s[j] = s[j] + x[i];", {},
            { "    T1 = SCALE_INDEX(base(s), j, s);\nBB LOOP_HEAD\n    T1 = (T1 + SCALE_INDEX(base(x), i, x));\n",
                "    SCALE_INDEX(base(s), j, s) = T1;\n" },
            {} },
        { "two accumulations of elements that may meet", "s[j] = s[j] + x[i]; s[m] = s[m] + y[i];",
            { "-Pmopt,variable_for_recurrence=TRUE" },
            { "    T1 = 0;\n", "    T1 = (T1 + SCALE_INDEX(base(y), i, y));\n",
                "    SCALE_INDEX(base(s), m, s) = (SCALE_INDEX(base(s), m, s) + T1);\n" },
            {} },
        { "a pointer reference of invariant address", "*p = *p + i;", {},
            { "    T1 = *p;\nBB LOOP_HEAD\n    T1 = (T1 + i);\n", "    *p = T1;\n" }, {} },
        { "a pointer reference that may meet the loop's reads", "*p = *p + a[i];", {}, {}, { "T1" } },
        { "the same without variable_for_recurrence", "s[j] = s[j] + x[i]; s[m] = s[m] + y[i];", {},
            { "    SCALE_INDEX(base(s), m, s) = (T" }, { "T1 = 0;", "BB OTHER\n    SCALE_INDEX(base(s)" } },
    };
    for (const Case& c : cases) check(this, c);
}

TEST_F(Variablization, ReferencesToOneElementShareATemporaryWithinAnIteration)
{
    // In the case with two stores, the value m is overwritten before anything reads it, so no
    // store of it may remain. A store to a[j] between two reads ends the sharing, since j may
    // equal i and the second read would then need the new value.
    const Case cases[] = {
        { "two reads in one statement", "u = u + a[i] + a[i] * m;", {},
            { "    T1 = SCALE_INDEX(base(a), i, a);\n    u = ((u + T1) + (T1 * m));\n" }, {} },
        { "two stores and a read", "a[i] = m; a[i] = u; u = u + a[i];", {},
            { "    T1 = u;\n    SCALE_INDEX(base(a), i, a) = T1;\n    u = (u + T1);\n" }, { "= m;" } },
        { "a store to a[j] between two reads cuts the group", "u = u + a[i]; a[j] = 0; u = u + a[i];", {},
            { "    u = (u + SCALE_INDEX(base(a), i, a));\n    SCALE_INDEX(base(a), j, a) = 0;\n    u = (u + "
              "SCALE_INDEX(base(a), i, a));\n" },
            { "T1" } },
        { "no array dependence information", "u = u + a[i] + a[i] * m;", {},
            { "    u = ((u + SCALE_INDEX(base(a), i, a)) + (SCALE_INDEX(base(a), i, a) * m));\n" }, { "T1" }, true,
            false },
    };
    for (const Case& c : cases) check(this, c);
}

TEST_F(Variablization, AReadTakesTheValueThePreviousIterationTouched)
{
    // A copy T1 = T2 at the end of the body uses up this budget. The case that loads a[i+1] into
    // the temporary already used for a[i] needs no copy, and it is expected without the option.
    const std::vector<std::string> one { "-Pmopt,max_count_of_inter_repetition=1" };
    // The twenty arrays d0 to d19 together with a[i] and a[i+1] make 22 floating reads, which is
    // past the 20 the case is about.
    std::string many_reads = "u = u + a[i] * a[i+1]", many_arrays = "double a[101];";
    for (int k = 0; k < 20; ++k) {
        many_reads += " + d" + std::to_string(k) + "[i]";
        many_arrays += " double d" + std::to_string(k) + "[101];";
    }
    // Where i is raised before the reads, the preheader must use the value i will have by then.
    // With i = 0 it reads a[(0 + 1) - 1] = a[0], the element a[i-1] names in the first iteration;
    // a plain a[i-1] would read a[-1]. When i is changed twice before the read, no value is
    // carried.
    const Case cases[] = {
        { "a copy carries a[i+1] to the next a[i]", "u = u + a[i] * a[i+1];", one,
            { "BB OTHER\n    T1 = SCALE_INDEX(base(a), i, a);\nBB LOOP_HEAD\n    T2 = SCALE_INDEX(base(a), (i + 1), "
              "a);\n    u = (u + (T1 * T2));\n    T1 = T2;\n" },
            {} },
        { "no copy within a budget of 0", "u = u + a[i] * a[i+1];", {},
            { "    u = (u + (SCALE_INDEX(base(a), i, a) * SCALE_INDEX(base(a), (i + 1), a)));\n" }, { "T1" } },
        { "a store to a[i+1] before the read of a[i]", "a[i+1] = b[i]; u = u + a[i];", one,
            { "    T1 = SCALE_INDEX(base(a), i, a);\nBB LOOP_HEAD\n    T2 = SCALE_INDEX(base(b), i, b);\n    "
              "SCALE_INDEX(base(a), (i + 1), a) = T2;\n    u = (u + T1);\n    T1 = T2;\n" },
            {} },
        { "a later read of a[i+1] loads the one temporary", "u = u + a[i]; u = u * a[i+1];", {},
            { "    T1 = SCALE_INDEX(base(a), i, a);\nBB LOOP_HEAD\n    u = (u + T1);\n    T1 = SCALE_INDEX(base(a), (i "
              "+ 1), a);\n    u = (u * T1);\n" },
            {} },
        { "two carried products are carried as one", "v = a[i+1] * b[i+1]; w = a[i] * b[i]; u = u + w * v + w + v;",
            { "-Pmopt,max_count_of_inter_repetition=3" },
            { "    T3 = (T1 * T2);\nBB LOOP_HEAD\n    T4 = (SCALE_INDEX(base(a), (i + 1), a) * SCALE_INDEX(base(b), (i "
              "+ 1), b));\n    v = T4;\n    w = T3;\n    T3 = T4;\n" },
            {} },
        { "more than 20 floating reads", many_reads + ";", one, {}, { "T1" }, true, true, many_arrays },
        { "the preheader reads the element of the first iteration", "", one,
            { "BB OTHER\n    T1 = SCALE_INDEX(base(a), ((i + 1) - 1), a);\nBB LOOP_HEAD\n    i = (i + 1);\n    T2 = "
              "SCALE_INDEX(base(a), i, a);\n    u = (u + (T1 * T2));\n    T1 = T2;\n" },
            {}, true, true, "int a[101];\n",
            "int f(int n){ int i = 0, u = 0; while (i < n) { i = i + 1; u = u + a[i-1] * a[i]; } return u; }\n" },
        { "a second read whose subscript changes before it", "", { "-Pmopt,max_count_of_inter_repetition=2" },
            { "BB OTHER\n    T1 = SCALE_INDEX(base(a), ((i + 1) - 1), a);\n    T2 = SCALE_INDEX(base(b), ((i + 1) - "
              "1), "
              "b);\nBB LOOP_HEAD\n",
                "    T4 = SCALE_INDEX(base(b), i, b);\n    u = (u + (T2 * T4));\n    T2 = T4;\n" },
            {}, true, true, "int a[101]; int b[101];\n",
            "int f(int n){ int i = 0, u = 0; while (i < n) { i = i + 1; u = u + a[i-1] * a[i]; u = u + b[i-1] * b[i]; "
            "} return u; }\n" },
        { "a subscript whose value before the read is not known at the top", "", one, {}, { "T2" }, true, true,
            "int a[101];\n",
            "int f(int n){ int i = 0, u = 0; while (i < n) { i = i + 1; i = i * 2; u = u + a[i-1] * a[i]; } return u; "
            "}\n" },
        { "a store after the read to an element that may be the next one", "u = u + a[i] * a[i+1]; a[j] = 0;", one, {},
            { "T1" } },
        { "the read's own temporary carries the value", "u = u + a[i] * a[i]; u = u * a[i+1];", {},
            { "BB OTHER\n    T1 = SCALE_INDEX(base(a), i, a);\nBB LOOP_HEAD\n    u = (u + (T1 * T1));\n    T1 = "
              "SCALE_INDEX(base(a), (i + 1), a);\n    u = (u * T1);\n" },
            {} },
        { "the temporary read after the later element: not reused", "u = u + a[i] * a[i]; u = u * a[i+1]; w = a[i];",
            {}, { "BB LOOP_HEAD\n    T1 = SCALE_INDEX(base(a), i, a);\n" }, { "BB OTHER\n    T1 =", "T2" } },
    };
    for (const Case& c : cases) check(this, c);
}

TEST_F(Variablization, TheLoopOptimizerCarriesInTheFirstBlockOfTwo)
{
    const std::vector<std::string> one { "-Pmopt,max_count_of_inter_repetition=1" };
    // The conditional break ends the first block, so latch becomes the second one. A latch that
    // contains an if of its own brings in a further block and gives the case of three.
    auto loop = [](const std::string& latch) {
        return "int f(int n, int j){ int i = 0, u = 0; for (;;) { u = u + a[i] * a[i+1]; i = i + 1; if (i >= n) "
               "break; "
            + latch + " } return u; }\n";
    };
    // T2 holds a[i+1] in one iteration and is a[i] in the next, as i has grown by 1. The copy
    // comes after the use of T1, because the product still needs the old value.
    const std::string carried = "    u = 0;\n    T1 = SCALE_INDEX(base(a), i, a);\nBB LOOP_HEAD\n    T2 = "
                                "SCALE_INDEX(base(a), (i + 1), a);\n    u = (u + (T1 * T2));\n    T1 = T2;\n";
    Case cases[] = {
        { "the header of a loop of two blocks", "", one, { carried }, {}, true, true, "int a[101];\n",
            loop("u = u + 1;") },
        { "the same outside the loop optimizer", "", one, {}, { "T1" }, true, true, "int a[101];\n",
            loop("u = u + 1;") },
        { "a store in the second block may be the next element", "", one, {}, { "T1" }, true, true, "int a[101];\n",
            loop("a[j] = u;") },
        { "three blocks", "", one, {}, { "T1" }, true, true, "int a[101];\n", loop("if (u) u = u + 1;") },
    };
    for (Case& c : cases) {
        // The mode is chosen by the text of the case, so a change to that description must be made
        // here too. The conversion to std::string compares the characters and not two pointers.
        c.loop_optimizer = std::string(c.what) != "the same outside the loop optimizer";
        check(this, c);
    }
}

TEST_F(Variablization, LoopsOfSeveralBlocksCommonInExecutionOrder)
{
    const std::vector<std::string> multi { "-Pmopt,variable_for_multi_bblock=TRUE" };
    // Both lists start as copies of multi, so delaying stores and hoisting are tried on top of the
    // option for several blocks.
    std::vector<std::string> delay = multi, hoist = multi;
    delay.push_back("-Pmopt,delay_array_element_store=TRUE");
    hoist.push_back("-Pmopt,code_hoisting=TRUE");
    // With count 0 the body has four blocks: the head, two arms and the join. Each further if adds
    // an arm and a join, so 12 give 4 + 24 = 28 blocks and 14 give 4 + 28 = 32, one on either side
    // of the limit of 30.
    auto ifs = [](int count) {
        std::string body = "if (b[i]) u = u + a[k]; else u = u - a[k];";
        for (int j = 1; j <= count; ++j) body += " if (b[i+" + std::to_string(j) + "]) u++;";
        return body;
    };
    const std::string every_and_arm = "u = u + a[i]; if (b[i]) u = u * a[i];";
    // Both stores go to a[k], whose subscript is fixed in the loop. One temporary can therefore
    // take m + i, be overwritten with j in the arm and be stored once at the join, whichever way
    // the branch went.
    const std::string store_and_arm = "a[k] = m + i; if (b[i]) a[k] = j;";
    // b is longer than the other arrays because the generated ifs read up to b[i+14].
    const std::string declarations = "int a[101]; int b[131]; int x[101];\n";
    const Case cases[] = {
        { "a read in every iteration serves the arm's read", every_and_arm, multi,
            { "BB LOOP_HEAD\n    T1 = SCALE_INDEX(base(a), i, a);\n    u = (u + T1);\n", "    u = (u * T1);\n" }, {} },
        { "the same without variable_for_multi_bblock", every_and_arm, {}, {}, { "T1" } },
        { "two reads of an arm", "if (b[i]) u = u + a[i] + a[i] * m;", multi,
            { "    T1 = SCALE_INDEX(base(a), i, a);\n    u = ((u + T1) + (T1 * m));\n" }, {} },
        { "a conditional store is delayed to the join", store_and_arm, delay,
            { "BB LOOP_HEAD\n    T1 = (m + i);\n", "BB OTHER\n    T1 = j;\n",
                "BB OTHER\n    SCALE_INDEX(base(a), k, a) = T1;\n    i = (i + 1);\n" },
            { "    SCALE_INDEX(base(a), k, a) = (m + i);\n" } },
        { "two triangles after each other: the second arm sets the first's temporary",
            store_and_arm + " if (b[i+1]) a[k] = m;", delay,
            { "BB LOOP_HEAD\n    T1 = (m + i);\n", "BB OTHER\n    T1 = j;\n", "BB OTHER\n    T1 = m;\n",
                "BB OTHER\n    SCALE_INDEX(base(a), k, a) = T1;\n    i = (i + 1);\n" },
            { "T2", "    SCALE_INDEX(base(a), k, a) = j;\n" } },
        { "the first temporary read after its store: the second arm's own",
            "if (u > 1000) break; if (b[i]) { a[k] = m + i; u = u + a[k]; if (x[i]) a[k] = j; w = w + 1; }", delay,
            { "    T2 = T1;\n    u = (u + T1);\n", "    T2 = j;\n", "    SCALE_INDEX(base(a), k, a) = T2;\n" },
            { "    T1 = j;\n" } },
        { "a read of a[i] between the stores", "a[k] = m + i; u = u + a[i]; if (b[i]) a[k] = j;", delay,
            { "    SCALE_INDEX(base(a), k, a) = (m + i);\n", "    SCALE_INDEX(base(a), k, a) = j;\n" }, {} },
        { "the arm stores another element", "a[k] = m + i; if (b[i]) a[i] = j;", delay,
            { "    SCALE_INDEX(base(a), k, a) = (m + i);\n", "    SCALE_INDEX(base(a), i, a) = j;\n" }, {} },
        { "both arms' read is hoisted before the branch", ifs(0), hoist,
            { "BB LOOP_HEAD\n    T1 = SCALE_INDEX(base(a), k, a);\n    if (", "    u = (u + T1);\n",
                "    u = (u - T1);\n" },
            {} },
        { "hoisting in a loop of 28 blocks", ifs(12), hoist, { "    u = (u - T1);\n" }, {} },
        { "no hoisting in a loop of more than 30 blocks", ifs(14), hoist, {}, { "T1" } },
    };
    // The case is taken by value, since the table is const and the declarations are replaced in
    // the copy.
    for (Case c : cases) {
        c.declarations = declarations;
        check(this, c);
    }
}

} // namespace
