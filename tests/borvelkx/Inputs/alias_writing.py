#!/usr/bin/env python3
"""Compiles each case and prints the Object table's alias lines (the
Object, its alias entries in list order with their flags, its any-list
marks) as the data flow dumps them before LIL generation.

  alias_writing.py KXBIN CHAIN.c G7.c G3.c
"""
import os
import re
import subprocess
import sys

kxbin, chain, g7, g3 = sys.argv[1:5]
ORDER = '-Pdflow,alias_chain_order_is_random=1 -Pdflow,object_list_order_is_object_number=0'
CASES = [
    ('chain, level 0', chain, ''),
    ('chain, level 1', chain, '-Pdflow,pointer_analysis=1'),
    ('g7, level 0', g7, ''),
    ('g7, level 1', g7, '-Pdflow,pointer_analysis=1'),
    ('g3, level 1, order of creation', g3, '-Pdflow,pointer_analysis=1 ' + ORDER),
]
KEPT = re.compile(r'^OBJECT #|Alias:  Object|^    \(any_')
DUMP = '-Pdflow,dump=1 -Pdflow,dump_object=1 -Pdflow,dump_all_pre_lil_gen=1'
for name, source, options in CASES:
    if os.path.exists('dflow_dump_file.PPT'):
        os.remove('dflow_dump_file.PPT')
    env = dict(os.environ, KXC_LIB=kxbin + '/', KXC_TMP=os.path.abspath('tmp'),
               ORVEL_OPTS='-Pback,no_retry %s %s' % (DUMP, options))
    run = subprocess.run([os.path.join(kxbin, 'kxc'), '-nologo', '-cpu=kxb', '-optimize=1', '-code=asmcode',
                          '-objectfile=u.src', source], env=env, capture_output=True, text=True)
    print('== ' + name)
    if run.returncode != 0:
        print('compile failed (%d): %s' % (run.returncode, run.stdout + run.stderr))
        continue
    with open('dflow_dump_file.PPT', encoding='utf-8', errors='replace') as dump:
        sys.stdout.writelines(line for line in dump if KEPT.search(line))
