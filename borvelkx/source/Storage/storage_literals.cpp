/*
 * Literal needs of constants: an integer of at most four bytes is built by the
 * instructions that use it, every other constant is loaded from a literal.
 */
#include "Storage/storage_literals.h"

#include "Dict/dict_mgr.h"

bool Storage_ConstNeedsLiteral(const Csym* constant)
{
    return !(Csym_Type(constant) == ATTR_KIND_INTEGER && constant->ByteSize <= 4);
}
