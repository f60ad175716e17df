#!/usr/bin/env python3
# Groups the sources of a sanitized twin into batches, each compiled as one
# unit (a file that includes its sources in their order), and prints the
# files to compile, a batch's file or a source alone, one a line.
# Usage: twin_batches.py <batch folder> <sources per batch> <source list file>
# The list file holds one source a line, "alone <path>" for one that must be
# compiled by itself (no precompiled header, options of its own).
#
# A batch never holds two things that would compile differently together
# than alone:
# - a source with a preprocessor definition, removal or pragma of its own
#   ends its batch (its macros would reach the sources after it), or is
#   compiled alone when one comes before a header it reads (a macro set for
#   a header would come too late when a source before it has read that
#   header);
# - a source with a using-directive at file scope ends its batch (the names
#   it brings in would take part in the lookups of the sources after it);
# - two sources that define functions of one name share no batch (helpers
#   of one name in anonymous namespaces or static, whose overloads would
#   otherwise meet; a name defined twice with one signature would not even
#   compile), nor two that define file-local types or variables of one
#   name (which would not compile), nor a source that calls a name
#   unqualified after one that defines a helper of that name, nor two that
#   read a header that is not guarded against a second reading, nor two
#   that read enumerators or types of one name from two files.
# A source goes to the first batch that has room and none of its names;
# the sources of a batch keep their order.
import os
import re
import sys

DIRECTIVE = re.compile(r"^\s*#\s*(define|undef|pragma)\b", re.M)
INCLUDE = re.compile(r"^\s*#\s*include\b", re.M)
USING = re.compile(r"^using\s+namespace\b", re.M)
# the name of a function defined (not only declared) on a line of its
# own: a return type and the name, then the parameters and the body or the
# end of the line; a qualified name (a member defined out of its class) is
# no helper.  A head split over lines, or a declaration so split, counts:
# a clash too many only makes a batch shorter.
DEFINED = re.compile(r"^[ \t]*(?:\[\[\w+\]\]\s*)*(?!(?:return|else|case|goto|throw|new|delete)\b)"
                     r"(?:[A-Za-z_][\w:<>,*&]*[ \t*&]+)+(?<![\w:])([A-Za-z_]\w*)[ \t]*\("
                     r"(?:[^;\n]*$|[^\n]*\)[ \t]*(?:const[ \t]*)?(?:noexcept[ \t]*)?(?:->[^;{\n]*)?\{)", re.M)
# types and variables of namespace scope, on lines that start at the margin
# (a second definition of one of these is an error)
TYPE = re.compile(r"^(?:struct|class|union|enum(?:[ \t]+class)?)[ \t]+(?:\[\[\w+\]\][ \t]*)?([A-Za-z_]\w*)|"
                  r"^using[ \t]+([A-Za-z_]\w*)[ \t]*=|^typedef\b[^;]*?\b([A-Za-z_]\w*)[ \t]*(?:\[[^;]*)?;", re.M)
VARIABLE = re.compile(r"^(?:(?!(?:return|using|typedef|namespace)\b)(?:[A-Za-z_][\w:<>,*&]*[ \t*&]+)+|\}[ \t]*)"
                      r"([A-Za-z_]\w*)[ \t]*(?:=|;|\[|\{)", re.M)
# an unqualified call (or a use of a name with parentheses)
CALLED = re.compile(r"(?<![\w.>:~])([A-Za-z_]\w*)[ \t]*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "do", "else", "case", "defined",
            "static_assert", "decltype", "alignof", "noexcept", "operator", "new", "delete", "throw"}


def names_of(text):
    names = {m.group(1) for m in DEFINED.finditer(text)} | {m.group(1) for m in VARIABLE.finditer(text)}
    names |= {n for m in TYPE.finditer(text) for n in m.groups() if n}
    for m in VARIABLE.finditer(text):
        # the other names of one definition (a = 1, b = 2;)
        end = text.find(";", m.end())
        names |= set(re.findall(r",\s*([A-Za-z_]\w*)\s*=(?!=)", text[m.end():end if end >= 0 else None]))
    return names - KEYWORDS


def internal_names(text):
    """The names of the functions of internal linkage the source defines:
    static, or in an anonymous namespace (up to its closing brace; the
    rest of the source when no brace closes it)."""
    names = {m.group(1) for m in DEFINED.finditer(text) if m.group(0).lstrip().startswith("static")}
    for m in re.finditer(r"\bnamespace\s*\{", text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        names |= {d.group(1) for d in DEFINED.finditer(text, m.end(), i)}
    return names - KEYWORDS


def calls_of(text):
    return {m.group(1) for m in CALLED.finditer(text)} - KEYWORDS


GUARD = re.compile(r"\A(?:\s|//[^\n]*|/\*.*?\*/)*(?:#\s*pragma\s+once\b|#\s*ifndef\s+(\w+)\s*#\s*define\s+\1\b)",
                   re.S)
TRAILER = re.compile(r"#\s*endif\b[^\n]*(?:\s|//[^\n]*|/\*.*?\*/)*\Z", re.S)
QUOTED = re.compile(r"^\s*#\s*include\s*\"([^\"]+)\"", re.M)
ENUM = re.compile(r"^(?:typedef[ \t]+)?enum\b[^;{]*\{([^}]*)\}", re.M)
headers = {}


# a type defined (not only declared) at the margin
DEFINED_TYPE = re.compile(r"^(?:struct|class|union|enum(?:[ \t]+class)?)[ \t]+(?:\[\[\w+\]\][ \t]*)?([A-Za-z_]\w*)"
                          r"(?:[ \t]+final)?\s*(?::[^;{]*)?\{", re.M)


def declared(text):
    """The enumerators and the types that a header gives namespace scope."""
    return enumerators(text) | {m.group(1) for m in DEFINED_TYPE.finditer(text)}


def enumerators(text):
    bodies = (re.sub(r"//[^\n]*|/\*.*?\*/", " ", m.group(1), flags=re.S) for m in ENUM.finditer(text))
    return {n for b in bodies for n in re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", b)}


def read_headers(path, text, found, once=False):
    """The project headers the source reads (found beside it or in a folder
    above it), each with what it reads in turn: (text, read once, the
    names it declares).  What a guarded header reads is read once with it."""
    for name in QUOTED.findall(text):
        folder = os.path.dirname(path)
        while True:
            h = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(h) or os.path.dirname(folder) == folder:
                break
            folder = os.path.dirname(folder)
        if not os.path.isfile(h) or h in found:
            continue
        if h not in headers:
            body = open(h, encoding="utf-8", errors="replace").read()
            guard = GUARD.match(body)
            headers[h] = (body, bool(guard) and ("pragma" in guard.group(0) or bool(TRAILER.search(body))),
                          declared(body))
        body, guarded, names = headers[h]
        found[h] = (body, guarded or once, names)
        read_headers(h, body, found, guarded or once)
    return found


def main():
    out, size, listing = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    entries = []
    for line in open(listing, encoding="utf-8"):
        line = line.rstrip("\n")
        if line:
            alone = line.startswith("alone ")
            entries.append((line[6:] if alone else line, alone))
    files, written = [], set()
    # the batches with room
    open_batches = []

    def write(batch):
        if len(batch) == 1:
            files.append(batch[0])
            return
        path = os.path.join(out, "batch_%d.cxx" % len(written))
        text = "// The sources of one batch, in their order.\n" + "".join('#include "%s"\n' % b for b in batch)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        written.add(path)
        files.append(path)

    def flush():
        for b in open_batches:
            write(b["sources"])
        open_batches.clear()

    for path, alone in entries:
        if not alone and not path.endswith((".cpp", ".cc", ".cxx")):
            alone = True
        text = "" if alone else open(path, encoding="utf-8", errors="replace").read()
        last = True
        directive = DIRECTIVE.search(text)
        if directive:
            # macros set after the source's last header reach only the
            # sources after it: the source ends its batch
            includes = [m.start() for m in INCLUDE.finditer(text)]
            alone = bool(includes) and directive.start() < max(includes)
        elif not USING.search(text):
            last = False
        if alone:
            files.append(path)
            continue
        read = read_headers(path, text, {})
        own = names_of(text) | {"header " + h for h, (_, guarded, _) in read.items() if not guarded}
        # enumerators and types of namespace scope, by the file that declares them
        enums = {n: path for n in enumerators(text)}
        for h, (_, _, names) in read.items():
            enums.update((n, h) for n in names)
        calls = calls_of(text)
        # the first batch with room, no name this source
        # defines too and no helper that its unqualified calls could reach
        b = next((b for b in open_batches
                  if not b["closed"] and len(b["sources"]) < size and not own & b["names"] and not calls & b["helpers"]
                  and all(b["enums"].get(n, f) == f for n, f in enums.items())),
                 None)
        if b is None:
            b = dict(sources=[], names=set(), helpers=set(), enums={}, closed=False)
            open_batches.append(b)
        b["enums"].update(enums)
        b["sources"].append(path)
        b["names"] |= own
        b["helpers"] |= internal_names(text)
        b["closed"] = last
    flush()
    # batches of an earlier run that this one no longer makes
    for f in os.listdir(out):
        p = os.path.join(out, f)
        if f.startswith("batch_") and p not in written:
            os.remove(p)
    print("\n".join(files))


main()
