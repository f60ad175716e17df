/*
 * Base-update merging of the prologue and epilogue blocks of a pipelined
 * loop: runs of updates x = x + c of one base with accesses at constant
 * displacements from it between them.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MERGE_UPDATE_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_MERGE_UPDATE_H

#include <cstdint>
#include <cstdio>

struct BAG;
struct BBlock;
struct ILNode;
struct Object;

struct BaseDispInfo {
    int32_t kind; /* 'I' an update x = x + c, 'U' an access at x + d */
    ILNode* ref;
    int32_t disp;
    int32_t new_disp;
    int32_t len; /* signed width of the field; 0 takes any value */
};

struct UpdateBaseInfo {
    Object* object;
    BAG* entries;
};

void Swpl_MergeUpdates(BBlock* block);
void Swpl_MergeUpdatesOfObject(Object* o, BBlock* block);
int32_t Swpl_IsBaseIncrement(const ILNode* ref, int64_t* value);
int32_t Swpl_IsBaseDisplacementUse(const ILNode* ref, int64_t* value);
int32_t Swpl_DisplacementLength(const ILNode* stmt);
int32_t Swpl_TargetNarrowDisplacement(const ILNode* node);
UpdateBaseInfo* UpdateBaseInfo_Create(Object* o);
UpdateBaseInfo* UpdateBaseInfo_AddIncrement(UpdateBaseInfo* r, ILNode* ref, int64_t value);
void UpdateBaseInfo_AddUse(UpdateBaseInfo* r, ILNode* ref, int64_t value);
BaseDispInfo* BaseDispInfo_Create(ILNode* ref, int64_t value, int32_t update);
int32_t BaseDispInfo_Fits(const BaseDispInfo* e, int32_t value);
void UpdateBaseInfo_Merge(UpdateBaseInfo* r);
void BaseDispInfo_Apply(BaseDispInfo* e);
void UpdateBaseInfo_Dump(FILE* f, const UpdateBaseInfo* r);
void UpdateBaseInfo_Delete(UpdateBaseInfo* r);

#endif
