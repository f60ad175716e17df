/*
 * The STF file (see stf.h).
 */
#include "Parallelize/stf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow_nest_walk.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "BackMain/source_position.h"
#include "cmn/path.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Parallelize/par_message.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_select.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "platform/mbcs.h"

using aflow_nest::for_each_block_of_nest;
using aflow_nest::for_each_loop_of_nest;

/* The results of one writing pass, kept until its records are written. */
struct Par_StfMessage {
    // Holds the bytes as they go to the file, already converted by store_text: at most 255 of them
    // and a closing zero.
    char text[256];
    int32_t message_class;
    Par_StfMessage* next;
};

// A node of a question tree. Each of the answers a and b may have a follow-up question, a
// directive to suggest and an end mark. Without a follow-up, an end mark of 0 lets the answer go
// on to the entry's next top-level question, while 1 stops there. Only top-level questions are
// chained through next; the others hang from the follow pointers.
struct Par_StfQuestion {
    char text[256];
    // File position of this question's record. place sets it for the whole pass before the first
    // question is written, because links point forward.
    int32_t offset;
    Par_StfQuestion* a_follow;
    char a_directive[256];
    int32_t a_end;
    Par_StfQuestion* b_follow;
    char b_directive[256];
    int32_t b_end;
    Par_StfQuestion* next;
};

// The results of one loop in one pass. It lives in stf.section and goes with it in end_pass; the
// Loop it points to is not owned.
struct Par_StfEntry {
    Loop* loop;
    // The identifier stays in the upper 16 bits and the lower 16 are cleared, so loop 3 is written
    // as 196608.
    int32_t loop_id;
    int32_t parallel_sub;
    int32_t vector_sub;
    uint32_t flags;
    Par_StfMessage* first_message;
    Par_StfMessage* last_message;
    Par_StfQuestion* first_question;
    Par_StfQuestion* last_question;
    Par_StfEntry* next;
};

namespace {

constexpr char kSource[] = "Parallelize/stf";

// ENTRY_DONE is written out as the done word of each message record. ENTRY_SETTLED stays in
// memory: it keeps the entry's questions out of the file, while its messages are still written.
enum : uint32_t { ENTRY_DONE = 0x1, ENTRY_SETTLED = 0x2 };

// The default values are the state between units, and Par_StfEndUnit goes back to them by
// assigning a fresh object. The entry list and the section mean something only between begin_pass
// and end_pass.
struct StfState {
    FILE* file = nullptr;
    // Start of this run's header, kept so that Par_StfEndUnit can come back and overwrite it in
    // place.
    long header_pos = 0;
    int32_t record_count = 0;
    // Runs on over the scopes of a unit, so two scopes do not share a number. It is raised before
    // use: the first loop gets 1, and 0 in the upper half of StfIdWord marks a loop without a
    // record.
    int32_t loop_id = 0;
    /* the unit's first scope has been seen (the file is open, or could not be) */
    bool unit_started = false;
    bool japanese = false;
    bool vector_pass = false;
    Par_StfEntry* first_entry = nullptr;
    Par_StfEntry* last_entry = nullptr;
    MemSection* section = nullptr;
};
StfState stf;

/* The first line-carrying statement of the loop's last block in depth-first
 * order; a block without one passes the search to the block before it. */
int32_t end_line(Loop* loop)
{
    std::vector<BBlock*> blocks;
    for_each_block_of_nest(loop, [&](BBlock* b) { blocks.push_back(b); });
    // Descending depth-first numbers put the last block first, whatever order the walk over the
    // nest delivers.
    std::sort(blocks.begin(), blocks.end(),
              [](const BBlock* a, const BBlock* b) { return CflowDFN_No(a) > CflowDFN_No(b); });
    for (BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b)) {
            const int32_t kind = IL_Kind(head);
            if (kind != IL_STMT_HEAD && kind != IL_LIL_STMT_HEAD)
                continue;
            if (const int32_t line = SourcePosition_LineOf(IL_Word32(head, IL_WORD_STMT_NO)))
                return line;
        }
    // No block had a line; the loop record then carries 0 as its end line.
    return 0;
}

} // namespace

// Called twice for a unit: on opening, with a count of 0, to reserve the place, and at the end
// with the final count. Both write the same 12 bytes, so the second call leaves the records behind
// the header untouched.
void Par_StfWriteHeader(void)
{
    Par_StfPutWord(stf.file, STF_KIND_HEADER);
    Par_StfPutWord(stf.file, 4);
    Par_StfPutWord(stf.file, stf.record_count);
}

void Par_StfOpen(void)
{
    char name[1024];
    Par_StfFileName(UnitSourceName, name, sizeof name);
    // This mode neither creates nor empties the file. An append mode would not do, because it
    // sends each write to the end and the header could not be rewritten.
    stf.file = std::fopen(name, "r+b");
    /* Without the file the tool has nothing to show, but the code the
     * compilation makes is unchanged: say so and go on. */
    if (!stf.file) {
        // stf.file stays null, and the later steps test it. unit_started stays set too, so the
        // next scopes do not try again and the message appears once for the unit.
        Back_PrintSjis(stderr, "STFファイルがオープンできない\n");
        return;
    }
    std::fseek(stf.file, 0, SEEK_END);
    stf.header_pos = std::ftell(stf.file);
}

// The file must be open. Clearing the pointer lets the tests of stf.file see that nothing more can
// be written.
void Par_StfClose(void)
{
    std::fclose(stf.file);
    stf.file = nullptr;
}

namespace {

void Par_StfWriteLoops(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    for_each_loop_of_nest(root, [](Loop* l) {
        // Dummy loops and loops without a source line get neither a record nor a number, and the
        // passes skip them later because their identifier is missing.
        if (Cflow_IsDummyLoop(l))
            return;
        const int32_t line = Hopt_LoopSourceLine(l);
        if (line == 0)
            return;
        ++stf.record_count;
        ++stf.loop_id;
        // The lower half is left 0 for the parallel sub-number, which Par_StfNewEntry fills in.
        // The third loop of a unit gets 0x30000.
        l->StfIdWord = (uint32_t)stf.loop_id << 16;
        Par_StfPutWord(stf.file, STF_KIND_LOOP);
        // Five words of four bytes follow: identifier, line, end line, nest depth and label.
        Par_StfPutWord(stf.file, 20);
        Par_StfPutWord(stf.file, (int32_t)l->StfIdWord);
        Par_StfPutWord(stf.file, line);
        Par_StfPutWord(stf.file, end_line(l));
        Par_StfPutWord(stf.file, Par_StfNestDepth(l));
        Par_StfPutWord(stf.file, l->DoLoopNumber);
    });
}


/* ---- the entries of a writing pass ---- */

void begin_pass(bool vector_pass)
{
    // Must be set before the first entry is made: the numbering of copies and the record kinds
    // depend on it.
    stf.vector_pass = vector_pass;
    stf.first_entry = stf.last_entry = nullptr;
    CreateMemSection(&stf.section, "&STF_MemSection");
}

// Frees the pass's entries, messages and questions in one go, so it has to follow write_pass. The
// pointers are cleared because what they pointed to is gone.
void end_pass(void)
{
    DeleteMemSection(stf.section);
    stf.section = nullptr;
    stf.first_entry = stf.last_entry = nullptr;
}

// Zeroed memory is the starting value: null links, empty texts, end marks of 0. Callers set just
// what differs. No constructor or destructor runs, so T has to be plain data.
template <typename T> T* new_record(void)
{
    return static_cast<T*>(AllocSectionMemZero(stf.section, (int32_t)sizeof(T)));
}

/* A text of the file: Shift-JIS when the texts are Japanese, cut to 255
 * bytes without splitting a double-byte character. */
void store_text(char (&out)[256], const std::string& utf8)
{
    // Converted before it is cut, because the limit counts the bytes of the file and not those of
    // the UTF-8 text.
    const std::string bytes = stf.japanese ? Plat_ToShiftJis(utf8) : utf8;
    size_t n = 0;
    while (n < bytes.size()) {
        const size_t width = stf.japanese && Plat_IsLeadByte((unsigned char)bytes[n]) ? 2 : 1;
        // With 254 bytes taken, a double-byte character would need 256, so the text ends at 254.
        // The second test drops a lead byte that ends the text without its partner.
        if (n + width > sizeof out - 1 || n + width > bytes.size())
            break;
        n += width;
    }
    std::memcpy(out, bytes.data(), n);
    out[n] = 0;
}

/* The catalogue text with each "%s" filled by the next argument. */
std::string fill(const char* format, std::initializer_list<const char*> args)
{
    std::string text;
    auto arg = args.begin();
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A null argument adds nothing but still uses up its "%s", so the arguments after it
            // keep their places: "%s%s" with null and "a" gives "a". A "%s" beyond the last
            // argument vanishes.
            if (arg != args.end() && *arg)
                text += *arg;
            if (arg != args.end())
                ++arg;
            // Steps over the '%'; the loop's own increment steps over the 's'.
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

Par_StfEntry* Par_StfNewEntry(Loop* loop)
{
    /* Copies of one source loop share its identifier; each copy's entry is
     * told apart by the number of entries made before it for the same loop. */
    const uint32_t word = loop->StfIdWord;
    int32_t k = 0;
    for (const Par_StfEntry* e = stf.first_entry; e; e = e->next) {
        const uint32_t other = e->loop->StfIdWord;
        // The parallelization pass counts copies of the same identifier. The vector pass compares
        // the whole word, so each parallel copy has a count of its own: two loops that both carry
        // 0x30001 get the vector sub-numbers 0 and 1 under parallel sub-number 1.
        if (stf.vector_pass ? other == word : (other >> 16) == (word >> 16))
            ++k;
    }
    auto* e = new_record<Par_StfEntry>();
    e->loop = loop;
    e->loop_id = (int32_t)(word & 0xffff0000u);
    if (stf.vector_pass) {
        e->parallel_sub = (int32_t)(word & 0xffffu);
        e->vector_sub = k;
    } else {
        e->parallel_sub = k;
        // Leaves the sub-number on the loop for the vector pass to read: the third copy of loop 5
        // becomes 0x50002. The count above is not disturbed, since this pass compares upper halves
        // only.
        loop->StfIdWord = (word & 0xffff0000u) | ((uint32_t)k & 0xffffu);
    }
    (stf.last_entry ? stf.last_entry->next : stf.first_entry) = e;
    stf.last_entry = e;
    return e;
}

void add_message_text(Par_StfEntry* e, const std::string& text, int32_t message_class)
{
    auto* m = new_record<Par_StfMessage>();
    store_text(m->text, text);
    m->message_class = message_class;
    (e->last_message ? e->last_message->next : e->first_message) = m;
    e->last_message = m;
}

// Takes the root of a tree that is not in a list yet. Follow-ups must not come here, or they would
// be placed and written twice.
void add_question(Par_StfEntry* e, Par_StfQuestion* q)
{
    (e->last_question ? e->last_question->next : e->first_question) = q;
    e->last_question = q;
}

/* ---- the parallelization pass ---- */

const DictSymbol* user_symbol(const ParVarInfo* v)
{
    const auto* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o ? o->Symbol : nullptr;
    // Null for a variable without object or symbol, and for one the compiler made; the passes read
    // null as a variable that has no name to show.
    return s && !Sym_Is(s, TI_IS_COMPILER_GENERATED) ? s : nullptr;
}

bool Par_StfIsArray(const ParVarInfo* v)
{
    const auto* o = static_cast<const Object*>(v->object);
    return o && o->Kind == OBJ_ARRAY;
}

/* Message 15 and 24 name the reduction; the others the variable. */
void add_message(Par_StfEntry* e, int32_t number, const ParVarInfo* v = nullptr)
{
    const char* name = v ? Par_ObjectName(user_symbol(v)) : nullptr;
    const char* word = nullptr;
    // Message 15 tells the reduction the variable is, message 24 the one it could become.
    if (v && number == 15)
        word = Par_VarTypeName(v->var_type);
    else if (v && number == 24)
        word = Par_VarTypeName(v->would_be_type);
    add_message_text(e, fill(Par_MessageText(number, stf.japanese), {word ? word : name}),
                     Par_StfMessageClass(number));
}

/* The word that names the variable's sort in a question, in the chosen
 * language. */
const char* Par_StfVariableWord(const ParVarInfo* v)
{
    if (Par_StfIsArray(v))
        return stf.japanese ? "配列" : "Array ";
    return stf.japanese ? "変数" : "Variable ";
}

/* "Variable name" or "Array name" in a question. */
std::string question_text(int32_t number, const ParVarInfo* v)
{
    // The word goes in first and the name second. Without a variable both are null and fill leaves
    // their places empty.
    const char* word = v ? Par_StfVariableWord(v) : nullptr;
    return fill(Par_QuestionText(number, stf.japanese), {word, v ? Par_ObjectName(user_symbol(v)) : nullptr});
}

std::string suggestion(int32_t number, const ParVarInfo* v)
{
    const char* name = v ? Par_ObjectName(user_symbol(v)) : nullptr;
    // Directive 25 takes two arguments, the reduction and then the name; the others take the name
    // alone.
    if (number == 25)
        return fill(Par_DirectiveText(number), {Par_VarTypeName(v ? v->would_be_type : 0), name});
    return fill(Par_DirectiveText(number), {name});
}

/* The question tree of kind q about the variable (none for q 1 and 2). */
Par_StfQuestion* build_question(int32_t q, const ParVarInfo* v)
{
    // Maps a question kind to its text. Kinds 7 and 8 ask with the same text and differ in the
    // directive they suggest, 24 or 25.
    static const int32_t text_of[] = {0, 1, 2, 3, 4, 5, 6, 7, 7};
    // Keeps q within the table; its entry 0 is not a valid kind either.
    if (q < 1 || q > 8)
        LogicalError(kSource, __LINE__, 1, "メッセージ番号がおかしい", nullptr);
    auto* r = new_record<Par_StfQuestion>();
    store_text(r->text, question_text(text_of[q], v));
    const bool array = v && Par_StfIsArray(v);
    switch (q) {
    case 1: store_text(r->a_directive, suggestion(1, v)); r->b_end = 1; break;
    case 2: r->a_end = 1; store_text(r->b_directive, suggestion(1, v)); break;
    // Kind 3 builds a tree of five nodes: 3, then 4, then 5, then two of kind 6. Each follow-up
    // has a higher number than its parent, so the recursion ends.
    case 3: r->a_follow = build_question(4, v); store_text(r->b_directive, suggestion(3, v)); break;
    case 4:
        store_text(r->a_directive, suggestion(array ? 5 : 4, v));
        r->a_follow = build_question(5, v);
        r->b_end = 1;
        break;
    case 5:
        store_text(r->a_directive, suggestion(array ? 8 : 7, v));
        // Two separate nodes, although they ask the same. One shared node would be placed twice,
        // and the second offset would replace the first.
        r->a_follow = build_question(6, v);
        r->b_follow = build_question(6, v);
        break;
    // Answer b gets neither directive nor end mark, so it goes on to the entry's next top-level
    // question if there is one.
    case 6: store_text(r->a_directive, suggestion(array ? 11 : 10, v)); break;
    case 7: store_text(r->a_directive, suggestion(24, v)); r->b_end = 1; break;
    case 8: store_text(r->a_directive, suggestion(25, v)); r->b_end = 1; break;
    }
    return r;
}

int32_t directive_type(const Loop* loop)
{
    return loop->ParallelDirective_ ? loop->ParallelDirective_->ParallelDirectiveType : 0;
}

void Par_StfParallelLoop(Loop* loop, const IntraParLoopInfo* r, const ParRegion* region)
{
    Par_StfEntry* e = Par_StfNewEntry(loop);
    e->flags |= ENTRY_DONE;
    // A loop outside any region gets message 16 and question 1; its division and variables are not
    // reported.
    if (!region) {
        add_message(e, 16);
        add_question(e, build_question(1, nullptr));
        return;
    }
    const bool distributed = (r->flags & IntraParLoopInfo::is_distributed) != 0;
    switch (r->division_type) {
    // For these two divisions message 2 takes the place of message 1 in a distributed loop; for
    // the other divisions it comes before their own message.
    case PAR_DIVISION_BLOCK: case PAR_DIVISION_CYCLIC: add_message(e, distributed ? 2 : 1); break;
    case PAR_DIVISION_COALESCED_CYCLIC: case PAR_DIVISION_COALESCED:
        if (distributed)
            add_message(e, 2);
        add_message(e, 8);
        break;
    case PAR_DIVISION_PIPELINE:
        if (distributed)
            add_message(e, 2);
        add_message(e, 9);
        break;
    default: LogicalError(kSource, __LINE__, 1, "分割タイプがおかしい", nullptr);
    }
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        if (!user_symbol(v))
            continue;
        if (v->var_type == PRIVATE || v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC) {
            // Messages 13 and 14 come on top of 12: a private variable that needs only its final
            // value gets 12 and 14.
            add_message(e, 12, v);
            if (v->flags & ParVarInfo::need_init_value)
                add_message(e, 13, v);
            if (v->flags & ParVarInfo::need_final_value)
                add_message(e, 14, v);
        } else if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN &&
                   !(v->flags & ParVarInfo::element_reduction)) {
            // The reductions are recognised as a range, so a type placed between REDUCTION_SUM and
            // REDUCTION_ABS_MIN would get this message too.
            add_message(e, 15, v);
        }
    }
}

// Chooses by two facts: whether the user gave a directive for the variable, and whether a would-be
// type was recorded for it. With neither, the dependence flags decide.
void serial_variable(const Loop* loop, Par_StfEntry* e, const ParVarInfo* v)
{
    const bool recorded = (v->would_be_flags & PAR_WOULD_BE_RECORDED) != 0;
    int32_t kind = 0;
    if (Par_FindVariableDirective(loop, user_symbol(v), &kind)) {
        if (kind == INDUCTION) {
            add_message(e, 30, v);
            // Settles the whole entry, not just this variable: questions already added for other
            // variables are dropped when the pass is written. The caller's loop goes on, so the
            // remaining variables still get their messages.
            e->flags |= ENTRY_SETTLED;
        } else if (recorded) {
            add_message(e, kind == PRIVATE ? 26 : 28, v);
            add_question(e, build_question(kind == PRIVATE ? 7 : 8, v));
        } else {
            add_message(e, kind == PRIVATE ? 27 : 29, v);
            e->flags |= ENTRY_SETTLED;
        }
    } else if (recorded) {
        const bool priv = v->would_be_type == PRIVATE;
        add_message(e, priv ? 25 : 24, v);
        add_question(e, build_question(priv ? 7 : 8, v));
    } else {
        const uint32_t both = ParVarInfo::has_carried_dep | ParVarInfo::has_certain_dep;
        // Both flags are needed. A carried dependence that is not certain gives message 23 and the
        // question tree 3 instead.
        if ((v->flags & both) == both) {
            add_message(e, 22, v);
            e->flags |= ENTRY_SETTLED;
        } else {
            add_message(e, 23, v);
            add_question(e, build_question(3, v));
        }
    }
}

void Par_StfSerialLoop(Loop* loop, const IntraParLoopInfo* r, const ParRegion* region)
{
    Par_StfEntry* e = Par_StfNewEntry(loop);
    // The directive explains the loop by itself, so neither the reasons nor the variables are
    // looked at.
    if (directive_type(loop) == 1 /* NOPARALLEL */) {
        add_message(e, 6);
        e->flags |= ENTRY_SETTLED;
        return;
    }
    add_message(e, region ? 4 : 3);
    if (r->flags & IntraParLoopInfo::no_parallel) {
        // The first reason that fits wins: a loop with no_effective and a side exit gets message
        // 16, not 19.
        if (r->flags & (IntraParLoopInfo::is_parallelizable | IntraParLoopInfo::no_effective)) {
            add_message(e, 16);
            add_question(e, build_question(1, nullptr));
        } else if (Par_HasSideExit(loop)) {
            add_message(e, 19);
            e->flags |= ENTRY_SETTLED;
        } else if (!(r->flags & IntraParLoopInfo::has_no_parallel_stmt)) {
            add_message(e, 18);
            e->flags |= ENTRY_SETTLED;
        } else {
            add_message(e, 21);
            /* only calls stand in the way: the user may know them harmless */
            if (r->stmt_kinds == PAR_STMT_CALL)
                add_question(e, build_question(2, nullptr));
            else
                e->flags |= ENTRY_SETTLED;
        }
    }
    // A reason that lies in the loop itself makes the questions about its variables pointless.
    if (e->flags & ENTRY_SETTLED)
        return;
    for (const ParVarInfo* v = r->variables; v; v = v->next)
        if (v->var_type == SERIAL && user_symbol(v))
            serial_variable(loop, e, v);
}

// Visits outer loops first and stops below a loop that is parallel, so the loops inside it get no
// entry in this pass. Serial loops, and loops without an identifier or loop information, are
// passed through to their children.
void Par_StfCollectParallel(Loop* loop)
{
    if (!Cflow_IsDummyLoop(loop) && (loop->StfIdWord >> 16) != 0) {
        if (const IntraParLoopInfo* r = Par_LoopInfo(loop)) {
            const ParRegion* region = loop->LoopHeader ? Par_RegionOfBlock(loop->LoopHeader) : nullptr;
            if (r->flags & IntraParLoopInfo::is_parallel) {
                Par_StfParallelLoop(loop, r, region);
                return;
            }
            Par_StfSerialLoop(loop, r, region);
        }
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Par_StfCollectParallel(c);
}

/* ---- the pseudo-vectorization pass ---- */

void collect_vector(Loop* loop)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        collect_vector(c);
    if (Cflow_IsDummyLoop(loop) || loop->FirstChildLoop || (loop->StfIdWord >> 16) == 0)
        return;
    // Made before the result is looked at, even if no message follows, so that every innermost
    // copy with an identifier counts for the vector sub-numbers.
    Par_StfEntry* e = Par_StfNewEntry(loop);
    auto message = [&](int32_t number, uint32_t flag) {
        add_message_text(e, Par_PvMessageText(number, stf.japanese), 0);
        e->flags |= flag;
    };
    if (loop->PvResult == LOOP_PV_NONE)
        return;
    if (loop->PvResult == LOOP_PV_VECTORIZED) {
        message(1, ENTRY_DONE);
        return;
    }
    switch (loop->PvReason) {
    case 1: case 2: message(1, ENTRY_DONE); break;
    case 3: case 9: case 10: case 11: message(6, ENTRY_SETTLED); break;
    case 4: case 5: case 6: case 7: case 8: {
        // No flag is set, so the entry stays open and the question below reaches the file.
        message(8, 0);
        auto* q = new_record<Par_StfQuestion>();
        store_text(q->text, Par_PvQuestionText(1, stf.japanese));
        store_text(q->a_directive, Par_PvDirectiveText(1));
        q->b_end = 1;
        add_question(e, q);
        break;
    }
    case 12: message(7, ENTRY_SETTLED); break;
    case 13: case 15: case 16: case 17: case 18: message(9, ENTRY_SETTLED); break;
    case 14: message(3, ENTRY_SETTLED); break;
    default: break;
    }
}

/* ---- writing a pass's records ---- */

void put_text(const char* text)
{
    const int32_t length = (int32_t)std::strlen(text) + 1;
    Par_StfPutWord(stf.file, length);
    std::fwrite(text, 1, (size_t)length, stf.file);
}

// An absent directive counts 0 bytes here; its length word is part of the record's fixed 40 bytes.
int32_t directive_bytes(const char* directive) { return directive[0] ? (int32_t)std::strlen(directive) + 1 : 0; }

int32_t question_bytes(const Par_StfQuestion* q)
{
    return (int32_t)std::strlen(q->text) + 1 + directive_bytes(q->a_directive) + directive_bytes(q->b_directive);
}

// Must visit the questions in the order of put_question and add exactly what that writes. The 40
// bytes are seven words from the kind to the b link and three length words. A text of 9 bytes and
// one directive of 5 add 10 and 6, so the next record starts 56 bytes later.
void place(Par_StfQuestion* q, int32_t* offset)
{
    if (!q)
        return;
    q->offset = *offset;
    *offset += 40 + question_bytes(q);
    place(q->a_follow, offset);
    place(q->b_follow, offset);
}

void put_directive(const char* directive, int32_t link, int32_t end)
{
    // Without a directive the length word tells two dead ends apart: 0 for an answer with an end
    // mark, -1 for one that has neither a link nor an end mark.
    if (directive[0])
        put_text(directive);
    else
        Par_StfPutWord(stf.file, link == 0 && !end ? -1 : 0);
}

int32_t link_of(const Par_StfQuestion* follow, int32_t end, const Par_StfQuestion* next_top)
{
    // A follow-up goes before the next top-level question. The offsets read here must already have
    // been set by place.
    if (follow)
        return follow->offset;
    return !end && next_top ? next_top->offset : 0;
}

// next_top goes down the tree unchanged, so an answer deep inside it can lead to the question
// after the whole tree.
void put_question(const Par_StfEntry* e, const Par_StfQuestion* q, const Par_StfQuestion* next_top, bool* first)
{
    if (!q)
        return;
    // The flag is shared by all the trees of an entry, so a single record of the entry gets the
    // pass's own kind.
    const int32_t kind = *first ? (stf.vector_pass ? STF_KIND_PV_QUESTION : STF_KIND_PAR_QUESTION) : STF_KIND_QUESTION;
    *first = false;
    const int32_t a_link = link_of(q->a_follow, q->a_end, next_top);
    const int32_t b_link = link_of(q->b_follow, q->b_end, next_top);
    Par_StfPutWord(stf.file, kind);
    // The 40 fixed bytes without the kind and length words.
    Par_StfPutWord(stf.file, 32 + question_bytes(q));
    Par_StfPutWord(stf.file, e->loop_id);
    Par_StfPutWord(stf.file, e->parallel_sub);
    Par_StfPutWord(stf.file, e->vector_sub);
    Par_StfPutWord(stf.file, a_link);
    Par_StfPutWord(stf.file, b_link);
    put_text(q->text);
    put_directive(q->a_directive, a_link, q->a_end);
    put_directive(q->b_directive, b_link, q->b_end);
    put_question(e, q->a_follow, next_top, first);
    put_question(e, q->b_follow, next_top, first);
}

// Messages come first, then all offsets are worked out, then the questions are written. An offset
// depends on everything before it, and a link can point to a record still to come.
void write_pass(void)
{
    for (const Par_StfEntry* e = stf.first_entry; e; e = e->next)
        for (const Par_StfMessage* m = e->first_message; m; m = m->next) {
            Par_StfPutWord(stf.file, stf.vector_pass ? STF_KIND_PV_MESSAGE : STF_KIND_PAR_MESSAGE);
            // Five words and the text's length word make 24 bytes; the text and its zero byte
            // follow.
            Par_StfPutWord(stf.file, 24 + (int32_t)std::strlen(m->text) + 1);
            Par_StfPutWord(stf.file, e->loop_id);
            Par_StfPutWord(stf.file, e->parallel_sub);
            Par_StfPutWord(stf.file, e->vector_sub);
            Par_StfPutWord(stf.file, (e->flags & ENTRY_DONE) ? 1 : 0);
            Par_StfPutWord(stf.file, m->message_class);
            put_text(m->text);
        }
    // The first question record starts here, so nothing else may be written between this call and
    // put_question.
    int32_t offset = (int32_t)std::ftell(stf.file);
    for (const Par_StfEntry* e = stf.first_entry; e; e = e->next)
        if (!(e->flags & ENTRY_SETTLED))
            for (Par_StfQuestion* q = e->first_question; q; q = q->next)
                place(q, &offset);
    for (const Par_StfEntry* e = stf.first_entry; e; e = e->next) {
        // Has to skip the same entries as the loop that places them, or the links would point
        // beside their records.
        if (e->flags & ENTRY_SETTLED)
            continue;
        bool first = true;
        for (const Par_StfQuestion* q = e->first_question; q; q = q->next)
            put_question(e, q, q->next, &first);
    }
    std::fflush(stf.file);
}

} // namespace

// Shifts fix the byte order whatever the machine's own is: 0x00030001 is written as 01 00 03 00,
// and -1 as four bytes ff.
void Par_StfPutWord(FILE* f, int32_t value)
{
    const uint32_t v = (uint32_t)value;
    const unsigned char bytes[4] = {(unsigned char)(v & 0xff), (unsigned char)((v >> 8) & 0xff),
                                    (unsigned char)((v >> 16) & 0xff), (unsigned char)((v >> 24) & 0xff)};
    std::fwrite(bytes, 1, sizeof bytes, f);
}

// The name has no directory, so the file is looked for in the current directory. A name that does
// not fit is cut to size, closing zero included.
void Par_StfFileName(const char* source, char* out, size_t size)
{
    std::snprintf(out, size, "%s.stf", source ? Path_BaseName(source) : "");
}

int32_t Par_StfNestDepth(const Loop* loop)
{
    int32_t deepest = 0;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        const int32_t d = Par_StfNestDepth(c);
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

int32_t Par_StfRecordCount(void) { return stf.record_count; }

void Par_StfBegin(void)
{
    if (!opt_par_put_stf || !current_function || current_function->IsParallelFunction)
        return;
    // Tests the flag and not stf.file, which is also null after a failed open.
    if (!stf.unit_started) {
        stf.unit_started = true;
        stf.record_count = 0;
        stf.loop_id = 0;
        /* The tool shows Japanese texts only to a user whose locale says
         * so exactly. */
        const char* lang = std::getenv("LANG");
        // Other locales get the English texts, among them "ja_JP.UTF-8" and an unset LANG.
        stf.japanese = lang && std::strcmp(lang, "ja_JP.SJIS") == 0;
        Par_StfOpen();
        if (stf.file)
            Par_StfWriteHeader();
    }
    /* Each scope's records reach the file at once, so that a run that ends
     * early leaves whole records behind it. */
    if (stf.file) {
        Par_StfWriteLoops();
        std::fflush(stf.file);
    }
}

int32_t Par_StfMessageClass(int32_t number)
{
    switch (number) {
    case 19: return 1;
    case 21: return 2;
    case 22: return 3;
    case 24: case 25: return 4;
    default: return 0;
    }
}

void Par_StfParallelResults(void)
{
    if (!opt_par_put_stf || !stf.file)
        return;
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    // Loops must have got their identifiers from Par_StfBegin by now, as a loop without one makes
    // no entry.
    begin_pass(false);
    Par_StfCollectParallel(root);
    write_pass();
    end_pass();
}

void Par_StfVectorResults(void)
{
    if (!opt_par_put_stf || !stf.file)
        return;
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    // Comes after the parallelization pass of the scope, whose sub-numbers it reads from the lower
    // half of StfIdWord.
    begin_pass(true);
    collect_vector(root);
    write_pass();
    end_pass();
}

void Par_StfEndUnit(void)
{
    if (stf.file) {
        std::fseek(stf.file, stf.header_pos, SEEK_SET);
        Par_StfWriteHeader();
        Par_StfClose();
    }
    // Done even if the file could not be opened, so that the next unit tries its own file.
    // Par_StfRecordCount gives 0 from here on.
    stf = StfState{};
}
