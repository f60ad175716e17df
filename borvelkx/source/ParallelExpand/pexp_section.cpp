/*
 * Parallel regions of the parallel expansion: registering a region and the
 * blocks and references of its sections (during pass 1), the variables the
 * fork passes by address (pass 4), and the outlining of every section into a
 * function of its own with one fork call in place of the region (pass 5).
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_build.h"
#include "ParallelExpand/pexp_dump.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_tables.h"
#include "Parallelize/par_build.h"

// Registration, run from the pass 1 walk, turns each section list into a ParallelRegion with its
// sections, gives every section an empty function and collects its blocks by following edges up to
// the join label. The judges filled meanwhile tell Pexp_RegisterDummySymbols which variables cross
// a section's border. Pexp_ParallelizeSections then copies the blocks into the functions,
// redirects references to the parent's frame and puts the fork block between region start and
// join. The set of passed symbols must be complete by then, since the fork's arguments and the
// parameters are both built from it. This counter is raised before use, so the first function gets
// number 1.
int32_t Pexp_SectionFunctionCounter = 0;

namespace {

constexpr const char* SECTIONS = "ParallelExpand/SectionParallelize";
constexpr const char* JUDGE = "ParallelExpand/TaskLocalize";
constexpr const char* REFPOINT = "ParallelExpand/ParallelRefPoint";

/* Statement-table flags: the first statement of a section, and the first
 * one after a region. */
constexpr uint32_t STMT_SECTION_START = 8, STMT_AFTER_REGION = 16;
/* ARG flag words of the fork call. */
constexpr int32_t ARG_USED = 2, ARG_USED_AND_SET = 6, ARG_BY_ADDRESS = 7;
/* The pragma item's words: its symbol and its dimension record. */
constexpr int DIRECTIVE_SYMBOL = 2, DIRECTIVE_DIMS = 3;

/* Scan state of the region being registered. */
struct {
    // Reset for each section, while joined is reset for each region: every section has its own
    // first line, but all share one join.
    bool start_line_found;
    bool joined;
    BBlock* join;
} scan;

template <class T> T* make()
{
    // Records come zeroed, so links, counts and flags need no setting, and they belong to the
    // phase's memory section.
    return static_cast<T*>(AllocSectionMemZero(ParalExpMemSection, (int32_t)sizeof(T)));
}

bool valid_statement(int32_t no)
{
    return StatementPositionTable && no > 0 && MilGen_FileInfo && no < MilGen_FileInfo->NumOfStmts;
}

uint32_t line_of(const ILNode* head)
{
    const int32_t no = IL_Word32(head, IL_WORD_STMT_NO);
    return valid_statement(no) ? StatementPositionTable[2 * no] >> 8 : 0;
}

void flag_statement(const ILNode* head, uint32_t flag)
{
    const int32_t no = IL_Word32(head, IL_WORD_STMT_NO);
    if (valid_statement(no))
        StatementPositionTable[2 * no] |= flag;
}

/* The first statement of the block that has a statement number. */
ILNode* numbered_statement(const BBlock* b)
{
    for (ILNode* head : IL_Stmts(b))
        if (IL_Word32(head, IL_WORD_STMT_NO) != 0)
            return head;
    return nullptr;
}

int32_t first_label(const BBlock* b)
{
    ILNode* l = b->Label ? IL_ListFirst(b->Label) : nullptr;
    // A block without a label gives -1, which is then compared with the end label like any other
    // number.
    return l ? IL_Word32(l, IL_WORD_LABEL_NO) : -1;
}

/* The edge from a to b, or none. */
BBlockEdge* edge_between(const BBlock* a, const BBlock* b)
{
    for (BBlockEdge* e = a ? a->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ == b)
            return e;
    return nullptr;
}

bool pragma_named(const ILNode* pragma, const char* name)
{
    const Csym* c = IL_WordPtr<Csym>(pragma, 2);
    if (!c)
        return false;
    const int32_t length = (int32_t)std::strlen(name);
    // Comparing ByteSize first keeps memcmp inside the text. For "tlocal" a size of 6 matches, and
    // so does a larger one whose seventh byte is zero; a longer word does not.
    if (c->ByteSize < length)
        return false;
    /* the text may or may not carry its terminator */
    return std::memcmp(c->ConstValue, name, (size_t)length) == 0 &&
           (c->ByteSize == length || c->ConstValue[length] == 0);
}

void Pexp_ScanSectionTree(ILNode* node, ParallelSection* section);

void Pexp_MarkAllocateObjects(ILNode* call)
{
    if (IL_Kind(call) != IL_LIB_CALL)
        LogicalError(SECTIONS, __LINE__, 1, "ノードの種類がおかしい", nullptr);
    if (!Pexp_IsAllocateCall(call))
        return;
    const ILNode* args = IL_Op(call, 1);
    int i = 0;
    for (ILNode* a : IL_Elements(args)) {
        ++i;
        // Arguments are counted from 1, and the objects stand at the even places from the fourth
        // on: 4, 6, 8 and so forth. The others are passed over.
        if (i < 4 || i % 2 != 0)
            continue;
        const ILNode* op = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : a;
        // Objects of an allocation or deallocation are entered in NoTlocalHashTable by their root,
        // which keeps them from localization.
        if (DictSymbol* s = Pexp_SymbolOfNode(op))
            Pexp_AddNoTlocal(s);
    }
}

void Pexp_ScanSectionTree(ILNode* node, ParallelSection* section)
{
    if (!node || !IL_HasWalkableShape(node))
        LogicalError(SECTIONS, __LINE__, 1, "来るはずのないノードが来た", nullptr);
    // Same order as Pexp_WalkTree, children first, but what is collected here belongs to one
    // section: judges, allocation objects and the section's own directives.
    IL_ForEachChild(node, [&](ILNode* child) {
        if (child)
            Pexp_ScanSectionTree(child, section);
    });
    switch (IL_Kind(node)) {
    case IL_ID: {
        const DictSymbol* s = Pexp_SymbolOfNode(node);
        // The same test as in the function walk. Both must leave out routines, or the counts of
        // the function and of its sections could not be compared.
        if (!s || Sym_Kind(s) == KIND_FUNCTION)
            break;
        Pexp_JudgeReference(node, section);
        break;
    }
    case IL_ARRAY_BASE:
    case IL_TEMP: Pexp_JudgeReference(node, section); break;
    case IL_LIB_CALL: Pexp_MarkAllocateObjects(node); break;
    case IL_PRAGMA: Pexp_CollectLocalizeDirective(section, node, false); break;
    default: break;
    }
}

/* A block already given to a section, or opening a region: moving it again
 * would delete it twice, and a region inside a section is not expanded. */
bool claimed(const BBlock* b, const ParallelRegion* current)
{
    for (const ParallelRegion* r = ParallelRegionTable; r; r = r->next) {
        // The current region's start is excepted here because the caller tests it separately. Its
        // sections are still searched below, so a block reached from two sections of one region is
        // found as well.
        if (r != current && r->RegionStartBB == b)
            return true;
        for (const ParallelSection* s = r->sections; s; s = s->next)
            if (Pexp_FindBlockPair(b, s))
                return true;
    }
    return false;
}

void Pexp_AddSectionBlock(ParallelSection* section, BBlock* b)
{
    if (b == section->ParallelBBRegion->RegionStartBB || claimed(b, section->ParallelBBRegion))
        LogicalError(SECTIONS, __LINE__, 1, "並列起動部ILがおかしい", nullptr);
    // The pair is entered before the statements are scanned and before the caller follows the
    // block's edges. It is also the visited mark that ends the walk on a loop.
    auto* pair = make<SectionBlockPair>();
    pair->OriginalBBlock = b;
    pair->next = section->pairs;
    section->pairs = pair;
    for (ILNode* head : IL_Stmts(b)) {
        ILNode* stmt = IL_Op(head, 1);
        if (!stmt)
            continue;
        if (IL_Kind(stmt) == IL_LIB_CALL && Pexp_IsSyncCall(stmt)) {
            int i = 0;
            for (ILNode* a : IL_Elements(IL_Op(stmt, 1)))
                if (++i <= 2)
                    Pexp_ScanSectionTree(a, section);
            continue;
        }
        Pexp_ScanSectionTree(stmt, section);
    }
}

void note_start_line(ParallelSection* section, const BBlock* t)
{
    // The first numbered statement met decides. Later blocks of the section leave line and flag
    // alone, even when the section's opening blocks had no numbered statement.
    if (scan.start_line_found)
        return;
    if (ILNode* head = numbered_statement(t)) {
        flag_statement(head, STMT_SECTION_START);
        section->SectionStartLineNo = line_of(head);
        scan.start_line_found = true;
    }
}

void Pexp_CollectSectionBlocks(ParallelSection* section, BBlock* b, int32_t end_label)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        // An edge back into the section, such as a loop's, leads to a block that already has a
        // pair and is not entered again. This test comes before the label test, since the
        // section's first block has lost its label by now.
        if (SectionBlockPair* p = Pexp_FindBlockPair(t, section)) {
            if (p->OriginalBBlock != t)
                LogicalError(SECTIONS, __LINE__, 1, "取得データと、キーが一致しない", nullptr);
            continue;
        }
        // The join is known by its label only, so that label has to stay until the last section of
        // the region has been walked.
        if (first_label(t) == end_label) {
            ParallelRegion* r = section->ParallelBBRegion;
            // The join is common to all sections, so its block and the statement after the region
            // are noted once, by the first section that arrives.
            if (!scan.joined) {
                r->RegionEndBB = t;
                // Of the join's successors, the first one with a numbered statement ends the
                // search. Its flag is set only if the region itself has a known line.
                for (BBlockEdge* x = t->HeadSuccList; x; x = x->Next)
                    if (ILNode* head = numbered_statement(x->BBlock_)) {
                        if (r->RegionStartLineNo != 0)
                            flag_statement(head, STMT_AFTER_REGION);
                        break;
                    }
                scan.joined = true;
                scan.join = t;
            }
            /* the block's other ways stay in the section: a block left
             * behind would be reached from the section's function */
            section->SectionEndBB = b;
            continue;
        }
        note_start_line(section, t);
        Pexp_AddSectionBlock(section, t);
        // Depth first: all blocks reachable from t are taken before the next edge of b.
        Pexp_CollectSectionBlocks(section, t, end_label);
    }
}

// Each section needs a tree of its own, because Pexp_CollectLocalizeDirective appends the
// section's items to it.
ILNode* copy_holder(const ILNode* holder) { return holder ? IL_CopyTree(holder) : nullptr; }

/* The numbered prefix keeps the sections of one parent apart; the parent's
 * name tells the user where the section came from. */
std::string Pexp_MakeSectionFunctionName(const FunctionRecord* parent)
{
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "_user_parallel_func_%d_", (int)Pexp_SectionFunctionCounter);
    // Example: the first section function made from a parent named calc is called
    // _user_parallel_func_1_calc.
    return std::string(prefix) + Function_Name(parent);
}

DictSymbol* Pexp_NewFunctionSymbol(FunctionRecord* f, FunctionRecord* parent)
{
    const std::string name = Pexp_MakeSectionFunctionName(parent);
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name.c_str());
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetDeclaredType(s, DT_OTHER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    // Symbol and record refer to each other: the caller stores this symbol in f->Symbol. FuncNo
    // must already be set in the record when it is copied below.
    s->Func = f;
    s->FuncNo = f->FuncNo;
    return s;
}

DictSymbol* Pexp_NewFunctionTypeSymbol(FunctionRecord* f)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetKind(s, KIND_FUNC_RETURN);
    Sym_SetClass(s, CLASS_STATIC);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->FuncNo = f->FuncNo;
    // The type symbol is put at the head of the function's own type list.
    s->Next = f->TypeSymbolList;
    f->TypeSymbolList = s;
    return s;
}

FunctionRecord* Pexp_NewFunctionRecord(void)
{
    FunctionRecord* parent = current_function;
    // Raised before the symbol is made, because the name is built from the counter. It is not
    // reset here, so functions of different parents also get different numbers.
    ++Pexp_SectionFunctionCounter;
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->FuncNo = Dict_BuildFunctionTable();
    f->IsParallelFunction = 1;
    f->ParallelParent = parent;
    f->Flags1 = parent->Flags1 & 1u;
    f->Options = parent->Options;
    f->SourceFileIndex = parent->SourceFileIndex;
    f->SourceLine = parent->SourceLine;
    /* the section's labels keep their numbers in the copy */
    f->LabelCounter = parent->LabelCounter;
    f->Symbol = Pexp_NewFunctionSymbol(f, parent);
    Pexp_NewFunctionTypeSymbol(f);
    /* compiled after the parent and the functions made from it before */
    FunctionRecord* after = parent;
    // New functions go behind the earlier ones of the same parent. With the chain parent, f1,
    // other, a second function f2 gives parent, f1, f2, other. The declaration chain below is kept
    // the same way.
    while (after->NextCompile && after->NextCompile->ParallelParent == parent)
        after = after->NextCompile;
    f->NextCompile = after->NextCompile;
    after->NextCompile = f;
    after = parent;
    while (after->NextDecl && after->NextDecl->ParallelParent == parent)
        after = after->NextDecl;
    f->NextDecl = after->NextDecl;
    after->NextDecl = f;
    return f;
}

void chain(BBlock* a, BBlock* b)
{
    a->Sequence = b;
    b->BackSequence = a;
}

ILNode* int4_arg(int32_t value)
{
    const TypePair t = Par_TypePairOfAttr(ATTR_SIGNED_INT_4);
    ILNode* c = Par_MakeUnsignedConstNode((uint32_t)value, ATTR_SIGNED_INT_4);
    ILNode* a = Par_NewUnaryNode(IL_ARG, c);
    IL_SetNodeType(a, t.Attribute, t.TypeCode);
    IL_SetWord32(a, PE_WORD_ARG_FLAGS, ARG_USED_AND_SET);
    return a;
}

ILNode* int_arg(ILNode* e, int32_t flags)
{
    ILNode* a = Pexp_NewArg(e);
    IL_SetWord32(a, PE_WORD_ARG_FLAGS, flags);
    return a;
}

void set_pointer_flag(ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
}

/* In the order of the symbols' dictionary numbers: the set is hashed on
 * the symbols' addresses, whose order changes from run to run, and the
 * fork's arguments and the section functions' parameters follow it. */
template <class F> void each_symbol(HashTable* set, F&& f)
{
    // The symbols are gathered before f sees the first one, so the sorted order does not depend on
    // buckets. A missing set counts as empty.
    std::vector<DictSymbol*> symbols;
    for (uint32_t b = 0; set && b < set->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(set->buckets[b]); e; e = e->next) {
            // The table serves as a set: key and value are the same symbol, and anything else is a
            // logical error.
            if (e->key != e->value)
                LogicalError(SECTIONS, __LINE__, 1, "取得データとキーが一致しない", nullptr);
            symbols.push_back(reinterpret_cast<DictSymbol*>(e->value));
        }
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const DictSymbol* x, const DictSymbol* y) { return x->dict_no < y->dict_no; });
    for (DictSymbol* sym : symbols)
        f(sym);
}

/* The fork of all sections of the region, and the assignment of its first
 * argument, which the run-time reads. */
ILNode* Pexp_BuildForkCall(ParallelRegion* r, ILNode** first_set)
{
    // The argument list is built in a fixed order: the TEMP, the number of sections, a pair of
    // function and LogicalProcNo per section, the symbols by address, then their addresses as
    // values. Two sections and three symbols make 1 + 1 + 4 + 3 + 3 = 12 arguments.
    DictSymbol* dsp = Pexp_NewDspSymbol();
    ILNode* routine = Pexp_NewIDNode(dsp);
    const TypePair p = Par_TypePairOfAttr(ATTR_POINTER);
    IL_SetNodeType(routine, p.Attribute, p.TypeCode);
    ILNode* temp = Pexp_NewTempNode(Pexp_IntAttrCode());
    *first_set = Pexp_NewAssign(IL_CopyTree(temp), Pexp_NewIntConst(0));
    ILNode* args = Pexp_NewArgList(int_arg(temp, ARG_USED_AND_SET));
    int32_t count = 0;
    for (ParallelSection* s = r->sections; s; s = s->next)
        ++count;
    IL_ListAppend(args, int4_arg(count));
    // The list runs from the section registered last to the first. Each function is followed by
    // its own LogicalProcNo, so the pairing does not depend on that order.
    for (ParallelSection* s = r->sections; s; s = s->next) {
        ILNode* id = Pexp_NewIDNode(s->ParalExpFuncDict->Symbol);
        const TypePair t = Par_TypePairOfAttr(Pexp_IntAttrCode());
        IL_SetNodeType(id, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
        ILNode* a = int_arg(id, ARG_USED_AND_SET);
        // The flag has to be on the ARG as well as on the ID below it; the type of one does not
        // follow from the other here.
        set_pointer_flag(a);
        IL_ListAppend(args, a);
        IL_ListAppend(args, int4_arg((int32_t)s->LogicalProcNo));
    }
    each_symbol(r->DummySymbol, [&](DictSymbol* sym) {
        ILNode* id = Pexp_NewIDNode(sym);
        const TypePair t = Dict_GetSymbolType(&sym->Attribute);
        IL_SetNodeType(id, t.Attribute, t.TypeCode);
        IL_ListAppend(args, int_arg(id, ARG_BY_ADDRESS));
        if (opt_pexp_verbose) {
            char name[256];
            Back_PrintSjis(stdout, "%s", "☆☆☆");
            Back_PrintSjis(stdout, " %s ", "ダミー参照点を作成しました");
            if (*Pexp_NameOf(sym, name, sizeof name))
                std::printf("%s ", name);
            else
                std::printf("id(0x%08x) ", (unsigned)(uintptr_t)sym);
            Back_PrintSjis(stdout, "%s", "☆☆☆\n");
        }
    });
    /* The data flow takes the arguments passed by address out of the call
     * of a synchronization routine once it has made their references: the
     * run-time would not get the addresses that the section functions take
     * as their parameters.  The addresses follow as values, in the same
     * order; without the data flow the first ones are the same addresses. */
    each_symbol(r->DummySymbol, [&](DictSymbol* sym) {
        ILNode* id = Pexp_NewIDNode(sym);
        const TypePair t = Dict_GetSymbolType(&sym->Attribute);
        IL_SetNodeType(id, t.Attribute, t.TypeCode);
        ILNode* a = int_arg(Par_NewAddressNode(id), ARG_USED);
        const TypePair pt = Par_TypePairOfAttr(ATTR_POINTER);
        IL_SetNodeType(a, pt.Attribute, pt.TypeCode);
        IL_ListAppend(args, a);
        // The address now leaves the function as a value, so the symbol is marked as having its
        // address taken.
        sym->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    });
    ILNode* call = Par_NewBinaryNode(IL_LIB_CALL, args, routine);
    const TypePair v = Par_TypePairOfAttr(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    return call;
}

} // namespace

DictSymbol* Pexp_DirectiveSymbol(const ILNode* item) { return IL_WordPtr<DictSymbol>(item, DIRECTIVE_SYMBOL); }
ArrayDict* Pexp_DirectiveDims(const ILNode* item) { return IL_WordPtr<ArrayDict>(item, DIRECTIVE_DIMS); }

SectionBlockPair* Pexp_FindBlockPair(const BBlock* block, const ParallelSection* section)
{
    for (SectionBlockPair* p = section->pairs; p; p = p->next)
        if (p->OriginalBBlock == block)
            return p;
    return nullptr;
}

void Pexp_RegisterRegion(ILNode* sl)
{
    if (!sl || IL_Kind(sl) != IL_SECTION_LIST)
        LogicalError(SECTIONS, __LINE__, 1, "ノードの種類がおかしい", nullptr);
    auto* r = make<ParallelRegion>();
    // Appending at the end keeps the regions in the order met, and the region is in the table
    // before its blocks are scanned, as claimed() searches that table.
    ParallelRegion** tail = &ParallelRegionTable;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    r->RegionStartBB = IL_GetBBlockOfNode(sl);
    if (!r->RegionStartBB)
        LogicalError(SECTIONS, __LINE__, 1, "並列起動部ILがおかしい", nullptr);
    ILNode* first = r->RegionStartBB->Stmt ? IL_ListFirst(r->RegionStartBB->Stmt) : nullptr;
    r->RegionStartLineNo = first ? line_of(first) : 0;
    uint32_t made = 0;
    // The start block carries the region's own directives beside the section list. They are
    // gathered here, before any section copies them further down.
    for (ILNode* head : IL_Stmts(r->RegionStartBB)) {
        ILNode* stmt = IL_Op(head, 1);
        if (!stmt)
            continue;
        if (IL_Kind(stmt) == IL_PRAGMA) {
            Pexp_CollectLocalizeDirective(r, stmt, true);
        } else if (IL_Kind(stmt) == IL_SECTION_LIST) {
            for (ILNode* item : IL_Elements(sl)) {
                auto* s = make<ParallelSection>();
                // Words 2 and 3 of an item are the processor number and the label of the section's
                // first block; the label later ties an outgoing edge to its section.
                s->LogicalProcNo = (uint32_t)IL_Word32(item, 2);
                s->LabelNo = (uint32_t)IL_Word32(item, 3);
                s->ParallelBBRegion = r;
                // Sections are put in front: items 1, 2, 3 end up in the list as 3, 2, 1.
                s->next = r->sections;
                r->sections = s;
                ++made;
                Pexp_CreateSectionFunction(s);
            }
        }
    }
    // Word 2 of the section list states how many sections it has, and it must agree with the
    // number just made.
    if (made != (uint32_t)IL_Word32(sl, 2))
        LogicalError(SECTIONS, __LINE__, 1, "並列セクションの数がおかしい", nullptr);
    scan.joined = false;
    scan.join = nullptr;
    // Word 3 of the section list is the label of the join, where every section's walk stops.
    const int32_t end_label = IL_Word32(sl, 3);
    for (BBlockEdge* e = r->RegionStartBB->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        if (!t->Label || !IL_ListFirst(t->Label))
            LogicalError(SECTIONS, __LINE__, 1, "並列セクション開始ＢＢにラベルが無い", nullptr);
        const int32_t label = first_label(t);
        // The number has been read, so the label can go. From here on the first block is known by
        // its pair.
        t->Label = nullptr;
        scan.start_line_found = false;
        // The edges need not come in the order of the items, so the section is looked up by label.
        // An edge that leads to no listed section is a logical error.
        ParallelSection* s = r->sections;
        while (s && s->LabelNo != (uint32_t)label)
            s = s->next;
        if (!s)
            LogicalError(SECTIONS, __LINE__, 1, "ノードの種類がおかしい", nullptr);
        // The region's items are copied in first, and those found in the section's blocks are
        // appended behind. Done after the scan, this would overwrite the section's own directives.
        s->DirectiveTaskLocalize = copy_holder(r->DirectiveTaskLocalize);
        s->DirectiveNoTaskLocalize = copy_holder(r->DirectiveNoTaskLocalize);
        /* the section's first block is the first place its line may come from */
        note_start_line(s, t);
        Pexp_AddSectionBlock(s, t);
        // Start and end are both the first block to begin with. The walk below moves the end if
        // another block leads to the join, so a section of one block needs no special case.
        s->SectionStartBB = s->SectionEndBB = t;
        Pexp_CollectSectionBlocks(s, t, end_label);
    }
    // Only now, with all sections walked, is the join's label dropped. Taken away earlier, it
    // would let the next section walk past the join and claim blocks behind the region.
    if (scan.join)
        scan.join->Label = nullptr;
    scan.join = nullptr;
}

void Pexp_CollectLocalizeDirective(void* target, ILNode* pragma, bool region_level)
{
    ILNode** holder = nullptr;
    const bool tlocal = pragma_named(pragma, "tlocal");
    const bool notlocal = !tlocal && pragma_named(pragma, "notlocal");
    if (region_level) {
        auto* r = static_cast<ParallelRegion*>(target);
        holder = tlocal ? &r->DirectiveTaskLocalize : notlocal ? &r->DirectiveNoTaskLocalize : nullptr;
    } else {
        auto* s = static_cast<ParallelSection*>(target);
        holder = tlocal ? &s->DirectiveTaskLocalize : notlocal ? &s->DirectiveNoTaskLocalize : nullptr;
    }
    if (holder) {
        if (!*holder) {
            *holder = IL_NewNode(IL_PRAGMA);
            IL_SetWord(*holder, 2, IL_Word(pragma, 2));
        }
        while (ILNode* item = IL_ListFirst(pragma)) {
            IL_DetachNode(item);
            IL_ListAppend(*holder, item);
        }
    }
    Pexp_QueueStmtDelete(pragma);
}

void Pexp_CreateSectionFunction(ParallelSection* section)
{
    FunctionRecord* f = Pexp_NewFunctionRecord();
    section->ParalExpFuncDict = f;
    Pexp_FunctionScope in(f);
    BBlock* start = BBlock_New();
    start->Kind = BB_START;
    BBlock* pro = BBlock_New();
    pro->Kind = BB_FUNC_PRO;
    BBlock* epi = BBlock_New();
    epi->Kind = BB_FUNC_EPI;
    BBlock* end = BBlock_New();
    end->Kind = BB_END;
    // The chain gives the order of the blocks, the edges below the flow of control. No edge leads
    // from prologue to epilogue yet: the section's body is connected between the two by
    // Pexp_MoveSectionBody.
    chain(start, pro);
    chain(pro, epi);
    chain(epi, end);
    BBlock_Connect(start, pro, EDGE_UNCOND);
    BBlock_Connect(epi, end, EDGE_UNCOND);
    f->FirstBBlock = start;
    f->LastBBlock = end;
    // The names fit the body to come: it hangs behind the prologue and runs into the epilogue.
    section->ParallelBodyStartBB = pro;
    section->ParallelBodyEndBB = epi;
}

void Pexp_JudgeReference(ILNode* node, ParallelSection* section)
{
    HashTable* table = nullptr;
    HashWord key = 0;
    const int32_t kind = IL_Kind(node);
    if (kind == IL_ID || kind == IL_ARRAY_BASE) {
        DictSymbol* s = Pexp_SymbolOfNode(node);
        // References to members are judged together under the root, so the whole structure gets
        // one decision. Members of an array descriptor keep judges of their own.
        if (s && (s->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER))) {
            DictSymbol* root = Pexp_RootSymbol(s);
            if (Sym_DeclaredType(root) != DT_ARRAY_DESCRIPTOR)
                s = root;
        }
        table = SymTlocalJudgeTable;
        key = (HashWord)s;
    } else if (kind == IL_TEMP) {
        table = TempTlocalJudgeTable;
        // TEMPs are keyed by number and symbols by address, so the two kinds need separate tables.
        key = (HashWord)(uint32_t)IL_Word32(node, IL_WORD_TEMP);
    } else {
        LogicalError(JUDGE, __LINE__, 1, "来るはずのないノードが来た", nullptr);
    }
    TlocalJudge* j = Pexp_FindJudge(table, key);
    if (j) {
        ++j->RefCount;
    } else {
        j = make<TlocalJudge>();
        j->key = key;
        j->RefCount = 1;
        // Worked out once, when the judge is made, and only for symbols: in the TEMP table the key
        // is a number and could not be read as a DictSymbol.
        if (opt_pexp_dynamic_alloc && opt_pexp_tlocal_data_mapping_area == 2 && table == SymTlocalJudgeTable)
            j->IsDynamicAllocateArray = Pexp_IsDynamicAllocateArray(reinterpret_cast<DictSymbol*>(key));
        HashInsert(table, key, (HashWord)j);
    }
    Pexp_AddJudgeRefPoint(node, j, section);
}

void Pexp_AddJudgeRefPoint(ILNode* node, TlocalJudge* j, ParallelSection* section)
{
    ParallelRegion* region = section->ParallelBBRegion;
    ParallelRegionRef* r = j->regions;
    // A judge holds one record per region and, under it, one per section. Both lists are searched
    // before anything is added, so a repeated reference only adds a point.
    while (r && r->RefRegion != region)
        r = r->next;
    if (!r) {
        // A list that already has a region, though not this one, proves a second region. The flag
        // is never taken back here.
        if (j->regions)
            j->IsManyParallelRegionAppeared = 1;
        r = make<ParallelRegionRef>();
        r->RefRegion = region;
        r->ParallelRefType = UNKNOWN;
        r->next = j->regions;
        j->regions = r;
    }
    uint32_t kind = UNKNOWN;
    // The result is not tested: a node that makes no reference leaves kind at UNKNOWN, which
    // Pexp_MergeRefType reports as a logical error.
    Pexp_JudgeRefType(node, &kind);
    Pexp_MergeRefType(kind, r);
    const int32_t k = IL_Kind(node);
    // A symbol is entered in the function's counter from here too, so the counter cannot fall
    // behind the judge. TEMPs are left to the function walk.
    if (k == IL_ID || k == IL_ARRAY_BASE)
        Pexp_AddSymbolRefPoint(node, false);
    else if (k != IL_TEMP)
        LogicalError(JUDGE, __LINE__, 1, "ノードの種類がおかしい", nullptr);
    ParallelSectionRef* s = r->sections;
    while (s && s->RefSection != section)
        s = s->next;
    if (!s) {
        // The same test one level down: a second section of the same region makes the variable
        // shared among processors.
        if (r->sections)
            r->IsManyParallelSectionAppeared = 1;
        s = make<ParallelSectionRef>();
        s->RefSection = section;
        s->next = r->sections;
        r->sections = s;
    }
    auto* p = make<RefPoint>();
    p->node = node;
    // Points are put in front, so the head of the list is the reference recorded last.
    // Pexp_RegisterDummySymbols looks at that one.
    p->next = s->RefPointList;
    s->RefPointList = p;
}

void Pexp_MergeRefType(uint32_t kind, ParallelRegionRef* r)
{
    const uint32_t before = r->ParallelRefType;
    // Both the new kind and the one stored must lie within the known range, and the new one may
    // not be UNKNOWN. A stored UNKNOWN is fine: it is the state of a fresh record.
    if (kind == UNKNOWN || kind > ADDRESS_REF || before > ADDRESS_REF)
        LogicalError(JUDGE, __LINE__, 1, "参照の種類がおかしい", nullptr);
    uint32_t after = before;
    // ADDRESS_REF is the weakest known kind and gives way to a use or a definition. ADDRESS_REF,
    // then USE, then DEFINE gives USE, then USE_AND_DEFINE, and nothing lowers the last.
    switch (kind) {
    case USE:
        if (before == UNKNOWN || before == ADDRESS_REF)
            after = USE;
        else if (before == DEFINE)
            after = USE_AND_DEFINE;
        break;
    case DEFINE:
        if (before == UNKNOWN || before == ADDRESS_REF)
            after = DEFINE;
        else if (before == USE)
            after = USE_AND_DEFINE;
        break;
    case USE_AND_DEFINE: after = USE_AND_DEFINE; break;
    case ADDRESS_REF:
        if (before == UNKNOWN)
            after = ADDRESS_REF;
        break;
    default: break;
    }
    r->ParallelRefType = after;
}

namespace {

bool Pexp_NeedsDummySymbol(const TlocalJudge* j, const RefPointCounter* c)
{
    // A counter above the judge means references outside the sections: 3 in the function and 2 in
    // sections leave 1 outside. Appearing in two regions shares the variable even when both counts
    // are equal.
    if (c->RefPointCount > j->RefCount || j->IsManyParallelRegionAppeared)
        return true;
    for (const ParallelRegionRef* r = j->regions; r; r = r->next)
        if (r->IsManyParallelSectionAppeared)
            return true;
    return false;
}

void Pexp_AddDummySymbol(ParallelRegion* region, DictSymbol* symbol)
{
    // The set is made at the first symbol, so a region that passes nothing has none, and its
    // readers must accept a null table.
    if (!region->DummySymbol)
        region->DummySymbol = HashCreate(10, PexpHashMemSection);
    // Called once per section reference, so the same symbol comes repeatedly; the test keeps one
    // entry and thus one argument.
    if (!HashLookupEntry(region->DummySymbol, (HashWord)symbol, nullptr))
        HashInsert(region->DummySymbol, (HashWord)symbol, (HashWord)symbol);
}

/* The processors run the section functions on stacks of their own: a
 * variable of the parent's frame is reachable there only through the
 * address the fork hands over. */
bool lives_in_parent_frame(const DictSymbol* s)
{
    if (s->TypeInfo & TI_IS_STRUCT_MEMBER)
        return false;
    // Parameters count whatever their class. Variables of other classes, static ones for instance,
    // are not in the frame and keep their direct references.
    return Sym_Kind(s) == KIND_PARAMETER || Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER;
}

DictSymbol* new_address_param(FunctionRecord* f)
{
    DictSymbol templ{};
    DictSymbol* p = Dict_NewSymbol(&templ);
    Sym_SetType(p, Attr_FromAttrCode(&p->Attribute, ATTR_POINTER));
    Sym_SetKind(p, KIND_PARAMETER);
    Sym_SetClass(p, CLASS_AUTO);
    Sym_SetDeclaredType(p, DT_POINTER);
    // The parameter holds the address itself, so it is passed by value, a pointer of 4 bytes
    // aligned to 4.
    p->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    p->TypeInfo |= TI_IS_COMPILER_GENERATED;
    p->ByteOrBitSize = 4;
    p->Boundary = 4;
    p->FuncNo = f->FuncNo;
    return p;
}

/* The reference of the parent's variable, now made through the pointer. */
ILNode* through_pointer(ILNode* n, DictSymbol* param, DictSymbol** array_type)
{
    ILNode* pointer = Pexp_NewIDNode(param);
    if (IL_Kind(n) == IL_ARRAY_BASE) {
        // The array type symbol is made at the first array reference and handed back, so all
        // references to one variable through the same pointer share it.
        if (!*array_type)
            *array_type = Pexp_NewTlocalTypeSymbol(Pexp_SymbolOfNode(n));
        return Par_NewArrayCastNode(pointer, Pexp_NewIDNode(*array_type));
    }
    return Par_NewIndirectNode(IL_GetNodeType(n), pointer, nullptr);
}

void Pexp_MoveSectionBody(ParallelSection* s)
{
    if (!s->ParalExpFuncDict)
        LogicalError(SECTIONS, __LINE__, 1, "並列部関数がまだ設定されていない", nullptr);
    ParallelRegion* r = s->ParallelBBRegion;
    Pexp_FunctionScope in(s->ParalExpFuncDict);
    const BBlockEdge* in_edge = edge_between(r->RegionStartBB, s->SectionStartBB);
    // The kind is kept before the edge is deleted, as the edge into the copied body gets the same
    // one further down.
    const int32_t k1 = in_edge ? in_edge->Kind : EDGE_UNCOND;
    if (in_edge)
        BBlock_DeleteEdge(r->RegionStartBB, s->SectionStartBB);
    /* every way of the section to the join ends in the function's
     * epilogue, the one of its end block and those of any other block */
    struct Exit {
        SectionBlockPair* pair;
        int32_t kind;
        Exit* next;
    }* exits = nullptr;
    Exit** tail = &exits;
    // The exits are written down first and cut afterwards: deleting an edge inside this loop would
    // change the successor list being walked.
    for (SectionBlockPair* p = s->pairs; p; p = p->next)
        for (BBlockEdge* e = p->OriginalBBlock->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ == r->RegionEndBB) {
                *tail = make<Exit>();
                (*tail)->pair = p;
                (*tail)->kind = e->Kind;
                tail = &(*tail)->next;
            }
    for (Exit* x = exits; x; x = x->next)
        BBlock_DeleteEdge(x->pair->OriginalBBlock, r->RegionEndBB);
    // The exits are already cut at this point, so the copy does not take part in an edge from the
    // section to the parent's join.
    for (SectionBlockPair* p = s->pairs; p; p = p->next) {
        p->CopiedBBlock = Pexp_CopyBBlock(p->OriginalBBlock);
        /* the labels live on in the copy: a kept one must not move into
         * the parent when the original goes */
        p->OriginalBBlock->Label = nullptr;
        Pexp_QueueBBlockDelete(p->OriginalBBlock);
    }
    // Both lookups go by the original blocks, so they stand before the two fields are changed to
    // name the copies.
    SectionBlockPair* first = Pexp_FindBlockPair(s->SectionStartBB, s);
    SectionBlockPair* last = Pexp_FindBlockPair(s->SectionEndBB, s);
    s->SectionStartBB = first ? first->CopiedBBlock : nullptr;
    s->SectionEndBB = last ? last->CopiedBBlock : nullptr;
    if (s->SectionStartBB)
        BBlock_Connect(s->ParallelBodyStartBB, s->SectionStartBB, k1);
    // Each exit is made again from the copied block to the epilogue with its old kind, so a
    // conditional way out stays conditional.
    for (Exit* x = exits; x; x = x->next)
        BBlock_Connect(x->pair->CopiedBBlock, s->ParallelBodyEndBB, x->kind);
    // The order matters: first the variables passed by the fork are replaced by indirections
    // through the parameters, and only what is still named directly afterwards is considered for
    // adoption.
    Pexp_ReachParentFrame(s);
    Pexp_AdoptSectionLocals(s);
    if (opt_pexp_postdump)
        Pexp_PostDumpFunction();
}

void Pexp_InsertForkBlock(ParallelRegion* r)
{
    if (!r->RegionEndBB)
        LogicalError(SECTIONS, __LINE__, 1, "並列起動部ILがおかしい", nullptr);
    ILNode* set = nullptr;
    ILNode* call = Pexp_BuildForkCall(r, &set);
    if (!call)
        LogicalError(SECTIONS, __LINE__, 1, "並列起動部ILがおかしい", nullptr);
    BBlock* b = BBlock_New();
    // The assignment is put in ahead of the call, since it sets the TEMP that the call takes as
    // its first argument.
    BBlock_InsertStmt(nullptr, set, b, 0);
    BBlock_InsertStmt(nullptr, call, b, 0);
    // The sections' edges from the start block were cut when their bodies moved, so control now
    // runs from region start through this block to the join.
    BBlock_Connect(r->RegionStartBB, b, EDGE_UNCOND);
    BBlock_Connect(b, r->RegionEndBB, EDGE_UNCOND);
}

} // namespace

void Pexp_RegisterDummySymbols(void)
{
    HashTable* t = SymTlocalJudgeTable;
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(t->buckets[b]); e; e = e->next) {
            auto* j = reinterpret_cast<TlocalJudge*>(e->value);
            if (!j || j->key != e->key)
                LogicalError(REFPOINT, __LINE__, 1, "取得データとキーが一致しない", nullptr);
            DictSymbol* symbol = reinterpret_cast<DictSymbol*>(j->key);
            // The judge of a descriptor's member has the member as key, while the counter is kept
            // by root. With two members referred to once each, the counter is 2 against 1 in each
            // judge, so both are passed.
            DictSymbol* root = Pexp_RootSymbol(symbol);
            if (HashLookupEntry(NoTlocalHashTable, (HashWord)root, nullptr))
                continue;
            HashEntry* ce = HashLookupEntry(SymRefPointHashTable, (HashWord)root, nullptr);
            if (!ce)
                LogicalError(REFPOINT, __LINE__, 1, "参照点カウンタテーブルが存在しない", nullptr);
            if (ce->key != (HashWord)root)
                LogicalError(REFPOINT, __LINE__, 1, "取得データとキーが一致しない", nullptr);
            auto* c = reinterpret_cast<RefPointCounter*>(ce->value);
            /* a parameter holds the caller's value from the start: the
             * sections read it from the parent's frame even when nothing
             * else in the function refers to it */
            if (!Pexp_NeedsDummySymbol(j, c) && Sym_Kind(root) != KIND_PARAMETER)
                continue;
            // The decision is taken for each region by itself, as each fork has its own argument
            // list.
            for (ParallelRegionRef* r = j->regions; r; r = r->next) {
                bool copied = false;
                bool first = true;
                for (ParallelSectionRef* s = r->sections; s; s = s->next) {
                    // With initialized copies the parent's value is needed even where every
                    // section has a task-local copy, so the symbol is passed regardless of the
                    // mark.
                    if (opt_pexp_tlocal_init) {
                        Pexp_AddDummySymbol(r->RefRegion, symbol);
                        continue;
                    }
                    const DictSymbol* head = s->RefPointList ? Pexp_SymbolOfNode(s->RefPointList->node) : nullptr;
                    // copied stays true only while every section so far refers to a task-local
                    // copy. Two marked sections pass nothing; a marked one followed by an unmarked
                    // one passes the symbol.
                    if (head)
                        copied = (head->SymbolFlags & SF_IS_TASK_LOCAL) && (first || copied);
                    if (!copied)
                        Pexp_AddDummySymbol(r->RefRegion, symbol);
                    first = false;
                }
            }
        }
}

void Pexp_ReachParentFrame(ParallelSection* s)
{
    FunctionRecord* f = s->ParalExpFuncDict;
    HashTable* passed = s->ParallelBBRegion->DummySymbol;
    if (!f || !passed)
        return;
    /* one pointer parameter per address the fork passes, in its order, so
     * that the run-time may hand them over as they come */
    std::vector<DictSymbol*> params;
    // symbols[i] and params[i] belong together. each_symbol sorts as it does for the fork call, so
    // parameter i also receives the address of argument i.
    std::vector<DictSymbol*> symbols;
    each_symbol(passed, [&](DictSymbol* sym) {
        symbols.push_back(sym);
        params.push_back(new_address_param(f));
    });
    f->NumOfParams = (int32_t)params.size();
    // One slot more than there are parameters, zeroed, so the table ends with a null entry and is
    // not of size zero.
    f->DefParams = static_cast<DictSymbol**>(
        AllocSectionMemZero(DictMemSection, (int32_t)(sizeof(DictSymbol*) * (params.size() + 1))));
    for (size_t i = 0; i < params.size(); ++i) {
        f->DefParams[i] = params[i];
        params[i]->Next = nullptr;
        if (i + 1 < params.size())
            params[i]->Next = params[i + 1];
    }
    // The same parameters are reachable as a table and as a list linked by Next, both in the
    // fork's order.
    f->DeclParamList = params.empty() ? nullptr : params[0];
    Pexp_FunctionScope in(f);
    for (size_t i = 0; i < symbols.size(); ++i) {
        // A variable outside the frame still has its parameter, though unused: leaving it out
        // would shift all later parameters against the arguments.
        if (!lives_in_parent_frame(symbols[i]))
            continue;
        // The references are collected before any is replaced, because a swap during the visit
        // would change the tree being walked.
        std::vector<ILNode*> refs;
        for (BBlock* b : IL_SequenceBlocks(f))
            for (ILNode* h : IL_Stmts(b))
                IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                    if ((IL_Kind(n) == IL_ID || IL_Kind(n) == IL_ARRAY_BASE) && Pexp_SymbolOfNode(n) == symbols[i])
                        refs.push_back(n);
                });
        DictSymbol* array_type = nullptr;
        for (ILNode* n : refs) {
            // The indirection takes the node's place in the tree, and the old ID or ARRAY_BASE,
            // now outside it, is queued for deletion.
            IL_SwapNodes(through_pointer(n, params[i], &array_type), n);
            Pexp_QueueStmtDelete(n);
        }
    }
}

namespace {

/* No reference of v outside the section: nothing the fork passes, nothing
 * the parent or another section refers to. */
bool only_this_section(DictSymbol* v, const ParallelSection* s)
{
    HashTable* passed = s->ParallelBBRegion->DummySymbol;
    if (passed && HashLookupEntry(passed, (HashWord)v, nullptr))
        return false;
    const TlocalJudge* j = Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)v);
    HashEntry* ce = HashLookupEntry(SymRefPointHashTable, (HashWord)v, nullptr);
    // Without a judge or a counter nothing proves that the variable stays within this section, so
    // it is not adopted.
    if (!j || !ce)
        return false;
    // This is the rule pass 4 goes by, applied the other way round: what would need passing may
    // not move.
    return !Pexp_NeedsDummySymbol(j, reinterpret_cast<RefPointCounter*>(ce->value));
}

} // namespace

void Pexp_AdoptSectionLocals(ParallelSection* s)
{
    FunctionRecord* f = s->ParalExpFuncDict;
    FunctionRecord* parent = f ? f->ParallelParent : nullptr;
    if (!parent)
        return;
    for (BBlock* b : IL_SequenceBlocks(f))
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (IL_Kind(n) != IL_ID && IL_Kind(n) != IL_ARRAY_BASE)
                    return;
                DictSymbol* v = Pexp_SymbolOfNode(n);
                if (!v)
                    return;
                // The aggregate moves as a whole. A member is not in the parent's list on its own,
                // so the search below needs the root.
                v = Pexp_RootSymbol(v);
                if (Sym_Kind(v) == KIND_PARAMETER || !only_this_section(v, s))
                    return;
                // Only automatics in the parent's list are moved. Statics are not found there, nor
                // is a variable adopted at an earlier reference, so repeated references do no
                // harm.
                for (DictSymbol** at = &parent->AutoSymbolList; *at; at = &(*at)->Next)
                    if (*at == v) {
                        *at = v->Next;
                        v->FuncNo = f->FuncNo;
                        // The parent's link was set to v->Next two lines above; only after that
                        // may Next be used for the new list. The variable is then in one list,
                        // with the function number of its new owner.
                        v->Next = f->AutoSymbolList;
                        f->AutoSymbolList = v;
                        return;
                    }
            });
}

void Pexp_ParallelizeSections(void)
{
    Pexp_FlushStmtDeletes();
    for (ParallelRegion* r = ParallelRegionTable; r; r = r->next) {
        // All sections are moved out first. The fork block can then take over the way from region
        // start to join, with the function of every section ready to be named in the call.
        for (ParallelSection* s = r->sections; s; s = s->next)
            Pexp_MoveSectionBody(s);
        Pexp_InsertForkBlock(r);
    }
}
