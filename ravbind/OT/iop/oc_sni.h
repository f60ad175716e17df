// The stack-information records that the passes add: a function they make
// (a unified copy of common code, a table of indirect calls, a save or
// restore routine) and a call they make to one, so that the stack
// information file lists them as it lists the compiler's own.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/iop/in_cainf_function.h"

// Filed on the link reader's function list; null without the stack option.
SNI_OWN* oc_SNI_Own_Add(INReaderState& reader, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos,
                        uint8_t attribute);
// The call at offset of the piece, filed under the function that holds the
// offset in ascending call offset; null without the stack option or when the
// caller has no optimizer record.
SNI_CHILD* oc_SNI_Child_Add(CMPosition objFilePos, CMPosition piecePos, CMPosition calleePos, uint32_t offset);
