/*
 * Constant and initial-value propagation, and copy propagation with its copy
 * stack.
 */
#include "MOPT/moptcom.h"

void ConstantPropagationInScope(void) {}
void CopyPropagation(void) {}
void PropagateCopies(void) {}
void InvalidateCopyStack(void) {}
