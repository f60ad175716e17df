/*
 * Constant-load expansion after allocation and its queries.
 */
#pragma once

#include <cstdint>

#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"

/* Rewrites one constant load; 1 when the upper-half rules, the KXM rules
 * or a store use rewrote it. */
int32_t expandLoadConst(ILNode* stmt, BBlock* block);
/* A LIL_CONST's value by its ATTR code (bytes and halves extended by the
 * constant's signedness). */
int32_t getLilConstValue(const ILNode* c);
/* 1 when the KXM models load the value by two short statements instead of
 * one 20-bit move (lopt,divide_movi20_or_movi20s_into_two_commands). */
int32_t isDivideMovi20(int32_t value, ILNode* destination);
/* high: (v + 128) with its low 8 bits cleared; low: v - high (-128 .. 127). */
void splitUp20Low8(int32_t value, int32_t* high, int32_t* low);
ILNode* makeZeroExtendNode(int32_t width);
ILNode* makeUp20Const(int32_t value);
ILNode* makeImmediateNode(int32_t value);
