# Compiles every unit of the C corpus for every KX model with the pseudo-code
# dump on and checks each instruction the selectors picked against the
# machine description's instruction set of that model (pg_model_check).  A
# unit that does not compile for a model is a fault unless the exceptions
# file lists it, and a listed unit that compiles is a fault too.
# Usage: model-corpus.py corpus-dir work-dir exceptions-file
import concurrent.futures, os, shutil, subprocess, sys

# -cpu value of the driver, and the model the back end then schedules for
MODELS = [("kxa", "kxa"), ("kxb", "kxb"), ("kxbf", "kxbf"), ("kxbdsp", "kxbdsp"), ("kxd", "kxd"),
          ("kxddsp", "kxddsp"), ("kxe", "kxe"), ("kxgl", "kxgl"), ("kxgldsp", "kxgldsp"), ("kxg", "kxg"),
          ("kxm", "kxm"), ("kxmfpu", "kxmfpu")]

corpus, work, exceptions_file = sys.argv[1], sys.argv[2], sys.argv[3]
exceptions = set()
with open(exceptions_file) as f:
    for line in f:
        words = line.split()
        if words and not words[0].startswith("#"):
            exceptions.add((words[0], words[1]))
units = sorted(f for f in os.listdir(corpus) if f.endswith(".c"))


def check_model(cpu, model):
    """The lines a model reports, its compilations and its faults."""
    out = []
    faults = compiled = 0
    d = os.path.join(work, cpu)
    os.makedirs(os.path.join(d, "tmp"), exist_ok=True)
    for f in os.listdir(corpus):
        if f.endswith(".c") or f.endswith(".h"):
            shutil.copy(os.path.join(corpus, f), d)
    env = dict(os.environ, KXC_TMP=os.path.join(d, "tmp"), ORVEL_OPTS="-Ppseudo,pseudo_dump=TRUE")
    dumps = []
    for name in units:
        r = subprocess.run(["kxc", "-nologo", "-cpu=" + cpu, "-optimize=1", "-code=asmcode", name], cwd=d, env=env,
                           capture_output=True, timeout=600)
        dump = os.path.join(d, name[:-2] + ".pseudo")
        listed = (name, cpu) in exceptions or ("*", cpu) in exceptions
        if r.returncode != 0 or not os.path.exists(dump):
            if not listed:
                faults += 1
                last = (r.stdout + r.stderr).decode("cp932", "replace").strip().splitlines()
                out.append("%s on %s: status %d: %s" % (name, cpu, r.returncode, last[-1] if last else ""))
            continue
        if listed:
            faults += 1
            out.append("%s on %s compiles now: take it off the exceptions" % (name, cpu))
        compiled += 1
        dumps.append(dump)
    if not dumps:
        return out, compiled, faults
    r = subprocess.run(["pg_model_check", model] + dumps, capture_output=True)
    lines = r.stdout.decode().strip().splitlines()
    if r.returncode != 0:
        faults += 1
        out.extend(lines[-20:])
    return out, compiled, faults


# every model compiles in a folder of its own: the models run side by side,
# their lines printed in the models' order
faults = compiled = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
    for out, c, f in pool.map(lambda m: check_model(*m), MODELS):
        for line in out:
            print(line)
        compiled += c
        faults += f
print("compilations: %d faults: %d" % (compiled, faults))
sys.exit(1 if faults else 0)
