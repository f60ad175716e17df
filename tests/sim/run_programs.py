#!/usr/bin/env python3
"""Runs the C programs of tests/sim/programs on the simulator and natively.

Each program is built by the host's compiler (gcc -std=c89) and run; then, for
every configuration (model, byte order, optimization level), compiled by kxc
(with -strict_ansi, the C89 rules the host compiler follows) to an assembly
source, assembled by asmkx, linked by ravbind with the simulator's start-up,
its low-level interface, the output routines (out.c, which print through
fputs and printf) and the C library that kxstdgen builds (its members built
once per byte order, with the runtime library of the model's variant), and
run on kxsim.  Its output and exit status must equal the host's.

What does not depend on the program's configuration is made once and kept in
the cache folder (KX_SIM_CACHE, else one in the work folder): the C library,
start-up and output routines of each model and byte order, the host's result
of each program, and the simulator's result of each linked module (two
configurations that give the same module run it once).  Each entry is named
by a digest of what it is made from, the toolchain's programs included, so a
rebuilt tool or a changed source makes a new one.

One line is printed per program and configuration:

    PASS  <program> <config>
    FAIL  <program> <config> <phase>: <first line of the message>
    XFAIL <program> <config> <phase>: <reason from the exceptions file>
    XPASS <program> <config> (listed in the exceptions file)

With --object kxc writes the object itself (-goptimize: with the full
optimization information that the link-time optimizer reads) and asmkx does
not run; --link-option adds an option to every ravbind run (repeatable, as
--kxc-option is for kxc); --sizes=<file> writes the linked P bytes and the
executed instructions (kxsim -profile) of every program and configuration.

The phases are kxc, retry (the back end's retry supervisor compiled a function
without optimization: an optimizer fault that would pass unseen as an
unoptimized function), asmkx, ravbind, kxsim (a fault or the step limit) and
output (output or status differ).  The exceptions file lists the programs
known not to work yet, one a line:

    <program> <config pattern> <phase> <reason>

with a shell pattern over the configuration names.  The run fails on a FAIL
(a new failure, or a listed one in another phase) and on an XPASS, so the
list stays true.
"""
import argparse
import concurrent.futures
import fcntl
import fnmatch
import hashlib
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# (model, byte order, level, floating-point unit, variant library)
CONFIGS = {
    'kxb-big-O0': ('kxb', 'big', 0, False, 'kxb'),
    'kxb-little-O0': ('kxb', 'little', 0, False, 'kxbl'),
    'kxbf-big-O0': ('kxbf', 'big', 0, True, 'kxbf'),
    'kxmfpu-little-O0': ('kxmfpu', 'little', 0, True, 'kxmfl'),
    'kxb-big-O1': ('kxb', 'big', 1, False, 'kxb'),
    'kxb-little-O1': ('kxb', 'little', 1, False, 'kxbl'),
    'kxbf-little-O1': ('kxbf', 'little', 1, True, 'kxbfl'),
    'kxmfpu-big-O1': ('kxmfpu', 'big', 1, True, 'kxmf'),
    # the model with the unaligned load MOVUA.L and a double-precision unit
    'kxg-little-O0': ('kxg', 'little', 0, True, 'kxgl'),
    'kxg-big-O1': ('kxg', 'big', 1, True, 'kxg'),
    # the DSP model, for the programs of the fixed-point types only; it runs
    # the routines of kxb, whose instructions it has
    'kxdsp-big-O0': ('kxdsp', 'big', 0, False, 'kxb'),
    'kxdsp-little-O0': ('kxdsp', 'little', 0, False, 'kxbl'),
    'kxdsp-big-O1': ('kxdsp', 'big', 1, False, 'kxb'),
    'kxdsp-little-O1': ('kxdsp', 'little', 1, False, 'kxbl'),
}
# the configurations a run takes unless told otherwise
DEFAULT_CONFIGS = [c for c in CONFIGS if not c.startswith('kxdsp')]
# the other models, each with its own runtime library, run when asked for
CONFIGS.update({
    'kxa-big-O1': ('kxa', 'big', 1, False, 'kxa'),
    'kxa-big-O0': ('kxa', 'big', 0, False, 'kxa'),
    'kxd-little-O1': ('kxd', 'little', 1, False, 'kxdl'),
    'kxd-little-O0': ('kxd', 'little', 0, False, 'kxdl'),
    'kxe-big-O1': ('kxe', 'big', 1, True, 'kxe'),
    'kxe-big-O0': ('kxe', 'big', 0, True, 'kxe'),
    'kxm-big-O0': ('kxm', 'big', 0, False, 'kxm'),
    'kxg-big-O0': ('kxg', 'big', 0, True, 'kxg'),
    'kxg-little-O1': ('kxg', 'little', 1, True, 'kxgl'),
})
# Compiler options a model needs so that the constants it folds round as its
# unit does at run time: the start-up leaves the kxmfpu, kxe and kxg units rounding to
# nearest (as the host does), while kxc defaults to rounding toward zero.
# kxbf's single-precision unit always rounds toward zero, so has no choice.
# The models whose single-precision unit rounds toward zero, and the programs
# of single-precision arithmetic alone: on those models the host side of their
# comparison runs in the same mode (out.c sets it before main when
# KX_HOST_TOWARDZERO is defined; -frounding-math keeps gcc from folding at
# compile time what the run rounds).  The doubles of these models are the
# runtime's, rounded to nearest, so a program with doubles keeps the host's
# default mode.
TOWARD_ZERO_MODELS = {'kxbf'}
SINGLE_PRECISION_PROGRAMS = {'float'}
MODEL_OPTIONS = {'kxmfpu': ['-round=nearest'], 'kxe': ['-round=nearest'], 'kxg': ['-round=nearest'], 'kxdsp': ['-dspc']}
# the start-up and output-routine table entries of the programs compiled with -tbr
TBR_START = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'Inputs', 'tbrsim.src')
STEPS = 20000000
TIMEOUT = 120
# the wall-clock backstop, as a multiple of the processor-time limit
WALL_FACTOR = 10
LIBRARY_TIMEOUT = 1800
# the C library groups the output routines and the start-up need (printf and
# fputs and what they call, exit); the output routines print no floating value
LIBC_GROUPS = 'stdio,string'
# what the cached pieces are made with: the toolchain's programs and archives
STAMPED = ('kxc', 'kxcprm', 'kxcfrt', 'kxcppfrt', 'kxctil', 'borvelkx', 'borvelkx.acf', 'asmkx', 'ravbind',
           'kxstdgen', 'libinc.pak', 'libsrc.pak', 'srclib.pak')
QUOTED_INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.M)


# KX_SIM_TIMES=<file> appends one line per program started: its name and the
# processor time (user + system seconds) it took, to see where a suite's
# time goes.
TIMES = os.environ.get('KX_SIM_TIMES')
times_lock = threading.Lock()


def cpu_limit(seconds):
    """Cuts a child (and each of its own children) off after so many seconds
    of processor time, which a loaded machine does not stretch."""
    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 5))
    return limit


def run(argv, cwd, env=None, stdin=None, timeout=None):
    limit = timeout or TIMEOUT
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                             preexec_fn=cpu_limit(limit))
        expired = []
        # the clock only catches a child that waits without running
        timer = threading.Timer(limit * WALL_FACTOR, lambda: (expired.append(1), p.kill()))
        timer.start()
        try:
            _, status, usage = os.wait4(p.pid, 0)
        finally:
            timer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        if os.WIFSIGNALED(status) and not expired and (
                os.WTERMSIG(status) == signal.SIGXCPU or
                (os.WTERMSIG(status) == signal.SIGKILL and usage.ru_utime + usage.ru_stime >= limit)):
            expired.append(1)
        if TIMES:
            with times_lock, open(TIMES, 'a') as f:
                f.write('%s %.3f %s\n' % (os.path.basename(argv[0]), usage.ru_utime + usage.ru_stime, cwd))
        if expired:
            return 124, b'', b'timed out'
        out.seek(0)
        err.seek(0)
        return p.returncode, out.read(), err.read()


# what the back end says of a function that a retry compiled without optimization
# (warning 1801 of the compilation, or its own line when it runs without a record)
RETRIED = re.compile(rb'C1801 \(W\) Function compiled without optimization[^\n]*|'
                     rb'borvelkx: function \S+ compiled without optimization[^\n]*')


def first_message(out, err):
    """The line that says what went wrong, from a tool's output."""
    # the back end writes its Japanese texts in Shift-JIS
    lines = (err + b'\n' + out).decode('cp932', errors='replace').splitlines()
    keys = ('borvelkx:', 'internal error', 'not available', '(E)', '(F)', 'ERROR', 'error', 'kxsim:')
    for key in keys:
        for line in lines:
            if key in line and 'TOTAL ERRORS' not in line:
                return line.strip()
    for line in lines:
        if line.strip() and not line.startswith(('KX SERIES', 'Copyright')):
            return line.strip()
    return '(no message)'


def unpack(pak, member, dest):
    """Writes one stored member of a library-source archive to dest."""
    data = open(pak, 'rb').read()
    pos = 0
    while pos < len(data):
        magic = int.from_bytes(data[pos:pos + 2], 'big')
        stored = int.from_bytes(data[pos + 2:pos + 6], 'big')
        expanded = int.from_bytes(data[pos + 6:pos + 10], 'big')
        n = int.from_bytes(data[pos + 10:pos + 12], 'big')
        if magic != 0x5A48 or stored != expanded:
            sys.exit('%s: bad member at %d' % (pak, pos))
        name = data[pos + 12:pos + 12 + n].decode('ascii')
        body = data[pos + 12 + n:pos + 12 + n + stored]
        if name == member:
            open(dest, 'wb').write(body)
            return body
        pos += 12 + n + stored
    sys.exit('%s: no member %s' % (pak, member))


def digest(*parts):
    h = hashlib.sha256()
    for part in parts:
        data = part if isinstance(part, bytes) else str(part).encode()
        h.update(b'%d:' % len(data))
        h.update(data)
    return h.hexdigest()[:32]


def stamp(path):
    """What names one build of a program or file: its path, size and time."""
    try:
        st = os.stat(path)
    except OSError:
        return path + ' -'
    return '%s %d %d' % (path, st.st_size, st.st_mtime_ns)


class Cache:
    """Entries made once and shared by the runs that name the same folder,
    also at the same time: the first run makes an entry under a lock, in a
    folder of its own that it renames into place, the others wait and use it."""

    def __init__(self, root):
        self.root = root
        os.makedirs(root, exist_ok=True)
        os.utime(root)  # in use

    def entry(self, key, make):
        """The folder of entry key, made by make(folder) if it is not there;
        make returns a true value when what it made may be kept."""
        d = os.path.join(self.root, key)
        if os.path.isdir(d):
            return d
        with open(d + '.lock', 'w') as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.isdir(d):
                return d
            tmp = d + '.new'
            shutil.rmtree(tmp, ignore_errors=True)
            os.makedirs(tmp)
            if not make(tmp):
                return tmp
            os.rename(tmp, d)
        return d


def result_of(d):
    return int(open(os.path.join(d, 'status')).read()), open(os.path.join(d, 'out'), 'rb').read()


def keep_result(d, rc, out):
    # closed here, not when the file objects are collected: a write that
    # fails (a full disk) must stop the run before the entry is renamed into
    # the shared cache, or every later run reads an empty status from it
    with open(os.path.join(d, 'out'), 'wb') as f:
        f.write(out)
    with open(os.path.join(d, 'status'), 'w') as f:
        f.write('%d\n' % rc)


class Suite:
    def __init__(self, args):
        self.a = args
        # the figures of --sizes, when asked for (main sets them)
        self.sizes = None
        # (program, configuration): the number of functions the back end's
        # retry supervisor compiled without optimization
        self.recompiled = {}
        self.recompiled_lock = threading.Lock()
        self.src = os.path.abspath(args.programs)
        # the output routines (out.h, out.c)
        self.support = os.path.abspath(getattr(args, 'support', None) or args.programs)
        self.runtime = os.path.abspath(args.runtime)
        self.work = os.path.abspath(args.work)
        self.bin = os.path.abspath(args.kxbin)
        self.tool = lambda name: os.path.join(self.bin, name)
        self.sim = os.path.abspath(args.kxsim)
        self.env = dict(os.environ, KXC_LIB=self.bin, KXC_TMP=os.path.join(self.work, 'tmp'))
        self.tools = digest(*[stamp(self.tool(n)) for n in STAMPED])
        self.sim_stamp = stamp(self.sim)
        # one folder per build of the toolchain: a new build's first run
        # removes the folders of the builds before it, so the cache does not
        # grow with every rebuild (a folder used within the hour is kept)
        base = os.path.abspath(os.environ.get('KX_SIM_CACHE') or os.path.join(self.work, 'cache'))
        root = os.path.join(base, digest(self.tools, self.sim_stamp))
        if not os.path.isdir(root):
            os.makedirs(base, exist_ok=True)
            for old in os.listdir(base):
                path = os.path.join(base, old)
                try:
                    if os.path.isdir(path) and time.time() - os.path.getmtime(path) > 3600:
                        shutil.rmtree(path, ignore_errors=True)
                except OSError:
                    pass
        self.cache = Cache(root)
        self.support_files = [open(os.path.join(self.support, f), 'rb').read() for f in ('out.h', 'out.c')]

    def quiet_env(self, d):
        """The environment of what the cache keeps: compiled alike whatever
        the run's back-end options (ORVEL_OPTS) and developer switches
        (ORVEL_TEST_*) are, so that every run may share it."""
        env = {k: v for k, v in self.env.items() if k != 'ORVEL_OPTS' and not k.startswith('ORVEL_TEST_')}
        env['KXC_TMP'] = os.path.join(d, 'tmp')
        os.makedirs(env['KXC_TMP'])
        return env

    def steps(self, steps, d, env, what):
        for argv in steps:
            # kxstdgen compiles a hundred members
            rc, out, err = run(argv, d, env, timeout=LIBRARY_TIMEOUT)
            made = next((a.split('=', 1)[1] for a in argv if a.startswith(('-object=', '-objectfile=', '-output=', '-list='))))
            if rc != 0 or not os.path.exists(os.path.join(d, made)):
                sys.exit('cannot make %s: %s' % (what, first_message(out, err)))

    def runtime_library(self, variant, dest):
        pak = dest + '.pak'
        unpack(self.tool('srclib.pak'), variant + '.pak', pak)
        unpack(pak, variant + '.lib', dest)
        os.remove(pak)

    def c_members(self, base, order):
        """The cached folder of the C library's own members (stdio and string,
        without the runtime routines kxstdgen adds to them), built by kxstdgen
        for the base model base: its code runs on every model of that
        instruction set and byte order, each of which adds its own runtime
        library to it.  (The library is compiled once per byte order, not
        once per model: a dozen builds of ten seconds each.)"""
        variant = next(c[4] for c in CONFIGS.values() if c[0] == base and c[1] == order)
        options = ['-nologo', '-cpu=' + base, '-endian=' + order, '-optimize=1']
        key = digest('libc', self.tools, base, order, variant, LIBC_GROUPS, options)

        def make(d):
            env = self.quiet_env(d)
            self.steps([[self.tool('kxstdgen'), '-head=' + LIBC_GROUPS, '-nofloat', '-output=full.lib'] + options], d,
                       env, 'the C library of %s %s' % (base, order))
            # the runtime routines of the base variant come out again
            self.runtime_library(variant, os.path.join(d, 'base.lib'))
            self.steps([[self.tool('ravbind'), '-nologo', '-form=library', '-library=base.lib', '-list=base.lbp']], d,
                       env, 'the runtime list of ' + variant)
            listing = open(os.path.join(d, 'base.lbp'), encoding='latin-1').read().split('*** Library List ***')[1]
            modules = re.findall(r'^(\S+)\n +\d\d-', listing, re.M)
            if not modules:
                sys.exit('no modules in the runtime library ' + variant)
            self.steps([[self.tool('ravbind'), '-nologo', '-form=library', '-library=full.lib',
                         '-delete=' + ','.join(modules), '-output=c.lib']], d, env,
                       'the C library of %s %s' % (base, order))
            for f in ('full.lib', 'base.lib', 'base.lbp'):
                os.remove(os.path.join(d, f))
            shutil.rmtree(env['KXC_TMP'])
            return True
        return self.cache.entry(key, make)

    def library(self, model, order, fpu):
        """The cached folder of one model and byte order: the C library
        (c.lib: the C members of c_members and the runtime library of the
        variant), the output routines compiled by kxc (out.obj), the start-up
        for the C library (stc.obj: main's value goes to exit, which flushes
        the streams), the low-level interface (io.obj), and the plain start-up
        (st.obj) and runtime library of the variant (rt.lib) for the tests
        that link by hand."""
        variant = next(c[4] for c in CONFIGS.values() if c[0] == model and c[1] == order)
        # kxa has neither the 32-bit multiply nor BRAF: its own C members
        members = self.c_members('kxa' if model == 'kxa' else 'kxb', order)
        common = ['-nologo', '-cpu=' + model, '-endian=' + order]
        options = common + [o for o in MODEL_OPTIONS.get(model, []) if o != '-dspc'] + ['-optimize=1']
        start = os.path.join(self.runtime, 'start', 'simstart.src')
        io = os.path.join(self.runtime, 'start', 'simio.src')
        key = digest('library', self.tools, model, order, fpu, variant, options, members,
                     open(start, 'rb').read(), open(io, 'rb').read(), *self.support_files)

        def make(d):
            env = self.quiet_env(d)
            self.runtime_library(variant, os.path.join(d, 'rt.lib'))
            steps = [[self.tool('ravbind'), '-nologo', '-form=library',
                      '-library=' + os.path.join(members, 'c.lib') + ',rt.lib', '-output=c.lib'],
                     [self.tool('asmkx'), start] + common + ['-assigna=FPU=%d' % fpu, '-object=st.obj'],
                     [self.tool('asmkx'), start] + common + ['-assigna=FPU=%d' % fpu, '-define=_LIBC=1',
                                                            '-object=stc.obj'],
                     [self.tool('asmkx'), io] + common + ['-object=io.obj'],
                     [self.tool('kxc')] + options + ['-objectfile=out.obj', os.path.join(self.support, 'out.c')]]
            self.steps(steps, d, env, 'the C library and start-up of %s %s' % (model, order))
            shutil.rmtree(env['KXC_TMP'])
            return True
        return self.cache.entry(key, make)

    def prepare(self):
        if os.path.isdir(self.work):
            shutil.rmtree(self.work)
        os.makedirs(os.path.join(self.work, 'tmp'))
        # without KX_SIM_CACHE the cache lives in the work folder just cleared
        os.makedirs(self.cache.root, exist_ok=True)
        inc = os.path.join(self.work, 'inc')
        os.makedirs(inc)
        for h in ('stddef.h', 'stdarg.h', 'limits.h', 'float.h'):
            unpack(self.tool('libinc.pak'), h, os.path.join(inc, h))
        wanted = sorted({CONFIGS[c][:2] + (CONFIGS[c][3],) for c in self.configs})
        # the libraries not made yet are made side by side
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, getattr(self.a, 'jobs', 1))) as pool:
            made = list(pool.map(lambda w: self.library(*w), wanted))
        for (model, order, _), lib in zip(wanted, made):
            d = os.path.join(self.work, 'lib-' + model + '-' + order)
            # a copy in the work folder, for the tests that link by hand
            shutil.copytree(lib, d)
            if self.a.tbr:
                rc, out, err = run([self.tool('asmkx'), TBR_START, '-nologo', '-cpu=' + model, '-endian=' + order,
                                    '-object=tbr.obj'], d)
                if rc != 0:
                    sys.exit('cannot assemble the start-up: ' + first_message(out, err))
            if getattr(self.a, 'profile_runtime', False):
                # the run time of the counting mode, itself compiled without counters
                options = ['-nologo', '-cpu=' + model, '-endian=' + order] + \
                    [o for o in MODEL_OPTIONS.get(model, []) if o != '-dspc'] + ['-optimize=1']
                env = self.quiet_env(d)
                rc, out, err = run([self.tool('kxc')] + options +
                                   ['-objectfile=prof.obj', os.path.join(self.runtime, 'start', 'simprof.c')], d, env)
                shutil.rmtree(env['KXC_TMP'])
                if rc != 0 or not os.path.exists(os.path.join(d, 'prof.obj')):
                    sys.exit('cannot compile the profile run time: ' + first_message(out, err))

    def sources_of(self, path, seen=None):
        """The text of a program and of the files it includes by quoted names
        (from its own folder or the support folder), for its digest."""
        seen = seen if seen is not None else set()
        if path in seen or not os.path.isfile(path):
            return []
        seen.add(path)
        data = open(path, 'rb').read()
        parts = [data]
        for name in QUOTED_INCLUDE.findall(data):
            name = name.decode('latin-1')
            for folder in (os.path.dirname(path), self.support):
                inc = os.path.join(folder, name)
                if os.path.isfile(inc):
                    parts.extend(self.sources_of(inc, seen))
                    break
        return parts

    def host(self, prog, toward_zero=False):
        mode = ['-frounding-math', '-DKX_HOST_TOWARDZERO'] if toward_zero else []
        source = os.path.join(self.src, prog + '.c')
        key = digest('host', stamp(shutil.which(self.a.cc) or self.a.cc), mode,
                     *(self.sources_of(source) + self.support_files))
        made = []

        def make(d):
            rc, out, err = run([self.a.cc, '-std=c89', '-w'] + mode + ['-I' + self.support, '-o', 'host', source,
                                os.path.join(self.support, 'out.c'), '-lm'], d)
            if rc != 0:
                made.append((None, 'host compiler: ' + first_message(out, err)))
                return False
            os.makedirs(os.path.join(d, 'run'))
            rc, out, err = run([os.path.join(d, 'host')], os.path.join(d, 'run'))
            os.remove(os.path.join(d, 'host'))
            keep_result(d, rc, out)
            made.append(((rc, out), None))
            return rc != 124 or err != b'timed out'
        d = self.cache.entry(key, make)
        return made[0] if made else (result_of(d), None)

    def target(self, prog, cfg):
        model, order, level, _, _ = CONFIGS[cfg]
        lib = os.path.join(self.work, 'lib-' + model + '-' + order)
        d = os.path.join(self.work, prog, cfg)
        os.makedirs(d)
        shutil.copy(os.path.join(self.support, 'out.h'), d)
        common = ['-nologo', '-cpu=' + model, '-endian=' + order]
        # the programs are C89, as the host compiles them: -strict_ansi gives
        # C89's usual arithmetic conversions (long with unsigned int)
        # --object: the compiler writes the object itself, with the full
        # optimization information the link-time optimizer reads (-goptimize)
        direct = getattr(self.a, 'object', False)
        made = 'p.obj' if direct else 'p.src'
        output = ['-goptimize', '-code=machinecode'] if direct else ['-code=asmcode']
        rc, out, err = run([self.tool('kxc')] + common + ['-strict_ansi'] +
                           MODEL_OPTIONS.get(model, []) + (['-tbr'] if self.a.tbr else []) +
                           list(getattr(self.a, 'kxc_option', None) or []) +
                           ['-optimize=%d' % level] + output + ['-include=' + os.path.join(self.work, 'inc') + ',' + self.support,
                            '-objectfile=' + made, os.path.join(self.src, prog + '.c')], d, self.env)
        if rc != 0 or not os.path.exists(os.path.join(d, made)):
            return 'kxc', first_message(out, err)
        retried = RETRIED.findall(err + b'\n' + out)
        if retried:
            # every function the supervisor compiled again is a fault of its own
            with self.recompiled_lock:
                self.recompiled[(prog, cfg)] = len(retried)
            return 'retry', retried[0].decode('latin-1').strip()
        if not direct:
            rc, out, err = run([self.tool('asmkx'), 'p.src'] + common + ['-object=p.obj'], d)
            if rc != 0 or not re.search(rb'TOTAL ERRORS +0\b', out) or not re.search(rb'TOTAL WARNINGS +0\b', out):
                return 'asmkx', first_message(out, err)
        # with -tbr the table entries of the output routines and the entry that
        # sets TBR come first, and the units' tables are placed after B
        tbr = [os.path.join(lib, 'tbr.obj')] if self.a.tbr else []
        prof = [os.path.join(lib, 'prof.obj')] if getattr(self.a, 'profile_runtime', False) else []
        rc, out, err = run([self.tool('ravbind'), '-nologo'] + [os.path.join(lib, o) for o in ('stc.obj', 'io.obj', 'out.obj')] +
                           tbr + prof + ['p.obj', '-library=' + os.path.join(lib, 'c.lib'), '-form=absolute',
                                  '-start=P,C,D,R,B,$TBR/1000,S/100000' if tbr else '-start=P,C,D,R,B/1000,S/100000',
                                  '-entry=_tbrstart' if tbr else '-entry=_start', '-output=p.abs'] +
                           list(getattr(self.a, 'link_option', None) or []), d)
        if rc != 0 or not os.path.exists(os.path.join(d, 'p.abs')):
            return 'ravbind', first_message(out, err)
        module = open(os.path.join(d, 'p.abs'), 'rb').read()
        # with --sizes the run also counts what it executes (the counts go to
        # standard error, apart from what the program itself writes)
        counting = ['-profile'] if self.sizes is not None else []
        key = digest('kxsim', self.sim_stamp, model, STEPS, module, *counting)
        made = []

        def make(where):
            # the run's own folder, where the program's files would land
            os.makedirs(os.path.join(where, 'run'))
            made.extend(run([self.sim, '-cpu=' + model, '-steps=%d' % STEPS] + counting + [os.path.join(d, 'p.abs')],
                            os.path.join(where, 'run')))
            keep_result(where, made[0], made[1])
            open(os.path.join(where, 'err'), 'wb').write(made[2])
            # a run cut off by the time limit says nothing of the module
            return not (made[0] == 124 and made[2] == b'timed out')
        where = self.cache.entry(key, make)
        if made:
            rc, out, err = made
        else:
            rc, out = result_of(where)
            err = open(os.path.join(where, 'err'), 'rb').read()
        if counting:
            err, executed = split_counts(err)
            self.sizes.record(prog, cfg, p_section_size(module), executed)
        # a program may itself end with one of these statuses: kxsim's own
        # stops are those that come with its message
        if rc in (2, 124, 125) and b'kxsim:' in err:
            return 'kxsim', first_message(b'', err)
        return None, (rc, out)


# what kxsim -profile adds to standard error: the total, then one line per function
COUNT_LINE = re.compile(rb'^kxsim: (\d+) (instructions|in \S.*)$')


def split_counts(err):
    """The simulator's own messages without its count lines, and the
    executed instructions in all and per function (None when not counted)."""
    kept, total, functions = [], None, {}
    for line in err.split(b'\n'):
        m = COUNT_LINE.match(line)
        if not m:
            kept.append(line)
        elif m.group(2) == b'instructions':
            total = int(m.group(1))
        else:
            functions[m.group(2)[3:].decode('latin-1')] = int(m.group(1))
    return b'\n'.join(kept), (total, functions)


def p_section_size(module):
    """The size of the linked module's P section (the code), 0 when it has
    none; read from the ELF section headers in the module's byte order."""
    if len(module) < 52 or module[:4] != b'\x7fELF':
        return 0
    order = 'little' if module[5] == 1 else 'big'
    u16 = lambda at: int.from_bytes(module[at:at + 2], order)
    u32 = lambda at: int.from_bytes(module[at:at + 4], order)
    shoff, shentsize, shnum, shstrndx = u32(32), u16(46), u16(48), u16(50)
    if shstrndx >= shnum or shoff + shnum * shentsize > len(module):
        return 0
    names = u32(shoff + shstrndx * shentsize + 16)
    total = 0
    for i in range(shnum):
        at = shoff + i * shentsize
        start = names + u32(at)
        name = module[start:module.find(b'\0', start)]
        if name == b'P':
            total += u32(at + 20)
    return total


class Sizes:
    """The figures of --sizes: per program and configuration the linked P
    bytes and the executed instructions, written sorted when the run ends:

        <program> <config> P=<bytes> executed=<count>
        <program> <config> function <name> <count>

    then one total line per configuration over the programs that ran."""

    def __init__(self, path):
        self.path = path
        self.rows = {}
        self.lock = threading.Lock()

    def record(self, prog, cfg, p_bytes, executed):
        with self.lock:
            self.rows[(prog, cfg)] = (p_bytes, executed)

    def write(self):
        lines, totals = [], {}
        for (prog, cfg), (p_bytes, (total, functions)) in sorted(self.rows.items()):
            lines.append('%s %s P=%d executed=%s' % (prog, cfg, p_bytes, '-' if total is None else total))
            for name, n in sorted(functions.items()):
                lines.append('%s %s function %s %d' % (prog, cfg, name, n))
            t = totals.setdefault(cfg, [0, 0, 0])
            t[0] += 1
            t[1] += p_bytes
            t[2] += total or 0
        for cfg, (n, p_bytes, executed) in sorted(totals.items()):
            lines.append('total %s programs=%d P=%d executed=%d' % (cfg, n, p_bytes, executed))
        with open(self.path + '.new', 'w') as f:
            f.write(''.join(line + '\n' for line in lines))
        os.replace(self.path + '.new', self.path)


def difference(got, expected):
    """Where the simulated run departs from the host's."""
    if got[1] != expected[1]:
        a, b = got[1].decode('latin-1').splitlines(), expected[1].decode('latin-1').splitlines()
        for i in range(max(len(a), len(b))):
            x = a[i] if i < len(a) else '(end)'
            y = b[i] if i < len(b) else '(end)'
            if x != y:
                return 'line %d is %r, the host writes %r' % (i + 1, x, y)
    return 'status %d, the host gives %d' % (got[0], expected[0])


def read_exceptions(path):
    table = []
    for n, line in enumerate(open(path), 1):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        parts = line.split(None, 3)
        if len(parts) < 4:
            sys.exit('%s:%d: want <program> <config pattern> <phase> <reason>' % (path, n))
        table.append(parts)
    return table


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--runtime', required=True)
    ap.add_argument('--programs', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--cc', default='cc')
    ap.add_argument('--exceptions')
    ap.add_argument('--support', help='the folder of the output routines (default: the programs folder)')
    ap.add_argument('--configs', default=','.join(DEFAULT_CONFIGS))
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--kxc-option', action='append', help='one more kxc option for every program (repeatable)')
    ap.add_argument('--object', action='store_true',
                    help='kxc writes the object itself (-goptimize, the full optimization information), no asmkx step')
    ap.add_argument('--link-option', action='append', help='one more ravbind option for every program (repeatable)')
    ap.add_argument('--sizes', metavar='FILE',
                    help='write the linked P bytes and the executed instructions (kxsim -profile) '
                         'of every program and configuration to FILE')
    ap.add_argument('--profile-runtime', action='store_true',
                    help='link the run time of the profile counting mode (runtime/start/simprof.c) into each program')
    ap.add_argument('--tbr', action='store_true',
                    help='compile with -tbr (KX-M models): calls through the TBR function table')
    ap.add_argument('programs_wanted', nargs='*')
    args = ap.parse_args()
    s = Suite(args)
    s.sizes = Sizes(args.sizes) if args.sizes else None
    s.configs = [c for c in args.configs.split(',') if c]
    for c in s.configs:
        if c not in CONFIGS:
            sys.exit('unknown configuration ' + c)
    progs = args.programs_wanted or sorted(f[:-2] for f in os.listdir(s.src)
                                            if f.endswith('.c') and f != 'out.c')
    exceptions = read_exceptions(args.exceptions) if args.exceptions else []
    s.prepare()

    def one(prog):
        lines = []
        hosts = {}
        def toward_zero(cfg):
            return prog in SINGLE_PRECISION_PROGRAMS and CONFIGS[cfg][0] in TOWARD_ZERO_MODELS

        for mode in sorted({toward_zero(c) for c in s.configs} or {False}):
            hosts[mode], why = s.host(prog, mode)
            if hosts[mode] is None:
                return ['FAIL  %s host %s' % (prog, why)], 1
        bad = 0
        for cfg in s.configs:
            expected = hosts[toward_zero(cfg)]
            phase, got = s.target(prog, cfg)
            if phase is None and got != expected:
                phase = 'output'
                got = difference(got, expected)
            listed = [e for e in exceptions if e[0] == prog and fnmatch.fnmatchcase(cfg, e[1])]
            if phase is None:
                if listed:
                    lines.append('XPASS %s %s (listed in the exceptions file)' % (prog, cfg))
                    bad += 1
                else:
                    lines.append('PASS  %s %s' % (prog, cfg))
            elif listed and listed[0][2] == phase:
                lines.append('XFAIL %s %s %s: %s' % (prog, cfg, phase, listed[0][3]))
            else:
                lines.append('FAIL  %s %s %s: %s' % (prog, cfg, phase, got))
                bad += 1
        return lines, bad

    bad = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for lines, b in pool.map(one, progs):
            for line in lines:
                print(line)
            bad += b
    sys.stdout.flush()
    if s.sizes is not None:
        s.sizes.write()
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
