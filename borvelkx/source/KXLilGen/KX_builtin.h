/*
 * The numbers of the builtin functions the back end expands in line
 * (KX_builtins.def): BUILTIN_SET_IMASK is 0, in the order of the table.
 */
#ifndef BORVELKX_KXLILGEN_KX_BUILTIN_H
#define BORVELKX_KXLILGEN_KX_BUILTIN_H

enum BuiltinId {
#define KX_BUILTIN(id, name, type) BUILTIN_##id,
#include "KXLilGen/KX_builtins.def"
#undef KX_BUILTIN
    BUILTIN_COUNT
};

#endif
