/*
 * Label references of the function being lowered.  A branch to a label
 * cannot be connected when it is met, because the label's block may not exist
 * yet, so label definitions and references are recorded in work lists (in the
 * order of the walk) and joined once the whole function has been walked:
 * gotos, switch cases, sections and computed gotos.  A computed goto over a
 * few address-taken labels becomes a chain of compare-and-branch blocks;
 * otherwise it may reach every such label.
 */
#include <unordered_map>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

// Connects the branches of a function to the blocks of their labels after the walk. While the
// function is walked, the exported calls only append entries to file-level lists;
// MilGen_ResolveLabels then turns those entries into block edges, so it must run after the last
// definition has been recorded. Lookups go through a map from label number to entry, and a label
// without a block ends in a logical error. The lists outlive a function, so MilGen_ResetLabelLists
// has to empty them before the next one is recorded.
int32_t MilGen_SectionLabelCounter;

namespace {

// Allocated zeroed from MilGenMemSection without a constructor, so it must stay a plain struct.
// Entries are not freed one by one; resetting a list merely drops its pointers to them.
struct LabelEntry {
    LabelEntry* next;
    BBlock* block;
    int32_t label;
    int32_t used;
};

struct LabelList {
    LabelEntry* head = nullptr;
    LabelEntry* tail = nullptr;
    /* the first entry of each label, so that a function of thousands of
     * labels (the cases of a large switch) is not searched per reference */
    std::unordered_map<int32_t, LabelEntry*> first;
    void add(BBlock* b, int32_t label)
    {
        auto* e = static_cast<LabelEntry*>(AllocSectionMemZero(MilGenMemSection, (int32_t)sizeof(LabelEntry)));
        e->block = b;
        e->label = label;
        if (tail)
            tail->next = e;
        else
            head = e;
        tail = e;
        // emplace leaves an existing key alone: if label 7 is added for block A and later for
        // block B, a lookup gives A, though both entries stay in the chain.
        first.emplace(label, e);
    }
};

LabelList address_labels, defined_labels, section_labels, goto_refs, case_refs, section_refs, computed_gotos;

[[noreturn]] void label_error(int line, const char* text) { LogicalError("MilGen/cil_label", line, 1, text, nullptr); }

// Does not return null: an unknown label and an entry with a null block both end in label_error,
// so callers use the result unchecked.
BBlock* find_in(LabelList& list, int32_t label)
{
    const auto it = list.first.find(label);
    if (it != list.first.end()) {
        LabelEntry* e = it->second;
        e->used = 1;
        if (e->block)
            return e->block;
    }
    label_error(__LINE__, "ラベルリストが見つからない");
}

BBlock* find_label_block(int32_t label) { return find_in(defined_labels, label); }

ILNode* label_ref(int32_t label)
{
    ILNode* r = IL_NewNode(IL_LABEL_REF);
    uint32_t attribute = 0;
    Attr_FromAttrCode(&attribute, ATTR_POINTER);
    IL_SetNodeType(r, attribute, (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER);
    IL_SetWord32(r, 3, label);
    return r;
}

/* IF (address == label) as a MIL statement. */
ILNode* label_compare(const ILNode* address, int32_t label)
{
    ILNode* comp = IL_NewNode(IL_COMP);
    uint32_t attribute = 0;
    Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4);
    IL_SetNodeType(comp, attribute, ATTR_KIND_INTEGER);
    IL_SetWord32(comp, 3, 3);
    // Every comparison of a chain needs an address tree of its own, hence the copy; the caller
    // keeps the original and frees it.
    ILNode* left = IL_CopyTree(address);
    ILNode* right = label_ref(label);
    IL_SetOp(comp, 1, left);
    IL_SetParent(left, comp);
    IL_SetOp(comp, 2, right);
    IL_SetParent(right, comp);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOp(test, 1, comp);
    IL_SetParent(comp, test);
    return test;
}

/* Puts a statement in the place of another in its statement head. */
void replace_stmt(ILNode* head, ILNode* old_stmt, ILNode* new_stmt)
{
    if (!head || IL_Kind(head) != IL_STMT_HEAD)
        label_error(__LINE__, "計算型GOTOが文でない");
    IL_SetOp(head, 1, new_stmt);
    IL_SetParent(new_stmt, head);
    IL_SetParent(old_stmt, nullptr);
    // Frees the whole old statement, so an operand that is still needed must be taken out of it
    // before the call.
    IL_FreeTree(old_stmt);
}

BBlock* new_block_after(BBlock* b)
{
    BBlock* n = BBlock_New();
    n->Func = b->Func;
    // The old successor is read here and given its new back link before b->Sequence is overwritten
    // below; otherwise the rest of the chain would be lost.
    n->Sequence = b->Sequence;
    if (b->Sequence)
        b->Sequence->BackSequence = n;
    b->Sequence = n;
    n->BackSequence = b;
    return n;
}

// With n labels each goto becomes n - 1 tests, the last label being what remains when all fail.
// For labels 1, 2, 3 the goto's block tests 1, one new block tests 2, and that block's not-taken
// edge leads to 3.
void expand_computed_gotos()
{
    int32_t n = 0;
    for (LabelEntry* e = address_labels.head; e; e = e->next)
        ++n;
    // Leaving here keeps computed_gotos filled, and connect_computed_gotos then handles the gotos.
    // A limit of 0 turns the expansion off.
    if (opt_mil_gen_max_label_ref == 0 || n == 0 || n > opt_mil_gen_max_label_ref)
        return;
    for (LabelEntry* g = computed_gotos.head; g; g = g->next) {
        BBlock* b = g->block;
        ILNode* go = BBlock_GetEndStmt(b, 0);
        if (!go || IL_Kind(go) != IL_ASSIGNED_GOTO || !IL_Op(go, 1))
            label_error(__LINE__, "計算型GOTOが見つからない");
        ILNode* head = IL_Parent(go);
        ILNode* address = IL_Op(go, 1);
        // The address is taken out of the goto first, because replace_stmt frees the goto with
        // whatever still hangs on it.
        IL_SetOp(go, 1, nullptr);
        IL_SetParent(address, nullptr);
        // A single label needs no test; the address expression stays as a statement in place of
        // the goto.
        if (n == 1) {
            replace_stmt(head, go, address);
            BBlock_Connect(b, find_label_block(address_labels.head->label), EDGE_UNCOND);
            continue;
        }
        BBlock* compare_block = b;
        for (LabelEntry* l = address_labels.head; l && l->next; l = l->next) {
            ILNode* test = label_compare(address, l->label);
            // The first test takes the goto's own place in its block; each later one gets a new
            // block reached by the not-taken edge of the test before it.
            if (l == address_labels.head) {
                replace_stmt(head, go, test);
            } else {
                BBlock* next = new_block_after(compare_block);
                BBlock_Connect(compare_block, next, EDGE_NOT_TAKEN);
                BBlock_InsertStmt(nullptr, test, next, 0);
                compare_block = next;
            }
            BBlock_Connect(compare_block, find_label_block(l->label), EDGE_TAKEN);
        }
        IL_FreeTree(address);
        BBlock_Connect(compare_block, find_label_block(address_labels.tail->label), EDGE_NOT_TAKEN);
    }
    // Emptied so that connect_computed_gotos does not add edges to every label for gotos already
    // expanded.
    computed_gotos = LabelList{};
}

void connect_computed_gotos(BBlock* epilogue)
{
    for (LabelEntry* g = computed_gotos.head; g; g = g->next) {
        for (BBlockEdge* e = g->block->HeadSuccList; e; e = e->Next)
            e->Kind = EDGE_OTHER;
        // Without any address-taken label the goto has no known target, so the epilogue serves as
        // its successor.
        if (!address_labels.head)
            BBlock_Connect(g->block, epilogue, EDGE_OTHER);
        for (LabelEntry* l = address_labels.head; l; l = l->next)
            BBlock_Connect(g->block, find_label_block(l->label), EDGE_OTHER);
    }
    for (LabelEntry* l = address_labels.head; l; l = l->next)
        find_label_block(l->label);
}

} // namespace

void MilGen_ResetLabelLists(void)
{
    address_labels = defined_labels = section_labels = goto_refs = case_refs = section_refs = computed_gotos =
        LabelList{};
}

// A repeated label is dropped, so the count compared with the option's limit is of distinct
// labels. The block stays null, as it is found later through defined_labels.
void MilGen_AddAddressLabel(const CILNode* labrf)
{
    const int32_t label = (int32_t)Cw(labrf, 3);
    for (LabelEntry* e = address_labels.head; e; e = e->next)
        if (e->label == label)
            return;
    address_labels.add(nullptr, label);
}

void MilGen_DefineLabel(BBlock* block, CILNode* labdf)
{
    defined_labels.add(block, (int32_t)Cw(labdf, 1));
    MilGen_AttachLabel(labdf, block);
}

void MilGen_DefineSectionLabel(BBlock* block, int present)
{
    if (!present)
        return;
    section_labels.add(block, MilGen_SectionLabelCounter);
    CILNode* labdf = CIL_NewNode(CIL_LABDF);
    // The number stored in section_labels above and the one in this node must agree, so the
    // counter advances only here, after both uses. An absent section uses up no number.
    CwSet(labdf, 1, (uint32_t)MilGen_SectionLabelCounter++);
    CILNode* holder = CIL_NewNode(CIL_STMTH);
    CIL_ListAppend(holder, labdf);
    MilGen_AttachLabel(labdf, block);
    MilGen_FreeTree(holder);
}

void MilGen_AddGotoRef(BBlock* block, int32_t label) { goto_refs.add(block, label); }
void MilGen_AddCaseRef(BBlock* block, int32_t label) { case_refs.add(block, label); }
void MilGen_AddSectionRef(BBlock* block, int32_t label) { section_refs.add(block, label); }
void MilGen_AddComputedGoto(BBlock* block) { computed_gotos.add(block, 0); }

// Address-taken labels are marked first, then gotos, cases and sections are connected. Expansion
// of computed gotos must precede their general connection, which handles what the expansion left.
void MilGen_ResolveLabels(BBlock* epilogue)
{
    for (LabelEntry* a = address_labels.head; a; a = a->next) {
        BBlock* b = find_label_block(a->label);
        ILNode* found = nullptr;
        if (b->Label)
            for (ILNode* l = IL_ListFirst(b->Label); l && !found; l = IL_NextElement(l))
                if (IL_Kind(l) == IL_LABEL_DEF && IL_Word32(l, IL_WORD_LABEL_NO) == a->label)
                    found = l;
        // Having a block is not enough: the block must also carry the definition node of this
        // label, since the mark below is set on that node.
        if (!found)
            label_error(__LINE__, "BB内にLABEL_DEFがみつからない");
        IL_SetHeader(found, IL_Header(found) | (1u << 11));
    }
    for (LabelEntry* g = goto_refs.head; g; g = g->next)
        BBlock_Connect(g->block, find_label_block(g->label), EDGE_UNCOND);
    for (LabelEntry* c = case_refs.head; c; c = c->next) {
        BBlock_Connect(c->block, find_label_block(c->label), EDGE_UNCOND);
        // The edges are made as unconditional and changed to switch edges once the run of
        // references from one block ends. For references (B1, 1), (B1, 2), (B2, 5) this happens
        // after the second for B1 and after the third for B2.
        if (!c->next || c->next->block != c->block)
            for (BBlockEdge* e = c->block->HeadSuccList; e; e = e->Next)
                e->Kind = EDGE_SWITCH;
    }
    for (LabelEntry* s = section_refs.head; s; s = s->next)
        BBlock_Connect(s->block, find_in(section_labels, s->label), EDGE_UNCOND);
    expand_computed_gotos();
    connect_computed_gotos(epilogue);
}
