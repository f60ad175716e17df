/*
 * The temporary that stands for the T bit before allocation (required
 * register SR, part 0): its search, its liveness at a statement, and a new
 * one for a pass whose new statements write the T bit (a shift by one sets
 * it from the bit shifted out).
 */
#pragma once

#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "IL_Tree/node_mgr.h"

/* The Object of the first temporary of the function with the T bit as its
 * required register (blocks in their chain order, statements in order,
 * operands in order), or none. */
Object* findTbitTempObject(void);
/* 1 when the Object has a reference in some block. */
int32_t objectHasRefPoints(const Object* o);
/* 1 when the T bit's Object may be read at or after the statement of head
 * before a true definition of it, in its block or past its end. */
int32_t isTbitLiveAfter(Object* t, const ILNode* head);
/* A new 4-byte signed temporary for the T bit. */
Object* makeTbitTempObject(void);
/* A new definition of the T bit's Object, bound to the T bit. */
ILNode* makeTbitDefineLeaf(Object* t);
