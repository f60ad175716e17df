/* The parallelizer's loop records with the interprocedural ones beside them:
 * a current procedure with its CFS loop records, in the first pass. */
#pragma once
#include "../../Parallelize/tests/par_fixture.h"
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"

/* Provides a current procedure whose loops have CFS records, both hashed by loop and chained in
   order of creation. SetUp clears leftover interprocedural records and builds the hash table
   before enter() attaches the CFS to the procedure. Tests then make a root() and hang loops under
   it with cfs_loop(). Every procedure entered shares the one CFS, so loops of a callee join the
   same table. */
struct IpsFixture : ParFixture {
    MemSection* cfs_section = nullptr;
    CG_Node node{};
    CFSInfo cfs{};
    CFSTable table{};
    char name[8] = "proc";

    void SetUp() override
    {
        ParFixture::SetUp();
        IPS_ResetPrivComTable();
        IPS_DeleteSections();
        CreateMemSection(&cfs_section, "&ips_test_cfs");
        /* The key is the address of a loop pointer, hence the extra indirection in the comparison.
           The hash function returns 0 for every key, so a lookup rests on that comparison alone. */
        table.loop_info_hash = FW_CreateHashTable(
            cfs_section, 16,
            [](const void* key, const void* o) {
                return *static_cast<void* const*>(key) == static_cast<const CFS_LOOPINFO*>(o)->loop;
            },
            [](const void* o) { return static_cast<const CFS_LOOPINFO*>(o)->hash_next; },
            [](void* o, void* n) { static_cast<CFS_LOOPINFO*>(o)->hash_next = n; },
            [](const void*, const FW_HASHTABLE*) { return 0u; });
        cfs.table = &table;
        enter(&node, name);
        opt_ips_exec = 1;
        Par_IpsPass = PAR_IPS_RDFN;
    }
    void TearDown() override
    {
        IPS_ResetPrivComTable();
        IPS_DeleteSections();
        IPD_Current_Proc = nullptr;
        DeleteMemSection(cfs_section);
        ParFixture::TearDown();
    }
    /* The procedure becomes the current one, with its CFS. */
    void enter(CG_Node* n, char* text)
    {
        n->type = OPT_PROC;
        n->name = text;
        n->name_len = (int32_t)std::strlen(text);
        IPD_Current_Proc = n;
        IPS_GetParProcTable(n)->IPS_CFSInfo = &cfs;
    }
    /* A loop with its CFS record (number and statement given). */
    Loop* cfs_loop(Loop* parent, int32_t number, int32_t statement)
    {
        Loop* l = loop(parent);
        l->LoopNumber = number;
        l->StatementNum = statement;
        CFS_LOOPINFO* c = static_cast<CFS_LOOPINFO*>(AllocSectionMemZero(cfs_section, (int32_t)sizeof(CFS_LOOPINFO)));
        c->loop = l;
        /* Ten times the loop number, so loop 3 gets 30 and the two numberings cannot be mistaken
           for each other. */
        c->serial_no = number * 10;
        /* The loop must be stored in the record first, because lookups compare against that field. */
        FW_SetHashTable(&c->loop, c, table.loop_info_hash);
        if (table.last_loop)
            table.last_loop->chain_next = c;
        else
            table.first_loop = c;
        table.last_loop = c;
        return l;
    }
    static Loop* root()
    {
        Loop* r = loop();
        r->LoopFlags |= LOOP_IS_DUMMY_LOOP;
        return r;
    }
};
