/*
 * Tells service subroutines with a variable number of arguments how many they got, by appending -1
 * and a count to the ARG_LIST of their calls. FortranIO_ExpandServiceCall takes the callee's name
 * from its symbol and looks it up by bisection in a table that is sorted before the first search.
 * Calls through anything but an ID of a function symbol, and names outside the table, are left
 * unchanged. A second pass over the same call would append a second pair and count the first.
 */
#include "ParamExpand/service_calls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"

#define FortranIOError(text) LogicalError("ParamExpand/FortranIO", __LINE__, 1, (text), nullptr)

namespace {

/* Searched by bisection, so sorted by byte order before the first search:
 * the lower-case names do not come in that order as they are listed. */
const char* service_names[] = {
    "DUMP", "DUMP_", "JNLECV", "JNLECV_", "JOLCDL", "JOLCDL_", "PDUMP", "PDUMP_", "dump",
    "dump_", "tk_ecv", "jnlecv", "jnlecv_", "jolcdl", "jolcdl_", "pdump", "pdump_",
};

const char* const* SortedServiceNames()
{
    static const bool sorted = [] {
        std::sort(std::begin(service_names), std::end(service_names),
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
        return true;
    }();
    (void)sorted;
    return service_names;
}

ILNode* CountArg(int64_t value)
{
    const int32_t code = opt_param_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
    return PE_NewArg(PE_MakeIntConst(code, value), ARG_IS_USED);
}

} // namespace

// The match is exact in case and underscore: PDUMP, pdump and pdump_ are found, Pdump is not.
bool FortranIO_IsServiceName(const char* name)
{
    if (!name)
        return false;
    const char* const* table = SortedServiceNames();
    size_t lo = 0, hi = std::size(service_names);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(name, table[mid]);
        if (c == 0)
            return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

void FortranIO_ExpandServiceCall(ILNode* call)
{
    if (!opt_param_expand_service_subroutine_var_param || !call || IL_Kind(call) != IL_CALL)
        return;
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return;
    const DictSymbol* routine = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!routine || Sym_Kind(routine) != KIND_FUNCTION || !routine->Ident)
        return;
    // Copied by its length because the search compares with strcmp, which needs a terminating
    // zero.
    const std::string name(routine->Ident->text, (size_t)routine->Ident->length);
    if (!FortranIO_IsServiceName(name.c_str()))
        return;
    ILNode* list = PE_CallArgList(call);
    if (IL_Kind(list) != IL_ARG_LIST) {
        return;
    }
    int64_t n = 0, k = 0;
    // With three ARGs of which one has the string type, n is 3, k is 1, and the call gets -1 and
    // 2.
    for (ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a)) {
        ++n;
        if (Attr_CodeOfType(IL_GetNodeType(a)) == ATTR_STRING || (Arg_Flags(a) & ARG_NEXT_ARG_IS_STRING_LENGTH))
            ++k;
    }
    if (n - k < 0)
        FortranIOError("文字型引数に長さがない？");
    IL_ListAppend(list, CountArg(-1));
    IL_ListAppend(list, CountArg(n - k));
}
