// Running a program's work on a thread with a large stack.
//
// The compiler's phases walk declarations and expression trees recursively,
// a frame or a few per level: a sum of tens of thousands of terms is a legal
// source that nests far deeper than a process's first stack allows.  The
// stack is reserved, not committed: its pages are taken only as deep sources
// use them.
#pragma once
#include <cstddef>

// Bytes reserved for the stack of the work thread.
inline constexpr std::size_t PLAT_LARGE_STACK_BYTES = std::size_t(1) << 30;

// Runs body(arg) on a thread whose stack is PLAT_LARGE_STACK_BYTES and
// returns its result.  Where the host cannot give such a thread the body runs
// on the calling thread.
int Plat_RunOnLargeStack(int (*body)(void *), void *arg);
