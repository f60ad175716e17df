/*
 * Long and address-taken temporaries.  A MIL temporary is meant to live in a
 * register; one whose type is too wide for a register of the target, or whose
 * address is taken (under an ADDRESS, or passed by reference), becomes one
 * compiler-generated automatic variable per temporary number, and every
 * reference to the temporary an ID of that variable.  Long temporaries are
 * replaced as the expansion walk meets them; address-taken ones after a
 * second walk has collected every reference of the function.  The tables
 * are per function; the address-taken temporaries are replaced in the order
 * of a chained hash table sized by the unit's temporary count (bucket by
 * bucket, each bucket in insertion order), which is kept without walking
 * the buckets themselves.
 */
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/temp_vars.h"

#define LongTempError(text) LogicalError("ParamExpand/LongTemp", __LINE__, 1, (text), nullptr)

namespace {

struct TempRefCell {
    ILNode* node;
    TempRefCell* next;
};

MemSection* sectionp = nullptr;
bool tables_open = false;
std::unordered_map<HashWord, DictSymbol*> TempSymbolTable;
std::unordered_map<HashWord, TempRefCell*> TempRefChainTable;
/* the address-taken temporaries: a reference of each, and their numbers in
 * the order they were first met */
std::unordered_map<HashWord, const ILNode*> AddressTakenTempTable;
std::vector<HashWord> address_taken_order;
uint32_t address_taken_buckets = 0;

bool IsTempKind(const ILNode* n) { return n && (IL_Kind(n) == IL_TEMP || IL_Kind(n) == IL_OPT_TEMP); }

void FreeDetached(ILNode* node)
{
    IL_DetachNode(node);
    IL_WalkTreePostOrder(node, IL_FreeNode);
}

/* A new automatic variable typed from a temporary, and its ID. */
ILNode* NewReplacementVariable(const ILNode* temp)
{
    ILNode* id = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
    PE_SetIdType(temp, id);
    return id;
}

bool AddressIsTaken(const ILNode* node)
{
    if (!IsTempKind(node))
        LongTempError("処理対象がTEMP系ノードでない。");
    const ILNode* parent = IL_ParentThroughLinks(node);
    if (!parent)
        return false;
    if (IL_Kind(parent) == IL_ADDRESS)
        return true;
    return IL_Kind(parent) == IL_ARG && Arg_IsPassedByRef(parent);
}

} // namespace

void LongTemp_Init(void)
{
    if (sectionp)
        LongTempError("TEMP用ハッシュテーブルを格納するメモリセクションを二重に確保しようとした。");
    CreateMemSection(&sectionp, "&sectionp");
    const int32_t expected = IL_TempCounter > 0 ? IL_TempCounter : 1;
    if (tables_open)
        LongTempError("TEMP用シンボルハッシュテーブルを二重に確保しようとした。");
    tables_open = true;
    TempSymbolTable.clear();
    TempRefChainTable.clear();
    AddressTakenTempTable.clear();
    address_taken_order.clear();
    address_taken_buckets = Hash_BucketCountFor(expected);
}

void LongTemp_Term(void)
{
    if (!tables_open)
        LongTempError("TEMP用ハッシュテーブルが、まだ確保されていないのに開放しようとした。");
    tables_open = false;
    TempSymbolTable.clear();
    TempRefChainTable.clear();
    AddressTakenTempTable.clear();
    address_taken_order.clear();
    if (!sectionp)
        LongTempError("TEMP用各種ハッシュテーブルを格納するメモリセクションがまだ確保されていないのに開放しようとした");
    DeleteMemSection(sectionp);
    sectionp = nullptr;
}

int32_t TempNumberOf(const ILNode* node)
{
    /* an OPT_TEMP names its temporary through the data-flow Object of its
     * reference: every reference of one temporary shares that Object */
    if (node && IL_Kind(node) == IL_OPT_TEMP) {
        const RefPoint* r = RP(node);
        if (r && r->Object && Obj_Is(r->Object, OF_IsTemp))
            return r->Object->TempNo;
    }
    if (!node || IL_Kind(node) != IL_TEMP)
        LongTempError("対象がTEMP,OPT_TEMPでない。");
    return IL_Word32(node, IL_WORD_TEMP);
}

/* Without optimization a double temporary on a model without double
 * registers has no register to live in: the block-local allocation holds
 * nothing wider than a word outside memory. */
bool DoubleOutsideRegisters(int32_t size) { return size > 4 && !MD_CpuHasDoubleFpu() && !opt_back_is_optimize; }

bool IsLongTemp(const ILNode* node)
{
    if (!IsTempKind(node))
        LongTempError("処理対象がTEMP,OPT_TEMPでない。");
    const TypePair t = IL_GetNodeType(node);
    const int32_t size = IL_NodeByteSize(node);
    const int32_t kind = Attr_KindOfType(t);
    if (PE_IsTargetPPC()) {
        switch (kind) {
        case ATTR_KIND_INTEGER:
            if (!opt_param_mode64bit && !opt_param_use_64bit_inst)
                return size > 4;
            return size > 8;
        case ATTR_KIND_FLOAT: return size > 8 || DoubleOutsideRegisters(size);
        case ATTR_KIND_STRING: return true;
        case ATTR_KIND_FIXED:
        case ATTR_KIND_ACCUM: return false;
        default: LongTempError("TEMPノードの属性が不正");
        }
    }
    if (PE_IsTargetPA())
        return size > 8 || kind == ATTR_KIND_STRING;
    LongTempError("ターゲットCPUが指定されていない");
}

int32_t ReplaceLongTemp(ILNode* node)
{
    if (!IsTempKind(node))
        LongTempError("処理対象がTEMP,OPT_TEMPでない。");
    if (!IsLongTemp(node))
        return 0;
    const HashWord number = (HashWord)(uint32_t)TempNumberOf(node);
    const auto known = TempSymbolTable.find(number);
    DictSymbol* symbol = known == TempSymbolTable.end() ? nullptr : known->second;
    ILNode* id;
    if (!symbol) {
        id = NewReplacementVariable(node);
        symbol = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
        TempSymbolTable[number] = symbol;
    } else {
        id = PE_MakeIdOfSymbol(symbol);
        /* each occurrence keeps its own mark of a deleted narrowing cast:
         * LIL generation reads a marked 64-bit operand as its low word */
        const TypePair own = IL_GetNodeType(node);
        if (own.TypeCode & TYPECODE_CAST_IS_DELETED) {
            const TypePair t = IL_GetNodeType(id);
            IL_SetNodeType(id, t.Attribute, t.TypeCode | TYPECODE_CAST_IS_DELETED);
        }
    }
    IL_SwapNodes(node, id);
    const ILNode* parent = IL_ParentThroughLinks(id);
    if (parent && IL_Kind(parent) == IL_ADDRESS)
        symbol->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    FreeDetached(node);
    return 1;
}

void NoteTempReference(ILNode* node)
{
    if (!IsTempKind(node))
        return;
    const HashWord number = (HashWord)(uint32_t)TempNumberOf(node);
    auto* cell = static_cast<TempRefCell*>(AllocSectionMem(sectionp, (int32_t)sizeof(TempRefCell)));
    cell->node = node;
    TempRefCell*& chain = TempRefChainTable[number];
    cell->next = chain;
    chain = cell;
    if (AddressIsTaken(node)) {
        auto [it, added] = AddressTakenTempTable.insert_or_assign(number, node);
        (void)it;
        if (added)
            address_taken_order.push_back(number);
    }
}

void ReplaceAddressTakenTemps(void)
{
    /* bucket by bucket of the table's size, in insertion order within one */
    HashTable shape{};
    shape.bucket_count = address_taken_buckets;
    const auto bucket = [&shape](HashWord key) { return Hash_BucketIndex(&shape, Hash_WordHash(key)); };
    std::vector<HashWord> order = address_taken_order;
    std::stable_sort(order.begin(), order.end(), [&](HashWord a, HashWord b) { return bucket(a) < bucket(b); });
    for (const HashWord key : order) {
        const ILNode* taken = AddressTakenTempTable[key];
        if (!IsTempKind(taken))
            LongTempError("TEMP番号登録用ハッシュ表のデータが異常。TEMPでないものを登録している。");
        const auto found = TempRefChainTable.find(key);
        TempRefCell* chain = found == TempRefChainTable.end() ? nullptr : found->second;
        if (!chain)
            LongTempError("置き換えるべきTEMPの参照点チェインがない。");
        ILNode* first_id = NewReplacementVariable(chain->node);
        DictSymbol* symbol = IL_WordPtr<DictSymbol>(first_id, IL_WORD_SYMBOL);
        symbol->TypeInfo |= TI_ADDRESS_IS_TAKEN;
        const TypePair t = IL_GetNodeType(chain->node);
        if ((t.TypeCode & TYPECODE_IS_POINTER) && !(t.TypeCode & TYPECODE_IS_ARRAY))
            Sym_SetDeclaredType(symbol, DT_POINTER);
        IL_FreeNode(first_id);
        for (TempRefCell* c = chain; c; c = c->next) {
            if (!IsTempKind(c->node))
                continue;
            ILNode* id = PE_MakeIdOfSymbol(symbol);
            IL_SwapNodes(c->node, id);
            FreeDetached(c->node);
            c->node = id;
        }
    }
}
