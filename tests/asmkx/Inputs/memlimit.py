#!/usr/bin/env python3
"""Runs a program with its address space limited to MB megabytes.

usage: memlimit.py MB PROGRAM ARG...
The sanitizer builds reserve far more address space than they use, so under
them (ASAN_OPTIONS set) the program runs without the limit.
"""
import os
import resource
import sys

limit = int(sys.argv[1]) << 20
if 'ASAN_OPTIONS' not in os.environ:
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
os.execvp(sys.argv[2], sys.argv[2:])
