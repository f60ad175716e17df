#!/usr/bin/env python3
"""libm_campaign.py: the accuracy campaign of the mathematics library.

Runs tests/sim/libm/accuracy.c on the simulator for several models and
byte orders, every function of math.h in double and in float at COUNT
arguments each, against the host's C library (compare.py: the largest
error per function in units of the last place, measured against the
correctly rounded value where the host is off it).  Each configuration's
run is cut into jobs of one function and one range of its arguments
(accuracy.c's FUNC_FIRST/FUNC_LAST and FIRST/LAST), run on a pool of
simulators at once; the jobs' outputs joined in order are the output of
the whole program, which the host's build prints in one run.  Then the
instructions per call of sin, exp, log and pow (mathspeed.c) and the
physics program at both levels, for each configuration.

Built by hand, never by CTest (about 40 minutes for the default campaign on
6 simulators):

  bench/libc/libm_campaign.py [--bin DIR] [--jobs N] [--work DIR]
                              [CONFIG ...]

CONFIG is MODEL:ENDIAN:COUNT[:float|:floats] (default: kxe:little:100000
kxbf:big:100000 kxb:big:100000, the other byte order of each at 10000, and
where double is the single format kxbf:big:100000:float and
kxb:big:20000:float).  A configuration with ":float" is built with
-double=float and runs floatonly.c (float functions and the double ones of
f_file.pak) instead of accuracy.c, and no physics program; ":floats" runs
accuracy.c's float forms alone (FLOATS_ONLY), at the same arguments.  The libraries
are built with -optimize=1 under no_retry, and with -round=nearest on the
models with a floating-point unit.  The host's results are made piece by
piece as the simulator's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SRC = os.path.join(ROOT, "tests", "sim", "libm")
NAMES = ["sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "exp", "log", "log10",
         "pow", "sqrt", "ceil", "floor", "fmod", "modf", "frexp", "ldexp"]
DEFAULT = ["kxe:little:100000", "kxbf:big:100000", "kxb:big:100000",
           "kxe:big:10000", "kxbf:little:10000", "kxb:little:10000",
           "kxbf:big:100000:float", "kxb:big:20000:float"]
# arguments per job: about two minutes of simulation each
CHUNK = {"kxe": 50000, "kxg": 50000, "kxmfpu": 50000, "kxbf": 10000}
CHUNK_SOFT = 10000


def run(cmd, cwd, env, out=None):
    with open(out, "wb") if out else open(os.devnull, "wb") as f:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=f, stderr=subprocess.PIPE)
    if p.returncode:
        raise RuntimeError("%s: status %d\n%s" % (" ".join(cmd), p.returncode, p.stderr.decode(errors="replace")[-2000:]))
    return p.stderr.decode(errors="replace")


class Config:
    def __init__(self, text, work, env):
        model, endian, count = text.split(":")[:3]
        self.single = text.endswith(":float")
        self.floats = text.endswith(":floats")
        self.model, self.endian, self.count = model, endian, int(count)
        self.fpu = 0 if model in ("kxb", "kxa") else 1
        self.opts = ["-cpu=" + model, "-endian=" + endian, "-optimize=1"] + (["-round=nearest"] if self.fpu else []) + \
            (["-double=float"] if self.single else [])
        self.program = "floatonly.c" if self.single else "accuracy.c"
        self.dir = os.path.join(work, "%s-%s%s" % (model, endian, "-float" if self.single else "-floats" if self.floats else ""))
        os.makedirs(os.path.join(self.dir, "tmp"), exist_ok=True)
        self.env = dict(env, KXC_TMP=os.path.join(self.dir, "tmp"), ORVEL_OPTS="-Pback,no_retry")
        self.name = "%s %s%s" % (model, endian, " -double=float" if self.single else " float forms" if self.floats else "")

    def prepare(self):
        """The C library, the start-up and I/O objects."""
        run(["kxstdgen", "-head=ctype,math,mathf,stdio,stdlib,string", "-output=c.lib"] + self.opts, self.dir, self.env,
            os.path.join(self.dir, "gen.log"))
        for src, obj, extra in (("simstart.src", "st.obj", ["-assigna=FPU=%d" % self.fpu, "-define=_LIBC=1"]),
                                ("simio.src", "io.obj", [])):
            run(["asmkx", os.path.join(ROOT, "runtime", "start", src), "-nologo", "-cpu=" + self.model,
                 "-endian=" + self.endian, "-object=" + obj] + extra, self.dir, self.env)

    def link(self, src, name, defines, level=1):
        opts = [o for o in self.opts if not o.startswith("-optimize=")] + ["-optimize=%d" % level]
        run(["kxc", "-nologo"] + opts + (["-define=" + defines] if defines else []) + [src, "-object=%s.obj" % name],
            self.dir, self.env)
        run(["ravbind", "-nologo", "st.obj", "io.obj", name + ".obj", "-library=c.lib",
             "-start=P,C,D,R,B/1000,S/400000", "-entry=_start", "-output=%s.abs" % name], self.dir, self.env)

    def sim(self, name, out, count=False):
        cmd = ["kxsim", "-cpu=" + self.model, "-steps=400000000000"] + (["-count"] if count else []) + [name + ".abs"]
        return run(cmd, self.dir, self.env, out)

    def jobs(self):
        chunk = 50000 if self.single and self.fpu else CHUNK.get(self.model, CHUNK_SOFT)
        for f in range(len(NAMES)):
            for first in range(0, self.count, chunk):
                yield (self, f, first, min(first + chunk, self.count))


def do_job(job):
    cfg, f, first, last = job
    name = "acc-%02d-%07d" % (f, first)
    start = time.time()
    defines = "COUNT=%d,FIRST=%d,LAST=%d,FUNC_FIRST=%d,FUNC_LAST=%d" % (cfg.count, first, last, f, f + 1) + \
        (",FLOATS_ONLY=1" if cfg.floats else "")
    src = os.path.join(SRC, cfg.program)
    run(["cc", "-O1", "-fno-builtin", "-DHOST", "-w", "-o", name + ".host", src, "-lm"] +
        ["-D" + d for d in defines.split(",")], cfg.dir, cfg.env)
    run(["./" + name + ".host"], cfg.dir, cfg.env, os.path.join(cfg.dir, name + ".expected"))
    cfg.link(src, name, defines)
    cfg.sim(name, os.path.join(cfg.dir, name + ".out"))
    for ext in (".obj", ".abs", ".host"):
        os.remove(os.path.join(cfg.dir, name + ext))
    return time.time() - start


def speed(cfg):
    """Instructions per call of sin, exp, log, pow: the count less the loop's
    alone, over 200 calls."""
    if cfg.floats:
        return None
    counts = []
    for w in range(5):
        cfg.link(os.path.join(HERE, "mathspeed.c"), "s%d" % w, "WHICH=%d" % w)
        err = cfg.sim("s%d" % w, None, count=True)
        counts.append(int([l for l in err.splitlines() if l.startswith("kxsim: ")][-1].split()[1]))
    return [(counts[w] - counts[0]) // 200 for w in range(1, 5)]


def physics(cfg):
    if cfg.single or cfg.floats:  # (its doubles are floats there: its digits are not the host's)
        return []
    run(["cc", "-w", "-o", "physics.host", os.path.join(SRC, "physics.c"), "-lm"], cfg.dir, cfg.env)
    run(["./physics.host"], cfg.dir, cfg.env, os.path.join(cfg.dir, "physics.expected"))
    want = open(os.path.join(cfg.dir, "physics.expected")).read()
    res = []
    for level in (0, 1):
        cfg.link(os.path.join(SRC, "physics.c"), "physics%d" % level, None, level)
        cfg.sim("physics%d" % level, os.path.join(cfg.dir, "physics%d.out" % level))
        res.append(open(os.path.join(cfg.dir, "physics%d.out" % level)).read() == want)
    return res


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--work", help="folder for the runs (kept); default a temporary one, removed")
    ap.add_argument("configs", nargs="*", default=DEFAULT)
    a = ap.parse_args()
    bin_ = os.path.abspath(a.bin)
    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix="libm-")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, KXC_LIB=bin_, LC_ALL="C",
               PATH=os.pathsep.join([bin_, os.path.join(bin_, "..", "testbin"), os.environ.get("PATH", "")]))
    env.pop("ORVEL_OPTS", None)
    configs = [Config(c, work, env) for c in a.configs]
    t0 = time.time()
    status = 0
    try:
        with ThreadPoolExecutor(a.jobs) as pool:
            list(pool.map(Config.prepare, configs))
            print("libraries built (%.0f s)" % (time.time() - t0), flush=True)
            # the slowest jobs first, so that the pool ends together
            jobs = sorted((j for c in configs for j in c.jobs()), key=lambda j: (j[0].fpu, j[0].model != "kxbf"))
            done = 0
            for secs in pool.map(do_job, jobs):
                done += 1
                if done % 20 == 0 or done == len(jobs):
                    print("%d of %d jobs (%.0f s)" % (done, len(jobs), time.time() - t0), flush=True)
            speeds = list(pool.map(speed, configs))
            phys = list(pool.map(physics, configs))
        for cfg, sp, ph in zip(configs, speeds, phys):
            for ext in (".out", ".expected"):
                outs = sorted(f for f in os.listdir(cfg.dir) if f.startswith("acc-") and f.endswith(ext))
                with open(os.path.join(cfg.dir, "acc" + ext), "wb") as w:
                    for f in outs:
                        with open(os.path.join(cfg.dir, f), "rb") as r:
                            shutil.copyfileobj(r, w)
            print("== %s, %d arguments a function" % (cfg.name, cfg.count), flush=True)
            r = subprocess.run([sys.executable, os.path.join(SRC, "compare.py"), "acc.out", "acc.expected"],
                               cwd=cfg.dir, stdout=subprocess.PIPE, text=True)
            print(r.stdout, end="")
            status |= r.returncode
            if sp:
                print("%s: instructions per call: sin %d, exp %d, log %d, pow %d" % ((cfg.name,) + tuple(sp)))
            for level, ok in enumerate(ph):
                print("%s: physics (-optimize=%d): %s" % (cfg.name, level, "as on the host" if ok else "DIFFERS"))
                status |= 0 if ok else 1
        print("campaign: %.0f s" % (time.time() - t0))
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
