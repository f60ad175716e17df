/* Sign-extension removal after allocation on allocated LIL built by hand:
 * which extensions go (deleted when operand and destination are one
 * register, else made copies), under which options. */
#include <cctype>
#include <memory>
#include <string>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/tests/extension_lil.h"
#include "Option/kx_option.h"

namespace {

using X = ExtensionLil;

// What became of the extension's statement: still in the block as it was, still there with a copy
// as its source, or gone from the block.
enum Outcome { STAYS, COPIED, DELETED };

struct SignCase {
    const char* name;
    /* the block's statements and the index of the extension asked about */
    std::vector<ILNode*> (*build)(ExtensionLil&);
    // Zero-based index into the vector that build returns. It must be changed along with the
    // statements if one is added before the extension.
    size_t ext;
    // Addresses of global options, set to 1 for the run of this case.
    std::vector<int32_t*> options; /* switched on besides the pass's own */
    Outcome outcome;
};

const SignCase sign_cases[] = {
    /* the operand is defined in the block: a value from outside is left */
    {"a byte stored as a byte", [](X& f) {
         // A byte store writes the low 8 bits, which the extension does not change. R1 and R2
         // differ, so the value still has to move and a copy remains.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::sext(R2, R1, 1),
                                     f.store(R5, 1, R2)};
     },
     1, {}, COPIED},
    {"a byte stored as a halfword", [](X& f) {
         // The halfword store also writes bits 8 to 15, which the extension fills from bit 7:
         // 0x0080 in R1 becomes 0xFF80 in the stored half.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::sext(R2, R1, 1),
                                     f.store(R5, 2, R2)};
     },
     1, {}, STAYS},
    {"a byte compared", [](X&) {
         // A comparison reads the whole register, so the upper bits matter.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::sext(R2, R1, 1),
                                     X::compare(0, X::use(R2), X::use(R3))};
     },
     1, {}, STAYS},
    {"a byte loaded with its sign, through two copies", [](X& f) {
         // The word store reads every bit, so the proof comes from the source: R1 is loaded
         // already extended, and the copies through R3 and R4 keep that value.
         return std::vector<ILNode*>{f.load(R1, R5, 1, true, ATTR_SIGNED_INT_1), X::copy(R3, R1), X::copy(R4, R3),
                                     X::sext(R2, R4, 1), f.store(R6, 4, R2)};
     },
     3, {}, COPIED},
    {"a halfword loaded with its sign, one register", [](X& f) {
         // Operand and destination are both R2, so no copy is needed and the statement goes.
         return std::vector<ILNode*>{f.load(R2, R5, 2, true, ATTR_SIGNED_INT_2), X::sext(R2, R2, 2), f.store(R6, 4, R2)};
     },
     1, {}, DELETED},
    {"a halfword of a byte load", [](X& f) {
         // A sign-loaded byte lies in -128..127 and would survive a halfword extension, but the
         // widths differ and the extension stays.
         return std::vector<ILNode*>{f.load(R1, R5, 1, true, ATTR_SIGNED_INT_1), X::sext(R2, R1, 2), f.store(R6, 4, R2)};
     },
     1, {}, STAYS},
    {"a halfword of a loaded 1000", [](X& f) {
         // 1000 is 0x3E8 with bit 15 clear, so extending its low half gives 1000 again.
         return std::vector<ILNode*>{X::load_const(R1, X::imm(1000)), X::sext(R2, R1, 2), f.store(R6, 4, R2)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra, &opt_lopt_sign_extend_removal_after_load_constant}, COPIED},
    {"a halfword of a loaded -5", [](X& f) {
         // -5 also extends to itself, yet the extension stays; the positive constant above is the
         // one that is taken.
         return std::vector<ILNode*>{X::load_const(R1, X::imm(-5)), X::sext(R2, R1, 2), f.store(R6, 4, R2)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra, &opt_lopt_sign_extend_removal_after_load_constant}, STAYS},
    {"a byte zero extension of a byte zero extension", [](X& f) {
         // After the first extension R1 is at most 0xFF, so the second changes nothing. The store
         // of R1 gives the first another reader.
         return std::vector<ILNode*>{X::zext(R1, R4), X::zext(R2, R1), f.store(R6, 4, R2), f.store(R6, 4, R1)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra}, COPIED},
    {"a byte zero extension of a halfword zero extension", [](X& f) {
         // R1 may hold 16 bits here: 0x1234 would become 0x34, so the second extension does work.
         return std::vector<ILNode*>{X::zext(R1, R4, 16, 16), X::zext(R2, R1), f.store(R6, 4, R2), f.store(R6, 4, R1)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra}, STAYS},
    /* the zero-extension removal deletes the first by its uses: made a
     * copy, the second would keep it */
    {"a byte zero extension of one that only it reads", [](X& f) {
         return std::vector<ILNode*>{X::zext(R1, R4), X::zext(R2, R1), f.store(R6, 4, R2)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra, &opt_lopt_zero_extend_removal_after_gra}, STAYS},
    {"a byte zero extension in one register of one that only it reads", [](X& f) {
         // With one register the second is deleted outright, so no copy is left to keep the first
         // alive.
         return std::vector<ILNode*>{X::zext(R1, R4), X::zext(R1, R1), f.store(R6, 4, R1)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra, &opt_lopt_zero_extend_removal_after_gra}, DELETED},
    {"a byte zero extension of one that two extensions read", [](X& f) {
         // R1 has two readers here, unlike in the case where just one extension reads it, and the
         // extension asked about becomes a copy.
         return std::vector<ILNode*>{X::zext(R1, R4), X::zext(R2, R1), X::zext(R3, R1), f.store(R6, 4, R2),
                                     f.store(R6, 4, R3)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra, &opt_lopt_zero_extend_removal_after_gra}, COPIED},
    {"a bit-field is no extension of the low bits", [](X& f) {
         return std::vector<ILNode*>{X::zext(R1, R4, 8, 8), X::zext(R2, R1, 20, 8), f.store(R6, 4, R2),
                                     f.store(R6, 4, R1)};
     },
     1, {&opt_lopt_sign_extend_removal_ext_after_gra}, STAYS},
    {"a sign-extending byte extract stored as a byte", [](X& f) {
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::extract(R2, R1, 8, true),
                                     f.store(R5, 1, R2)};
     },
     1, {}, COPIED},
    {"a sign-extending halfword extract in one register stored as a halfword", [](X& f) {
         // The halfword store reads the 16 bits that the extract keeps, and R2 is both source and
         // destination.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R2, X::use(R4), X::use(R3)), X::extract(R2, R2, 16, true),
                                     f.store(R5, 2, R2)};
     },
     1, {}, DELETED},
    {"a sign-extending byte extract stored as a halfword", [](X& f) {
         // Bits 8 to 15 of the stored half come from the extract's sign, so it has to stay.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::extract(R2, R1, 8, true),
                                     f.store(R5, 2, R2)};
     },
     1, {}, STAYS},
    {"a byte extract without its sign", [](X& f) {
         // The same block as the sign-extending byte extract except for the sign flag. That alone
         // keeps the statement, although the byte store reads the same 8 bits.
         return std::vector<ILNode*>{X::op(IL_INT_ADD, R1, X::use(R4), X::use(R3)), X::extract(R2, R1, 8, false),
                                     f.store(R5, 1, R2)};
     },
     1, {}, STAYS},
    {"a sign-extending byte extract of a byte loaded with its sign", [](X& f) {
         // The word store reads every bit; the extract goes because the load already extended the
         // byte.
         return std::vector<ILNode*>{f.load(R1, R5, 1, true, ATTR_SIGNED_INT_1), X::extract(R2, R1, 8, true),
                                     f.store(R6, 4, R2)};
     },
     1, {}, COPIED},
};

struct SignRemoval : ExtensionLil, ::testing::WithParamInterface<SignCase> {};

TEST_P(SignRemoval, AnExtensionGoesOnlyWhereNoBitItChangesIsRead)
{
    const SignCase& c = GetParam();
    std::vector<ILNode*> stmts = c.build(*this);
    // The node is remembered before the pass, so that it can be looked for by address afterwards.
    ILNode* s = stmts[c.ext];
    const int32_t kind = source_kind(s);
    run(stmts);
    // The settings are held in a vector so that they last until the test ends. A local inside the
    // loop would be destroyed before the pass runs.
    std::vector<std::unique_ptr<OptionSetting>> on;
    for (int32_t* o : c.options)
        on.push_back(std::make_unique<OptionSetting>(o, 1));
    SignExtendRemoval();
    // A list element holds its statement as operand 1. Matching by address means that a different
    // statement of equal shape does not count as the extension.
    bool present = false;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        present = present || IL_Op(h, 1) == s;
    // Presence is tested first, so the source of a removed statement is not read.
    EXPECT_EQ(!present ? DELETED : source_kind(s) == IL_INT_COPY ? COPIED : STAYS, c.outcome);
    // STAYS above means no more than "present and not a copy". This check also rejects an
    // extension rewritten into some other operation.
    if (present && c.outcome == STAYS) {
        EXPECT_EQ(source_kind(s), kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignRemoval, ::testing::ValuesIn(sign_cases),
                         [](const ::testing::TestParamInfo<SignCase>& i) {
                             std::string n;
                             // Test names may hold letters, digits and underscores, so the "-" in
                             // "-5" becomes "_". Two case names that differ in punctuation alone
                             // would collide. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

/* With lopt,sign_extend_removal_maintenance_dependence a deleted extension
 * hands its dependences over instead of asking for a new analysis: the
 * store reads the definition that reached the extension, and the Objects are
 * not marked for re-analysis.  By the use side (a halfword loaded with its
 * sign) and by the source side (a byte zero extension of one). */
struct CarriedCase {
    const char* name;
    std::vector<ILNode*> (*build)(ExtensionLil&);
    // Switches on the option that the zero-extension case needs.
    bool by_source;
};

// Both builders must keep the order definition, extension, store, since the test picks statements
// 0 and 2 by index. Everything passes through R2, so the extension is deleted and does not turn
// into a copy.
const CarriedCase carried_cases[] = {
    {"by the use side", [](X& f) {
         return std::vector<ILNode*>{f.load(R2, R5, 2, true, ATTR_SIGNED_INT_2), X::sext(R2, R2, 2),
                                     f.store(R6, 4, R2)};
     },
     false},
    {"by the source side", [](X& f) {
         return std::vector<ILNode*>{X::zext(R2, R4), X::zext(R2, R2), f.store(R6, 4, R2)};
     },
     true},
};

struct CarriedDependences : ExtensionLil, ::testing::WithParamInterface<CarriedCase> {};

TEST_P(CarriedDependences, TheStoreReadsTheDefinitionBeforeTheExtension)
{
    const CarriedCase& c = GetParam();
    std::vector<ILNode*> stmts = c.build(*this);
    run(stmts);
    OptionSetting keep(&opt_lopt_sign_extend_removal_maintenance_dependence, 1);
    OptionSetting source(&opt_lopt_sign_extend_removal_ext_after_gra, c.by_source ? 1 : 0);
    SignExtendRemoval();
    size_t n = 0;
    for (ILNode* h = IL_ListFirst(block('A')->Stmt); h; h = IL_NextElement(h))
        ++n;
    // Three statements were built and the return makes four; with the extension gone, three
    // remain.
    ASSERT_EQ(n, stmts.size()); /* the extension went, the return came */
    ILNode* def = IL_Op(stmts[0], 1);
    // Operand 2 of the store is its source, the read of R2 that the extension used to feed.
    ILNode* read = IL_Op(stmts[2], 2);
    // This has to be checked before the re-analysis below, which would hide whether the pass
    // itself had marked the Object.
    EXPECT_FALSE(Obj_Is(RP(read)->Object, OF_IsInvalid));
    ILNode* reaching = nullptr;
    ASSERT_TRUE(Get_Flow_Dep_Chain(read, &reaching));
    EXPECT_EQ(reaching, def);
    /* a new analysis finds the same */
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    // Cleared so that the second comparison cannot pass on the first answer.
    reaching = nullptr;
    ASSERT_TRUE(Get_Flow_Dep_Chain(read, &reaching));
    EXPECT_EQ(reaching, def);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarriedDependences, ::testing::ValuesIn(carried_cases),
                         [](const ::testing::TestParamInfo<CarriedCase>& i) {
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 n += isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

} // namespace
