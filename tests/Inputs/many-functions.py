#!/usr/bin/env python3
"""Prints a unit of N small functions, a long run for the program that
compiles, assembles or links it: C source, or with --asm assembly source.
usage: many-functions.py [--asm] N"""
import sys

asm = sys.argv[1] == "--asm"
n = int(sys.argv[-1])
if asm:
    print("          .SECTION    P,CODE,ALIGN=4")
for i in range(n):
    if asm:
        print("          .EXPORT     _f%d\n_f%d:\n          MOV.L       @(4,R15),R0\n"
              "          ADD         R4,R0\n          SHLL2       R0\n          XOR         R5,R0\n"
              "          RTS\n          NOP" % (i, i))
    else:
        print("int f%d(int a, int b) { int s = 0; int i; for (i = 0; i < a; i++) "
              "{ s += (a + %d + b) ^ (s >> 3); if (s > 1000) s -= b; } return s + %d; }" % (i, i, i))
if asm:
    print("          .END")
