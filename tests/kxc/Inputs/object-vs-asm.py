# Compiles every unit of the C corpus twice, to an object written directly
# and to an assembly source that asmkx assembles, without and with
# optimization, and compares the two objects: the same bytes in every code
# and data section and the same relocations (by symbol name, offset and
# type).  The assembler is the reference.  A unit whose compilation stops in
# both paths before the final output (a stage that is not available, or a
# fault of code generation that both share) is listed, not counted; so are
# the known exceptions named below.  A unit that only one path compiles, an
# assembly source the assembler refuses and any difference are faults.
# Usage: object-vs-asm.py [--target=model,order] [--option=kxc-option]... work-dir source-dir...
import concurrent.futures, os, struct, subprocess, sys, threading

# unit -> why only the assembly path compiles it (both optimization levels)
ONE_PATH = {
    "asm-functions.c": "inline_asm functions are refused with object output (2808)",
}
# unit (or <input folder>-<unit> where two folders have a unit of that name) and
# optimization level -> why the two objects differ or the assembler refuses the
# source, for the default target (kxb, big-endian)
KNOWN = {
}


def elf(path):
    data = open(path, "rb").read()
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    end = ">" if data[5] == 2 else "<"
    shoff, = struct.unpack_from(end + "I", data, 0x20)
    shnum, shstrndx = struct.unpack_from(end + "HH", data, 0x30)
    heads = [struct.unpack_from(end + "10I", data, shoff + 40 * i) for i in range(shnum)]
    names_at = heads[shstrndx][4]

    def cstr(at):
        return data[at:data.index(b"\0", at)].decode("latin-1")

    sections = []
    for h in heads:
        sections.append(dict(name=cstr(names_at + h[0]), type=h[1], flags=h[2], offset=h[4], size=h[5],
                             link=h[6], info=h[7]))
    symbols = []
    for s in sections:
        if s["type"] == 2:
            strtab = sections[s["link"]]["offset"]
            for k in range(s["size"] // 16):
                name, value, size, info, other, shndx = struct.unpack_from(end + "IIIBBH", data,
                                                                            s["offset"] + 16 * k)
                symbols.append((cstr(strtab + name), shndx))
    contents = {}
    relocs = {}
    for s in sections:
        if s["flags"] & 2 and s["type"] == 1:  # allocated and with contents
            contents[s["name"]] = data[s["offset"]:s["offset"] + s["size"]]
        elif s["flags"] & 2 and s["type"] == 8:
            contents[s["name"]] = "nobits %d" % s["size"]
        if s["type"] == 4:
            target = sections[s["info"]]["name"]
            rows = []
            for k in range(s["size"] // 12):
                off, info, addend = struct.unpack_from(end + "IIi", data, s["offset"] + 12 * k)
                sym = symbols[info >> 8] if info >> 8 < len(symbols) else ("?", 0)
                name = sym[0]
                if info >> 8 and sym[1] != 0 and sym[0] == sections[sym[1]]["name"]:
                    name = "[section " + sym[0] + "]"
                rows.append((off, info & 0xFF, name, addend))
            relocs[target] = rows
    return contents, relocs


# The object written directly gives a GBR displacement of a variable
# (MOV.B/W/L @(disp,GBR)) one relocation of the GBR-relative types, which
# the linker takes from the start of $G0; the assembler writes the same
# value, sym-(STARTOF $G0), as an expression.  Both give the same field.
GBR_TYPES = {7: 101, 8: 100, 9: 99}


def as_expression(rows):
    out = []
    for o, t, n, d in rows:
        if t not in GBR_TYPES:
            out.append((o, t, n, d))
            continue
        out += [(o, 128, n, 0), (o, 141, "[section $G0]", 0), (o, 131, "", 0)]
        if d:
            out += [(o, 128, "", d), (o, 130, "", 0)]
        out.append((o, GBR_TYPES[t], "", 0))
    return out


def differences(direct, reference):
    dc, dr = elf(direct)
    rc, rr = elf(reference)
    out = []
    for name in sorted(set(dc) | set(rc)):
        a, b = dc.get(name), rc.get(name)
        if a != b:
            if isinstance(a, bytes) and isinstance(b, bytes) and len(a) == len(b):
                at = next(i for i in range(len(a)) if a[i] != b[i])
                out.append("section %s differs at %#x (%s, assembler %s)" % (name, at, a[at:at + 4].hex(),
                                                                              b[at:at + 4].hex()))
            else:
                out.append("section %s: %s, assembler %s" % (name, describe(a), describe(b)))
    for name in sorted(set(dr) | set(rr)):
        b = sorted(rr.get(name, []))
        a = sorted(as_expression(dr.get(name, [])))
        if a != b:
            extra = [r for r in a if r not in b][:2]
            missing = [r for r in b if r not in a][:2]
            out.append("relocations of %s: direct only %s, assembler only %s" % (name, extra, missing))
    return out


def describe(v):
    if v is None:
        return "absent"
    if isinstance(v, bytes):
        return "%d bytes" % len(v)
    return v


def run(args, cwd, env):
    r = subprocess.run(args, cwd=cwd, env=env, capture_output=True, timeout=600)
    return r.returncode, (r.stdout + r.stderr).decode("cp932", "replace")


# --target=<model>,<byte order> before the work folder compiles for another
# model and byte order (default kxb, big)
model, order = "kxb", "big"
# --option=<kxc option> (repeatable) adds an option to every compilation
args = sys.argv[1:]
extra_options = []
while args and args[0].startswith("--"):
    a = args.pop(0)
    if a.startswith("--target="):
        model, order = a[len("--target="):].split(",")
    elif a.startswith("--option="):
        extra_options.append(a[len("--option="):])
    else:
        sys.exit("unknown argument " + a)
work, dirs = args[0], args[1:]
target_options = ["-cpu=" + model, "-endian=" + order]
# the same for the other targets the tests compare for
KNOWN_BY_TARGET = {
    ("kxb", "big"): KNOWN,
    ("kxbf", "big"): {},
}
known_table = {} if extra_options else KNOWN_BY_TARGET.get((model, order), {})
units = sorted((f, d) for d in dirs for f in os.listdir(d) if f.endswith(".c"))


def work_folder(name, corpus):
    return os.path.join(work, os.path.basename(os.path.dirname(corpus.rstrip("/"))) + "-" + name[:-2])


# two units that come to one work folder are compared one after the other
folder_locks = {work_folder(*u): threading.Lock() for u in units}


def compare_unit(name, corpus):
    """The lines a unit reports, its faults and its compared objects."""
    with folder_locks[work_folder(name, corpus)]:
        return compare_in_folder(name, corpus)


def compare_in_folder(name, corpus):
    out = []
    faults = compared = 0
    unit = name[:-2]
    d = work_folder(name, corpus)
    os.makedirs(os.path.join(d, "tmp"), exist_ok=True)
    for f in os.listdir(corpus):
        if f == name or f.endswith(".h"):
            with open(os.path.join(corpus, f), "rb") as i, open(os.path.join(d, f), "wb") as o:
                o.write(i.read())
    env = dict(os.environ, KXC_TMP=os.path.join(d, "tmp"))
    place = os.path.basename(d)
    for opt in ("0", "1"):
        known = known_table.get((place, opt), known_table.get((name, opt)))
        tag = "%s -optimize=%s" % (name, opt)
        base = ["kxc", "-nologo"] + target_options + extra_options + ["-optimize=" + opt]
        s1, t1 = run(base + ["-objectfile=%s%s.obj" % (unit, opt), name], d, env)
        s2, t2 = run(base + ["-code=asmcode", "-objectfile=%s%s.src" % (unit, opt), name], d, env)
        if s1 != 0 or s2 != 0:
            text = t1 if s1 != 0 else t2
            last = [l.strip() for l in text.splitlines() if l.strip() and "Object not created" not in l][-1:]
            if s1 != 0 and s2 != 0:
                # the run ends before the final output, in both paths alike
                out.append("%s: stops: %s" % (tag, last[0] if last else "status %d" % s1))
            elif s1 != 0 and name in ONE_PATH:
                out.append("%s: known exception: %s" % (tag, ONE_PATH[name]))
            else:
                faults += 1
                out.append("%s: FAULT: status %d, assembly path %d: %s" % (tag, s1, s2, last))
            continue
        s3, t3 = run(["asmkx", "%s%s.src" % (unit, opt), "-nologo"] + target_options + ["-object=ref%s.obj" % opt], d, env)
        if s3 != 0 and known:
            out.append("%s: known exception: %s" % (tag, known))
            continue
        if s3 != 0:
            faults += 1
            out.append("%s: FAULT: the assembler refuses the source: %s" % (tag, t3.strip().splitlines()[-3:]))
            continue
        compared += 1
        diffs = differences(os.path.join(d, "%s%s.obj" % (unit, opt)), os.path.join(d, "ref%s.obj" % opt))
        if diffs and known:
            out.append("%s: known exception: %s" % (tag, known))
        elif diffs:
            faults += 1
            out.append("%s: FAULT: %s" % (tag, "; ".join(diffs[:4])))
        elif known:
            faults += 1
            out.append("%s: FAULT: listed as an exception but the objects agree" % tag)
    return out, faults, compared


# The units are independent (a folder of their own each): they are compiled
# side by side, and their lines are printed in the units' order.
faults = compared = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
    for out, f, c in pool.map(lambda u: compare_unit(*u), units):
        for line in out:
            print(line)
        faults += f
        compared += c
print("objects compared:", compared, "faults:", faults)
sys.exit(1 if faults else 0)
