/*
 * Loop records and the directives of a loop's header.
 *
 * A Loop is made zero-filled with the optimizers' empty per-loop records.  When
 * the loop tree finds a header, the information statements at the head of the
 * block give the loop its statement number, ID number and per-loop option texts
 * (parsed by the optimize-option parser), and its PRAGMA statements fill the
 * pseudo-vector and parallel directive records; the statements read are removed.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

Loop* CflowNewLoop(void)
{
    // The zero fill carries meaning: the tree links start as none, PvResult starts as
    // LOOP_PV_NONE, and the option and directive pointers stay null until a reader or
    // Create_Dummy_Loop sets them. The writers test those pointers and skip a record that was not
    // made.
    auto* l = static_cast<Loop*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(Loop)));
    l->ExtendedLoopHopt = AllocSectionMemZero(CflowLoopMemSection, CFLOW_EXTENDED_LOOP_HOPT_BYTES);
    l->ExtendedLoopMopt = AllocSectionMemZero(CflowLoopMemSection, 32);
    l->ExtendedLoopLopt = AllocSectionMemZero(CflowLoopMemSection, 32);
    l->ParallelInfo = AllocSectionMemZero(CflowLoopMemSection, CFLOW_PARALLEL_INFO_BYTES);
    l->LowLevelLoopInfo_ = CflowNewLowLevelLoopInfo(CflowLoopMemSection);
    return l;
}

Loop* Create_Dummy_Loop(Loop* parent)
{
    Loop* l = CflowNewLoop();
    // A fresh loop has no children, so it starts as innermost; the mark is cleared on a parent
    // when a child is hung below it.
    l->LoopFlags |= LOOP_IS_DUMMY_LOOP | LOOP_IS_INNER_MOST_LOOP;
    l->LoopOptimizeOptions_ =
        static_cast<LoopOptimizeOptions*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(LoopOptimizeOptions)));
    // Without a parent the loop stays detached, with no scope and nest level 0.
    if (!parent)
        return l;
    l->ContainingScope = parent->ContainingScope;
    l->ParentLoop = parent;
    l->NestLevelInScope = parent->NestLevelInScope + 1;
    if (Loop* last = parent->LastChildLoop) {
        last->NextLoop = l;
        l->PreviousLoop = last;
    } else
        parent->FirstChildLoop = l;
    parent->LastChildLoop = l;
    // The parent now has a child and so cannot be innermost; Delete_Dummy_Loop sets the mark again
    // once the last child is gone.
    parent->LoopFlags &= ~LOOP_IS_INNER_MOST_LOOP;
    return l;
}

void Delete_Dummy_Loop(Loop* loop)
{
    // Only unlinks the record, its memory stays in the section. A null loop or one without a
    // parent is left alone, so a second call on the same loop does nothing.
    Loop* parent = loop ? loop->ParentLoop : nullptr;
    if (!parent)
        return;
    // The neighbours are joined around the loop, and the parent's first and last pointers move
    // when the loop is at an end. With children A, B, C, deleting C makes B's next link null and
    // LastChildLoop B; deleting the sole child leaves both parent pointers null.
    if (loop->PreviousLoop)
        loop->PreviousLoop->NextLoop = loop->NextLoop;
    else
        parent->FirstChildLoop = loop->NextLoop;
    if (loop->NextLoop)
        loop->NextLoop->PreviousLoop = loop->PreviousLoop;
    else
        parent->LastChildLoop = loop->PreviousLoop;
    if (!parent->FirstChildLoop)
        parent->LoopFlags |= LOOP_IS_INNER_MOST_LOOP;
    // Must come last, because the relinking above still reads these links.
    loop->ParentLoop = loop->PreviousLoop = loop->NextLoop = nullptr;
}

int32_t CflowNumOfExitEdges(const Loop* l)
{
    int32_t n = 0;
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        ++n;
    return n;
}

namespace {

/* The text of a string constant: its bytes up to its size or a zero byte. */
std::string csym_text(const Csym* c)
{
    // A missing constant gives an empty text, so callers that must tell the two apart have to test
    // the pointer first.
    if (!c)
        return {};
    const char* p = reinterpret_cast<const char*>(c->ConstValue);
    size_t n = 0;
    // The size is tested before the byte, so a text without a zero byte is not read past its end.
    // Four bytes "vec" plus zero give the three characters "vec", the same as three bytes without
    // the zero.
    while (n < (size_t)c->ByteSize && p[n])
        ++n;
    return std::string(p, n);
}

/* A SPLIT directive's text begins with the word, in any letter case; what
 * follows is read by loop distribution. */
bool names_split_lines(const std::string& text)
{
    static const char word[] = "split";
    if (text.size() < 5)
        return false;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF. Only the first five characters count: "SPLIT@:10,20" matches, while an option text
    // such as "-Osplit=1" fails at its first character.
    for (size_t k = 0; k < 5; ++k)
        if (std::tolower((unsigned char)text[k]) != word[k])
            return false;
    return true;
}

// Extracts header bits 11 to 14 as a signed four-bit number: the left shift moves bit 14 to the
// sign position and the right shift brings the field down. A field of 3 gives 3, and 15 gives -1.
// Bit 15, the DO label mark, lies outside the field.
int32_t info_subkind(const ILNode* n) { return (int32_t)(IL_Header(n) << 17) >> 28; }

HashTable* set_of(HashTable** cell)
{
    // The table is made only when a first member is about to go in, so a null cell means that
    // nothing was inserted, which is what the writers test.
    if (!*cell)
        *cell = HashCreate(10, CflowLoopMemSection);
    return *cell;
}

/* The symbol an argument names: an ID's symbol, none for other arguments.  Once
 * the data flow has registered the pragma's references, the ID is a reference node
 * whose symbol is that of its Object. */
HashWord argument_symbol(ILNode* arg)
{
    if (!arg)
        return 0;
    if (IL_Kind(arg) == IL_ID)
        return (HashWord)IL_Word(arg, IL_WORD_SYMBOL);
    if (IL_Kind(arg) == IL_OPT_ID) {
        const RefPoint* r = RP(arg);
        return r && r->Object ? (HashWord)r->Object->Symbol : 0;
    }
    return 0;
}

/* Each argument's symbol into the set, or allsymbol without arguments. */
void symbols_or_all(const ILNode* pragma, HashTable** set, int32_t* all)
{
    // A directive without arguments sets the flag; one with arguments leaves the flag as it was.
    // Repeated directives therefore accumulate, and a loop can have both the flag and a set.
    ILNode* first = IL_ListFirst(pragma);
    if (!first) {
        *all = 1;
        return;
    }
    // Arguments that name no symbol are skipped. Key and value are both the symbol, which
    // for_each_member insists on when the set is written back.
    for (ILNode* a = first; a; a = IL_NextElement(a))
        if (HashWord s = argument_symbol(a))
            HashInsert(set_of(set), s, s);
}

/* A parallel directive's argument as the directive keeps it: a copy in which
 * every optimizer leaf is its plain leaf again, with the same type and symbol,
 * and the reference operand of a call or an access is left out, so the record
 * holds no reference of the data flow. */
ILNode* normalized_copy(const ILNode* n)
{
    const int32_t kind = IL_Kind(n);
    if (IL_IsOptimizerKind(kind)) {
        // IL_REG is the result for the optimizer leaves that the switch does not list.
        int32_t plain = IL_REG;
        switch (kind) {
        case IL_OPT_ID: plain = IL_ID; break;
        case IL_OPT_TEMP: plain = IL_TEMP; break;
        case IL_LIL_OPT_ID: plain = IL_LIL_ID; break;
        case IL_LIL_OPT_TEMP: plain = IL_LIL_TEMP; break;
        default: break;
        }
        ILNode* c = IL_NewNode(plain);
        Copy_RefPoint_Info_Of_Node(c, const_cast<ILNode*>(n));
        return c;
    }
    ILNode* c = IL_CopyNode(n);
    const bool drops_reference = kind == IL_CALL || kind == IL_INDIRECT || kind == IL_LIB_CALL ||
                                 kind == IL_MEMBER || kind == IL_SUBSCRIPT_INDEX;
    // Copies recursively, so leaves deep inside an argument are normalized too. Returning null for
    // operand 3 leaves that operand empty in the copy.
    IL_CopyChildren(n, c, [&](const ILNode* child, int operand) {
        return operand == 3 && drops_reference ? nullptr : normalized_copy(child);
    });
    return c;
}

/* The first argument into an expression field, replacing the one before. */
void store_expression(ILNode** field, const ILNode* pragma)
{
    const ILNode* a = IL_ListFirst(pragma);
    // A directive without an argument keeps the expression already stored.
    if (!a)
        return;
    // The record owns its tree, since a private copy was stored, so the old one can be freed
    // before it is replaced.
    if (*field)
        IL_FreeTree(*field);
    *field = normalized_copy(a);
}

/* Every argument appended to a list field, made on first use. */
void append_arguments(ILNode** list, const ILNode* pragma)
{
    for (const ILNode* a = IL_ListFirst(pragma); a; a = IL_NextElement(a)) {
        // The IL_PRAGMA node serves only as the list's holder here. Unlike store_expression, a
        // repeated directive adds to the earlier arguments instead of replacing them.
        if (!*list)
            *list = IL_NewNode(IL_PRAGMA);
        IL_ListAppend(*list, normalized_copy(a));
    }
}

// Gives the low word of the first argument as a signed number, or 0 when the argument is missing
// or not a constant. Callers cannot tell a written 0 from a missing value.
int32_t first_argument_value(const ILNode* pragma)
{
    ILNode* a = IL_ListFirst(pragma);
    if (!a || (IL_Kind(a) != IL_CONST && IL_Kind(a) != IL_LIL_CONST))
        return 0;
    return (int32_t)Csym_Low(IL_WordPtr<Csym>(a, IL_WORD_SYMBOL));
}

} // namespace

const char* Cflow_PragmaKeyword(const ILNode* pragma)
{
    // One buffer serves all calls, so the returned pointer holds only until the next call with a
    // keyword; a caller that needs the text longer must copy it.
    static std::string text;
    const Csym* c = IL_WordPtr<Csym>(pragma, 2);
    if (!c)
        return nullptr;
    text = csym_text(c);
    return text.c_str();
}

PseudoVecDirective* CflowNewPseudoVecDirective(void)
{
    auto* p = static_cast<PseudoVecDirective*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(PseudoVecDirective)));
    // Starting from the command line's settings lets a later "nospeculative" or "nopvshort" see
    // that it turns off something that was on, and record this as an override.
    p->Speculative = opt_Opt_vec_speculative;
    p->PvShort = opt_Opt_vec_short;
    // 9999 here and -1 in PvFunc mean "not given"; CflowWriteLoopDirectives compares with the same
    // two values, so they must change together.
    p->MsLatency = 9999;
    p->PvFunc = -1;
    p->LOOP = 0;
    return p;
}

void CflowReadLoopOptions(Loop* loop, BBlock* header, MemSection* work)
{
    auto* o = static_cast<LoopOptimizeOptions*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(LoopOptimizeOptions)));
    loop->LoopOptimizeOptions_ = o;
    std::string joined, last;
    bool any_text = false;
    // The list head is fetched afresh on each round because the body deletes the statement just
    // read. Reading ends at the first statement that is not an IL_INFO_LIST, so information
    // statements behind another statement are not seen.
    while (header->Stmt && IL_ListFirst(header->Stmt)) {
        ILNode* head = IL_ListFirst(header->Stmt);
        ILNode* s = IL_Op(head, 1);
        if (!s || IL_Kind(s) != IL_INFO_LIST)
            break;
        if (IL_Header(s) & (1u << 15))
            loop->LoopFlags |= LOOP_HAS_DO_LABEL;
        const int32_t sub = info_subkind(s);
        // For sub-kind 0 the constant's type decides the meaning: signed is the statement number,
        // unsigned the ID number, and other types are option text. CflowWriteLoopOptions relies on
        // this when it writes both numbers.
        if (sub == 0) {
            const Csym* c = IL_WordPtr<Csym>(s, 2);
            const int32_t code = c ? Csym_AttrCode(c) : -1;
            if (code == ATTR_SIGNED_INT_4)
                loop->StatementNum = (int32_t)Csym_Low(c);
            else if (code == ATTR_UNSIGNED_INT_4)
                loop->IdNumber = Csym_Low(c);
            else if (c) {
                last = csym_text(c);
                // The text is kept for loop distribution and still joins the text for the option
                // parser.
                if (names_split_lines(last)) {
                    char* keep = static_cast<char*>(AllocSectionMem(CflowLoopMemSection, (int32_t)last.size() + 1));
                    std::memcpy(keep, last.c_str(), last.size() + 1);
                    loop->SplitDirectiveText = keep;
                }
                // Texts are joined with one blank, so "-Ounroll=4" and "-Ofuse=TRUE" reach the
                // parser as "-Ounroll=4 -Ofuse=TRUE".
                if (any_text)
                    joined += ' ';
                joined += last;
                any_text = true;
            }
        } else if (sub >= 1 && sub <= 3) {
            const HashWord member = (HashWord)IL_Word(s, 2);
            HashInsert(set_of(&o->option_set[sub - 1]), member, member);
        }
        // Runs for unrecognized sub-kinds and missing constants too; without it the loop would
        // meet the same head again and never end.
        BBlock_DeleteStmt(s, 1);
    }
    // Eighteen pairs of value and given word, in the order of the cells table below. The words are
    // intptr_t because one of them carries a pointer.
    intptr_t r[36] = {};
    char* text = nullptr;
    if (any_text) {
        // The joined text goes into the caller's work section when there is one, and into the loop
        // section otherwise. Without option texts the parser is still called, with a null pointer.
        text = static_cast<char*>(AllocSectionMem(work ? work : CflowLoopMemSection, (int32_t)joined.size() + 1));
        std::memcpy(text, joined.c_str(), joined.size() + 1);
    }
    /* The option parser answers non-zero when the text gave options values. */
    const int32_t taken = CmdLine_ParseOptimizeOptions(r, text);
    LoopOption* cells[] = {&o->approx,  &o->disbracket, &o->divmove,  &o->expand,  &o->expmove, &o->distribute,
                           &o->fuse,    &o->interchange, nullptr,     &o->libcall, &o->prefetch, &o->reroll,
                           &o->split,   &o->num_of_split, &o->unroll, &o->loop_min, &o->loop_max, &o->listvec};
    // Option i takes r[2i] and r[2i + 1]; unroll, at index 14, reads r[28] and r[29]. Index 8 is
    // null because its value is the pattern pointer, taken from r[16] after the loop.
    for (int i = 0; i < 18; ++i)
        if (cells[i]) {
            cells[i]->value = (int32_t)r[2 * i];
            cells[i]->given = (int32_t)r[2 * i + 1];
        }
    o->interchange_pattern = reinterpret_cast<const char*>(r[16]);
    // Only the last text is kept, not the joined one, and only when the parser reported that it
    // took values. After the texts "A" and "B" the parser sees "A B" and BackOptionStrings becomes
    // "B".
    if (any_text && taken) {
        char* keep = static_cast<char*>(AllocSectionMem(CflowLoopMemSection, (int32_t)last.size() + 1));
        std::memcpy(keep, last.c_str(), last.size() + 1);
        loop->BackOptionStrings = keep;
    }
}

void CflowReadPseudoVecDirective(PseudoVecDirective* p, ILNode* pragma, const char* keyword)
{
    static const char* const keywords[] = {"novec",   "indep",  "vec",      "speculative", "nospeculative", "loop",
                                           "mslatency", "pvfunc", "nopvfunc", "pvmerge",    "nopvmerge",     "pvshort",
                                           "nopvshort", "preload", "nopreload", "prefetch", "noprefetch"};
    // The index in the keyword table is the case label below, so a new keyword belongs at the end
    // of the table, with the loop bound raised. The comparison is case-sensitive, and an unknown
    // keyword leaves -1 and changes nothing.
    int k = -1;
    for (int i = 0; i < 17; ++i)
        if (!std::strcmp(keyword, keywords[i]))
            k = i;
    switch (k) {
    case 0: p->Novec = 1; break;
    case 1: symbols_or_all(pragma, &p->IndepSpecified, &p->IndepAllSymbol); break;
    case 2:
        p->Vec = 1;
        for (ILNode* a = IL_ListFirst(pragma); a; a = IL_NextElement(a)) {
            // An argument that is not a constant becomes an empty word and so ends in the same
            // error as an unknown sub-option. Without arguments only Vec is set.
            const std::string w = IL_Kind(a) == IL_CONST ? csym_text(IL_WordPtr<Csym>(a, IL_WORD_SYMBOL)) : "";
            if (w == "equiv") p->VecEquiv = 1;
            else if (w == "list") p->VecList = 1;
            else if (w == "data") p->VecData = 1;
            else if (w == "ovlap") p->VecOvlap = 1;
            else CFLOW_ERROR("vecのサブオプションが不正");
        }
        break;
    case 3: p->Speculative = 1; p->NoSpeculativeOverride = 0; break;
    // The override must be worked out before Speculative is cleared. With Speculative at 1 the
    // result is override 1 and Speculative 0, which is written back as "nospeculative"; starting
    // from 0, neither is set.
    case 4: p->NoSpeculativeOverride = p->Speculative == 1; p->Speculative = 0; break;
    case 5: p->LOOP = first_argument_value(pragma); break;
    case 6: p->MsLatency = first_argument_value(pragma); break;
    case 7: p->PvFunc = first_argument_value(pragma); break;
    case 8: p->NoPvFuncOverride = p->PvFunc == 1; p->PvFunc = 0; break;
    case 9: p->PvMerge = 1; p->NoPvMergeOverride = 0; break;
    // The override is set only if the function option was on, so it too is computed before PvFunc
    // is overwritten.
    case 10: p->NoPvMergeOverride = opt_Opt_vec_merge != 0; p->PvMerge = 0; break;
    case 11: p->PvShort = 1; p->NoPvShortOverride = 0; break;
    // Compares with the command line option, not with the record, because a new record starts
    // PvMerge at zero instead of copying the option.
    case 12: p->NoPvShortOverride = p->PvShort == 1; p->PvShort = 0; break;
    case 13: symbols_or_all(pragma, &p->PreloadSpecified, &p->PreloadAllSymbol); break;
    case 14: symbols_or_all(pragma, &p->NoPreloadSpecified, &p->NoPreloadAllSymbol); break;
    case 15: symbols_or_all(pragma, &p->PrefetchSpecified, &p->PrefetchAllSymbol); break;
    case 16: symbols_or_all(pragma, &p->NoPrefetchSpecified, &p->NoPrefetchAllSymbol); break;
    default: break;
    }
}

void CflowReadParallelDirective(ParallelDirective* p, ILNode* pragma, const char* keyword, Loop*)
{
    // Works on a lower-case copy, so keywords match in any letter case and the caller's text stays
    // unchanged.
    std::string k(keyword);
    for (char& c : k)
        c = (char)std::tolower((unsigned char)c);
    // The three tables run in step: entry i of the words selects entry i of the sets and of the
    // flags.
    HashTable** sets[] = {&p->InitSet, &p->NoInitSet, &p->LasfvSet, &p->NofvalSet};
    int32_t* alls[] = {&p->InitAllSymbol, &p->NoInitAllSymbol, &p->LasfvAllSymbol, &p->NofvalAllSymbol};
    static const char* const with_all[] = {"init", "noinit", "lasfv", "nofval"};
    for (int i = 0; i < 4; ++i)
        if (k == with_all[i]) {
            symbols_or_all(pragma, sets[i], alls[i]);
            return;
        }
    if (k == "indep") {
        symbols_or_all(pragma, &p->IndepSet, &p->IndepAllSymbol);
        return;
    }
    // These keywords have no form for all symbols, so one without arguments records nothing. The
    // table is in step with plain_words.
    HashTable** plain[] = {&p->Psum, &p->Prod, &p->Min, &p->Max, &p->All, &p->Any, &p->Tlocal, &p->Notlocal};
    static const char* const plain_words[] = {"psum", "prod", "min", "max", "all", "any", "tlocal", "notlocal"};
    for (int i = 0; i < 8; ++i)
        if (k == plain_words[i]) {
            for (ILNode* a = IL_ListFirst(pragma); a; a = IL_NextElement(a))
                if (HashWord s = argument_symbol(a))
                    HashInsert(set_of(plain[i]), s, s);
            return;
        }
    // The remaining keywords set single fields, where the last directive wins, except that "prind"
    // and "loopdiv" collect. Barrier positions are 1 for both ends, 2 for entry and 3 for exit. An
    // unknown keyword is ignored.
    if (k == "prind") append_arguments(&p->PrindList, pragma);
    else if (k == "loopdiv") append_arguments(&p->LoopdivList, pragma);
    else if (k == "condition") store_expression(&p->Condition, pragma);
    else if (k == "coalescing") store_expression(&p->Coalescing, pragma);
    else if (k == "loop") store_expression(&p->LoopExpression, pragma);
    else if (k == "parallel") p->ParallelDirectiveType = 2;
    else if (k == "noparallel") p->ParallelDirectiveType = 1;
    else if (k == "cyclic") {
        // Set before the argument is looked at, so "cyclic" without an expression still selects
        // this schedule.
        p->IterationScheduleType = 1;
        store_expression(&p->CyclicExpression, pragma);
    }
    else if (k == "nobarrier_both") p->NoBarrierPosition = 1;
    else if (k == "nobarrier_entry") p->NoBarrierPosition = 2;
    else if (k == "nobarrier_exit") p->NoBarrierPosition = 3;
    else if (k == "barrier_both") p->BarrierPosition = 1;
    else if (k == "barrier_entry") p->BarrierPosition = 2;
    else if (k == "barrier_exit") p->BarrierPosition = 3;
}

int CflowHasParallelDirective(const BBlock* b)
{
    if (!b->Stmt)
        return 0;
    for (ILNode* h : IL_Stmts(b)) {
        const ILNode* s = IL_Op(h, 1);
        if (s && IL_Kind(s) == IL_PRAGMA && (IL_Header(s) & (1u << 10))) {
            const char* k = Cflow_PragmaKeyword(s);
            if (k && !std::strcmp(k, "parallel"))
                return 1;
        }
    }
    return 0;
}

/* --- writing a loop's directives back into a header ------------------------------ */

namespace {

Csym* string_const(const std::string& text)
{
    // The size includes the closing zero byte, which the copy below also brings along.
    Csym* c = Dict_NewCsym(ATTR_STRING, (int32_t)text.size() + 1);
    std::memcpy(c->ConstValue, text.c_str(), text.size() + 1);
    return c;
}

ILNode* const_node(Csym* c)
{
    ILNode* n = IL_NewNode(IL_CONST);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

ILNode* new_pragma(const char* keyword, bool parallel)
{
    ILNode* p = IL_NewNode(IL_PRAGMA);
    IL_SetWordPtr(p, 2, string_const(keyword));
    // Keywords such as "indep" and "loop" are written for both directive families, and this bit is
    // all that tells the two apart.
    if (parallel)
        IL_SetHeader(p, IL_Header(p) | (1u << 10));
    return p;
}

/* Every member of a set, which must be stored under itself. */
template <class F> void for_each_member(const HashTable* t, F f)
{
    if (!t)
        return;
    // Members come out in bucket order, so the order in which the directive named them is not
    // kept.
    for (uint32_t i = 0; i < t->bucket_count; ++i)
        for (const HashEntry* e = static_cast<const HashEntry*>(t->buckets[i]); e; e = e->next) {
            if (e->key != e->value)
                CFLOW_ERROR("ハッシュテーブルのデータがおかしい");
            f(e->key);
        }
}

void append_pragma(BBlock* h, const char* keyword, bool parallel, const HashTable* members = nullptr)
{
    ILNode* p = new_pragma(keyword, parallel);
    for_each_member(members, [&](HashWord symbol) {
        ILNode* id = IL_NewNode(IL_ID);
        IL_SetWord(id, IL_WORD_SYMBOL, symbol);
        IL_ListAppend(p, id);
    });
    BBlock_InsertStmt(nullptr, p, h, 0);
}

void append_value_pragma(BBlock* h, const char* keyword, int32_t value)
{
    ILNode* p = new_pragma(keyword, false);
    IL_ListAppend(p, const_node(Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value, 0)));
    BBlock_InsertStmt(nullptr, p, h, 0);
}

void front_info(BBlock* h, Csym* c, int32_t subkind, HashWord member)
{
    // Word 2 holds either the constant or the set member, and the sub-kind says which: 0 for a
    // constant, 1 to 3 for a member. Callers pass a null constant to store a member.
    ILNode* n = IL_NewNode(IL_INFO_LIST);
    if (c)
        IL_SetWordPtr(n, 2, c);
    else
        IL_SetWord(n, 2, member);
    IL_SetInfoKind(n, (uint32_t)subkind);
    BBlock_InsertStmt(nullptr, n, h, 1);
}

} // namespace

void CflowWriteLoopDirectives(Loop* loop, BBlock* h)
{
    if (!loop) CFLOW_ERROR("ループテーブルがNULLである");
    if (!h) CFLOW_ERROR("ループヘッダＢＢがNULLである");
    if (const PseudoVecDirective* p = loop->PseudoVecDirective_) {
        // Only settings that differ from their "not given" value are written, and the record
        // itself is not changed, so it can be written into several headers.
        if (p->Novec) append_pragma(h, "novec", false);
        if (p->IndepAllSymbol) append_pragma(h, "indep", false);
        if (p->IndepSpecified) append_pragma(h, "indep", false, p->IndepSpecified);
        if (p->Vec) {
            ILNode* v = new_pragma("vec", false);
            const struct {
                int32_t set;
                const char* word;
            } subs[] = {{p->VecEquiv, "equiv"}, {p->VecList, "list"}, {p->VecData, "data"}, {p->VecOvlap, "ovlap"}};
            for (const auto& s : subs)
                if (s.set)
                    IL_ListAppend(v, const_node(string_const(s.word)));
            BBlock_InsertStmt(nullptr, v, h, 0);
        }
        if (p->Speculative) append_pragma(h, "speculative", false);
        if (p->NoSpeculativeOverride) append_pragma(h, "nospeculative", false);
        // A value of 0 counts as not given here, unlike mslatency and pvfunc, whose 0 is written.
        if (p->LOOP) append_value_pragma(h, "loop", p->LOOP);
        if (p->MsLatency != 9999) append_value_pragma(h, "mslatency", p->MsLatency);
        if (p->PvFunc != -1) append_value_pragma(h, "pvfunc", p->PvFunc);
        if (p->NoPvFuncOverride) append_pragma(h, "nopvfunc", false);
        if (p->PvMerge) append_pragma(h, "pvmerge", false);
        if (p->NoPvMergeOverride) append_pragma(h, "nopvmerge", false);
        if (p->PvShort) append_pragma(h, "pvshort", false);
        if (p->NoPvShortOverride) append_pragma(h, "nopvshort", false);
        const struct {
            int32_t all;
            const HashTable* set;
            const char* word;
        } lists[] = {{p->PreloadAllSymbol, p->PreloadSpecified, "preload"},
                     {p->NoPreloadAllSymbol, p->NoPreloadSpecified, "nopreload"},
                     {p->PrefetchAllSymbol, p->PrefetchSpecified, "prefetch"},
                     {p->NoPrefetchAllSymbol, p->NoPrefetchSpecified, "noprefetch"}};
        for (const auto& l : lists) {
            if (l.all) append_pragma(h, l.word, false);
            if (l.set) append_pragma(h, l.word, false, l.set);
        }
    }
    // Of the parallel record, just the independence information and the loop expression are
    // written; the other fields stay in the record.
    if (const ParallelDirective* d = loop->ParallelDirective_) {
        if (d->IndepSet) append_pragma(h, "indep", true, d->IndepSet);
        if (d->IndepAllSymbol) append_pragma(h, "indep", true);
        if (d->LoopExpression) {
            ILNode* p = new_pragma("loop", true);
            // The block gets its own copy, because store_expression may later free the record's
            // tree.
            IL_ListAppend(p, IL_CopyTree(d->LoopExpression));
            BBlock_InsertStmt(nullptr, p, h, 0);
        }
    }
}

void CflowWriteLoopOptions(Loop* loop, BBlock* h)
{
    if (!loop) CFLOW_ERROR("ループテーブルがNULLである");
    if (!h) CFLOW_ERROR("ループヘッダＢＢがNULLである");
    if (const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_) {
        // Writes an option only if it was given, for example "-Ofuse=TRUE" for value 1; any other
        // value is written as FALSE.
        auto flag = [&](const LoopOption& v, const char* name) {
            if (v.given)
                front_info(h, string_const(std::string("-O") + name + (v.value == 1 ? "=TRUE" : "=FALSE")), 0, 0);
        };
        flag(o->approx, "approx");
        flag(o->disbracket, "disbracket");
        flag(o->divmove, "divmove");
        if (o->expand.given)
            front_info(h, string_const(o->expand.value == 1 ? "-Oexpand=1" : "-Oexpand=0"), 0, 0);
        flag(o->expmove, "expmove");
        flag(o->distribute, "distribute");
        flag(o->fuse, "fuse");
        if (o->interchange.given) {
            // A null pattern is spelled "NULL", since building a std::string from a null pointer
            // is undefined.
            const std::string pattern = o->interchange_pattern ? o->interchange_pattern : "NULL";
            front_info(h,
                       string_const(o->interchange.value == 1 ? "-Ointerchange=TRUE -Ointerchange_pattern=" + pattern
                                                              : "-Ointerchange=FALSE -Ointerchange_pattern=NULL"),
                       0, 0);
        }
        flag(o->libcall, "libcall");
        flag(o->prefetch, "prefetch");
        flag(o->reroll, "reroll");
        // The count alone decides here: given as 3 it writes "-Osplit=1 -Onum_of_split=3",
        // otherwise both options are written as 0.
        if (o->num_of_split.given)
            front_info(h, string_const("-Osplit=1 -Onum_of_split=" + std::to_string(o->num_of_split.value)), 0, 0);
        else
            front_info(h, string_const("-Osplit=0 -Onum_of_split=0"), 0, 0);
        if (o->unroll.given)
            front_info(h, string_const("-Ounroll=" + std::to_string(o->unroll.value)), 0, 0);
        // The two limits are tested by value, not by their given word; -1 suppresses the text.
        if (o->loop_min.value != -1)
            front_info(h, string_const("-Mloop_min=" + std::to_string(o->loop_min.value)), 0, 0);
        if (o->loop_max.value != -1)
            front_info(h, string_const("-Mloop_max=" + std::to_string(o->loop_max.value)), 0, 0);
        // Set k is written with sub-kind k + 1, which the reader turns back into index k.
        for (int k = 0; k < 3; ++k)
            for_each_member(o->option_set[k], [&](HashWord m) { front_info(h, nullptr, k + 1, m); });
        flag(o->listvec, "listvec");
    }
    // The statement number is written even when it is 0 or the loop has no option record. Its
    // signed type, against the unsigned type of the ID number, is how the reader tells the two
    // apart.
    front_info(h, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)loop->StatementNum, 0), 0, 0);
    if (loop->IdNumber)
        front_info(h, Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, loop->IdNumber, 0), 0, 0);
}
