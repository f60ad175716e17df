// The merge of what the references know of the symbols they name into the
// definitions' records, with the stack sizes the references assume
// (in_devtb_refinfo.cpp).
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

struct SNI_REFCHAIN;

// The merge of the references' information into their definitions.
void in_RefInfo_to_DefInfo(const OTPassContext& cx);
void in_RefInfo_to_DefInfo_Sub(const OCLinkTables& tables, INReaderState& reader, CMPosition position,
                               int stack);
void in_Check_Ref_Stack_Sizes(const OCLinkTables& tables);
SNI_REFCHAIN* in_Merge_Ref_Stack_Size(const OCLinkTables& tables, CMPosition definition, uint32_t size);
void in_Add_Unmatched_Reference(const OCLinkTables& tables, CMPosition symbol);
void in_Free_Unmatched_References(const OCLinkTables& tables);
void in_Free_Ref_Stack_Sizes(const OCLinkTables& tables);
