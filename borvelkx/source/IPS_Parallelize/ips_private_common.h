/*
 * Private common blocks.  A loop that privatizes a member of a common block
 * needs every procedure it calls to use the same per-processor copy, since
 * they reach the member through the block.  The table keeps, per block name,
 * its member offsets and the loop variables found at each; after a decision
 * the members of parallelized loops are marked private, then checked for
 * what one shared copy cannot serve (equivalence, unequal lengths at one
 * offset, overlaps).  The final marks give the layout of the "_P_" copies.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_PRIVATE_COMMON_H
#define BORVELKX_IPS_PARALLELIZE_IPS_PRIVATE_COMMON_H

#include <cstdint>

struct CG_Node;
struct DictSymbol;
struct IPS_ParLoop;
struct IPS_ParVarInfo;
struct Loop;
struct ParVarInfo;
struct IPS_PrivComOffset;
struct IPS_PrivComFuncBlock;

/* Flags of blocks, offset entries and procedure records. */
enum : uint32_t {
    IPS_PC_IsPrivate = 1u << 0,
    IPS_PC_LocalPrivate = 1u << 1,
    IPS_PC_GlobalPrivate = 1u << 2,
};

/* A loop variable that is a member of a common block (one per loop). */
struct IPS_PrivComMember {
    IPS_PrivComMember* sameoffset_next;
    IPS_PrivComMember* samefunc_next;
    IPS_PrivComOffset* offset_table;
    IPS_PrivComFuncBlock* pp_priv_com_blk;
    int32_t offset_in_CB;
    IPS_ParVarInfo* ips_ParVar; /* none when Parallelize tested the loop itself */
    ParVarInfo* Par_Object;
    DictSymbol* symbol;
    int32_t length;
    int32_t boundary;
    uint32_t flags;
    enum : uint32_t {
        IsPrivate = 1u << 0,
        HasEquiv = 1u << 1,
        LoopHasCall = 1u << 2,
        CalledByParLoop = 1u << 3,
        LocalPrivate = 1u << 4,
        GlobalPrivate = 1u << 5,
        DifferentLengthFound = 1u << 6,
        OverlapFound = 1u << 7,
    };
};

struct IPS_PrivComOffset {
    IPS_PrivComOffset* next; /* higher offset */
    IPS_PrivComMember* priv_com;
    int32_t orig_offset;
    int32_t orig_length;
    int32_t priv_offset;
    int32_t priv_length;
    DictSymbol* symbol;
    uint32_t flags;
};

struct IPS_PrivComBlock {
    IPS_PrivComBlock* next;
    char* name;
    DictSymbol* symbol;
    IPS_PrivComOffset* offsets; /* ascending, each offset once */
    int32_t priv_length;
    uint32_t flags;
};

struct IPS_PrivComFuncBlock {
    IPS_PrivComFuncBlock* next;
    IPS_PrivComBlock* block;
    IPS_PrivComMember* members;
    uint32_t flags;
    CG_Node* procedure;
};

/* Every block of the run, newest first. */
extern IPS_PrivComBlock* IPS_PrivComBlockList;

/* The block a symbol is a member of, or none. */
DictSymbol* IPS_CommonBlockOfMember(const DictSymbol* symbol);
bool IPS_IsCommonBlockSymbol(const DictSymbol* symbol);
bool IPS_MemberHasEquivalence(const DictSymbol* symbol);

/* The table entries of one Parallelize variable of a loop; made once per
 * loop and variable. */
IPS_PrivComMember* IPS_AddPrivComMember(ParVarInfo* var, const DictSymbol* symbol, IPS_ParVarInfo* ips_var,
                                        bool loop_has_call);
/* The common members of the current procedure's loops after they were
 * tested: collected into the table and linked to their records. */
void IPS_BuildPrivateCommon(void);
void IPS_CollectPrivComMembers(Loop* loop);
void IPS_LinkPrivComMembers(Loop* loop);
/* After a decision: the loop's common members are marked private. */
void IPS_MarkPrivateCommon(IPS_ParLoop* loop);
IPS_PrivComMember* IPS_FindPrivComMemberOfLoop(const IPS_ParLoop* loop, const IPS_PrivComOffset* entry);
bool IPS_OverlapsCallerPrivCom(const IPS_PrivComMember* m, const IPS_ParLoop* caller_loop,
                               const IPS_PrivComBlock* block);

/* The checks after a sweep: each answers 1 when it serialized a loop. */
int IPS_CheckPrivComEquivalence(void);
int IPS_CheckPrivComLength(void);
/* Two members at one offset agree on the length; a global private one that
 * does not is reported (under ips,dump_private_common) against ref. */
bool IPS_SamePrivComLength(int32_t len, const IPS_PrivComMember* ref, const IPS_PrivComMember* m);
/* The entry's private members not yet global private all become global
 * private (the entry's length theirs), or with a length mismatch all local
 * private and no longer common members. */
void IPS_SetPrivComLocalGlobal(IPS_PrivComBlock* block, IPS_PrivComOffset* entry, bool mismatch);
int IPS_CheckPrivComOverlap(void);
/* Before a new sweep: decisions and marks go back to the state before it. */
void IPS_ResetPrivateCommon(void);
void IPS_ReleaseCallerLoopTables(void);

/* The processor count the copies are made for. */
int32_t IPS_PrivComProcessorCount(void);
/* The offsets and lengths of the private copies, from the final marks. */
void IPS_LayoutPrivateCommon(void);
int32_t IPS_Lcm(int32_t a, int32_t b);
int32_t IPS_Gcd(int32_t a, int32_t b);

/* The "_P_" copies of the private blocks among the current procedure's
 * data-flow Objects, declared in the procedure; for one block symbol. */
void IPS_MakePrivComSymbols(void);
DictSymbol* IPS_MakePrivComSymbolsOf(const DictSymbol* block);

/* Inside a procedure run by every processor of its caller's parallel
 * loop: the references of a privatized common member become references to
 * the executing processor's element of its "_P_" copy (an element of an
 * array member through the generator's private subscript form, for the
 * context loop); calls are left to reach the copy themselves.  *changed is
 * set to 1 when a reference was replaced. */
void IPS_RewritePrivComRefs(ParVarInfo* var, Loop* context, int* changed);

/* The table forgotten (end of the run; tests). */
void IPS_ResetPrivComTable(void);

#endif
