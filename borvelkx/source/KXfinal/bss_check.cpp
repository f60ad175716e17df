/*
 * The BSS check.  Symbols are grouped by name (a cheap key first, then the
 * exact bytes); the first registered of a name is its target until a larger
 * tentative definition comes, while an initialised common definition, which
 * is registered before every tentative one, always stays the target.
 */
#include "KXfinal/bss_check.h"

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

struct TargetRecord {
    DictSymbol* target;
    std::vector<DictSymbol*> members;
};

std::unordered_map<uint32_t, std::vector<size_t>> name_hash;  /* key -> target records, in order */
std::vector<TargetRecord> targets;
std::unordered_map<const DictSymbol*, DictSymbol*> target_table;
bool table_built = false;

bool same_name(const DictSymbol* a, const DictSymbol* b)
{
    const DictIdent* x = a->Ident;
    const DictIdent* y = b->Ident;
    if (!x || !y)
        return x == y;
    return x->length == y->length && std::memcmp(x->text, y->text, (size_t)x->length) == 0;
}

void register_symbol(DictSymbol* s)
{
    const uint32_t key = s->Ident ? BssCheck_NameKey(s->Ident->text, s->Ident->length) : 0;
    std::vector<size_t>& chain = name_hash[key];
    TargetRecord* found = nullptr;
    for (size_t at : chain)
        if (same_name(targets[at].target, s)) {
            found = &targets[at];
            break;
        }
    if (!found) {
        chain.push_back(targets.size());
        targets.push_back({s, {}});
        return;
    }
    DictSymbol* t = found->target;
    switch (Sym_Class(t)) {
    case CLASS_FORMAL_EXTERN:
        if (s->ByteOrBitSize > t->ByteOrBitSize) {
            t->Location = -1;
            found->members.push_back(t);
            found->target = s;
        } else {
            s->Location = -1;
            found->members.push_back(s);
        }
        break;
    case CLASS_COMMON_DEF:
        s->Location = -1;
        found->members.push_back(s);
        break;
    default:
        LOGICAL_ERROR(1, "a symbol dictionary entry other than COMMON_DEF or FORMAL_EXTERN was to be registered");
    }
}

void walk(FunctionRecord* first, bool initialised)
{
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        for (DictSymbol* s = initialised ? f->StaticInitSymbolList : f->StaticSymbolList; s; s = s->Next)
            if (Sym_Class(s) == (initialised ? CLASS_COMMON_DEF : CLASS_FORMAL_EXTERN))
                register_symbol(s);
        walk(f->FirstNested, initialised);
    }
}

} // namespace

uint32_t BssCheck_NameKey(const char* text, int32_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t sum = 0;
    int32_t i = 0;
    for (; i + 4 <= length; i += 4)
        sum += (uint32_t)p[i] | (uint32_t)p[i + 1] << 8 | (uint32_t)p[i + 2] << 16 | (uint32_t)p[i + 3] << 24;
    const int32_t rest = length - i;
    if (rest > 0) {
        /* the left-over bytes stand, in order, at the high-order end of a last word */
        uint8_t word[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < rest; ++k)
            word[4 - rest + k] = p[i + k];
        sum += (uint32_t)word[0] | (uint32_t)word[1] << 8 | (uint32_t)word[2] << 16 | (uint32_t)word[3] << 24;
    }
    return sum;
}

void BssCheck_Reset(void)
{
    name_hash.clear();
    targets.clear();
    target_table.clear();
    table_built = false;
}

void BssCheck_RunFrom(FunctionRecord* root)
{
    name_hash.clear();
    targets.clear();
    walk(root, true);
    walk(root, false);
    target_table.clear();
    for (const TargetRecord& r : targets)
        for (DictSymbol* m : r.members)
            target_table[m] = r.target;
    table_built = true;
    name_hash.clear();
    targets.clear();
}

void BssCheck_Run(void) { BssCheck_RunFrom(unit_root); }

DictSymbol* BssCheck_Target(const DictSymbol* symbol)
{
    if (!symbol || Sym_Class(symbol) != CLASS_FORMAL_EXTERN)
        LOGICAL_ERROR(1, "a symbol without the attribute DSY_FORMAL_EXTERN is the argument");
    auto it = target_table.find(symbol);
    if (it == target_table.end())
        LOGICAL_ERROR(1, "a required symbol is not registered in the hash");
    return it->second;
}

void BssCheck_Free(void)
{
    target_table.clear();
    table_built = false;
}
