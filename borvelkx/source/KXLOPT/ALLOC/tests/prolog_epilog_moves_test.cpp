/* The statements that allocation leaves beside a prolog's or an epilog's
 * frame update, moved over the one edge into the neighbouring block, and the
 * four-word expansion of a register-pair transfer, on functions built in the
 * IR fixture (START -> prolog -> epilog -> END). */
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

#include "KXLOPT/ALLOC/ra_records.h"

namespace {

using namespace ra_func_fixture;

using Code = std::vector<std::string>;

// Two neighbouring blocks, each built around its frame update. The statements a test passes in
// land on the side of the update that faces the shared edge, which is where movable code lies.
struct PrologEpilogMoves : FuncWork {
    void prolog(std::initializer_list<ILNode*> after_update)
    {
        append(pro, IL_NewNode(IL_ENTRY_INFO));
        append(pro, sp_update(-8, 1));
        for (ILNode* s : after_update)
            append(pro, s);
    }
    void epilog(std::initializer_list<ILNode*> before_update)
    {
        for (ILNode* s : before_update)
            append(epi, s);
        append(epi, sp_update(8, 2));
        append(epi, IL_NewNode(IL_LIL_RETURN));
    }
    // The same spelling comes back from code(): copy("R8", "R4") is listed as "R8=INT_COPY(R4)".
    static ILNode* copy(const char* to, const char* from) { return set(reg(to), op(IL_INT_COPY, reg(from))); }
};

// Both copies must arrive in their old order and in front of the epilog's own update, so that they
// still run while the frame is set up.
TEST_F(PrologEpilogMoves, PrologCodeAfterTheUpdateStartsTheOnlySuccessor)
{
    prolog({copy("R8", "R4"), copy("R9", "R5")});
    epilog({});
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), (Code{"ENTRY_INFO", "R15=INT_ADD(R15,-8)"}));
    EXPECT_EQ(code(epi), (Code{"R8=INT_COPY(R4)", "R9=INT_COPY(R5)", "R15=INT_ADD(R15,8)", "LIL_RETURN"}));
}

/* The moved statements keep their source lines, and the statement they go in
 * front of keeps its own. */
TEST_F(PrologEpilogMoves, SourceLinesStayWithTheirStatements)
{
    ILNode* copy8 = copy("R8", "R4");
    ILNode* copy9 = copy("R9", "R5");
    prolog({copy8, copy9});
    epilog({});
    // The line is read through the statement head at the time of the call, so after the move it
    // shows the number of whichever head then holds the statement.
    auto line = [](ILNode* s) { return IL_Word32(IL_GetStmtHead(s), IL_WORD_STMT_NO); };
    IL_SetWord32(IL_GetStmtHead(copy8), IL_WORD_STMT_NO, 7);
    // Zero is the edge case: this statement must not pick up 7 from the copy before it or 9 from
    // the update it is put in front of.
    IL_SetWord32(IL_GetStmtHead(copy9), IL_WORD_STMT_NO, 0);
    // Fetched before the move, while the update is still the first statement of the epilog;
    // afterwards that place belongs to the R8 copy.
    ILNode* release = IL_Op(IL_ListFirst(epi->Stmt), 1);
    IL_SetWord32(IL_GetStmtHead(release), IL_WORD_STMT_NO, 9);
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    moveStmtFromPrologEpilog(nullptr);
    // Proves that the move took place. Without it the line checks below would also pass on blocks
    // that nobody touched.
    ASSERT_EQ(code(epi)[0], "R8=INT_COPY(R4)");
    EXPECT_EQ(line(copy8), 7);
    EXPECT_EQ(line(copy9), 0);
    EXPECT_EQ(line(release), 9);
}

TEST_F(PrologEpilogMoves, EpilogCodeBeforeTheUpdateEndsTheOnlyPredecessor)
{
    // R8 is set here and read by the epilog's first copy, so the moved code has to go behind this
    // statement, not directly behind the update.
    prolog({copy("R8", "R4")});
    epilog({copy("R0", "R8"), copy("R1", "R9")});
    // Only the epilog has a record, so the prolog's R8 copy stays where it is although it too
    // follows an update.
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_EPILOG, epi);
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), (Code{"ENTRY_INFO", "R15=INT_ADD(R15,-8)", "R8=INT_COPY(R4)", "R0=INT_COPY(R8)",
                               "R1=INT_COPY(R9)"}));
    EXPECT_EQ(code(epi), (Code{"R15=INT_ADD(R15,8)", "LIL_RETURN"}));
}

// Code put behind the jump would never run, so the end of a block means the place before its
// closing jump, and a move out of the block leaves the jump behind.
TEST_F(PrologEpilogMoves, AClosingJumpStaysLast)
{
    prolog({copy("R8", "R4"), IL_NewNode(IL_GOTO)});
    epilog({copy("R0", "R8")});
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_EPILOG, epi);
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), (Code{"ENTRY_INFO", "R15=INT_ADD(R15,-8)", "R8=INT_COPY(R4)", "R0=INT_COPY(R8)", "GOTO"}));

    // The second run starts from the blocks the first one left. The R0 copy now counts as prolog
    // code, so it travels back together with the R8 copy, and R8 is still set before it is read.
    RA_PrologEpilogList = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), (Code{"ENTRY_INFO", "R15=INT_ADD(R15,-8)", "GOTO"}));
    EXPECT_EQ(code(epi), (Code{"R8=INT_COPY(R4)", "R0=INT_COPY(R8)", "R15=INT_ADD(R15,8)", "LIL_RETURN"}));
}

/* Each case leaves both blocks as they were built. */
TEST_F(PrologEpilogMoves, NothingMovesOverAnEdgeThatIsNotTheOnlyOne)
{
    prolog({copy("R8", "R4")});
    epilog({copy("R0", "R8")});
    const Code pro_code = code(pro), epi_code = code(epi);
    // The second record is chained to the first, and the head of the chain is both the list and
    // the argument below, which leaves no record for that run to handle.
    RA_PrologEpilog* earlier = raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro);
    earlier = raMakeEpilogRecord(earlier, RA_PE_EPILOG, epi);
    RA_PrologEpilogList = earlier;
    /* the records of an earlier run are not this run's */
    moveStmtFromPrologEpilog(earlier);
    EXPECT_EQ(code(pro), pro_code);
    EXPECT_EQ(code(epi), epi_code);
    /* the epilog has a second predecessor */
    BBlock_Connect(start, epi, EDGE_UNCOND);
    // With a null argument both records count. Prolog code moved into the epilog would now also
    // run on the way from start, and epilog code moved into the prolog would be missed on that
    // way.
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), pro_code);
    EXPECT_EQ(code(epi), epi_code);
    /* the prolog has a second successor */
    BBlock_DeleteEdge(start, epi);
    // The epilog has one predecessor again, but the prolog can now leave to end as well: its code
    // would be lost on that path, and epilog code moved up would run there needlessly.
    BBlock_Connect(pro, end, EDGE_UNCOND);
    moveStmtFromPrologEpilog(nullptr);
    EXPECT_EQ(code(pro), pro_code);
    EXPECT_EQ(code(epi), epi_code);
}

// The edge is the only one on both sides here, so the scope flags alone hold the statements back.
TEST_F(PrologEpilogMoves, AScopeBoundaryKeepsTheCode)
{
    prolog({copy("R8", "R4")});
    epilog({copy("R0", "R8")});
    const Code pro_code = code(pro), epi_code = code(epi);
    ExtendedBBlock pro_ext{}, epi_ext{};
    pro_ext.BlockFlags = EXT_BB_SCOPE_ENTRY;
    epi_ext.BlockFlags = EXT_BB_SCOPE_EXIT;
    pro->Ext = &pro_ext;
    epi->Ext = &epi_ext;
    RA_PrologEpilogList = raMakeEpilogRecord(raMakeEpilogRecord(nullptr, RA_PE_PROLOG, pro), RA_PE_EPILOG, epi);
    moveStmtFromPrologEpilog(nullptr);
    // The extensions are locals of this test, so the blocks must let go of them before it returns
    // and the fixture is torn down.
    pro->Ext = epi->Ext = nullptr;
    EXPECT_EQ(code(pro), pro_code);
    EXPECT_EQ(code(epi), epi_code);
}

/* --- Register-pair transfers -------------------------------------------------- */

struct PairTransfer : FuncWork {
    // The pair and combine tables are global and outlive a test, so each test starts with them
    // empty and with a section of its own.
    void SetUp() override
    {
        FuncWork::SetUp();
        CreateMemSection(&RA_MemPair, "&RA_MemPair");
        RA_PairTable.clear();
        RA_CombineTable.clear();
    }
    void TearDown() override
    {
        RA_PairTable.clear();
        RA_CombineTable.clear();
        DeleteMemSection(RA_MemPair);
        RA_MemPair = nullptr;
        FuncWork::TearDown();
    }
    // Element order is memory order: the first register belongs to the lowest address, the next
    // one to the word 4 bytes above it.
    static ILNode* pair(std::initializer_list<const char*> names)
    {
        ILNode* p = IL_NewNode(IL_PAIR);
        for (const char* n : names)
            IL_ListAppend(p, reg(n));
        return p;
    }
    // The size lives in a different field for loads and stores. It starts as 8, so a 4 found after
    // the expansion was set by the expansion and not left over.
    static ILNode* access(int kind)
    {
        ILNode* n = op(kind, reg("R4"), imm(0));
        Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 8);
        return n;
    }
};

// The load steps R4 up through offsets 0, 4, 8 and 12 and ends at 16, so -16 restores it. The
// store first adds 16 and then steps down, writing R11 at 12 and R8 at 0, which brings R4 back
// without a closing correction.
TEST_F(PairTransfer, FourWordsEachWayAndTheBaseRestored)
{
    ILNode* load_pair = pair({"R0", "R1", "R2", "R3"});
    ILNode* store_pair = pair({"R8", "R9", "R10", "R11"});
    append(pro, set(load_pair, access(IL_LOAD)));
    append(pro, set(access(IL_STORE), store_pair));
    RA_NewPair(load_pair, 0);
    RA_NewPair(store_pair, 0);
    checkPair();
    EXPECT_EQ(code(pro), (Code{"{R0=LOAD(R4,0); R4=INT_ADD(R4,4)}", "{R1=LOAD(R4,0); R4=INT_ADD(R4,4)}",
                               "{R2=LOAD(R4,0); R4=INT_ADD(R4,4)}", "{R3=LOAD(R4,0); R4=INT_ADD(R4,4)}",
                               "R4=INT_ADD(R4,-16)", "R4=INT_ADD(R4,16)",
                               "{R4=INT_ADD(R4,-4); STORE(R4,0)=R11}", "{R4=INT_ADD(R4,-4); STORE(R4,0)=R10}",
                               "{R4=INT_ADD(R4,-4); STORE(R4,0)=R9}", "{R4=INT_ADD(R4,-4); STORE(R4,0)=R8}"}));
    /* every word is a 4-byte integer access */
    for (ILNode* h : IL_Stmts(pro)) {
        // The block lists statement heads; the statement itself is operand 1. The plain additions
        // that correct R4 are not combined and hold no access to check.
        ILNode* s = IL_Op(h, 1);
        if (IL_Kind(s) != IL_COMBINE)
            continue;
        for (ILNode* m = IL_ListFirst(s); m; m = IL_NextElement(m))
            for (int side = 1; side <= 2; ++side) {
                // A load is the source of its assignment and a store the destination, so both
                // operands are looked at.
                ILNode* a = IL_Op(m, side);
                if (IL_Kind(a) == IL_LOAD || IL_Kind(a) == IL_STORE) {
                    EXPECT_EQ(Lil_GetField(a, IL_Kind(a) == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize), 4);
                    EXPECT_EQ(lilGetNodeAttr(a), ATTR_SIGNED_INT_4);
                }
            }
    }
}

// A pair that is copied into or used as an addend touches no memory, so it stays whole even though
// it is registered like the transfer.
TEST_F(PairTransfer, OtherShapesStayAndTheCombineTableForgetsTheTransfer)
{
    ILNode* copy_pair = pair({"R0", "R1"});
    ILNode* operand_pair = pair({"R2", "R3"});
    ILNode* load_pair = pair({"R5", "R6", "R7", "R8"});
    append(pro, set(copy_pair, op(IL_INT_COPY, reg("R4"))));
    append(pro, set(reg("R9"), op(IL_INT_ADD, operand_pair, reg("R4"))));
    ILNode* transfer = set(load_pair, access(IL_LOAD));
    append(pro, transfer);
    for (ILNode* p : {copy_pair, operand_pair, load_pair})
        RA_NewPair(p, 0);
    const int32_t group = RA_NewCombine(7);
    // One member of the group is the statement that the expansion replaces, the other is the pair
    // copy that stays. Only the reference to the replaced one may be cleared.
    RA_CombineTable[group].first = transfer;
    RA_CombineTable[group].second = IL_Op(IL_ListFirst(pro->Stmt), 1);
    checkPair();
    const Code c = code(pro);
    // Seven is the two untouched statements, four combined loads and one correction of R4. The
    // check also guards the indexing below.
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0], "PAIR(R0,R1)=INT_COPY(R4)");
    EXPECT_EQ(c[1], "R9=INT_ADD(PAIR(R2,R3),R4)");
    EXPECT_EQ(RA_CombineTable[group].first, nullptr);
    EXPECT_NE(RA_CombineTable[group].second, nullptr);
}

/* Without global allocation the function's transfers are expanded where they
 * stand, with no combine table to keep. */
TEST_F(PairTransfer, WithoutAllocationEveryTransferOfTheFunctionIsExpanded)
{
    // No pair is registered here, unlike in the tests above: the call has to find the transfers in
    // the function by itself.
    append(pro, set(pair({"R0", "R1", "R2", "R3"}), access(IL_LOAD)));
    // This copy reads R4 between the two transfers, so the load's -16 must come before it or R6
    // would get the address plus 16.
    append(pro, set(reg("R6"), op(IL_INT_COPY, reg("R4"))));
    append(pro, set(access(IL_STORE), pair({"R8", "R9", "R10", "R11"})));
    // Kept and put back around the call, so the steps after it work with the fixture's section
    // again.
    MemSection* section = RA_MemFunction;
    ExpandPairLoadStore();
    RA_MemFunction = section;
    regTableBuild();
    EXPECT_EQ(code(pro), (Code{"{R0=LOAD(R4,0); R4=INT_ADD(R4,4)}", "{R1=LOAD(R4,0); R4=INT_ADD(R4,4)}",
                               "{R2=LOAD(R4,0); R4=INT_ADD(R4,4)}", "{R3=LOAD(R4,0); R4=INT_ADD(R4,4)}",
                               "R4=INT_ADD(R4,-16)", "R6=INT_COPY(R4)", "R4=INT_ADD(R4,16)",
                               "{R4=INT_ADD(R4,-4); STORE(R4,0)=R11}", "{R4=INT_ADD(R4,-4); STORE(R4,0)=R10}",
                               "{R4=INT_ADD(R4,-4); STORE(R4,0)=R9}", "{R4=INT_ADD(R4,-4); STORE(R4,0)=R8}"}));
}

// Four registers are the most a transfer may have. The death check runs checkPair in a child
// process, so this process goes on to a normal teardown.
TEST_F(PairTransfer, FivePairElementsAreAnInternalError)
{
    // R4 is left out of the list because it is the base address of the access.
    ILNode* five = pair({"R0", "R1", "R2", "R3", "R5"});
    append(pro, set(five, access(IL_LOAD)));
    RA_NewPair(five, 0);
    EXPECT_DEATH(checkPair(), "five or more");
}

} // namespace
