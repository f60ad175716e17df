/*
 * Whether a function may be entered again while it runs, and what that
 * makes of its statics: shared by the alias levels 1, 2 and 3.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_RECURSION_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_RECURSION_H

#include <cstdint>

struct DictSymbol;

/* The mark that a function nested in another never enters its host again
 * (a bit of its SymbolFlags word). */
constexpr uint32_t SF_NESTED_NEVER_REENTERS_HOST = 1u << 4;

/* 1 when one of the functions nested in the function (the chain hanging from
 * its symbol's ChildFunc, linked by Next) lacks the mark above, else 0. */
int al_FunctionMayRecurse(const DictSymbol* function);

/* The same for the function being analysed (true when there is none). */
bool al_CurrentFunctionMayRecurse(void);

/* The statics of other functions, and those of the current function when it
 * may be entered again, become global Objects (unless with_option and
 * dflow,no_recursive_call say the function is never entered again). */
void al_MarkStaticsOfReenteredFunction(bool with_option);

#endif
