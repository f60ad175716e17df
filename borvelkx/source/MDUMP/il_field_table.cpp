/*
 * The field descriptors of the IL node kinds.  The positions are those that
 * MIL and LIL generation write: where the LIL generator packs a field
 * differently from the general rule of the node manager (the leaves keep
 * their register number and part in one word), the table follows the
 * generator.
 */
#include "MDUMP/il_field_table.h"

#include "IL_Tree/mil_fields.h"
#include "MD/md_lil_fields.h"

namespace {

using F = ILFieldForm;

/* A field that the back end's own accessors already place (a LilField). */
constexpr ILFieldDesc FromLil(const char* name, int16_t kind, LilField f)
{
    // Rearranges a LilField, whose members are word, shift, width and sign flag in that order,
    // into a table row. LilField{5, 0, 4, 1}, for instance, becomes word 5, bits 0 to 3, signed.
    // The row belongs to a single kind; the four zeros are unused places that ILField_Owns passes
    // over. The form is F::Bits in each case, so a field that holds a pointer, or one shared by
    // several kinds like ExtRefPoint, has to be written out in full. Taking the position from the
    // accessor's own constant keeps the table in step when that constant moves.
    return {name, {kind, 0, 0, 0, 0}, f.word, f.shift, f.width, f.is_signed != 0, F::Bits};
}

} // namespace

/* clang-format off */
const ILFieldDesc IL_FieldTable[FLD_COUNT] = {
    {"IdSymbolLink",            {IL_ID},            3, 0, 32, false, F::Pointer},
    {"ConstLink",               {IL_CONST},         3, 0, 32, false, F::Pointer},
    {"ElementBitOffset",        {IL_ELEMENT},       3, 0, 3,  false, F::Bits},
    {"ElementByteOffset",       {IL_ELEMENT},       4, 0, 32, false, F::Bits},
    {"SubstrBitOffset",         {IL_SUBSTR},        3, 0, 3,  false, F::Bits},
    {"SubstrByteOffset",        {IL_SUBSTR},        4, 0, 32, false, F::Bits},
    {"BitIndexBitOffset",       {IL_BIT_INDEX},     3, 0, 3,  false, F::Bits},
    {"BitIndexByteOffset",      {IL_BIT_INDEX},     4, 0, 32, false, F::Bits},
    {"IsAlignedDouble",         {IL_INDIRECT},      3, 0, 1,  false, F::Bits},
    {"IndirectBitOffset",       {IL_INDIRECT},      3, 1, 3,  false, F::Bits},
    {"IndirectBoundary",        {IL_INDIRECT},      3, 4, 8,  false, F::Bits},
    {"indirectByteOffset",      {IL_INDIRECT},      4, 0, 32, false, F::Bits},
    {"ByteIndexBoundary",       {IL_BYTE_INDEX},    3, 0, 8,  false, F::Bits},
    {"ByteIndexIsCoalesced",    {IL_BYTE_INDEX},    3, 8, 1,  false, F::Bits},
    {"ByteIndexByteOffset",     {IL_BYTE_INDEX},    4, 0, 32, true,  F::Bits},
    {"ShiftSize",               {IL_SCALE_INDEX},   3, 0, 8,  false, F::Bits},
    {"ScaleIndexByteOffset",    {IL_SCALE_INDEX},   4, 0, 32, false, F::Bits},
    {"IsVectorOption",          {IL_INFO_LIST},     1, 10, 1, false, F::Bits},
    {"InfoKind",                {IL_INFO_LIST},     1, 11, 4, true,  F::Bits},
    {"InfoHasDoLabel",          {IL_INFO_LIST},     1, 15, 1, false, F::Bits},
    {"OptionStrings",           {IL_INFO_LIST},     2, 0, 32, false, F::Pointer},
    {"OptionSymbol",            {IL_INFO_LIST},     3, 0, 32, false, F::Pointer},
    {"RangeLabelNo",            {IL_RANGE},         2, 0, 32, true,  F::Bits},
    {"Kind",                    {IL_PARAM_LIST},    1, 10, 4, true,  F::Bits},
    {"ParamIsPassedByRef",      {IL_PARAM},         3, 0, 1,  false, F::Bits},
    {"ParamIsUsed",             {IL_PARAM},         3, 1, 1,  false, F::Bits},
    {"ParamIsDefd",             {IL_PARAM},         3, 2, 1,  false, F::Bits},
    {"ArgType",                 {IL_PARAM},         3, 3, 3,  true,  F::Bits},
    {"NoExtentedPrecisionForIO",{IL_PARAM},         3, 6, 1,  false, F::Bits},
    {"StructSymbolLink",        {IL_PARAM},         4, 0, 32, false, F::Pointer},
    {"LabelDefListBBlink",      {IL_LABEL_DEF_LIST},2, 0, 32, false, F::Pointer},
    {"StmtListBBLink",          {IL_STMT_LIST},     2, 0, 32, false, F::Pointer},
    {"RequiresRangeCheck",      {IL_SWITCH},        1, 10, 1, false, F::Bits},
    {"TempNo",                  {IL_TEMP},          3, 0, 32, true,  F::Bits},
    {"TempIsForCallNest",       {IL_TEMP},          4, 0, 1,  false, F::Bits},
    {"OptTempIsForCallNest",    {IL_OPT_TEMP},      4, 0, 1,  false, F::Bits},
    {"IsLogical",               {IL_BIT_NOT},       3, 0, 1,  false, F::Bits},
    {"ExtRefPoint",             {IL_OPT_ID, IL_OPT_TEMP, IL_LIL_OPT_ID, IL_LIL_OPT_TEMP, IL_OPT_REG},
                                                    3, 0, 32, false, F::Pointer},
    {"AddressIsTaken",          {IL_LIL_LABEL_DEF}, 1, 10, 1, false, F::Bits},
    {"LilDefLabelNo",           {IL_LIL_LABEL_DEF}, 2, 0, 32, true,  F::Bits},
    {"ArgRegIsUsed",            {IL_ARG_REG},       1, 10, 1, false, F::Bits},
    {"ArgRegIsDefd",            {IL_ARG_REG},       1, 11, 1, false, F::Bits},
    {"BreakLabelNo",            {IL_BRANCH_ENTRY_LIST}, 2, 0, 32, true, F::Bits},
    {"BranchEntryLabelNo",      {IL_BRANCH_ENTRY},  2, 0, 32, true,  F::Bits},
    {"BranchEntryValue",        {IL_BRANCH_ENTRY},  3, 0, 32, false, F::Bits},
    {"EntryRangeLabelNo",       {IL_ENTRY_RANGE},   2, 0, 32, true,  F::Bits},
    {"UpperValue",              {IL_ENTRY_RANGE},   3, 0, 32, false, F::Bits},
    {"LowerValue",              {IL_ENTRY_RANGE},   4, 0, 32, false, F::Bits},
    {"LilLabelDefListBBlink",   {IL_LIL_LABEL_DEF_LIST}, 2, 0, 32, false, F::Pointer},
    {"LilStmtListBBLink",       {IL_LIL_STMT_LIST}, 2, 0, 32, false, F::Pointer},
    {"LilStmtNo",               {IL_LIL_STMT_HEAD}, 2, 0, 32, true,  F::Bits},
    {"LilOptLink",              {IL_LIL_STMT_HEAD}, 3, 0, 32, false, F::Pointer},
    {"IsNullified",             {IL_LIL_STMT_HEAD}, 4, 0, 1,  false, F::Bits},
    {"IsCandidateDelaySlot",    {IL_LIL_STMT_HEAD}, 4, 1, 1,  false, F::Bits},
    {"IsEpilogueStart",         {IL_LIL_STMT_HEAD}, 4, 2, 1,  false, F::Bits},
    {"IsEpilogueStartWithoutLine", {IL_LIL_STMT_HEAD}, 4, 3, 1, false, F::Bits},
    {"IsEpilogueEndWithoutLine",   {IL_LIL_STMT_HEAD}, 4, 4, 1, false, F::Bits},
    {"LilIdRequiredRegNo",      {IL_LIL_ID},        4, 0, 10, true,  F::Bits},
    {"LilIdRequiredRegPart",    {IL_LIL_ID},        4, 10, 4, true,  F::Bits},
    {"LilIdSymbolLink",         {IL_LIL_ID},        3, 0, 32, false, F::Pointer},
    {"LilConstRequiredRegNo",   {IL_LIL_CONST},     4, 0, 10, true,  F::Bits},
    {"LilConstLink",            {IL_LIL_CONST},     3, 0, 32, false, F::Pointer},
    {"IsGlobalTmp",             {IL_LIL_TEMP},      3, 0, 1,  false, F::Bits},
    {"IsLastRef",               {IL_LIL_TEMP},      3, 1, 1,  false, F::Bits},
    {"LilTempRequiredRegNo",    {IL_LIL_TEMP},      5, 0, 10, true,  F::Bits},
    {"LilTempRequiredRegPart",  {IL_LIL_TEMP},      5, 10, 4, true,  F::Bits},
    {"LilTempNo",               {IL_LIL_TEMP},      4, 0, 32, true,  F::Bits},
    {"RegNo",                   {IL_REG},           1, 10, 10, true, F::Bits},
    {"RegPart",                 {IL_REG},           1, 20, 4, true,  F::Bits},
    {"AndCondition", {IL_AND}, 3, 0, 6, true, F::Bits},
    {"AndInvertsResult", {IL_AND}, 3, 6, 1, false, F::Bits},
    {"AndInverts2ndOperand", {IL_AND}, 3, 7, 1, false, F::Bits},
    {"OrCondition", {IL_OR}, 3, 0, 6, true, F::Bits},
    {"OrInvertsResult", {IL_OR}, 3, 6, 1, false, F::Bits},
    {"OrInverts2ndOperand", {IL_OR}, 3, 7, 1, false, F::Bits},
    {"AndCmCondition", {IL_AND_CM}, 3, 0, 6, true, F::Bits},
    {"ExclusiveOrCondition", {IL_EXCLUSIVE_OR}, 3, 0, 6, true, F::Bits},
    {"BitTestCondition", {IL_BIT_TEST}, 3, 0, 6, true, F::Bits},
    {"IntCopyCondition", {IL_INT_COPY}, 3, 0, 6, true, F::Bits},
    {"ShiftDoubleCondition", {IL_SHIFT_DOUBLE}, 3, 0, 6, true, F::Bits},
    {"DepositCondition", {IL_DEPOSIT}, 3, 0, 6, true, F::Bits},
    {"DepositBitLength", {IL_DEPOSIT}, 3, 6, 8, false, F::Bits},
    {"ExtractCondition", {IL_EXTRACT}, 3, 0, 6, true, F::Bits},
    {"ExtractBitLength", {IL_EXTRACT}, 3, 6, 8, false, F::Bits},
    {"ExtractIsSigned", {IL_EXTRACT}, 3, 14, 1, false, F::Bits},
    {"DivStepCondition", {IL_DIV_STEP}, 3, 0, 6, true, F::Bits},
    {"DivStepDefinesC_B", {IL_DIV_STEP}, 3, 6, 1, false, F::Bits},
    {"DivStepUsesC_B", {IL_DIV_STEP}, 3, 7, 1, false, F::Bits},
    {"IntAddCondition", {IL_INT_ADD}, 3, 0, 6, true, F::Bits},
    {"IntAddDefinesC_B", {IL_INT_ADD}, 3, 6, 1, false, F::Bits},
    {"IntAddUsesC_B", {IL_INT_ADD}, 3, 7, 1, false, F::Bits},
    {"IntAddTrapsCondition", {IL_INT_ADD}, 3, 8, 1, false, F::Bits},
    {"IntAddTrapsOverflow", {IL_INT_ADD}, 3, 9, 1, false, F::Bits},
    {"IntAddDefinesSO", {IL_INT_ADD}, 3, 10, 1, false, F::Bits},
    {"IntSubCondition", {IL_INT_SUB}, 3, 0, 6, true, F::Bits},
    {"IntSubDefinesC_B", {IL_INT_SUB}, 3, 6, 1, false, F::Bits},
    {"IntSubUsesC_B", {IL_INT_SUB}, 3, 7, 1, false, F::Bits},
    {"IntSubTrapsCondition", {IL_INT_SUB}, 3, 8, 1, false, F::Bits},
    {"IntSubTrapsOverflow", {IL_INT_SUB}, 3, 9, 1, false, F::Bits},
    {"IntSubDefinesSO", {IL_INT_SUB}, 3, 10, 1, false, F::Bits},
    {"IntCompCondition", {IL_INT_COMP}, 3, 1, 7, true, F::Bits},
    {"IntCompIsLogical", {IL_INT_COMP}, 3, 0, 1, false, F::Bits},
    {"ShiftAddCondition", {IL_SHIFT_ADD}, 3, 0, 6, true, F::Bits},
    {"ShiftAddDefinesC_B", {IL_SHIFT_ADD}, 3, 6, 1, false, F::Bits},
    {"ShiftAddUsesC_B", {IL_SHIFT_ADD}, 3, 7, 1, false, F::Bits},
    {"ShiftAddTrapsOverflow", {IL_SHIFT_ADD}, 3, 8, 1, false, F::Bits},
    {"ShiftAmount", {IL_SHIFT_ADD}, 3, 9, 2, false, F::Bits},
    {"FloatConditon", {IL_FLOAT_COMP}, 3, 1, 7, true, F::Bits},
    {"IsOrdered", {IL_FLOAT_COMP}, 3, 0, 0, false, F::Bits},
    {"ConvertFormat", {IL_FLOAT_CONVERT}, 3, 0, 4, true, F::Bits},
    {"LoadByteSize", {IL_LOAD}, 3, 0, 4, false, F::Bits},
    {"LoadCompleter", {IL_LOAD}, 3, 0, 0, true, F::Bits},
    {"LoadUsesSR", {IL_LOAD}, 3, 0, 0, false, F::Bits},
    {"IsSignExtended", {IL_LOAD}, 3, 4, 1, false, F::Bits},
    {"StoreByteSize", {IL_STORE}, 3, 0, 4, false, F::Bits},
    {"StoreCompleter", {IL_STORE}, 3, 12, 4, true, F::Bits},
    {"StoreUsesSR", {IL_STORE}, 3, 0, 0, false, F::Bits},
    {"CacheHint", {IL_STORE}, 3, 16, 3, true, F::Bits},
    {"PrefetchBySize", {IL_PREFETCH}, 3, 0, 4, false, F::Bits},
    {"PrefetchCompleter", {IL_PREFETCH}, 3, 4, 4, true, F::Bits},
    {"PrefetchUsesSR", {IL_PREFETCH}, 3, 8, 1, false, F::Bits},
    {"PrefetchIsForStore", {IL_PREFETCH}, 3, 9, 1, false, F::Bits},
    {"KindOfFunc", {IL_MACHINE_CALL}, 3, 0, 0, true, F::Bits},
    {"MilliCodeName", {IL_MACHINE_CALL}, 3, 0, 0, true, F::Bits},
    {"IsNoSideEffect", {IL_MACHINE_CALL}, 3, 0, 0, false, F::Bits},
    {"BaseAddressRequiredRegNo", {IL_BASE_ADDRESS}, 3, 0, 10, true, F::Bits},
    {"BaseAddressSymbolLink", {IL_BASE_ADDRESS}, 4, 0, 32, false, F::Pointer},
    {"KindOfImmediate", {IL_IMMEDIATE}, 1, 10, 6, true, F::Bits},
    {"FieldSelector", {IL_IMMEDIATE}, 1, 16, 5, true, F::Bits},
    {"NeedRevise", {IL_IMMEDIATE}, 1, 21, 3, true, F::Bits},
    {"ImmediateValue", {IL_IMMEDIATE}, 2, 0, 32, true, F::Bits},
    {"ImmediateIsShifted", {IL_IMMEDIATE}, 3, 0, 1, false, F::Bits},
    {"ImmediateIsOffsetFromSP", {IL_IMMEDIATE}, 3, 1, 1, false, F::Bits},
    {"ImmediateSymbolLink", {IL_IMMEDIATE}, 4, 0, 32, false, F::Pointer},
    {"ImmediateLabelNo", {IL_IMMEDIATE}, 4, 0, 32, true, F::Bits},
    {"BaseLabelNo", {IL_IMMEDIATE}, 5, 0, 32, true, F::Bits},
    {"DspCode", {IL_DSP}, 3, 0, 32, false, F::Bits},
    {"DspByteSize", {IL_DSP}, 4, 0, 4, false, F::Bits},
    {"CompCode", {IL_DSP}, 5, 0, 4, true, F::Bits},
    {"UnitAddCmCondition", {IL_UNIT_ADD_CM}, 3, 0, 6, true, F::Bits},
    {"UnitAddCmDefinesC_B", {IL_UNIT_ADD_CM}, 3, 6, 1, false, F::Bits},
    {"UnitAddCmUsesC_B", {IL_UNIT_ADD_CM}, 3, 7, 1, false, F::Bits},
    {"UnitAddCmTrapsCondition", {IL_UNIT_ADD_CM}, 3, 8, 1, false, F::Bits},
    {"UnitXorCondition", {IL_UNIT_XOR}, 3, 0, 6, true, F::Bits},
    {"UnitXorDefinesC_B", {IL_UNIT_XOR}, 3, 6, 1, false, F::Bits},
    {"UnitXorUsesC_B", {IL_UNIT_XOR}, 3, 7, 1, false, F::Bits},
    {"CombineType", {IL_COMBINE}, 1, 10, 8, true, F::Bits},
    {"PreLoadByteSize", {IL_PRELOAD}, 3, 0, 4, false, F::Bits},
    {"Completer_type", {IL_PRELOAD}, 3, 4, 4, true, F::Bits},
    {"PreLoadUsesSR", {IL_PRELOAD}, 3, 8, 1, false, F::Bits},
    {"PostStoreByteSize", {IL_POSTSTORE}, 3, 0, 4, false, F::Bits},
    {"Completer_type", {IL_POSTSTORE}, 3, 4, 4, true, F::Bits},
    {"PostStoreUsesSR", {IL_POSTSTORE}, 3, 8, 1, false, F::Bits},
    {"SetFieldOfPSW_type", {IL_SET_PSW}, 1, 10, 2, true, F::Bits},
    {"SetPSW_Value", {IL_SET_PSW}, 1, 12, 1, false, F::Bits},
    {"TestFieldOfPSW_type", {IL_TEST_PSW}, 1, 10, 2, true, F::Bits},
    {"SetFieldOfWSW_type", {IL_SET_WSW}, 1, 10, 3, true, F::Bits},
    {"InitWindowStartPointer", {IL_SET_WSW}, 1, 13, 1, false, F::Bits},
    {"SetWSW_Value", {IL_SET_WSW}, 2, 0, 8, false, F::Bits},
    {"TestFieldOfWSW_type", {IL_TEST_WSW}, 1, 10, 3, true, F::Bits},
    {"MoveToWSW", {IL_MOVE_WSW}, 1, 10, 1, false, F::Bits},
    {"IsForString", {IL_MULTIPLE}, 1, 10, 1, false, F::Bits},
    {"BitfieldIsLeftJustified", {IL_BITFIELD_GET}, 3, 0, 1, false, F::Bits},
    {"BitfieldGetBitPosition", {IL_BITFIELD_GET}, 3, 0, 8, false, F::Bits},
    {"BitfieldGetBitLength", {IL_BITFIELD_GET}, 3, 8, 8, false, F::Bits},
    {"UsesLeftJustifiedPart", {IL_BITFIELD_PUT}, 3, 0, 1, false, F::Bits},
    {"BitfieldPutBitPosition", {IL_BITFIELD_PUT}, 3, 0, 8, false, F::Bits},
    {"BitfieldPutBitLength", {IL_BITFIELD_PUT}, 3, 8, 8, false, F::Bits},
    {"IntMpyDefinesSO", {IL_INT_MPY}, 3, 0, 0, false, F::Bits},
    {"ResultIsHigherPart", {IL_INT_MPY}, 3, 1, 1, false, F::Bits},
    {"IntDivDefinesSO", {IL_INT_DIV}, 3, 0, 0, false, F::Bits},
    {"RightShiftIsLogical", {IL_RIGHT_SHIFT}, 3, 0, 1, false, F::Bits},
    {"RightShiftDefinesC_B", {IL_RIGHT_SHIFT}, 3, 1, 1, false, F::Bits},
    {"SourceByteSize", {IL_SIGN_EXTEND}, 3, 0, 4, false, F::Bits},
    {"FloatAbsNegatesResult", {IL_FLOAT_ABS}, 3, 0, 1, false, F::Bits},
    {"FloatReciprocalIsSquareRooted", {IL_FLOAT_RECIPROCAL}, 3, 0, 1, false, F::Bits},
    {"FloatMpyAddsubIsSub", {IL_FLOAT_MPY_ADDSUB}, 3, 0, 1, false, F::Bits},
    {"FloatMpyAddsubNegatesResult", {IL_FLOAT_MPY_ADDSUB}, 3, 1, 1, false, F::Bits},
    {"CompCondition", {IL_CONDITIONAL}, 1, 10, 6, true, F::Bits},
    {"CountCondition", {IL_CONDITIONAL}, 1, 16, 2, true, F::Bits},
    {"Prediction", {IL_CONDITIONAL}, 1, 18, 3, true, F::Bits},
    {"IsOriginallyComplex", {IL_CALL}, 3, 0, 1, false, F::Bits},
    {"CallIsVariableArg", {IL_CALL}, 3, 1, 1, false, F::Bits},
    {"CallIsEllipsisNotation", {IL_CALL}, 3, 2, 1, false, F::Bits},
    {"CallIsBuiltinAsm", {IL_CALL}, 3, 3, 1, false, F::Bits},
    {"CallIsInline", {IL_CALL}, 3, 4, 1, false, F::Bits},
    {"CallArgNumber", {IL_CALL}, 4, 0, 32, true, F::Bits},
    {"CallAsmSeekOffset", {IL_CALL}, 5, 0, 32, true, F::Bits},
    {"CallAsmSize", {IL_CALL}, 6, 0, 32, true, F::Bits},
    {"Countkind", {IL_COUNT}, 3, 0, 3, true, F::Bits},
    {"VectorInstLink", {IL_VECTOR_INSTRUCTION}, 2, 0, 32, false, F::Pointer},
    {"StatusKind", {IL_INIT_VP_STATUS}, 2, 0, 32, false, F::Bits},
    {"ResetSignalKind", {IL_RESET_SIGNAL}, 1, 10, 5, true, F::Bits},
    {"SetSignalKind", {IL_SET_SIGNAL}, 1, 11, 5, true, F::Bits},
    {"WaitSignalKind", {IL_WAIT_SIGNAL}, 1, 10, 5, true, F::Bits},
    {"SyncKind", {IL_SYNC}, 1, 10, 4, true, F::Bits},
    {"VectorRegNo", {IL_VECTOR_REG}, 4, 0, 9, true, F::Bits},
    {"IsPoption", {IL_PRAGMA}, 1, 10, 1, false, F::Bits},
    {"PragmaKindString", {IL_PRAGMA}, 2, 0, 32, false, F::Pointer},
    {"PredicateKind", {IL_IF}, 2, 0, 32, true, F::Bits},
    FromLil("BaseAddressRequiredRegPart", IL_BASE_ADDRESS, LilField{5, 0, 4, 1}),
    FromLil("LilConstRequiredRegPart", IL_LIL_CONST, LF_LilConstRequiredRegPart),
    FromLil("LilConstIsOffsetFromSP", IL_LIL_CONST, LF_LilConstIsOffsetFromSP),
    FromLil("LilConstAddressPart", IL_LIL_CONST, LF_LilConstAddressPart),
    FromLil("LilConstIsOffsetFromGBR", IL_LIL_CONST, LF_LilConstIsOffsetFromGBR),
    FromLil("LilConstIsGBRNoNameSymbol", IL_LIL_CONST, LF_LilConstIsGBRNoNameSymbol),
    FromLil("DynamicStackSize", IL_ARG_REG_LIST, LilField{LIL_WORD_ARG_LIST_PUSHED, 0, 32, 1}),
    FromLil("IsRegSaveRestoreCode", IL_COMBINE, LF_IsRegSaveRestoreCode),
    FromLil("IsBuiltinAsm", IL_MACHINE_CALL, LF_IsBuiltinAsm),
    FromLil("IsInline", IL_MACHINE_CALL, LF_IsInline),
    FromLil("IsTailCall", IL_MACHINE_CALL, LF_IsTailCall),
    FromLil("AsmSeekOffset", IL_MACHINE_CALL, LilField{LIL_WORD_CALL_ASM_SEEK_OFFSET, 0, 32, 1}),
    FromLil("AsmSize", IL_MACHINE_CALL, LilField{LIL_WORD_CALL_ASM_SIZE, 0, 32, 1}),
    FromLil("TrapNumber", IL_MACHINE_CALL, LilField{LIL_WORD_CALL_TRAP_NUMBER, 0, 32, 1}),
    FromLil("IsSrJsr", IL_MACHINE_CALL, LF_IsSrJsr),
    FromLil("LoadIsDisp12", IL_LOAD, LF_LoadIsDisp12),
    FromLil("LoadIsRegSaveRestoreCode", IL_LOAD, LF_LoadIsRegSaveRestoreCode),
    FromLil("LoadType", IL_LOAD, LF_LoadType),
    FromLil("LoadIsBankReg", IL_LOAD, LF_LoadIsBankReg),
    FromLil("LoadIsUnaligned", IL_LOAD, LF_LoadIsUnaligned),
    FromLil("StoreIsDisp12", IL_STORE, LF_StoreIsDisp12),
    FromLil("StoreIsRegSaveRestoreCode", IL_STORE, LF_StoreIsRegSaveRestoreCode),
    FromLil("IsPoststore", IL_STORE, LF_IsPoststore),
    FromLil("PrefetchIsForInstruction", IL_PREFETCH, LF_PrefetchIsForInstruction),
    FromLil("IntAddStackSize", IL_INT_ADD, LilField{LIL_WORD_INT_ADD_STACK_SIZE, 0, 32, 1}),
    FromLil("IsBranchFalse", IL_CONDITIONAL, LF_IsBranchFalse),
    FromLil("DcType", IL_CONDITIONAL, LilField{1, 23, 3, 1}),
    FromLil("LeftShiftIsLogical", IL_LEFT_SHIFT, LF_LeftShiftIsLogical),
    FromLil("MemDirectValue", IL_MEM_DIRECT, LF_MemDirectValue),
    FromLil("MemDirectCode", IL_MEM_DIRECT, LF_MemDirectCode),
    FromLil("LilDspCode", IL_LIL_DSP, LF_LilDspCode),
    FromLil("LilDspByteSize", IL_LIL_DSP, LilField{4, 0, 4, 0}),
    FromLil("LilDspIsRegSaveRestoreCode", IL_LIL_DSP, LilField{4, 4, 1, 0}),
    FromLil("DspRepeatStartLabelNo", IL_DSP_REPEAT, LF_DspRepeatStartLabelNo),
    FromLil("DspRepeatEndLabelNo", IL_DSP_REPEAT, LF_DspRepeatEndLabelNo),
    FromLil("LilMemByteSize", IL_LIL_MEM, LF_LilMemByteSize),
    FromLil("BitOpCode", IL_BIT_OP, LF_BitOpCode),
    FromLil("ClipByteSize", IL_CLIP, LF_ClipByteSize),
    FromLil("ClipIsLogical", IL_CLIP, LF_ClipIsLogical),
    FromLil("IntMpyTargetIsReg", IL_INT_MPY, LF_IntMpyTargetIsReg),
    FromLil("IntDivIsLogical", IL_INT_DIV, LF_IntDivIsLogical),
    FromLil("SpecialCopySize", IL_SPECIAL_COPY, LilField{3, 0, 4, 1}),
    FromLil("SpecialCopyInvertsResult", IL_SPECIAL_COPY, LF_SpecialCopyInvertsResult),
    FromLil("MachineCodeOpCode", IL_MACHINE_CODE, LF_MachineCodeOpCode),
    FromLil("IsPassedByRef", IL_ARG, LilField{PE_WORD_ARG_FLAGS, 0, 1, 0}),
    FromLil("IsUsed", IL_ARG, LilField{PE_WORD_ARG_FLAGS, 1, 1, 0}),
    FromLil("IsDefd", IL_ARG, LilField{PE_WORD_ARG_FLAGS, 2, 1, 0}),
    FromLil("Location", IL_ARG, LilField{PE_WORD_ARG_LOCATION, 0, 32, 1}),
    FromLil("ArgRegNo", IL_ARG, LilField{PE_WORD_ARG_REGNO, 0, 32, 1}),
    FromLil("ArgListStackSize", IL_ARG_LIST, LilField{PE_WORD_ARG_LIST_STACK_SIZE, 0, 32, 1}),
    FromLil("CaseLabelNo", IL_CASE_LABEL, LilField{2, 0, 32, 1}),
    FromLil("NumOfLabels", IL_CASE_LIST, LilField{2, 0, 32, 1}),
    FromLil("DefaultLabelNo", IL_CASE_LIST, LilField{3, 0, 32, 1}),
    FromLil("MaxValue", IL_CASE_LIST, LilField{5, 0, 32, 1}),
    FromLil("MinValue", IL_CASE_LIST, LilField{7, 0, 32, 1}),
    FromLil("Condition", IL_COMP, LilField{3, 0, 4, 1}),
    FromLil("StrAssignBoundary", IL_STR_ASSIGN, LilField{2, 0, 8, 0}),
};
/* clang-format on */

bool ILField_Owns(const ILNode* node, ILFieldId id)
{
    // The order matters: the node is tested before IL_Kind reads it, and the id before it indexes
    // the table. FLD_COUNT itself is refused because it is the size of the table, one past the
    // last row. ILField_Value, ILField_Link and ILField_Set make none of these tests, so a caller
    // that is unsure of its node or id has to ask here first.
    if (!node || id < 0 || id >= FLD_COUNT)
        return false;
    // Ownership depends on the kind alone; the contents of the field are not looked at, so a field
    // that is present but zero still counts as owned.
    const int32_t kind = IL_Kind(node);
    // A row names up to five kinds and leaves the other places 0. The test for 0 keeps a node of
    // kind 0 from matching those unused places, which would make it the owner of nearly all
    // fields. ExtRefPoint fills all five places, so the loop cannot count on a closing 0 and runs
    // over the whole array.
    for (int16_t k : IL_FieldTable[id].kinds)
        if (k != 0 && k == kind)
            return true;
    // Reached for a node of another kind, even where the bits coincide. LoadByteSize and
    // StoreByteSize both lie in word 3, bits 0 to 3, but asking for LoadByteSize on an IL_STORE
    // node gives false.
    return false;
}

// Extracts a field in three steps: fetch the word, shift and mask the field down to bit 0, then
// extend the sign if the row asks for it. The kind of the node is not checked; with a field of
// another kind the result is whatever those bits hold. Rows of the form F::Pointer are meant for
// ILField_Link, since the value here is cut to 32 bits.
int32_t ILField_Value(const ILNode* node, ILFieldId id)
{
    // The row is found by position, so the rows of IL_FieldTable must stand in the order of the
    // ILFieldId values. A row inserted in one place and its id in another would shift the ids
    // between them onto their neighbours' bits, without any error. Names cannot replace the id:
    // Completer_type occurs twice, once for IL_PRELOAD and once for IL_POSTSTORE.
    const ILFieldDesc& d = IL_FieldTable[id];
    // Some rows have width 0, such as IsOrdered, LoadUsesSR and KindOfFunc: the field has a name
    // and a kind but no bits, and it reads as 0. Leaving early also protects the sign test below,
    // because LoadCompleter is signed with width 0 and would shift by width - 1, which is not a
    // valid count.
    if (d.width == 0)
        return 0;
    // Word 1 is the node's header and has its own accessor; the other words go through IL_Word.
    // The conversion to unsigned makes the following right shift bring in zeros instead of copies
    // of the top bit.
    const uint32_t w = d.word == 1 ? IL_Header(node) : (uint32_t)IL_Word(node, d.word);
    // Shifting a 32-bit value by 32 is undefined in C++, so full-word fields get their mask as a
    // constant. For narrower ones the mask has width low bits set: width 10 gives 0x3FF, width 1
    // gives 1.
    const uint32_t mask = d.width >= 32 ? 0xFFFFFFFFu : ((1u << d.width) - 1u);
    // The shift alone is not enough, since higher fields of the same word come down with it. With
    // 0x1C5 in word 3 of an IL_INT_ADD, IntAddUsesC_B (shift 7, width 1) gives 0x1C5 >> 7 = 3, and
    // the mask reduces that to 1; IntAddCondition (shift 0, width 6) gives 5 from the same word.
    uint32_t v = (w >> d.shift) & mask;
    // The top bit of a signed field is its sign, and copying it into all higher bits yields the
    // negative number. RegPart has 4 bits and so ranges from -8 to 7: a stored 0xE has bit 3 set,
    // becomes 0xFFFFFFFE and is returned as -2. RegNo, with 10 bits all set, gives -1. A field 32
    // bits wide already has its sign in place and is left out, which also avoids inverting a full
    // mask to no effect.
    if (d.is_signed && d.width < 32 && (v & (1u << (d.width - 1))))
        v |= ~mask;
    // Unsigned fields share this signed return type. One narrower than 32 bits comes back as a
    // number from 0 upwards, but a full-word one such as UpperValue or LowerValue appears negative
    // once its top bit is set; the caller has to convert it to uint32_t before comparing or
    // printing it as unsigned.
    return (int32_t)v;
}

// Counterpart of ILField_Value for rows of the form F::Pointer. The result has no type: what it
// points to follows from the id, and the caller must cast accordingly. The node still owns its
// word; this just reads it.
const void* ILField_Link(const ILNode* node, ILFieldId id)
{
    // Shift, width and form of the row are ignored and the word is taken whole, which fits the
    // pointer rows because they all have shift 0 and width 32. None of them lies in word 1 either,
    // so the header needs no separate path here. The word does not pass through uint32_t as it
    // does in ILField_Value. Given the id of a bit field, this would return the packed word as an
    // address, so the form has to be known beforehand.
    return reinterpret_cast<const void*>(IL_Word(node, IL_FieldTable[id].word));
}

// Replaces one field and keeps the rest of its word, in a read, clear, insert and write sequence.
// A value too large for the field loses its upper bits without notice: 300 written to the 8-bit
// ShiftSize is stored as 44, and 9 written to the signed 4-bit RegPart reads back as -7.
// ILField_Value returns what was written here as long as the value fits the width and sign of the
// row.
void ILField_Set(ILNode* node, ILFieldId id, int32_t value)
{
    // Reading and writing use the same row, so a position corrected in the table takes effect in
    // both directions at once.
    const ILFieldDesc& d = IL_FieldTable[id];
    // A field without bits drops the value silently: after setting IsOrdered to 1, ILField_Value
    // still returns 0. Callers get no sign that nothing was stored.
    if (d.width == 0)
        return;
    // Built as in ILField_Value, but used twice below: moved up by the shift it marks the bits to
    // clear, and unmoved it trims the new value. For ExtractBitLength (shift 6, width 8) it is
    // 0xFF, and the bits cleared are 0x3FC0.
    const uint32_t mask = d.width >= 32 ? 0xFFFFFFFFu : ((1u << d.width) - 1u);
    // The same division as for reading: word 1 must be written through the header accessors.
    if (d.word == 1) {
        // Setting RegNo (shift 10, width 10) to 5 clears 0x000FFC00 and inserts 0x1400, while
        // RegPart in bits 20 to 23 keeps its value. The header rows spelled out in the table start
        // at bit 10 or above, so the ten bits below must come through unchanged, and the inverted
        // mask sees to that. Trimming the value before the shift matters for negative numbers: -1
        // would otherwise set all bits from 10 upwards and overwrite RegPart too.
        IL_SetHeader(node, (IL_Header(node) & ~(mask << d.shift)) | (((uint32_t)value & mask) << d.shift));
        // The header is complete at this point; going on would store the same field a second time
        // through IL_SetWord.
        return;
    }
    // The old contents are needed because several fields share a word; IL_INT_ADD, for example,
    // keeps its condition and five flags in word 3.
    const uint32_t w = (uint32_t)IL_Word(node, d.word);
    // With 5 in word 3 of an IL_DEPOSIT, setting DepositBitLength (shift 6, width 8) to 16 inserts
    // 0x400 and leaves 0x405, so DepositCondition still reads 5. A field 32 bits wide with shift 0
    // replaces the whole word. Some ids name the same word: ImmediateSymbolLink and
    // ImmediateLabelNo are both word 4 of IL_IMMEDIATE, so setting the label number overwrites the
    // symbol link.
    IL_SetWord(node, d.word, (w & ~(mask << d.shift)) | (((uint32_t)value & mask) << d.shift));
}
