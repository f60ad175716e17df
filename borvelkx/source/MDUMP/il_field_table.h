/*
 * Where the fields of the IL node kinds lie: one descriptor per field, with
 * the kinds that own it, its word (1 is the header, 2 the first payload word),
 * its bit range and whether it is signed.  The node dump, the IL-as-C writer
 * and its reader all read fields through this one table, so that a field that
 * moves is moved in one place, and every read first checks that the node's
 * kind owns the field.
 */
#ifndef BORVELKX_MDUMP_IL_FIELD_TABLE_H
#define BORVELKX_MDUMP_IL_FIELD_TABLE_H

#include <cstdint>

#include "IL_Tree/node_mgr.h"

enum class ILFieldForm : uint8_t {
    Bits,    /* a bit range of a 32-bit word */
    Pointer, /* a whole word that holds a link */
};

/* A field of width 0 is one that the generators never store for this
 * target (the kind has no such property here): it reads as 0. */

struct ILFieldDesc {
    const char* name;
    int16_t kinds[5]; /* the owning kinds; unused entries are 0 */
    int8_t word;
    int8_t shift;
    int8_t width;
    bool is_signed;
    ILFieldForm form;
};

enum ILFieldId : int16_t {
    /* MIL operands, lists and temporaries */
    FLD_IdSymbolLink,
    FLD_ConstLink,
    FLD_ElementBitOffset,
    FLD_ElementByteOffset,
    FLD_SubstrBitOffset,
    FLD_SubstrByteOffset,
    FLD_BitIndexBitOffset,
    FLD_BitIndexByteOffset,
    FLD_IsAlignedDouble,
    FLD_IndirectBitOffset,
    FLD_IndirectBoundary,
    FLD_indirectByteOffset,
    FLD_ByteIndexBoundary,
    FLD_ByteIndexIsCoalesced,
    FLD_ByteIndexByteOffset,
    FLD_ShiftSize,
    FLD_ScaleIndexByteOffset,
    FLD_IsVectorOption,
    FLD_InfoKind,
    FLD_InfoHasDoLabel,
    FLD_OptionStrings,
    FLD_OptionSymbol,
    FLD_RangeLabelNo,
    FLD_ParamListKind,
    FLD_ParamIsPassedByRef,
    FLD_ParamIsUsed,
    FLD_ParamIsDefd,
    FLD_ArgType,
    FLD_NoExtentedPrecisionForIO,
    FLD_StructSymbolLink,
    FLD_LabelDefListBBlink,
    FLD_StmtListBBLink,
    FLD_RequiresRangeCheck,
    FLD_TempNo,
    FLD_TempIsForCallNest,
    FLD_OptTempIsForCallNest,
    FLD_IsLogical,
    FLD_ExtRefPoint,
    /* LIL structure kinds and leaves */
    FLD_AddressIsTaken,
    FLD_LilDefLabelNo,
    FLD_ArgRegIsUsed,
    FLD_ArgRegIsDefd,
    FLD_BreakLabelNo,
    FLD_BranchEntryLabelNo,
    FLD_BranchEntryValue,
    FLD_EntryRangeLabelNo,
    FLD_UpperValue,
    FLD_LowerValue,
    FLD_LilLabelDefListBBlink,
    FLD_LilStmtListBBLink,
    FLD_LilStmtNo,
    FLD_LilOptLink,
    FLD_IsNullified,
    FLD_IsCandidateDelaySlot,
    FLD_EpilogueStart,
    FLD_EpilogueStartNoLine,
    FLD_EpilogueEndNoLine,
    FLD_LilIdRequiredRegNo,
    FLD_LilIdRequiredRegPart,
    FLD_LilIdSymbolLink,
    FLD_LilConstRequiredRegNo,
    FLD_LilConstLink,
    FLD_IsGlobalTmp,
    FLD_IsLastRef,
    FLD_LilTempRequiredRegNo,
    FLD_LilTempRequiredRegPart,
    FLD_LilTempNo,
    FLD_RegNo,
    FLD_RegPart,
    /* LIL operations */
    FLD_AndCondition,
    FLD_AndInvertsResult,
    FLD_AndInverts2ndOperand,
    FLD_OrCondition,
    FLD_OrInvertsResult,
    FLD_OrInverts2ndOperand,
    FLD_AndCmCondition,
    FLD_ExclusiveOrCondition,
    FLD_BitTestCondition,
    FLD_IntCopyCondition,
    FLD_ShiftDoubleCondition,
    FLD_DepositCondition,
    FLD_DepositBitLength,
    FLD_ExtractCondition,
    FLD_ExtractBitLength,
    FLD_ExtractIsSigned,
    FLD_DivStepCondition,
    FLD_DivStepDefinesC_B,
    FLD_DivStepUsesC_B,
    FLD_IntAddCondition,
    FLD_IntAddDefinesC_B,
    FLD_IntAddUsesC_B,
    FLD_IntAddTrapsCondition,
    FLD_IntAddTrapsOverflow,
    FLD_IntAddDefinesSO,
    FLD_IntSubCondition,
    FLD_IntSubDefinesC_B,
    FLD_IntSubUsesC_B,
    FLD_IntSubTrapsCondition,
    FLD_IntSubTrapsOverflow,
    FLD_IntSubDefinesSO,
    FLD_IntCompCondition,
    FLD_IntCompIsLogical,
    FLD_ShiftAddCondition,
    FLD_ShiftAddDefinesC_B,
    FLD_ShiftAddUsesC_B,
    FLD_ShiftAddTrapsOverflow,
    FLD_ShiftAmount,
    FLD_FloatCondition,
    FLD_IsOrdered,
    FLD_ConvertFormat,
    FLD_LoadByteSize,
    FLD_LoadCompleter,
    FLD_LoadUsesSR,
    FLD_IsSignExtended,
    FLD_StoreByteSize,
    FLD_StoreCompleter,
    FLD_StoreUsesSR,
    FLD_CacheHint,
    FLD_PrefetchBySize,
    FLD_PrefetchCompleter,
    FLD_PrefetchUsesSR,
    FLD_PrefetchIsForStore,
    FLD_KindOfFunc,
    FLD_MilliCodeNumber,
    FLD_IsNoSideEffect,
    FLD_BaseAddressRequiredRegNo,
    FLD_BaseAddressSymbolLink,
    FLD_KindOfImmediate,
    FLD_FieldSelector,
    FLD_NeedRevise,
    FLD_ImmediateValueLow,
    FLD_ImmediateIsShifted,
    FLD_ImmediateIsOffsetFromSP,
    FLD_ImmediateSymbolLink,
    FLD_ImmediateLabelNo,
    FLD_BaseLabelNo,
    FLD_DspCode,
    FLD_DspByteSize,
    FLD_CompCode,
    FLD_UnitAddCmCondition,
    FLD_UnitAddCmDefinesC_B,
    FLD_UnitAddCmUsesC_B,
    FLD_UnitAddCmTrapsCondition,
    FLD_UnitXorCondition,
    FLD_UnitXorDefinesC_B,
    FLD_UnitXorUsesC_B,
    FLD_CombineType,
    FLD_PreLoadByteSize,
    FLD_PreLoadCompleter,
    FLD_PreLoadUsesSR,
    FLD_PostStoreByteSize,
    FLD_PostStoreCompleter,
    FLD_PostStoreUsesSR,
    FLD_SetFieldOfPSW_type,
    FLD_SetPSW_Value,
    FLD_TestFieldOfPSW_type,
    FLD_SetFieldOfWSW_type,
    FLD_InitWindowStartPointer,
    FLD_SetWSW_Value,
    FLD_TestFieldOfWSW_type,
    FLD_MoveToWSW,
    FLD_IsForString,
    FLD_BitfieldIsLeftJustified,
    FLD_BitfieldGetBitPosition,
    FLD_BitfieldGetBitLength,
    FLD_UsesLeftJustifiedPart,
    FLD_BitfieldPutBitPosition,
    FLD_BitfieldPutBitLength,
    FLD_IntMpyDefinesSO,
    FLD_ResultIsHigherPart,
    FLD_IntDivDefinesSO,
    FLD_RightShiftIsLogical,
    FLD_RightShiftDefinesC_B,
    FLD_SourceByteSize,
    FLD_FloatAbsNegatesResult,
    FLD_FloatReciprocalIsSquareRooted,
    FLD_FloatMpyAddsubIsSub,
    FLD_FloatMpyAddsubNegatesResult,
    FLD_CompCondition,
    FLD_CountCondition,
    FLD_Prediction,
    FLD_IsOriginallyComplex,
    FLD_CallIsVariableArg,
    FLD_CallIsEllipsisNotation,
    FLD_CallIsBuiltinAsm,
    FLD_CallIsInline,
    FLD_CallArgNumber,
    FLD_CallAsmSeekOffset,
    FLD_CallAsmSize,
    FLD_Countkind,
    FLD_VectorInstLink,
    FLD_StatusKind,
    FLD_ResetSignalKind,
    FLD_SetSignalKind,
    FLD_WaitSignalKind,
    FLD_SyncKind,
    FLD_VectorRegNo,
    FLD_IsPoption,
    FLD_PragmaKindString,
    FLD_PredicateKind,
    FLD_COUNT
};

extern const ILFieldDesc IL_FieldTable[FLD_COUNT];

/* Whether the node's kind owns the field. */
bool ILField_Owns(const ILNode* node, ILFieldId id);
/* The field's value (sign-extended when the field is signed); the caller has
 * checked the owner. */
int32_t ILField_Value(const ILNode* node, ILFieldId id);
/* The link that a pointer field holds. */
const void* ILField_Link(const ILNode* node, ILFieldId id);
/* Stores a value into the field (for the reader of the IL-as-C form). */
void ILField_Set(ILNode* node, ILFieldId id, int32_t value);

#endif
