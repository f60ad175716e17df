// The stack information of PQ links: the functions and their calls come from
// the call graph that the function-call reader builds (an owner per function
// with the calls it makes and the calls made to it) instead of the SNI_OWN
// and SNI_CHILD records of the other families.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/iop/in_cainf_call2.h"
#include "OT/setup/ot_passctx.h"

// A function of the call graph with its two lists of calls.
class OTFunctionParent {
public:
    explicit OTFunctionParent(PQ_OWN* owner) : m_owner(owner) {}
    CMPosition getFirstChildPosition() const { return m_owner->pq_own_calls.getHeadPosition(); }
    CMPosition getFirstFromPosition() const { return m_owner->pq_own_callers.getHeadPosition(); }
    // The call at the position, the position moved on; null after 7890 for a
    // null position.
    PQ_CALL* getNextChildFunction(CMPosition& posChildFunction) const;
    PQ_CALL* getNextFromFunction(CMPosition& posFromFunction) const;

private:
    PQ_OWN* m_owner;
};

// Whether the link's stack information comes from the call graph.
bool in_SNI_Is_PQ(const OTPassContext& cx);
// The function part of the name edit.
void in_SNI_Str_Edit_PQ(const INReaderState& reader);
// The function block and the call-list block, appended to the file's bytes;
// false after the internal error.
bool in_SNI_Write_Function_PQ(const INReaderState& reader, std::vector<uint8_t>& bytes);
bool in_SNI_Write_CallList_PQ(const INReaderState& reader, std::vector<uint8_t>& bytes);

// What the PQ writer takes from the common one.
uint32_t in_SNI_Enter_Name(const char* name);
void in_SNI_Ctr_Output_Check(CMPosition objFile, CMPosition module);
uint32_t in_SNI_Module_Name(CMPosition objFile);
