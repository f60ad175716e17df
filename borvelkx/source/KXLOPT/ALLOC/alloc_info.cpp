/*
 * Allocation information for debugging.  After physical allocation every
 * auto variable that got a register is recorded as living in it from the
 * statement of its first reference to that of its last; one left in memory is
 * recorded in its frame home over the stretches its reference marks tell
 * (a stretch opens where the value is stored or the range starts, and closes
 * where it is loaded or the range ends).  Parameters get the register they
 * arrive in for the entry code, in front of their lists.  The lists hang on
 * the dictionary symbols, in the dictionary's section, for the final output.
 */
#include "KXLOPT/ALLOC/alloc_info.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/register_table.h"
#include "MDUMP/inline_dump.h"
#include "MDUMP/mdump.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"

namespace {

// Builds, extends and renames the AllocInfo lists that hang on dictionary symbols, working from
// the allocator's variable records and program points. findFunctionStatements sets the two
// statement bounds that StmtOfPoint and the stretch builder fall back on, so it has to run before
// them. Records enter a list through append or prepend, which also note the symbol in described,
// and the renaming functions later visit the symbols noted there. RecordParameterLocationsForDebug
// marks and copies the heads of lists that the variable recorders left, so it comes after them.
const char* const dump_source = "KXLOPT/ALLOC/alloc_dump";

// Both are 0 while no numbered statement is known. They serve as the outer ends of a stretch that
// is loaded before any store or is still open when its references run out.
int32_t first_statement, last_statement;

// The layer whose program points supply the statement numbers. Users compare it with
// RA_LayerTable.last before indexing, since the table may hold no such layer.
int32_t allocationLayer(void) { return opt_lopt_single_layer ? 1 : 0; }

/* The positive statement number of a point's statement, 0 none. */
int32_t numberAt(const RA_PPoint& point)
{
    if (!point.stmt)
        return 0;
    const ILNode* head = IL_GetStmtHead(point.stmt);
    // The statement-number word is read from a LIL statement head and from no other kind of node,
    // so the kind is tested first.
    if (!head || IL_Kind(head) != IL_LIL_STMT_HEAD)
        return 0;
    const int32_t number = (int32_t)IL_Word32(head, LIL_WORD_STMT_NO);
    // A negative number becomes 0 as well, which lets callers test for "no number" with a plain
    // zero check.
    return number > 0 ? number : 0;
}

void findFunctionStatements(void)
{
    // Cleared before the layer test, so that a missing layer leaves 0 here and not the bounds of
    // an earlier run.
    first_statement = last_statement = 0;
    const int32_t layer = allocationLayer();
    if (layer > RA_LayerTable.last)
        return;
    const RA_LayerInfo& info = RA_LayerTable[layer];
    for (int32_t p = 0; p <= info.last_ppoint; ++p)
        if (const int32_t n = numberAt(info.ppoints[p])) {
            // The bounds follow the order of the points, not the size of the numbers: points
            // numbered 0, 5, 0, 9 give first 5 and last 9.
            if (!first_statement)
                first_statement = n;
            last_statement = n;
        }
}

/* The symbols of the function being compiled that have records, for the
 * renamings of registers after allocation. */
std::vector<DictSymbol*> described;

void remember(DictSymbol* symbol)
{
    // A symbol gets one record per stretch but is noted once. The search is linear in the symbols
    // noted so far.
    if (std::find(described.begin(), described.end(), symbol) == described.end())
        described.push_back(symbol);
}

void append(DictSymbol* symbol, AllocInfo* record)
{
    remember(symbol);
    // The symbol's own debugging word is treated as the first link, so an empty list needs no case
    // of its own. The record must arrive with a null next, because it becomes the tail.
    AllocInfo** end = reinterpret_cast<AllocInfo**>(&symbol->DebugInfo);
    while (*end)
        end = &(*end)->next;
    *end = record;
}

void prepend(DictSymbol* symbol, AllocInfo* record)
{
    remember(symbol);
    // The record's old next is overwritten, which is what allows paramRecord to pass a copy whose
    // next still points into another symbol's list.
    record->next = Sym_AllocInfo(symbol);
    Sym_SetAllocInfo(symbol, record);
}

const DictSymbol* definedTarget(const DictSymbol* s)
{
    // At most 64 links are followed, so a chain that loops back on itself still ends.
    for (int guard = 0; s && Sym_Kind(s) == KIND_DEFINED && s->DefinedSymbol && guard < 64; ++guard)
        s = s->DefinedSymbol;
    return s;
}

/* The frame location of a symbol's memory home; -1 none.  A narrow integer
 * that stands for a wider object sits in that object's low-order bytes. */
int32_t memoryHomeOf(const DictSymbol* symbol)
{
    const DictSymbol* target = Sym_Kind(symbol) == KIND_DEFINED ? definedTarget(symbol) : symbol;
    // A negative location means that the target has no place in the frame.
    if (!target || target->Location < 0)
        return -1;
    int32_t location = target->Location;
    if (Sym_Kind(symbol) == KIND_DEFINED && !KX_Option_Is_EndianLittle() && Sym_Type(symbol) == 1 &&
        Sym_DeclaredType(symbol) != DT_POINTER) {
        // With big-endian order the low-order bytes come last in a word: for a word at 16, a
        // one-byte variable is found at 19 and a two-byte one at 18.
        if (symbol->ByteOrBitSize == 1)
            location += 3;
        else if (symbol->ByteOrBitSize == 2)
            location += 2;
    }
    return location;
}

/* A stretch [start, end] is kept unless nothing of it was found or one end was
 * found only by crossing while the other is missing. */
void appendMemoryStretch(DictSymbol* symbol, int32_t start, bool start_crossed, int32_t end, bool end_crossed,
                         int32_t location)
{
    // With start 0 and an end of 20 found by crossing, nothing reliable is left and the stretch is
    // dropped; an end of 20 found directly is kept.
    if ((start == 0 && end == 0) || (start == 0 && end_crossed) || (start_crossed && end == 0))
        return;
    // A single missing end takes the value of the other, so the stretch covers one statement:
    // start 12 and end 0 become 12 to 12.
    if (start == 0)
        start = end;
    if (end == 0)
        end = start;
    append(symbol, NewAllocInfo(start, end, -1, 0, location, false));
}

// Walks the variable's references as a two-state machine, open or closed. A store at statement 10,
// a load at 14 and a load at 20 yield one record: the first load closes 10 to 14, and the second,
// finding nothing open, moves that record's end to 20.
void appendMemoryRanges(DictSymbol* symbol, const RA_VarLayer* record)
{
    const int32_t location = memoryHomeOf(symbol);
    if (location < 0)
        return;
    bool open = false, any = false, start_crossed = false;
    int32_t start = 0;
    AllocInfo* last = nullptr;
    for (const RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
        const uint32_t attr = raRefAttr(r);
        // The test for open keeps a second store inside a running stretch from moving its start.
        if (!open && (attr & (RA_ATTR_START | RA_ATTR_STORE | RA_ATTR_SAVE))) {
            start = StmtOfPoint(r->ppoint_no, true, &start_crossed);
            open = true;
            continue;
        }
        if (!(attr & (RA_ATTR_END | RA_ATTR_LOAD | RA_ATTR_RESTORE)))
            continue;
        bool end_crossed = false;
        const int32_t end = StmtOfPoint(r->ppoint_no, false, &end_crossed);
        if (!open) {
            // A further load with no new store reads the same stored value, so the previous record
            // is lengthened. An end of 0 is ignored, which keeps the end already found.
            if (any) {
                if (last && end >= 1)
                    last->EndStmtNo = end;
                continue;
            }
            // A load that comes before any store means the value was in memory from the beginning,
            // so the stretch starts at the first numbered statement.
            start = first_statement;
            start_crossed = false;
        }
        // appendMemoryStretch does not report whether it kept the stretch. Comparing the tail of
        // the list before and after the call tells, and last moves on only when a record was
        // really added.
        AllocInfo* before = Sym_AllocInfo(symbol);
        while (before && before->next)
            before = before->next;
        appendMemoryStretch(symbol, start, start_crossed, end, end_crossed, location);
        AllocInfo* after = Sym_AllocInfo(symbol);
        while (after && after->next)
            after = after->next;
        if (after != before)
            last = after;
        open = false;
        any = true;
    }
    // A stretch that no reference closes runs to the last numbered statement, and that end counts
    // as found directly.
    if (open)
        appendMemoryStretch(symbol, start, start_crossed, last_statement, false, location);
}

/* The source line of a statement, from the unit's statement table; 0 unknown. */
int32_t lineOfStatement(int32_t statement)
{
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    // Statement 0 stands for "no statement" and has no line; numbers from count upward lie outside
    // the table.
    if (!StatementPositionTable || statement <= 0 || statement >= count)
        return 0;
    return (int32_t)(StatementPositionTable[2 * statement] >> 8);
}

void writeList(FILE* f, const DictSymbol* symbol)
{
    if (symbol)
        Inline_DumpSymbol(f, symbol, 0);
    std::fputs("\n", f);
    if (!Sym_AllocInfo(symbol))
        std::fputs("\tNULL\n", f);
    for (const AllocInfo* a = Sym_AllocInfo(symbol); a; a = a->next) {
        if (a->flags & ALLOC_INFO_PARAMETER)
            std::fputs("\t[Parameter]\n", f);
        std::fprintf(f, "\tStartStmtNo : %d  \t[line %d]\n", a->StartStmtNo, lineOfStatement(a->StartStmtNo));
        std::fprintf(f, "\tEndStmtNo   : %d  \t[line %d]\n", a->EndStmtNo, lineOfStatement(a->EndStmtNo));
        if (a->flags & ALLOC_INFO_IN_REGISTER)
            std::fprintf(f, "\tRegNo : %s\n", regTableNameOfCode(a->RegNo));
        else
            std::fprintf(f, "\tLocation : %d\n", a->RegNo);
    }
    // Members of a structure or union carry lists of their own, so each is written by the same
    // function, nested ones by recursion.
    std::fputs("\n", f);
    for (const DictSymbol* m = (Sym_Is(symbol, TI_IS_STRUCT) || Sym_Is(symbol, TI_IS_UNION)) ? symbol->MemberList
                                                                                              : nullptr;
         m; m = m->Next)
        writeList(f, m);
}

FILE* openReport(const char* format)
{
    // A null result is the ordinary case with the dump option off; callers test the file before
    // they write to it or close it.
    if (!opt_lopt_allocate_info_dump)
        return nullptr;
    char name[256];
    std::snprintf(name, sizeof name, format, Function_Name(current_function));
    FILE* f = std::fopen(name, "w");
    if (!f)
        LogicalError(dump_source, __LINE__, 1, "the allocation information file cannot be opened", nullptr);
    return f;
}

bool isAggregate(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION); }

/* The auto variables that allocation information describes. */
DictSymbol* describedSymbol(const RA_Variable& var)
{
    // The value word is taken as a dictionary symbol on the strength of this test, so the cast
    // below must not be reached without it.
    if (raVarKind(var) != 4 || (var.value_detail & 0xF) != 3 || !var.value)
        return nullptr;
    auto* symbol = reinterpret_cast<DictSymbol*>(var.value);
    return isAggregate(symbol) ? nullptr : symbol;
}

// Does two separate things: it marks the head of the symbol's own list as a parameter, and it
// gives a symbol defined on an object a copy of that object's arrival register.
void paramRecord(DictSymbol* s)
{
    const int32_t cls = Sym_Class(s);
    const int32_t kind = Sym_Kind(s);
    if ((cls == CLASS_AUTO || cls == CLASS_REGISTER) && (kind == KIND_PARAMETER || kind == KIND_DEFINED) &&
        s->Location >= 0) {
        // A parameter that no recorder has described gets a frame record with statements 0 to 0,
        // so the marking below has a record to work on.
        if (!Sym_AllocInfo(s))
            append(s, NewAllocInfo(0, 0, -1, 0, s->Location, false));
        Sym_AllocInfo(s)->flags |= ALLOC_INFO_PARAMETER;
    }
    if (kind == KIND_DEFINED && s->DefinedSymbol && Sym_Kind(s->DefinedSymbol) == KIND_OBJECT) {
        const AllocInfo* first = Sym_AllocInfo(s->DefinedSymbol);
        if (first && (first->flags & ALLOC_INFO_IN_REGISTER) && (first->flags & ALLOC_INFO_PARAMETER)) {
            // A record has one next and can stand in one list only, so the object's head is
            // duplicated before it goes in front of this symbol's list.
            auto* copy = (AllocInfo*)AllocSectionMem(DictMemSection, sizeof(AllocInfo));
            *copy = *first;
            // The mark moves to the copy, which becomes the new head; the former head stays in the
            // list as an ordinary record.
            if (AllocInfo* old_first = Sym_AllocInfo(s))
                old_first->flags &= ~ALLOC_INFO_PARAMETER;
            prepend(s, copy);
        }
    }
}

} // namespace

AllocInfo* NewAllocInfo(int32_t start, int32_t end, int32_t reg_no, int32_t reg_kind, int32_t location,
                        bool is_register)
{
    // Every field is assigned here, so the record does not depend on what the section's memory
    // held before.
    auto* a = (AllocInfo*)AllocSectionMem(DictMemSection, sizeof(AllocInfo));
    a->next = nullptr;
    a->StartStmtNo = start;
    a->EndStmtNo = end;
    // The same field holds a register's location code or a frame location, and the register flag
    // below tells readers which. The register arguments are ignored for a frame record, the
    // location for a register one.
    a->RegNo = is_register ? regTableCodeOfIndex(regTableIndex(reg_no, reg_kind)) : location;
    a->flags = is_register ? ALLOC_INFO_IN_REGISTER : 0u;
    return a;
}

// Finds a number in three steps: at the point itself, then in the wanted direction through the
// whole layer, then the other way within the point's own block.
int32_t StmtOfPoint(int32_t pp, bool want_start, bool* crossed)
{
    if (crossed)
        *crossed = false;
    const int32_t layer = allocationLayer();
    // Callers pass -1 for a missing reference, and it ends here with 0.
    if (layer > RA_LayerTable.last || pp < 0 || pp > RA_LayerTable[layer].last_ppoint)
        return 0;
    if (pp == 1)
        return first_statement;
    const RA_LayerInfo& info = RA_LayerTable[layer];
    if (const int32_t own = numberAt(info.ppoints[pp]))
        return own;
    const int32_t block = info.ppoints[pp].block_no;
    auto search = [&](int32_t from, int32_t step, bool same_block) {
        for (int32_t p = from; p >= 0 && p <= info.last_ppoint; p += step) {
            if (same_block && info.ppoints[p].block_no != block)
                break;
            if (const int32_t n = numberAt(info.ppoints[p]))
                return n;
        }
        return 0;
    };
    // A start looks forward and an end looks backward, so the range shrinks to statements that lie
    // inside it.
    int32_t n = want_start ? search(pp + 1, 1, false) : search(pp - 1, -1, false);
    if (n)
        return n;
    // Suppose a start is wanted at point 8, no later point has a number, and point 7 of the same
    // block is statement 30: the result is 30 with crossed set.
    n = want_start ? search(pp - 1, -1, true) : search(pp + 1, 1, true);
    if (n && crossed)
        *crossed = true;
    return n;
}

void RecordVariableLocationsForDebug(void)
{
    findFunctionStatements();
    FILE* report = openReport("ALLOCATE_INFO_%s");
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        DictSymbol* symbol = describedSymbol(var);
        const RA_VarLayer* record = var.current_layer();
        if (!symbol || !record)
            continue;
        // A register number of -1 means that the variable stayed in memory.
        if (record->reg_no != -1) {
            bool start_crossed = false, end_crossed = false;
            int32_t start = StmtOfPoint(record->first_ref ? record->first_ref->ppoint_no : -1, true, &start_crossed);
            int32_t end = StmtOfPoint(record->last_ref ? record->last_ref->ppoint_no : -1, false, &end_crossed);
            // Without a start, an end that was itself found by crossing does not prove any range,
            // so the variable gets no record.
            if (start == 0) {
                if (end == 0 || end_crossed)
                    continue;
                start = end;
            }
            if (end == 0)
                end = start;
            append(symbol, NewAllocInfo(start, end, record->reg_no, record->reg_type, -1, true));
        } else {
            appendMemoryRanges(symbol, record);
        }
    }
    // The report waits for the loop above to finish, so each list is printed complete.
    if (report) {
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
            const RA_Variable& var = RA_VariableTable[v];
            const DictSymbol* symbol = describedSymbol(var);
            if (!symbol)
                continue;
            std::fprintf(report, "--------------------\nVarNo[%d]: ", v);
            const RA_VarLayer* record = var.current_layer();
            std::fprintf(report, "\tProgramPointRange = (%d - %d)\n",
                         record && record->first_ref ? record->first_ref->ppoint_no : -1,
                         record && record->last_ref ? record->last_ref->ppoint_no : -1);
            writeList(report, symbol);
        }
        std::fclose(report);
    }
}

void RecordVariableLocationsForDebugAllSpill(void)
{
    FILE* report = openReport("ALLOCATE_INFO_%s");
    auto home = [report](DictSymbol* s) {
        // A symbol that already has a list is passed over, so one reached both as an auto symbol
        // and as a parameter is recorded once.
        if (!s || Sym_AllocInfo(s) || isAggregate(s))
            return;
        const int32_t location = memoryHomeOf(s);
        if (location >= 0)
            append(s, NewAllocInfo(0, 0, -1, 0, location, false));
        if (report)
            writeList(report, s);
    };
    for (DictSymbol* s = current_function ? current_function->AutoSymbolList : nullptr; s; s = s->Next)
        home(s);
    for (int32_t i = 0; current_function && current_function->DefParams && i < current_function->NumOfParams; ++i)
        home(current_function->DefParams[i]);
    if (report)
        std::fclose(report);
}

void RecordParameterLocationsForDebug(void)
{
    if (!current_function)
        return;
    if (RA_CurrentEntryInfo)
        for (ILNode* p = IL_ListFirst(RA_CurrentEntryInfo); p; p = IL_NextElement(p)) {
            // Other leaves of the entry information do not name a variable.
            if (IL_Kind(p) != IL_LIL_ID && IL_Kind(p) != IL_LIL_OPT_ID)
                continue;
            DictSymbol* symbol = RA_SymbolOfLeaf(p);
            int32_t code = 0;
            if (!symbol || !lilRegOfLeaf(p, &code, nullptr) || code <= 0)
                continue;
            // The leaf already gives the location code, so the record is filled directly;
            // NewAllocInfo would expect a register number and kind to convert.
            AllocInfo* record = (AllocInfo*)AllocSectionMem(DictMemSection, sizeof(AllocInfo));
            *record = {nullptr, 0, 0, code, ALLOC_INFO_IN_REGISTER | ALLOC_INFO_PARAMETER};
            prepend(symbol, record);
        }
    FILE* report = openReport("ALLOCATE_INFOP_%s");
    // This loop follows the entry information because paramRecord copies an object's head only
    // when that head is already marked as a parameter in a register.
    for (int32_t i = 0; current_function->DefParams && i < current_function->NumOfParams; ++i) {
        DictSymbol* s = current_function->DefParams[i];
        if (!s)
            continue;
        if (isAggregate(s)) {
            // The members of an aggregate are recorded one by one, as describedSymbol turns the
            // aggregate itself away.
            if (!opt_lopt_all_spill)
                for (DictSymbol* m = s->MemberList; m; m = m->Next)
                    paramRecord(m);
        } else {
            paramRecord(s);
        }
        if (report)
            writeList(report, s);
    }
    if (report)
        std::fclose(report);
}

void RenameAllocInfoRegister(int32_t from_no, int32_t from_id, int32_t to_no, int32_t to_id)
{
    const int32_t from = regTableIndex(from_no, from_id), to = regTableIndex(to_no, to_id);
    if (from < 0 || to < 0)
        return;
    const int32_t from_code = regTableCodeOfIndex(from), to_code = regTableCodeOfIndex(to);
    for (DictSymbol* s : described)
        for (AllocInfo* a = Sym_AllocInfo(s); a; a = a->next)
            if ((a->flags & ALLOC_INFO_IN_REGISTER) && a->RegNo == from_code && !(a->flags & ALLOC_INFO_RENAMED)) {
                // The mark set with the new code keeps one table's entries from chaining: with
                // entries A to B and B to C, a record moved to B is not carried on to C.
                a->RegNo = to_code;
                a->flags |= ALLOC_INFO_RENAMED;
            }
}

void EndAllocInfoRenaming(void)
{
    // Clearing the marks lets the next renaming table move the same records again.
    for (DictSymbol* s : described)
        for (AllocInfo* a = Sym_AllocInfo(s); a; a = a->next)
            a->flags &= ~ALLOC_INFO_RENAMED;
}

// Drops the notes about the symbols; the records themselves stay on their lists.
void ForgetAllocInfoSymbols(void) { described.clear(); }
