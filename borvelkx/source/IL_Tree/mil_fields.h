/*
 * Payload fields of the MIL call nodes that the parameter expansion reads and
 * writes: the flags, stack location and register of an ARG, the stack size and
 * return-type mark of an ARG_LIST, the flags and argument count of a CALL, and
 * the code of a DSP node, the flags of a LIB_CALL.
 */
#ifndef BORVELKX_IL_TREE_MIL_FIELDS_H
#define BORVELKX_IL_TREE_MIL_FIELDS_H

#include <cstdint>

#include "IL_Tree/node_mgr.h"

enum {
    PE_WORD_ARG_FLAGS = 3,
    PE_WORD_ARG_LOCATION = 4,
    PE_WORD_ARG_REGNO = 5,
    PE_WORD_ARG_LIST_STACK_SIZE = 2,
    PE_WORD_CALL_FLAGS = 3,
    PE_WORD_CALL_ARG_NUMBER = 4,
    /* a call of _builtin_asm: its text's position in the front end's side file and its size */
    MIL_WORD_CALL_ASM_OFFSET = 5,
    MIL_WORD_CALL_ASM_SIZE = 6,
    PE_WORD_DSP_CODE = 3,
    MIL_WORD_LIB_CALL_FLAGS = 3
};

enum {
    ARG_IS_PASSED_BY_REF = 1u << 0,
    ARG_IS_USED = 1u << 1,
    ARG_IS_DEFD = 1u << 2,
    ARG_NEXT_ARG_IS_STRING_LENGTH = 1u << 4
};
enum {
    CALL_IS_VARIABLE_ARG = 1u << 1,
    CALL_IS_ELLIPSIS_NOTATION = 1u << 2,
    CALL_IS_BUILTIN_ASM = 1u << 3,
    CALL_IS_INLINE = 1u << 4
};
enum { ARG_LIST_HAS_RETURN_TYPE = 1u << 10 };
enum { LIB_CALL_IS_REDUCIBLE = 1u << 0, LIB_CALL_RETURN_VALUE_IS_LOGICAL = 1u << 1 };

inline uint32_t Arg_Flags(const ILNode* arg) { return (uint32_t)IL_Word32(arg, PE_WORD_ARG_FLAGS); }
inline bool Arg_IsPassedByRef(const ILNode* arg) { return Arg_Flags(arg) & ARG_IS_PASSED_BY_REF; }
inline int32_t Arg_Location(const ILNode* arg) { return IL_Word32(arg, PE_WORD_ARG_LOCATION); }
inline void Arg_SetLocation(ILNode* arg, int32_t v) { IL_SetWord32(arg, PE_WORD_ARG_LOCATION, v); }
inline int32_t Arg_RegNo(const ILNode* arg) { return IL_Word32(arg, PE_WORD_ARG_REGNO); }
inline void Arg_SetRegNo(ILNode* arg, int32_t v) { IL_SetWord32(arg, PE_WORD_ARG_REGNO, v); }
inline int32_t ArgList_StackSize(const ILNode* list) { return IL_Word32(list, PE_WORD_ARG_LIST_STACK_SIZE); }
inline void ArgList_SetStackSize(ILNode* list, int32_t v) { IL_SetWord32(list, PE_WORD_ARG_LIST_STACK_SIZE, v); }
inline uint32_t Call_Flags(const ILNode* call) { return (uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS); }
inline int32_t Call_ArgNumber(const ILNode* call) { return IL_Word32(call, PE_WORD_CALL_ARG_NUMBER); }
inline int32_t Dsp_Code(const ILNode* dsp) { return IL_Word32(dsp, PE_WORD_DSP_CODE); }
/* A library call of DOT_PRODUCT or MATMUL over logical values. */
inline bool LibCall_ReturnValueIsLogical(const ILNode* call)
{
    return ((uint32_t)IL_Word32(call, MIL_WORD_LIB_CALL_FLAGS) & LIB_CALL_RETURN_VALUE_IS_LOGICAL) != 0;
}

#endif
