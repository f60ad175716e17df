/*
 * Label numbering.  Labels are numbers unique within the unit, starting at
 * 10; a function's LIL label n becomes its base plus n, and block and selector
 * labels are drawn from the same counter after the function's own.  Block
 * labels are made on first request, so a block that nothing branches to gets
 * none.  The label-to-block table lets a PS_LABEL carry the stack depth at its
 * block's entry.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXPseudoGen/pseudo_gen.h"

#define PG_LABEL_SOURCE "KXPseudoGen/pseudo_label"

int32_t PG_PublishedNextLabel = 10;

static int32_t label_counter = 10;
static int32_t label_base = 10;
static MemSection* pgLabelSection = nullptr;
static MemSection* pgLabelNoToBBlockSection = nullptr;
static HashTable* block_label_table = nullptr;
static HashTable* label_block_table = nullptr;

struct PGLabelEntry {
    BBlock* block;
    uint32_t label;
};

void PG_label_begin_unit(void)
{
    if (pgLabelSection) {
        DeleteMemSection(pgLabelSection);
        pgLabelSection = nullptr;
    }
    block_label_table = nullptr;
    label_counter = 10;
    label_base = 10;
}

void PG_label_drop_block_map(void)
{
    if (pgLabelNoToBBlockSection) {
        DeleteMemSection(pgLabelNoToBBlockSection);
        pgLabelNoToBBlockSection = nullptr;
    }
    label_block_table = nullptr;
}

static void FreshSection(MemSection** section, const char* name)
{
    if (*section)
        FlushMemSection(*section);
    else
        CreateMemSection(section, name);
    if (!*section)
        LogicalError(PG_LABEL_SOURCE, __LINE__, 1, "Can't MakeMemSection", nullptr);
}

void PGLabelBeginFunction(int32_t label_count)
{
    /* the tables hold a label per block: sized by the blocks of the function,
     * or the chains of a function of tens of thousands of blocks grow long */
    int32_t blocks = 0;
    if (current_function)
        for (const BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
            ++blocks;
    const int32_t expected = blocks > 1024 ? blocks : 1024;
    FreshSection(&pgLabelSection, "&pgLabelSection");
    block_label_table = HashCreate(expected, pgLabelSection);
    label_base = label_counter;
    label_counter += label_count;
    FreshSection(&pgLabelNoToBBlockSection, "&pgLabelNoToBBlockSection");
    label_block_table = HashCreate(expected, pgLabelNoToBBlockSection);
}

uint32_t PGLabelOf(int32_t n) { return (uint32_t)(label_base + n); }

uint32_t PGBlockLabel(BBlock* block)
{
    if (!block_label_table)
        LogicalError(PG_LABEL_SOURCE, __LINE__, 1, "block label asked for outside a function", nullptr);
    const HashWord key = (HashWord)(uint32_t)block->Number;
    if (PGLabelEntry* e = reinterpret_cast<PGLabelEntry*>(HashLookup(block_label_table, key)))
        return e->label;
    PGLabelEntry* e = static_cast<PGLabelEntry*>(AllocSectionMem(pgLabelSection, (int32_t)sizeof(PGLabelEntry)));
    PGLabelEntry* back =
        static_cast<PGLabelEntry*>(AllocSectionMem(pgLabelNoToBBlockSection, (int32_t)sizeof(PGLabelEntry)));
    if (!e || !back)
        LogicalError(PG_LABEL_SOURCE, __LINE__, 1, "Can't GetMem", nullptr);
    e->block = back->block = block;
    e->label = back->label = (uint32_t)label_counter++;
    HashInsert(block_label_table, key, reinterpret_cast<HashWord>(e));
    HashInsert(label_block_table, (HashWord)e->label, reinterpret_cast<HashWord>(back));
    return e->label;
}

uint32_t PG_new_label_no(void) { return (uint32_t)label_counter++; }
uint32_t PG_get_label_counter(void) { return (uint32_t)label_counter; }
void PG_set_label_counter(uint32_t next) { label_counter = (int32_t)next; }

BBlock* PG_label_block_of(uint32_t label)
{
    if (!label_block_table)
        return nullptr;
    const PGLabelEntry* e = reinterpret_cast<PGLabelEntry*>(HashLookup(label_block_table, (HashWord)label));
    return e ? e->block : nullptr;
}

int32_t PG_label_stack_depth(uint32_t label)
{
    const BBlock* b = PG_label_block_of(label);
    return b && (PG_BlockFlags(b) & BBF_STACK_DEPTH) ? PG_BlockStackDepth(b) : 1;
}

void PG_label_end_function(int32_t last)
{
    PG_PublishedNextLabel = label_counter;
    if (last) {
        if (!pgLabelSection)
            LogicalError(PG_LABEL_SOURCE, __LINE__, 1, "the label section ended twice", nullptr);
        DeleteMemSection(pgLabelSection);
        pgLabelSection = nullptr;
        block_label_table = nullptr;
    }
}
