/*
 * The unit writer, checked by round trips: a unit is read and lowered, its
 * MIL written back as a unit file, and the written unit read and lowered
 * again; the MIL text of both must agree.  The CIL that the writer makes is
 * also read back without lowering and compared as a tree, and the file's
 * layout is checked byte by byte where the format fixes it.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <spawn.h>

#include "Debugger/mil_to_cil.h"
#include "IL_Tree/il_walk.h"
#include "MilGen/mil_gen.h"
#include "MilGen/tests/child_run.h"
#include "MilGen/tests/lowering_fixture.h"

// Builds small units by hand, lowers them and compares texts taken from the unit now held in
// global state: unit_root, the dictionary and the memory sections. One unit is held at a time, and
// a round trip or a read-back writes it, frees it and puts the reread one in its place, so a test
// must take whatever it needs of the old unit first. MIL is compared in a normalised form that
// hides renumbered labels and empty blocks, while the writer's own output is compared as a nested
// text of CIL node names. Cases that must fail run the writer in a child process, which leaves the
// unit of the test usable. The last test sends compiled C sources down the same path.
extern char** environ;

namespace {

// Prints a tree by recursion, choosing the brackets by shape: [..] for a list, (..) for fixed
// operands, nothing for a leaf. An absent operand prints as "-", so LABDF#3(-) is a label
// definition with number 3 and an empty operand. Symbols, constants and types are not printed, so
// trees that differ just in those compare equal.
std::string cil_text(const CILNode* n)
{
    if (!n)
        return "-";
    const int code = CIL_Code(n);
    std::string s = Cif_NodeName[code];
    // Word 2, counted from 1, is where new_label_def and new_goto put the number through Cset(n,
    // 1, ..), which counts from 0.
    if (code == CILC_LABDF || code == CILC_GOTO || code == CILC_CLAB)
        s += "#" + std::to_string((int32_t)CIL_Word(n, 2));
    const int shape = Cif_NodeShape[code];
    if (shape == CIF_SHAPE_LIST) {
        s += "[";
        for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            s += (e == CIL_ListFirst(n) ? "" : ",") + cil_text(e);
        s += "]";
    } else if (shape > CIF_SHAPE_LEAF) {
        s += "(";
        // A fixed shape is one more than its operand count, hence i < shape; convert_operands
        // walks MIL nodes by the same rule.
        for (int i = 1; i < shape; ++i)
            s += (i > 1 ? "," : "") + cil_text(CIL_Op(n, i));
        s += ")";
    }
    return s;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index.
std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the lowest byte first whatever the host's byte order: 6F 00 01 00 reads as 0x0001006F.
// There is no bounds check, so at + 3 must lie inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// A stat that fails for whatever reason counts as a missing file.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class WriteBack : public Lowering {
protected:
    static constexpr uint32_t kIntPointer = (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER;
    // The process id keeps test processes that run side by side from sharing a file; within one
    // process the tag has to tell the files apart.
    std::string path(const std::string& tag) { return "/tmp/bv_writeback_" + std::to_string(getpid()) + "_" + tag + ".cif"; }

    /* Frees the unit held now, as the end of a test does. */
    void release()
    {
        release_unit();
        // The pointer led into the unit just freed; lower_file sets it again.
        function = nullptr;
    }

    /* Reads and lowers a unit file; the MIL text of all its functions. */
    std::string lower_file(const std::string& file)
    {
        // These sections replace the global ones, so the previous unit must have been released
        // before this point.
        CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        Dict_InitCsymHash();
        // Temporaries keep their numbers in the compared text, so both counters start again for
        // each unit; otherwise the second lowering would go on from the first one's numbers and no
        // text would match.
        BBlock_NumberCounter = 0;
        IL_ResetTempCounter();
        char* saved = CmdLine_UnitFileName;
        // InlineMain takes its input name from this global. The pointer belongs to the caller's
        // string, so the old value is put back before that string can go away.
        CmdLine_UnitFileName = const_cast<char*>(file.c_str());
        InlineMain();
        CmdLine_UnitFileName = saved;
        function = unit_root ? unit_root->NextDecl : nullptr;
        return unit_shape();
    }

    /* The MIL of every function up to label names and the empty blocks that
     * only pass control on: the blocks that remain are numbered in layout
     * order, each with its kind, its statements and its successors.  Loops
     * are written as labelled blocks, so a loop head reads as an ordinary
     * block and the loop's directive list (held for a loop) is left out. */
    static std::string shape_of(FunctionRecord* f)
    {
        // A block is skipped if it has one of three ordinary kinds, holds nothing but directive
        // lists and has exactly one successor. START, END, prologues and epilogues stay even when
        // they are empty.
        auto passes_on = [](const BBlock* b) {
            if (b->Kind != BB_OTHER && b->Kind != BB_LOOP_HEAD && b->Kind != BB_LOOP_TAIL)
                return false;
            for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
                if (IL_Kind(IL_Op(h, 1)) != IL_INFO_LIST)
                    return false;
            return BBlock_NumSucc(b) == 1;
        };
        // Follows skipped blocks to the first one that is kept. Empty blocks that jump in a circle
        // would never end, so the walk stops after 10000 steps; the block it stops at has no
        // number and prints as successor 0.
        auto resolve = [&](const BBlock* b) {
            for (int steps = 0; b && passes_on(b) && steps < 10000; ++steps)
                b = b->HeadSuccList->BBlock_;
            return b;
        };
        // Numbers run from 1 in layout order over the kept blocks, so an empty block that one
        // lowering makes and the other does not leaves the numbering alone.
        std::map<const BBlock*, int> number;
        for (const BBlock* b : IL_SequenceBlocks(f))
            if (!passes_on(b))
                number.emplace(b, (int)number.size() + 1);
        // Indexed by b->Kind, so the names must stay in the order of the block kind values.
        static const char* const kinds[] = {"OTHER", "START", "END", "FUNC-PRO", "FUNC-EPI", "ENTRY-PRO",
                                            "ENTRY-EPI", "LOOP_HEAD", "ENTRY", "LOOP_TAIL", "DIVIDED"};
        std::string out = std::string("function ") + Function_Name(f) + "\n";
        for (const BBlock* b : IL_SequenceBlocks(f)) {
            if (passes_on(b))
                continue;
            out += "B" + std::to_string(number[b]) + " " + kinds[b->Kind == BB_LOOP_HEAD || b->Kind == BB_LOOP_TAIL ? BB_OTHER : b->Kind] + " succ:";
            std::vector<std::string> succ;
            for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                succ.push_back(std::to_string(number[resolve(e->BBlock_)]) + "(" + std::to_string(e->Kind) + ")");
            // The order of the edge list is not part of the comparison. The sort is by text, so
            // "10(0)" comes before "2(0)", which does no harm as both sides are sorted alike.
            std::sort(succ.begin(), succ.end());
            for (const std::string& e : succ)
                out += " " + e;
            out += "\n";
            std::vector<std::string> stmts;
            for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
                if (IL_Kind(IL_Op(h, 1)) != IL_INFO_LIST)
                    stmts.push_back(std::regex_replace(Hopt_TreeText(IL_Op(h, 1)), std::regex("L[0-9]+"), "L"));
            /* a converted value assigned to a temporary is taken out into a
             * temporary of its own each time it is lowered: "tB = E; tA = tB"
             * reads as "tA = E" */
            static const std::regex copy("(t[0-9]+) = (t[0-9]+)");
            // Folds "t2 = a + b", "t1 = t2" into "t1 = a + b". The index stays put after a fold,
            // so a chain of copies collapses step by step into its last temporary. Writing i + 1 <
            // size() also keeps an empty list from wrapping below zero.
            for (size_t i = 0; i + 1 < stmts.size();) {
                std::smatch m;
                if (std::regex_match(stmts[i + 1], m, copy) && stmts[i].rfind(m[2].str() + " = ", 0) == 0) {
                    // The match points into the text of statement i + 1, so its parts must be used
                    // before the erase below destroys that string.
                    stmts[i] = m[1].str() + stmts[i].substr(m[2].length());
                    stmts.erase(stmts.begin() + (long)i + 1);
                } else {
                    ++i;
                }
            }
            for (const std::string& t : stmts)
                out += "    " + t + "\n";
        }
        return out;
    }
    // Joins the shapes of the functions in the top-level list and then the symbol initializers.
    // The test on the symbols is the one convert_initializers uses, so each initializer the writer
    // picks up from a symbol is also compared here. Label names are blanked in the functions but
    // not in the initializers.
    std::string unit_shape()
    {
        std::string out;
        for (FunctionRecord* f = unit_root ? unit_root->NextDecl : nullptr; f; f = f->NextDecl)
            out += shape_of(f);
        for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
            if (!(s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->Init_IL_Tree)
                out += std::string("init ") + (s->Ident ? s->Ident->text : "?") + ": " +
                       Hopt_TreeText(static_cast<ILNode*>(s->Init_IL_Tree)) + "\n";
        return out;
    }

    // The dump with its real block numbers, unlike unit_shape; it serves where a test expects
    // exact numbers, and as the message of a failure.
    std::string mil_text()
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* mem = open_memstream(&text, &size);
        for (FunctionRecord* f = unit_root ? unit_root->NextDecl : nullptr; f; f = f->NextDecl)
            Hopt_DumpFunction(mem, f);
        // open_memstream sets text and size for good when the stream is closed, so the close must
        // come before the copy. The buffer comes from malloc and is freed here.
        std::fclose(mem);
        std::string result(text, size);
        std::free(text);
        return result;
    }

    /* Writes the unit held now, frees it and lowers the written file. */
    std::string round_trip()
    {
        // A new name for each trip. The writer works on the unit still held, so the write comes
        // before the release; the reread unit is then the held one, which lets a test call this
        // twice in a row to check that a written unit is itself written back unchanged.
        const std::string file = path("rt" + std::to_string(++trips_));
        MilToCil_WriteUnit(file.c_str());
        release();
        std::string text = lower_file(file);
        std::remove(file.c_str());
        return text;
    }

    /* Writes the unit held now and reads the file back as CIL only; the tree
     * of the first function, as text. */
    std::string written_cil(std::vector<uint8_t>* bytes = nullptr)
    {
        // On return the unit that was lowered is gone and function is null, so MIL nodes fetched
        // earlier must not be used after this call.
        const std::string file = path("cil");
        MilToCil_WriteUnit(file.c_str());
        if (bytes)
            *bytes = file_bytes(file);
        release();
        CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        // CIF_Read is called here without the lowering, and the trees it builds need these two
        // sections.
        CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
        CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
        Dict_InitCsymHash();
        CIF_Read(file.c_str());
        std::remove(file.c_str());
        const FunctionRecord* f = unit_root ? unit_root->NextDecl : nullptr;
        // The text must be made while the tree section exists, as the nodes live in it. Afterwards
        // the section pointers and the free lists are cleared, so that no later node is taken from
        // deleted memory.
        std::string text = f ? cil_text(f->FuncTree) : "";
        DeleteMemSection(CIL_TreeMemSection);
        DeleteMemSection(CIL_StaticInitTreeMemSection);
        CIL_TreeMemSection = CIL_StaticInitTreeMemSection = nullptr;
        CIL_ClearNodeFreeLists();
        return text;
    }

    /* A statement of the lowered function, by block kind and position. */
    ILNode* first_statement_of_body()
    {
        // Prologue, epilogue and empty blocks are passed over; the result is null if no ordinary
        // block has a statement. The node belongs to the held unit and dies with it.
        for (BBlock* blk = function->FirstBBlock; blk; blk = blk->Sequence)
            if (blk->Kind == BB_OTHER && blk->Stmt && IL_ListFirst(blk->Stmt))
                return IL_Op(IL_ListFirst(blk->Stmt), 1);
        return nullptr;
    }

    /* An intrinsic call as the front end writes it. */
    T sfunc(const std::string& callee, std::vector<T> args)
    {
        // this-> is needed because the new variable hides the method of the same name in its own
        // initializer. The callee and the argument list are built as for an ordinary call, and
        // just the code and the extra words are changed.
        T call = this->call(callee, args);
        call.code = 24;
        call.words.resize(2);
        return call;
    }

    int trips_ = 0;
};

// The text argument stands twice in the expansion and is evaluated again on a failure, so a call
// such as written_cil(), which frees the unit, must be stored in a variable first.
#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

/* Statements of every node kind that ordinary C code lowers to: each is
 * written back and lowered again to the same MIL. */
TEST_F(WriteBack, EveryKindOfStatementLowersAgainToTheSameMil)
{
    // The tree is made by a function and not stored ready-made, because id() can name the
    // variables only after the loop below has declared them in the fresh unit.
    struct Case {
        const char* what;
        std::function<T()> body;
    };
    const std::vector<Case> cases = {
        {"binary operators", [this]() {
             std::vector<T> items;
             for (uint8_t code : {57, 58, 59, 60, 62, 64, 65, 43, 44, 45})
                 items.push_back(asgn(id("a"), op2(code, id("b"), id("c"))));
             return oplst({stmth(1, items)});
         }},
        {"unary operators and comparisons", [this]() {
             return oplst({stmth(1, {asgn(id("a"), op1(61, id("b"))), asgn(id("a"), op1(46, id("b"))),
                                     asgn(id("a"), comp(3, id("b"), cnst(7))),
                                     asgn(id("a"), op1(38, id("s", kShort)))})});
         }},
        {"calls, arguments and temporaries", [this]() {
             return oplst({stmth(1, {call("h", {call("g", {id("a")}), cnst(-3)})}),
                           stmth(2, {asgn(id("a"), call("g", {id("b")}))})});
         }},
        {"if, else and return", [this]() {
             return oplst({stmth(1, {if_(comp(1, id("a"), id("b")), oplst({stmth(2, {asgn(id("c"), cnst(1))})}),
                                         oplst({stmth(3, {ret(id("c"))})}))}),
                           stmth(4, {ret(id("a"))})});
         }},
        {"loops with break and continue", [this]() {
             T body = oplst({stmth(2, {if_(comp(3, id("a"), cnst(5)), oplst({brk(true, false)}), none())}),
                             stmth(3, {asgn(id("b"), op2(57, id("b"), id("a")))}), cont()});
             return oplst({loop(stmth(1, {asgn(id("a"), cnst(0))}), comp(1, id("a"), id("c")),
                                stmth(4, {asgn(id("a"), op2(57, id("a"), cnst(1)))}), body, false)});
         }},
        {"goto and labels", [this]() {
             // The block of label 7 is reached both by falling in and by the jump back. In the
             // written unit it is labelled with its block number, not with 7.
             return oplst({stmth(1, {label(7)}), stmth(2, {asgn(id("a"), op2(58, id("a"), cnst(1)))}),
                           stmth(3, {if_(comp(2, id("a"), cnst(0)), oplst({stmth(4, {jump(7)})}), none())})});
         }},
        {"pointers, addresses and members", [this]() {
             // The same dereference is used as the target of a store and as a loaded value, so an
             // indirection is converted on both sides of an assignment.
             T deref{76, {0, kInt}, ATTR_KIND_INTEGER, {id("p", 0x00400002, kIntPointer), none()}};
             T address{41, {0, 0x00400002}, kIntPointer, {id("a")}};
             return oplst({stmth(1, {asgn(id("p", 0x00400002, kIntPointer), address),
                                     asgn(deref, cnst(9)), asgn(id("b"), deref)})});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework sets the fixture up once per test, so each case tears it down and builds
        // it again by hand; without the reset of the builder and the symbol table, the variables
        // of the earlier cases would still be there.
        TearDown();
        b = CifBuilder{};
        syms.clear();
        SetUp();
        var("a");
        var("b");
        var("c");
        var("s", kShort);
        var("p", 0x00400002, kIntPointer, {}, KIND_OBJECT, CLASS_AUTO);
        extern_function("g");
        extern_function("h");
        lower(c.body());
        const std::string first = unit_shape();
        const std::string again = round_trip();
        EXPECT_EQ(again, first);
        // The second trip starts from a unit the writer made itself, so this checks that writing
        // is stable and not just right for hand-built input.
        EXPECT_EQ(round_trip(), again);
    }
}

TEST_F(WriteBack, BlocksThatFallThroughGetNoGotoAndOthersJumpToTheirSuccessor)
{
    var("a");
    lower(oplst({stmth(1, {asgn(id("a"), cnst(1))}), stmth(2, {jump(9)}), stmth(3, {asgn(id("a"), cnst(2))}),
                 stmth(4, {label(9)}), stmth(5, {ret(id("a"))})}));
    const std::string mil = mil_text();
    /* BB3 a = 1, jumps over BB4 (a = 2, which falls through) to BB5 */
    EXPECT_CONTAINS(mil, "BB3 OTHER pred: 2 succ: 5(UNCOND)\n    a = 1;\n");
    // Block 1 is START and gets no output. Blocks 2, 3 to 5 and 6 fill the three lists, and block
    // 7, the END, joins the list made last, the epilogue's. Block 3 needs GOTO#5 because its
    // successor is not the next block in layout; block 4 falls through and block 5 ends in RETURN,
    // so neither gets a jump.
    EXPECT_EQ(written_cil(), "FNCDF[BLOCK(OPLST[STMTH[LABDF#2(-)]],"
                             "OPLST[STMTH[LABDF#3(-),ASGN(ID,CNST),GOTO#5(-),LABDF#4(-),ASGN(ID,CNST),"
                             "LABDF#5(-),RETURN(ID)]],"
                             "OPLST[STMTH[LABDF#6(-),LABDF#7(-)]])]");
}

TEST_F(WriteBack, IfBranchesBecomeGotosInBothArms)
{
    var("a");
    var("b");
    lower(oplst({stmth(1, {if_(comp(3, id("a"), id("b")), oplst({stmth(2, {asgn(id("a"), cnst(1))})}),
                               oplst({stmth(3, {asgn(id("b"), cnst(2))})}))})}));
    const std::string cil = written_cil();
    // The taken edge fills operand 2 and the other edge operand 3. finish_if does not look at the
    // layout, so an arm gets its GOTO even when its target is the next block.
    EXPECT_CONTAINS(cil, "IF(COMP(ID,ID),STMTH[GOTO#4(-)],STMTH[GOTO#5(-)])");
}

TEST_F(WriteBack, SwitchCasesGetNewLabelsAboveTheBlocksThatJumpToTheCases)
{
    var("a");
    var("b");
    auto clab = [&](int32_t label, int32_t value) { return T{22, {(uint32_t)label}, 0, {cnst(value)}}; };
    // The second word, 40, is the label that finish_switch redirects after the cases; -1 there
    // would mean that there is none.
    T cases{21, {3, 40, 0, 3, 0, 1, 0}, 0, {clab(10, 1), clab(20, 2), clab(30, 3)}};
    T body = oplst({stmth(2, {label(10)}), stmth(3, {asgn(id("b"), cnst(1))}), stmth(4, {label(20)}),
                    stmth(5, {asgn(id("b"), cnst(2))}), stmth(6, {label(30)}), stmth(7, {asgn(id("b"), cnst(3))}),
                    stmth(8, {label(40)}), stmth(9, {asgn(id("b"), cnst(4))})});
    lower(oplst({stmth(1, {T{20, {}, 1, {id("a"), cases, body}}})}));
    // The writer counts its new labels up from the largest block number, so that none collides
    // with a block's label. With 9 as the largest, the three cases would get 10, 11 and 12, and
    // label 40 would get 13. The number must be read here, before written_cil frees the blocks.
    int32_t largest = 0;
    for (BBlock* blk : IL_SequenceBlocks(function)) largest = std::max(largest, blk->Number);
    const std::string cil = written_cil();
    const std::string l1 = std::to_string(largest + 1), l2 = std::to_string(largest + 2);
    const std::string l3 = std::to_string(largest + 3), l4 = std::to_string(largest + 4);
    EXPECT_CONTAINS(cil, "SWITCH(ID,CASEL[CLAB#" + l1 + "(CNST),CLAB#" + l2 + "(CNST),CLAB#" + l3 + "(CNST)],OPLST[LABDF#" +
                             l1 + "(-),STMTH[GOTO#4(-)],LABDF#" + l2 + "(-),STMTH[GOTO#5(-)],LABDF#" + l3 +
                             "(-),STMTH[GOTO#6(-)],LABDF#" + l4 + "(-),STMTH[GOTO#7(-)]])");
}

TEST_F(WriteBack, MaxAndMinAreWrittenAsCallsThatLowerAgainToMaxAndMin)
{
    var("a");
    var("b");
    extern_function("_tk_max");
    extern_function("_tk_min");
    lower(oplst({stmth(1, {asgn(id("a"), sfunc("_tk_max", {id("a"), id("b")})),
                                                    asgn(id("b"), sfunc("_tk_min", {id("a"), id("b")})),
                                                    asgn(id("a"), sfunc("_tk_max", {id("b"), cnst(4)}))})}));
    const std::string first = unit_shape();
    // Shows that the first lowering did fold the calls. If they had stayed plain calls, the round
    // trip below would agree without ever passing through convert_folded_call.
    EXPECT_CONTAINS(first, "a = max(a, b)");
    EXPECT_CONTAINS(first, "b = min(a, b)");
    EXPECT_EQ(round_trip(), first);
}

TEST_F(WriteBack, EveryMaxGetsASymbolAndANameOfItsOwn)
{
    var("a");
    var("b");
    extern_function("_tk_max");
    lower(oplst({stmth(1, {asgn(id("a"), sfunc("_tk_max", {id("a"), id("b")})),
                           asgn(id("b"), sfunc("_tk_max", {id("b"), id("a")}))})}));
    std::vector<uint8_t> bytes;
    const int32_t before = Dict_SymbolCounter;
    const std::string file = path("max");
    // Called directly, not through written_cil, because the symbol counter has to be read while
    // the unit is still held.
    MilToCil_WriteUnit(file.c_str());
    // convert_folded_call makes one symbol for each MAX node, and the writer leaves them in the
    // dictionary.
    EXPECT_EQ(Dict_SymbolCounter, before + 2);
    bytes = file_bytes(file);
    std::remove(file.c_str());
    /* the name section holds "_tk_max" three times: the unit's own and two new ones */
    const size_t names_entry = CIFB_TABLE_OFFSET + 4 * CIFB_ENTRY;
    EXPECT_EQ(le32(bytes, names_entry + 12), 4u + 2u); /* f, a, b, _tk_max and the two new */
    int found = 0;
    // The sum on the left keeps a file shorter than seven bytes from wrapping the unsigned size.
    for (size_t i = 0; i + 7 <= bytes.size(); ++i)
        found += std::memcmp(bytes.data() + i, "_tk_max", 7) == 0;
    EXPECT_EQ(found, 3);
}

/* Blocks are labelled by their numbers in the written unit: a label address
 * names the block that defined its label. */
TEST_F(WriteBack, LabelAddressFollowsItsLabelToTheBlockNumber)
{
    var("a");
    var("p", 0x00400002, kIntPointer);
    // The third word is the label number, 7, which the lowering carries into the LABEL_REF.
    T address{67, {0, 0x00400002, 7}, kIntPointer, {none()}};
    lower(oplst({stmth(1, {asgn(id("p", 0x00400002, kIntPointer), address)}),
                 stmth(2, {label(7)}), stmth(3, {asgn(id("a"), cnst(1))})}));
    round_trip();
    int32_t referenced = -1;
    for (BBlock* blk : IL_SequenceBlocks(function))
        for (ILNode* h = blk->Stmt ? IL_ListFirst(blk->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            ILNode* stmt = IL_Op(h, 1);
            if (IL_Kind(stmt) == IL_ASSIGN && IL_Kind(IL_Op(stmt, 2)) == IL_LABEL_REF)
                referenced = IL_Word32(IL_Op(stmt, 2), 3);
        }
    ASSERT_NE(referenced, -1);
    bool defined = false;
    for (BBlock* blk : IL_SequenceBlocks(function))
        for (ILNode* l = blk->Label ? IL_ListFirst(blk->Label) : nullptr; l; l = IL_NextElement(l))
            defined = defined || IL_Word32(l, IL_WORD_LABEL_NO) == referenced;
    EXPECT_TRUE(defined) << mil_text();
}

/* A parameter node keeps its symbol as a whole pointer through the lowering
 * and as a reference through the written unit. */
TEST_F(WriteBack, ParameterNodesKeepTheirSymbol)
{
    var("a");
    var("b");
    extern_function("g");
    // The third word refers to the symbol of a, while the operand is b, so a mix-up of the two
    // would show in the name checked below.
    T parm{103, {0, kInt, syms.at("a")}, ATTR_KIND_INTEGER, {id("b")}};
    lower(oplst({stmth(1, {T{23, {0, kInt}, ATTR_KIND_INTEGER, {T{90, {}, 0, {parm}}, id("g")}}})}));
    // Round 0 looks at the first lowering and then makes the trip; round 1 repeats the checks on
    // the reread unit. The nodes are fetched anew each time because the trip frees the old ones.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ILNode* call = first_statement_of_body();
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(IL_Kind(call), IL_CALL);
        ILNode* param = IL_ListFirst(IL_Op(call, 1));
        ASSERT_NE(param, nullptr);
        ASSERT_EQ(IL_Kind(param), IL_PARAM);
        const auto* symbol = IL_WordPtr<DictSymbol>(param, 4);
        ASSERT_NE(symbol, nullptr);
        // Compared by name, as the reread unit has symbol records of its own at other addresses.
        EXPECT_STREQ(symbol->Ident->text, "a");
        if (round == 0)
            round_trip();
    }
}

TEST_F(WriteBack, ScaledIndexBecomesAnIndirectionOfTheShiftedSum)
{
    var("a");
    var("b");
    var("x");
    lower(oplst({stmth(1, {asgn(id("a"), id("b"))})}));
    ILNode* stmt = first_statement_of_body();
    ASSERT_NE(stmt, nullptr);
    /* a = SCALE_INDEX(ARRAY_BASE x, b) with the given scale */
    auto make = [&](int32_t scale) {
        ILNode* value = IL_Op(stmt, 2);
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetNodeType(base, IL_GetNodeType(value).Attribute, kIntPointer);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, IL_WordPtr<DictSymbol>(IL_Op(stmt, 1), IL_WORD_SYMBOL));
        ILNode* index = IL_NewNode(IL_SCALE_INDEX);
        IL_SetNodeType(index, IL_GetNodeType(value).Attribute, IL_GetNodeType(value).TypeCode);
        IL_SetWord32(index, IL_WORD_SHIFT, scale);
        IL_SetOp(index, 1, base);
        IL_SetParent(base, index);
        IL_SetOp(index, 2, IL_CopyTree(value));
        IL_SetParent(IL_Op(index, 2), index);
        IL_SetOp(stmt, 2, index);
        IL_SetParent(index, stmt);
    };
    make(8);
    const std::string cil = written_cil();
    // Scale 8 becomes a shift by 3, held by the CNST. AMPER appears because the base is an
    // ARRAY_BASE, whose address is needed, and the last "-" is the second operand of PPNT, which
    // stays empty.
    EXPECT_CONTAINS(cil, "ASGN(ID,PPNT(ADD(AMPER(ID),SFTL(ID,CNST)),-))");
}

TEST_F(WriteBack, AnInvalidScaleOrAnUnwritableNodeIsAnInternalErrorAndNoFile)
{
    var("a");
    var("b");
    lower(oplst({stmth(1, {asgn(id("a"), id("b"))})}));
    ILNode* stmt = first_statement_of_body();
    ASSERT_NE(stmt, nullptr);
    ILNode* index = IL_NewNode(IL_SCALE_INDEX);
    // A scale other than 2, 4 or 8 is refused. The node also needs its index operand, since
    // convert_index returns before it looks at the scale when there is none.
    IL_SetWord32(index, IL_WORD_SHIFT, 3);
    ILNode* base = IL_CopyTree(IL_Op(stmt, 2));
    IL_SetOp(index, 1, base);
    IL_SetParent(base, index);
    ILNode* offset = IL_CopyTree(IL_Op(stmt, 2));
    IL_SetOp(index, 2, offset);
    IL_SetParent(offset, index);
    ILNode* value = IL_Op(stmt, 2);
    IL_SetOp(stmt, 2, index);
    IL_SetParent(index, stmt);
    const std::string file = path("bad");
    // The writer runs in a child process that ends there, so this process keeps its unit and can
    // alter the statement again below. The conversion fails before MilToCil_WriteFile is reached,
    // which is why no file appears.
    EXPECT_EXIT(MilToCil_WriteUnit(file.c_str()), ::testing::ExitedWithCode(11), "");
    EXPECT_FALSE(exists(file));
    /* a node that CIL cannot hold */
    ILNode* root = IL_NewNode(IL_SQUARE_ROOT);
    // The value that the index displaced is put to use again here. IL_SQUARE_ROOT has no row in
    // kKindRows, so convert_tree stops at it.
    IL_SetOp(root, 1, value);
    IL_SetParent(value, root);
    IL_SetOp(stmt, 2, root);
    IL_SetParent(root, stmt);
    EXPECT_EXIT(MilToCil_WriteUnit(file.c_str()), ::testing::ExitedWithCode(11), "");
    EXPECT_FALSE(exists(file));
}

TEST_F(WriteBack, AFileThatCannotBeMadeIsAFatalErrorAndAnEmptyNameWritesNothing)
{
    var("a");
    lower(oplst({stmth(1, {asgn(id("a"), cnst(1))})}));
    // Here the conversion succeeds and making the file fails. The exit code differs from the 11 of
    // an internal error, so the two failures can be told apart.
    EXPECT_EXIT(MilToCil_WriteUnit("/nonexistent_bv_dir/u.cif"), ::testing::ExitedWithCode(9), "");
    MilToCil_WriteUnit("");
    // An empty name returns before a section or counter is touched, so the unit is still held.
    EXPECT_NE(unit_root, nullptr);
}

TEST_F(WriteBack, TheLayoutHasSixteenSectionsEachWithItsChunk)
{
    var("a");
    lower(oplst({stmth(1, {asgn(id("a"), cnst(1))})}));
    // From here on b is the file's bytes and hides the fixture's builder of the same name.
    std::vector<uint8_t> b;
    written_cil(&b);
    // le32 does not check its range, so the size is asserted before the table is read, as is each
    // chunk's offset before the chunk is.
    ASSERT_GE(b.size(), (size_t)(CIFB_TABLE_OFFSET + 16 * CIFB_ENTRY));
    EXPECT_EQ(le32(b, 0), 0x0001006Fu);
    EXPECT_EQ(le32(b, 4), 0x00010001u);
    EXPECT_EQ(le32(b, 12), 16u);
    EXPECT_EQ(le32(b, 16), 24u);
    EXPECT_EQ(le32(b, 20), 2u);
    for (uint32_t kind = 1; kind <= 16; ++kind) {
        SCOPED_TRACE(kind);
        // The table lists the kinds in order from 1, so the entry of kind k is at index k - 1. Its
        // word at 8 is the offset of the chunk and its word at 12 the count.
        const size_t e = CIFB_TABLE_OFFSET + (kind - 1) * CIFB_ENTRY;
        EXPECT_EQ(le32(b, e), kind);
        const uint32_t chunk = le32(b, e + 8);
        ASSERT_NE(chunk, 0u);
        ASSERT_LE(chunk + CIFB_CHUNK, b.size());
        EXPECT_EQ(le32(b, chunk), kind);
        EXPECT_EQ(le32(b, chunk + 8), 0u);               /* one chunk */
        EXPECT_EQ(le32(b, chunk + 12), le32(b, e + 12)); /* its count is the section's */
        // The kinds for which this one-assignment unit has nothing to store still get an entry and
        // a chunk, with a count of zero.
        if (kind == 3 || kind == 7 || kind >= 10) {
            EXPECT_EQ(le32(b, e + 12), 0u);
            EXPECT_EQ(le32(b, chunk + 4), 0u);
        }
    }
    EXPECT_EQ(le32(b, CIFB_TABLE_OFFSET + 12), 1u);
    EXPECT_EQ(le32(b, CIFB_TABLE_OFFSET + 16), 136u);
}

TEST_F(WriteBack, TheWrittenUnitNamesTheSourceFileAndCountsItsTemporaries)
{
    var("a");
    extern_function("g");
    lower(oplst({stmth(1, {call("g", {call("g", {id("a")})})})}));
    std::vector<uint8_t> b;
    written_cil(&b);
    // The first entry leads to the file information, which starts right after the chunk's header.
    const uint32_t info = le32(b, CIFB_TABLE_OFFSET + 8) + CIFB_CHUNK;
    // The inner call's value goes through t1, so the highest number is 1 and the base is 1 + 1 =
    // 2. A unit without temporaries would give 1.
    EXPECT_EQ(le32(b, info + CIF_FI_TEMP_BASE), 2u); /* t1 */
    EXPECT_EQ(b[info + CIF_FI_NAME_LENGTH], 3);
    EXPECT_EQ(std::string(b.begin() + info + CIFB_FILE_INFO, b.begin() + info + CIFB_FILE_INFO + 3), "t.c");
}

/* Units from the real front end: each corpus source is compiled by kxcfrt,
 * lowered, written back and lowered again. */
class FrontEndUnits : public WriteBack {
protected:
    static int run(const std::vector<std::string>& argv, const std::string& dir) { return Test_RunIn(argv, dir); }
};

TEST_F(FrontEndUnits, CorpusUnitsLowerAgainToTheSameMil)
{
    /* this build's programs unless the environment names others, so that
     * the test runs alike under CTest and started by hand */
    const char* bin = std::getenv("KX_BIN");
    const char* testbin = std::getenv("KX_TESTBIN");
    if (!bin || !*bin)
        bin = KX_BIN_DIR;
    if (!testbin || !*testbin)
        testbin = KX_TESTBIN_DIR;
    if (!exists(std::string(bin) + "/kxcfrt"))
        GTEST_SKIP() << "kxcfrt is not built";
    const std::string inputs = KX_SOURCE_DIR "/tests/kxcfrt/Inputs/";
    const std::string dir = "/tmp/bv_writeback_frt_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/tmp").c_str(), 0755);
    // The child programs inherit the variable, which keeps their temporary files inside the
    // directory removed at the end.
    setenv("KXC_TMP", (dir + "/tmp").c_str(), 1);
    for (const char* source : {"corpus/bits.c", "corpus/hashtab.c", "corpus/interp.c", "corpus/lists.c",
                               "corpus/records.c", "corpus/strings.c", "corpus/tables.c", "stmts.c", "switches.c",
                               "init-data.c", "init-auto.c", "layout.c", "constants.c", "fold.c"}) {
        SCOPED_TRACE(source);
        TearDown();
        b = CifBuilder{};
        SetUp();
        // Each source writes the same file name, so a leftover from the previous source could
        // otherwise be read as this one's result.
        std::remove((dir + "/a.cif").c_str());
        ASSERT_EQ(run({std::string(testbin) + "/kxtest_cmn", "source", "a.cmn", inputs + source}, dir), 0);
        const int status = run({std::string(bin) + "/kxcfrt", "a.cmn"}, dir);
        if (status != 0 && status != 1)
            continue; /* a source with errors, which the front end refuses */
        const std::string first = lower_file(dir + "/a.cif");
        // Two empty texts would compare equal, so a unit that lowered to nothing must fail here.
        ASSERT_FALSE(first.empty());
        const std::string again = round_trip();
        EXPECT_EQ(again, first);
        EXPECT_EQ(round_trip(), again);
    }
    unsetenv("KXC_TMP");
    // With an error_code the removal reports a failure there and does not throw, so a cleanup
    // problem cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
