/*
 * The option queries whose answer a loop directive can override, asked by the
 * folding and by the middle-level passes alike.
 */
#ifndef BORVELKX_CONSTFOLD_LOOP_OPTIONS_H
#define BORVELKX_CONSTFOLD_LOOP_OPTIONS_H

#include <cstdint>

struct ILNode;
struct Loop;

int32_t MoptDisbracketAt(const ILNode* node);
int32_t MoptApproxAt(const ILNode* node);
int32_t MoptIgnoreAliasDefInLoop(const Loop* loop);
int32_t MoptBctLoopAllowed(const Loop* loop);

#endif
