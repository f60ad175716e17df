/* The selectors of loads, stores, constants, addresses and prefetches. */
#include "KXPseudoGen/tests/pg_selector_test.h"

namespace pgsel {

// Checks the selection of loads, stores, constants, literal addresses and prefetches, whose form
// depends on model, access size, register, displacement and byte order. Rows of the tables go
// through ExpectCase, which compares the emitted text; separate tests build the long matrix
// sequences, read stack offsets and address fields from the records, and call the base store
// directly at its range limit. Loads and constants reach the selectors through RunAssign, stores
// through RunStore, and prefetches directly, as they have no result. Switches, byte order and node
// fields must be set before that call. Operands without a form must end the run with exit code 11.
std::span<const Case> MemoryCases()
{
    using S = SelectorTest;
    // For 4-byte accesses through R15 the form changes between 60 and 64: 60 still fits KXLOADD,
    // while 64 becomes KXLOADLOCAL on KXB and KXLOADLD12 on the extended model. A marked frame
    // displacement takes the local form even at 8, and names R0 as its temporary register, so R0
    // must be free there. Indexed forms use R0 as the index, and byte accesses with a displacement
    // move their data through R0.
    static const Case cases[] = {
        /* integer loads */
        {"load from R15+60", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(60), 4)); },
         "KXLOADD disp=60,base=R15,R3"},
        {"load from R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); }, "KXLOADLD12 R3,disp=64,base=R15"},
        {"load from R15+64", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(64), 4)); },
         "KXLOADLOCAL disp=64,base=R15,R3"},
        {"load from R4", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::Imm(0), 4)); },
         "KXLOAD R4,R3"},
        {"unaligned load from R4", "KXGL", UNALIGNED_LOAD,
         [](S&) { RunAssign(S::R(0), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // The mark turns the plain KXLOAD of a zero displacement into
                                 // KXLOADUA. The result goes to R0, and the same load into R3 is
                                 // among the rejected rows.
                                 Lil_SetField(n, LF_LoadIsUnaligned, 1);
                             })); },
         "KXLOADUA R4,R0"},
        {"load from R4, 12-bit form asked", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) {
                                 // A zero displacement would normally give the plain KXLOAD; this
                                 // field asks for the 12-bit form all the same.
                                 Lil_SetField(n, LF_LoadIsDisp12, 1);
                             })); },
         "KXLOADLD12 R3,disp=0,base=R4"},
        {"byte load from R4+3 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::R(4), S::Imm(3), 1)); },
         "KXLOADBD disp=3,base=R4,R0"},
        {"byte load from R4", "KXA", ANY, [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(0), 1)); },
         "KXLOADB R4,R2"},
        {"zero-extended word load", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }, "KXMOVUW R2,disp=4,base=R4"},
        {"load from GBR+200 into R0", "KXB", ANY, [](S&) { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(200), 4)); },
         "KXLOADGBRD disp=200,base=GBR,R0"},
        {"frame load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(15), S::Imm(8, 1), 4)); },
         "(R)KXLOADLOCAL disp=8,base=R15,temp=R0,R3"},
        {"indexed load", "KXB", ANY, [](S&) { RunAssign(S::R(3), Load(S::R(4), S::R(0), 2)); },
         "KXLOADWX A(R0,R4),R3"},
        /* floating-point loads */
        {"single load", "KXBF", FPU_SINGLE,
         [](S&) { RunAssign(S::FR(4), Load(S::R(5), S::Imm(0), 4, ATTR_KIND_FLOAT)); }, "KXFLOADS R5,FR4"},
        {"double load from R15, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // In little-endian order the word at the lower address belongs to the odd register.
             // With R15 at 100, FR1 is read from 100 while R15 moves to 104, FR0 is read from 104,
             // and the add of -4 brings R15 back to 100. The base must end unchanged because later
             // code may still address through it.
             t.record.endian = 1;
             RunAssign(S::DR(0), Load(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSP R15,FR1; KXFLOADS R15,FR0; KXADDI -4,R15"},
        {"double load, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunAssign(S::DR(2), Load(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT)); },
         "KXFLOADSP R4,FR2; KXFLOADS R4,FR3; KXADDI -4,R4"},
        {"indexed double load, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The indexed load does not advance its base, so the step to the second word is an
             // add of 4 to R4, undone at the end. R0 stays untouched as the index for both halves.
             t.record.endian = 1;
             RunAssign(S::DR(2), Load(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT));
         },
         "KXFLOADSX A(R0,R4),FR3; KXADDI 4,R4; KXFLOADSX A(R0,R4),FR2; KXADDI -4,R4"},
        {"vector load", "KXE", FPU_DOUBLE,
         [](S&) {
             // The size of 4 serves only to create the node, as the next call replaces its type.
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             // Four loads advance R4 by 4 each, 16 in all, which the closing add of -16 takes
             // back.
             RunAssign(Vector(8), load);
         },
         "KXFLOADSP R4,FR8; KXFLOADSP R4,FR9; KXFLOADSP R4,FR10; KXFLOADSP R4,FR11; KXADDI -16,R4"},
        /* DSP loads */
        {"DSP load from X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             // The bit is OR-ed in so that the other header bits of the node survive. Without it
             // this would be an ordinary load node of a fixed type.
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             RunAssign(S::reg(LIL_X0), load);
         },
         "KXLOADXW R4,X0"},

        /* integer stores */
        {"store to R15+60", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(60), 4), S::R(3)); },
         "KXSTORED R3,disp=60,base=R15"},
        {"store to R15+64, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); }, "KXSTORELD12 R3,disp=64,base=R15"},
        {"store to R15+64", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(64), 4), S::R(3)); },
         "KXSTORELOCAL R3,disp=64,base=R15"},
        {"store to R4", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::Imm(0), 4), S::R(3)); }, "KXSTORE R4,R3"},
        {"byte store of R0 to R5+7", "KXB", ANY, [](S&) { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(0)); },
         "KXSTOREBD R0,disp=7,base=R5"},
        {"word store of R0 to GBR+8", "KXB", ANY,
         [](S&) { RunStore(Store(S::reg(LIL_GBR), S::Imm(8), 2), S::R(0)); }, "KXSTOREGBRWD R0,disp=8,base=GBR"},
        {"store to R4+100, extended model", "KXM", EXTENDED,
         [](S&) { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }, "KXSTORELD12 R1,disp=100,base=R4"},
        {"indexed store", "KXB", ANY, [](S&) { RunStore(Store(S::R(4), S::R(0), 4), S::R(3)); },
         "KXSTOREX R3,A(R0,R4)"},
        {"frame store", "KXB", ANY, [](S&) { RunStore(Store(S::R(15), S::Imm(12, 1), 2), S::R(3)); },
         "(R)KXSTORELOCALW R3,disp=12,base=R15,temp=R0"},
        /* floating-point stores */
        {"double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The store works from the top down: with R4 at 100 the add gives 104, FR2 goes to
             // 104, and the last store first lowers R4 to 100 and then writes FR3 there. The base
             // is thus restored without a closing add, and the halves land where the little-endian
             // load expects them.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORES R4,FR2; KXFSTORESM R4,FR3"},
        {"double store, big-endian", "KXE", FPU_DOUBLE,
         [](S&) { RunStore(Store(S::R(4), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); },
         "KXADDI 4,R4; KXFSTORES R4,FR3; KXFSTORESM R4,FR2"},
        {"indexed double store, little-endian", "KXE", FPU_DOUBLE,
         [](S& t) {
             // The indexed store cannot lower its base, so an explicit add of -4 stands between
             // the halves. It also leaves R4 at its starting value.
             t.record.endian = 1;
             RunStore(Store(S::R(4), S::R(0), 8, ATTR_KIND_FLOAT), S::DR(2));
         },
         "KXADDI 4,R4; KXFSTORESX FR2,A(R0,R4); KXADDI -4,R4; KXFSTORESX FR3,A(R0,R4)"},
        {"vector store", "KXE", FPU_DOUBLE,
         [](S&) {
             // As in the vector load, the size given here is overwritten by the type set next.
             ILNode* store = Store(S::R(6), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(store, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             // R4 to R7 of the floating registers are written from the highest down: after the add
             // of 16, FR7 lands at offset 12 and FR4 at offset 0, with R6 back at its start. That
             // is the order in which the vector load reads them.
             RunStore(store, Vector(4));
         },
         "KXADDI 16,R6; KXFSTORESM R6,FR7; KXFSTORESM R6,FR6; KXFSTORESM R6,FR5; KXFSTORESM R6,FR4"},
        /* DSP stores */
        {"DSP store to X memory", "KXBDSP", DSP,
         [](S&) {
             ILNode* store = Store(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             // Again the bit is added to the header and the rest is kept; the base register
             // matters as well, since R2 in place of R4 is rejected.
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             RunStore(store, S::reg(LIL_A0, 4));
         },
         "KXSTOREXW R4,A0"},
    };
    return cases;
}

// Rows that need a constant symbol take the fixture by reference, because int_const, float_const
// and Symbol are called on an object, while immediates come from static helpers. Values are
// printed as signed decimals: 0x08000001 appears as 134217729, and the short constant 36864 as
// 36864 - 65536 = -28672, which is why it needs no extension afterwards.
std::span<const Case> ConstantCases()
{
    using S = SelectorTest;
    static const Case cases[] = {
        {"mov #100", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(100))); }, "KXMOVI 100,R3"},
        {"mov #300, extended model", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); },
         "KXMOVI 300,R3"},
        /* beyond the immediate forms: the refiner loads the value from its pool */
        {"mov #300", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(300))); }, "KXMOVI 300,R3"},
        {"a value beyond 28 bits", "KXM", EXTENDED, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(0x08000001))); },
         "KXMOVI 134217729,R3"},
        {"the lowest 28-bit value", "KXM", EXTENDED,
         [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(-0x08000000))); }, "KXMOVI -134217728,R3"},
        {"200 into a signed byte", "KXM", EXTENDED,
         [](S&) {
             // With this switch off, the constant selector has to extend the value itself. A move
             // of 200 leaves 200 in the register, but a signed byte ends at 127, so KXEXTSB must
             // follow and turn it into -56.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(200), 1));
         },
         "KXMOVI 200,R3; KXEXTSB R3,R3"},
        {"100 into a signed byte", "KXB", ANY,
         [](S&) {
             // Under the same setting 100 already fits a signed byte, so the move stands alone.
             opt_lopt_generates_all_necessary_sign_extension = 0;
             RunAssign(S::R(3), LoadConstant(S::Imm(100), 1));
         },
         "KXMOVI 100,R3"},
        {"a frame offset", "KXB", ANY, [](S&) { RunAssign(S::R(3), LoadConstant(S::Imm(4000, 1))); },
         "(R)KXMOVI 4000,R3"},
        {"fldi1", "KXBF", FPU_SINGLE, [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(1))); }, "KXFLDI1 FR4"},
        {"fldi0 of a constant 0.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(0.0f)))); }, "KXFLDI0 FR5"},
        {"fldi1 of a constant 1.0", "KXBF", FPU_SINGLE,
         [](S& t) { RunAssign(S::FR(5), LoadConstant(S::lil_const(t.float_const(1.0f)))); }, "KXFLDI1 FR5"},
        /* a pair of the single-precision unit takes 0.0 as two zero halves */
        {"a double 0.0", "KXBF", FPU_SINGLE_ONLY,
         [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); },
         "KXFLDI0 FR2; KXFLDI0 FR3"},
        {"a short constant above 32767", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(36864, 2)), 2)); },
         "KXMOVI -28672,R3"},
        {"a short constant 100", "KXB", ANY,
         [](S& t) { RunAssign(S::R(3), LoadConstant(S::lil_const(t.int_const(100, 2)), 2)); }, "KXMOVI 100,R3"},
        {"the address of a global", "KXB", ANY,
         [](S& t) {
             Csym* c = t.int_const(0, 4);
             // The base symbol makes the constant an address, so it is loaded relative to PC as a
             // literal instead of being moved as the number 0. The constant's own value becomes
             // the offset from the symbol.
             c->BaseSymbol = t.Symbol("_g");
             c->BaseSymbol->StorageFlags = 1; /* a section of its own */
             RunAssign(S::R(3), LoadConstant(S::lil_const(c)));
         },
         "KXLOADPC disp=0,PC,R3"},
        {"mova", "KXB", ANY,
         [](S& t) {
             // The operand has to be a constant and the result has to go to R0; an immediate or R1
             // is refused.
             ILNode* n = S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))});
             RunAssign(S::R(0), n);
         },
         "KXMOVA disp=0,PC,R0"},
        {"pref", "KXD", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, "KXPREF R4"},
        {"no prefetch on a model without one", "KXB", ANY,
         [](S&) { PGPrefetchNode(S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr)); }, ""},
        {"an instruction prefetch", "KXGL", ANY,
         [](S&) {
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             // Marks the same node as a prefetch of code, which changes KXPREF to KXPREFI. It must
             // be set before the node is handed over.
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             PGPrefetchNode(p);
         },
         "KXPREFI R4"},
        {"no instruction prefetch on a model without one", "KXM", ANY,
         [](S&) {
             ILNode* p = S::ternary(IL_PREFETCH, S::R(4), nullptr, nullptr);
             Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
             // A prefetch is only a hint, so a model without the instruction drops it silently,
             // where a load or store without a form would end the run.
             PGPrefetchNode(p);
         },
         ""},
    };
    return cases;
}

namespace {

TEST_F(SelectorTest, LoadsAndStores)
{
    for (const Case& c : MemoryCases())
        ExpectCase(*this, c);
}

TEST_F(SelectorTest, MatrixLoadsAndStoresMoveTheOtherBank)
{
    use("KXE");
    // The matrix destination decides the amount moved, not the size of 4 on the load node: sixteen
    // registers are filled.
    RunAssign(reg(LIL_XMTRX), Load(R(4), Imm(0), 4));
    // The first KXFRCHG swaps the register banks so that FR0 to FR15 name the matrix, and the
    // second swaps them back. Dropping either one would leave the wrong bank active.
    std::string expected = "KXFRCHG";
    for (int i = 0; i < 16; ++i)
        expected += "; KXFLOADSP R4,FR" + std::to_string(i);
    // Sixteen loads of 4 bytes have moved R4 by 64, so that amount is subtracted once at the end.
    expected += "; KXFRCHG; KXADDI -64,R4";
    EXPECT_EQ(Joined(), expected);
    // Joined is to show the store alone, so the load's instructions have to go first.
    restart();
    RunStore(Store(R(4), Imm(0), 4), reg(LIL_XMTRX));
    // The store raises R4 by 64 and then writes FR15 down to FR0, each store lowering R4 by 4. FR0
    // ends at the lowest address, matching the load, and R4 is back without a closing add.
    expected = "KXADDI 64,R4; KXFRCHG";
    for (int i = 15; i >= 0; --i)
        expected += "; KXFSTORESM R4,FR" + std::to_string(i);
    expected += "; KXFRCHG";
    EXPECT_EQ(Joined(), expected);
}

TEST_F(SelectorTest, StackOffsetsOfTheDoubleHalves)
{
    use("KXE");
    record.endian = 1;
    opt_pseudo_pseudo_adjust_stack = 1;
    RunAssign(DR(0), Load(R(15), Imm(0), 8, ATTR_KIND_FLOAT));
    const auto v = Instructions();
    ASSERT_EQ(v.size(), 3u);
    // The first load advances R15 by 4 and the closing add takes 4 off again, so the recorded
    // offsets cancel out. A tracker of the stack pointer would drift if only one of them were
    // recorded.
    EXPECT_EQ(v[0]->StackOffset, 4);
    EXPECT_EQ(v[2]->StackOffset, -4);
}

TEST_F(SelectorTest, ByteStoreToGbrUsesTheEightBitRange)
{
    PGImmediate d{};
    d.value = 255;
    // The base store is called directly to reach the edge of the displacement range: on KXB 255 is
    // accepted and 256 is not.
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=255,base=GBR");
    d.value = 256;
    EXPECT_EXIT(PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0), ::testing::ExitedWithCode(11), "");
    use("KXM");
    restart();
    // The value is still 256, since the exit above happened in a child process. On KXM the same
    // displacement passes.
    PGBaseStore(0, 1, PSR_R0, d, PSR_GBR, nullptr, 0, 0);
    EXPECT_EQ(Joined(), "KXSTOREBD R0,disp=256,base=GBR");
}

TEST_F(SelectorTest, RejectedLoadsAndStores)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)();
    };
    // Many rows change one thing in an accepted case. R4+100 works on KXM but not on KXB, GBR+200
    // works but 1024 does not, and an index in R1 instead of R0 fails. The model is part of the
    // row because the same tree can be valid elsewhere.
    const Bad bad[] = {
        {"KXB", "byte load with displacement into R1", [] { RunAssign(S::R(1), Load(S::R(4), S::Imm(3), 1)); }},
        {"KXB", "zero-extended word load off the extended models",
         [] { RunAssign(S::R(2), Load(S::R(4), S::Imm(4), 2, ATTR_KIND_INTEGER, false)); }},
        {"KXB", "load from GBR+1024", [] { RunAssign(S::R(0), Load(S::reg(LIL_GBR), S::Imm(1024), 4)); }},
        {"KXB", "load from R4+100", [] { RunAssign(S::R(3), Load(S::R(4), S::Imm(100), 4)); }},
        {"KXB", "indexed load through R1", [] { RunAssign(S::R(3), Load(S::R(4), S::R(1), 4)); }},
        {"KXE", "single load with a displacement", [] { RunAssign(S::FR(2), Load(S::R(4), S::Imm(4), 4, ATTR_KIND_FLOAT)); }},
        {"KXE", "16-byte load into a double register",
         [] {
             // The node is the one the vector load accepts; only the DR destination, which holds 8
             // bytes, makes it fail.
             ILNode* load = Load(S::R(4), S::Imm(0), 4, ATTR_KIND_FLOAT);
             IL_SetNodeType(load, 2u, ATTR_KIND_FLOAT); /* the 16-byte floating type */
             RunAssign(S::DR(2), load);
         }},
        {"KXBDSP", "DSP load from X memory into Y0",
         [] {
             // Node and base match the accepted load from X memory, so the destination register is
             // what gets refused.
             ILNode* load = Load(S::R(4), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(load, IL_Header(load) | (1u << 23));
             RunAssign(S::reg(LIL_X0 + 2), load);
         }},
        {"KXB", "load with an address update", [] { PGLoadNode(Load(S::R(4), S::Imm(0), 4), S::R(3), 1); }},
        {"KXG", "unaligned load into R3",
         [] { RunAssign(S::R(3), With(Load(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_LoadIsUnaligned, 1); })); }},
        {"KXB", "store to R4+100", [] { RunStore(Store(S::R(4), S::Imm(100), 4), S::R(1)); }},
        {"KXB", "byte store of R1 to R5+7", [] { RunStore(Store(S::R(5), S::Imm(7), 1), S::R(1)); }},
        {"KXB", "indexed store through R1", [] { RunStore(Store(S::R(4), S::R(1), 4), S::R(3)); }},
        {"KXE", "double store to R15", [] { RunStore(Store(S::R(15), S::Imm(0), 8, ATTR_KIND_FLOAT), S::DR(2)); }},
        {"KXBDSP", "DSP store to X memory through R2",
         [] {
             // Here the base register is the only difference from the accepted store to X memory.
             ILNode* store = Store(S::R(2), S::Imm(0), 2, ATTR_KIND_FIXED);
             IL_SetHeader(store, IL_Header(store) | (1u << 23));
             RunStore(store, S::reg(LIL_A0, 4));
         }},
        {"KXB", "store completer 4",
         [] { RunStore(With(Store(S::R(4), S::Imm(0), 4), [](ILNode* n) { Lil_SetField(n, LF_StoreCompleter, 4); }),
                       S::R(1)); }},
    };
    for (const Bad& b : bad) {
        // The model is set before the child process starts, so the row runs under it there.
        use(b.model);
        EXPECT_EXIT(b.run(), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

TEST_F(SelectorTest, ConstantsAddressesAndPrefetches)
{
    for (const Case& c : ConstantCases())
        ExpectCase(*this, c);
    /* the address operand of the literal load names the global */
    use("KXB");
    restart();
    // A non-zero value is used so that the offset can be told apart from a field left at zero.
    Csym* c = int_const(8, 4);
    c->BaseSymbol = Symbol("_h");
    c->BaseSymbol->StorageFlags = 1;
    RunAssign(R(2), LoadConstant(lil_const(c)));
    ASSERT_EQ(Instructions().size(), 1u);
    // The record refers to the global by the address of its symbol object, cast to an integer, and
    // keeps the offset of 8 in a separate field.
    EXPECT_EQ(Instructions()[0]->Addr.AddrLabel, reinterpret_cast<uintptr_t>(c->BaseSymbol));
    EXPECT_EQ(Instructions()[0]->Addr.AddrDisp, 8);
    /* an instruction prefetch on a model that has one */
    use("KXG");
    restart();
    ILNode* p = ternary(IL_PREFETCH, R(4), nullptr, nullptr);
    Lil_SetField(p, LF_PrefetchIsForInstruction, 1);
    PGPrefetchNode(p);
    EXPECT_EQ(Joined(), "KXPREFI R4");
}

TEST_F(SelectorTest, RejectedConstants)
{
    using S = SelectorTest;
    struct Bad {
        const char* model;
        const char* name;
        void (*run)(S&);
    };
    // Single registers have immediate forms for 0 and 1 only, so 2 fails both as an immediate and
    // as a constant. A double 0.0 passes on the single-precision unit as two zero halves, but is
    // refused on KXE.
    const Bad bad[] = {
        {"KXBF", "fldi of 2", [](S&) { RunAssign(S::FR(4), LoadConstant(S::Imm(2))); }},
        {"KXBF", "a constant 2.0", [](S& t) { RunAssign(S::FR(4), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        /* a double other than 0.0 comes from its pool entry, never from here */
        {"KXE", "a double constant into a double register", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXBF", "a double 2.0 into a pair", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(2.0f)))); }},
        {"KXE", "a double 0.0 on a double-precision unit", [](S& t) { RunAssign(S::DR(2), LoadConstant(S::lil_const(t.float_const(0.0f)))); }},
        {"KXB", "mova into R1", [](S& t) { RunAssign(S::R(1), S::op(IL_LOAD_ADDRESS, {S::lil_const(t.int_const(5))})); }},
        {"KXB", "mova of an immediate", [](S&) { RunAssign(S::R(0), S::op(IL_LOAD_ADDRESS, {S::Imm(5)})); }},
        {"KXB", "a constant load of a register", [](S&) { RunAssign(S::R(0), LoadConstant(S::R(3))); }},
    };
    for (const Bad& b : bad) {
        use(b.model);
        EXPECT_EXIT(b.run(*this), ::testing::ExitedWithCode(11), "") << b.name;
    }
}

} // namespace
} // namespace pgsel
