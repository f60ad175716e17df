# Lowers every unit of the C corpus to LIL, without and with optimization,
# and reports each run that stops other than at a stage that is not built
# yet (its message says "is not available", or that the functions have no
# code when pseudo-code generation is switched off): an internal error of the
# lowering itself is a fault.  Usage: lower-corpus.py corpus-dir work-dir
import os, subprocess, sys

corpus, work = sys.argv[1], sys.argv[2]
bad = 0
for name in sorted(f for f in os.listdir(corpus) if f.endswith(".c")):
    d = os.path.join(work, name[:-2])
    os.makedirs(os.path.join(d, "tmp"), exist_ok=True)
    src = os.path.join(d, name)
    with open(os.path.join(corpus, name), "rb") as i, open(src, "wb") as o:
        o.write(i.read())
    for h in os.listdir(corpus):
        if h.endswith(".h"):
            with open(os.path.join(corpus, h), "rb") as i, open(os.path.join(d, h), "wb") as o:
                o.write(i.read())
    cmn = name[:-2] + ".cmn"
    subprocess.run(["kxtest_cmn", "source", cmn, name], cwd=d, check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, KXC_TMP=os.path.join(d, "tmp"))
    subprocess.run(["kxcfrt", cmn], cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["kxtest_cmn", "make", "b.cmn", "message_file_name=" + os.path.join(d, "msg")], cwd=d,
                   check=True, stdout=subprocess.DEVNULL)
    for opt in ("FALSE", "TRUE"):
        r = subprocess.run(["borvelkx", "-f", name[:-2] + ".cif", "-Ppseudo,run=FALSE", "-Pback,no_retry",
                            "-Pback,is_optimize=" + opt, "b.cmn"], cwd=d, capture_output=True, timeout=600)
        text = (r.stdout + r.stderr).decode("cp932", "replace").strip().splitlines()
        last = text[-1] if text else ""
        ok = r.returncode == 11 and (" not available" in last or "the unit's functions have no code" in last)
        if not ok:
            bad += 1
            print("%s optimize=%s: status %d: %s" % (name, opt, r.returncode, last))
print("units lowered:", len(os.listdir(work)), "faults:", bad)
sys.exit(1 if bad else 0)
