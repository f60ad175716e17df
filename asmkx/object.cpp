// The relocatable ELF object: 32-bit, e_machine 42, in the object byte
// order.  Layout: ELF header, .symtab, .strtab, .shstrtab, then every program
// section (absolute sections by address, then relocatable ones in creation
// order) each followed by its .rela section, then the section-header table.
// The file is laid out in memory except for the program sections' bytes, which
// stay in their section images and are copied page by page as the file is
// written (a reserved area costs bytes only in the file).  It is written to a
// temporary name beside the target and renamed when complete, so no
// half-written object is ever left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "byteout.h"
#include "dwarf.h"
#include "iop.h"
#include "platform/cleanup.h"
#include "platform/fs.h"
#include "object.h"
#include "run.h"

namespace asmkx {

namespace {

using Writer = ByteOut;

struct Header {
  uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
};

uint32_t eflagsFor(int cpu) {
  switch (cpu) {
    case KXE: case KXBF: case KXG: return 1;
    case KXDSP: case KXDDSP: case KXGLDSP: return 2;
    case KXM: return 4;
    case KXMFPU: return 5;
    default: return 0;
  }
}

// A 16-bit datum that a MOV.W @(disp,PC) loads is sign-extended on the way:
// the unchecked 16-bit relocation would let an address of 0x8000 .. 0xFFFF
// link and then load as a negative one, so such words take the signed
// check (R_KX_DIR16 33 -> R_KX_DIR16S 53, the expression form 97 -> 117).
void signWordLoadTargets(Section& s) {
  if (s.wordLoadTargets.empty()) return;
  std::vector<uint64_t> at = s.wordLoadTargets;
  std::sort(at.begin(), at.end());
  for (auto& r : s.relocs) {
    if (r.entries.empty() || !std::binary_search(at.begin(), at.end(), uint64_t(r.offset))) continue;
    RelocEntry& last = r.entries[r.entries.size() - 1];
    if (last.type == 33) last.type = 53;
    else if (last.type == 97) last.type = 117;
  }
}

std::string baseOf(const std::string& path) {
  size_t p = path.find_last_of("/\\:");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

ObjectLayout Ob_layout(const std::string& path) {
  ObjectLayout out;
  Writer w;
  // bytes laid out before w's buffer: the pieces already closed
  uint64_t base = 0;
  auto pos = [&]() { return base + w.b.size(); };
  auto padTo = [&](uint64_t align) {
    if (align > 0x10000) align = 0x10000;
    while (align > 1 && pos() % align) w.u8(0);
  };
  w.little = Sc_objEndian() == 2;
  // output order of the program sections
  std::vector<Section*> order;
  for (auto& s : A->sections)
    if (s->kind != SK_DUMMY && s->absolute) order.push_back(s.get());
  std::stable_sort(order.begin(), order.end(), [](Section* a, Section* b) { return a->start < b->start; });
  for (auto& s : A->sections)
    if (s->kind != SK_DUMMY && !s->absolute) order.push_back(s.get());
  // the DWARF sections take the headers 3 to 11, before .shstrtab
  const bool dwarf = Dw_on();
  const int firstProgram = dwarf ? 12 : 3;
  int n = 1;
  for (Section* s : order) {
    s->number = n++;
    s->elfIndex = s->number + firstProgram;
    s->relaIndex = 0;
    if (!s->relocs.empty()) s->relaIndex = n++ + firstProgram;
  }
  if (order.size() * 2 + 4 >= 65280) Er_fatal(908);

  // symbols: files, sections, locals, globals
  std::vector<Symbol*> sects, locals, globals;
  constexpr uint32_t notPlain = SYM_REG | SYM_REGALIAS | SYM_FREG | SYM_ASSIGN | SYM_SECTION | SYM_GENERATED | SYM_LOCAL;
  for (int b = 0; b < 64; b++)
    for (Symbol* s = A->buckets[b]; s; s = s->hashNext) {
      s->objIndex = 0;
      bool dummy = s->section && s->section->kind == SK_DUMMY;
      bool defined = s->flags & SYM_DEFINED;
      if (s->flags & SYM_SECTION) {
        if (s->section && s->section->kind != SK_DUMMY) sects.push_back(s);
        continue;
      }
      if (s->flags & notPlain) continue;
      if ((s->flags & SYM_EXPORT) && defined) {
        if (!dummy && !s->extBase) globals.push_back(s);
      } else if ((s->flags & SYM_IMPORT) && !defined) {
        if (A->opt.exclude != 1 || s->referenced) globals.push_back(s);
      } else if (defined && !(s->flags & (SYM_EXPORT | SYM_IMPORT | SYM_GLOBAL)) && !dummy && !s->extBase) {
        locals.push_back(s);
      }
    }
  std::vector<uint8_t> strtab{0};
  auto addStr = [&](const std::string& s) {
    uint32_t off = uint32_t(strtab.size());
    strtab.insert(strtab.end(), s.begin(), s.end());
    strtab.push_back(0);
    return off;
  };
  struct Sym {
    uint32_t name, value, size;
    uint8_t info, other;
    uint16_t shndx;
  };
  std::vector<Sym> syms{{0, 0, 0, 0, 0, 0}};
  for (auto& f : A->files) syms.push_back({addStr(baseOf(f.name)), 0, 0, 4, 0, 0xFFF1});
  static const char* const kDebugNames[5] = {".debug_info", ".debug_abbrev", ".debug_line", ".debug_pubnames",
                                             ".debug_aranges"};
  static const uint16_t kDebugIndex[5] = {3, 5, 6, 8, 10};
  uint32_t debugSymbols[5] = {0, 0, 0, 0, 0};
  if (dwarf)
    for (int k = 0; k < 5; k++) {
      debugSymbols[k] = uint32_t(syms.size());
      syms.push_back({addStr(kDebugNames[k]), 0, 0, 3, 0, kDebugIndex[k]});
    }
  auto symOf = [&](Symbol* s, uint8_t bind) {
    Sym e{addStr(s->name), 0, 0, uint8_t((bind << 4) | (s->isStart ? 14 : 0)), 0, 0};
    if (s->flags & SYM_SECTION) {
      e.info = 3;
      e.shndx = uint16_t(s->section->elfIndex);
    } else if ((s->flags & SYM_DEFINED) && s->section) {
      Section* sec = s->section;
      if ((s->flags & SYM_EQU) && sec->absolute) {
        e.shndx = 0xFFF1;
        e.value = uint32_t(s->value);
      } else {
        e.shndx = uint16_t(sec->elfIndex);
        e.value = uint32_t(uint64_t(s->value) - (sec->absolute ? sec->start : 0));
      }
    } else if (s->flags & SYM_DEFINED) {
      e.shndx = 0xFFF1;
      e.value = uint32_t(s->value);
    }
    s->objIndex = int(syms.size());
    syms.push_back(e);
  };
  for (Symbol* s : sects) symOf(s, 0);
  for (Symbol* s : locals) symOf(s, 0);
  uint32_t firstGlobal = uint32_t(syms.size());
  for (Symbol* s : globals) symOf(s, 1);
  if (globals.empty()) firstGlobal = uint32_t(syms.size());
  // the $iop section names the object by its full path, kept last in .strtab
  const bool iop = Ob_iopWanted();
  std::string objectPath;
  uint32_t objectPathOffset = 0;
  if (iop) {
    objectPath = Plat_AbsolutePath(path);
    objectPathOffset = addStr(objectPath);
  }

  std::vector<Header> hdrs;
  std::vector<uint8_t> shstr{0};
  auto addName = [&](const std::string& s) {
    // reuse a name that is already there
    for (size_t i = 0; i + s.size() < shstr.size(); i++)
      if ((i == 0 || shstr[i - 1] == 0) && std::memcmp(&shstr[i], s.c_str(), s.size() + 1) == 0) return uint32_t(i);
    uint32_t off = uint32_t(shstr.size());
    shstr.insert(shstr.end(), s.begin(), s.end());
    shstr.push_back(0);
    return off;
  };

  // room for the whole file, so that it is written without regrowing
  size_t estimate = 4096 + strtab.size() + 16 * (sects.size() + locals.size() + globals.size()) +
                    80 * order.size();
  for (Section* s : order)
    for (auto& r : s->relocs) estimate += 16 * (r.entries.size() + 1);
  w.b.reserve(estimate);

  // ELF header
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, uint8_t(w.little ? 1 : 2), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  w.b.insert(w.b.end(), ident, ident + 16);
  w.u16(1);
  w.u16(42);
  w.u32(1);
  w.u32(0);
  w.u32(0);
  w.u32(0);  // e_shoff, patched
  w.u32(eflagsFor(A->cpu));
  w.u16(52);
  w.u16(0);
  w.u16(0);
  w.u16(40);
  w.u16(0);  // e_shnum, patched
  w.u16(0);  // e_shstrndx, patched
  hdrs.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  // .symtab and .strtab
  w.pad(4);
  uint32_t symOff = uint32_t(w.b.size());
  for (auto& s : syms) {
    w.u32(s.name);
    w.u32(s.value);
    w.u32(s.size);
    w.u8(s.info);
    w.u8(s.other);
    w.u16(s.shndx);
  }
  hdrs.push_back({addName(".symtab"), 2, 0, 0, symOff, uint32_t(syms.size() * 16), 2, firstGlobal, 4, 16});
  uint32_t strOff = uint32_t(w.b.size());
  w.b.insert(w.b.end(), strtab.begin(), strtab.end());
  hdrs.push_back({addName(".strtab"), 3, 0, 0, strOff, uint32_t(strtab.size()), 0, 0, 1, 0});

  if (dwarf) {
    for (DwSection& d : Dw_output(w.little, order, debugSymbols)) {
      uint32_t at = uint32_t(w.b.size());
      w.bytes(d.body.data(), d.body.size());
      uint32_t index = uint32_t(hdrs.size());
      hdrs.push_back({addName(d.name), 1, 0, 0, at, uint32_t(d.body.size()), 0, 0, 1, 0});
      if (!d.hasRela) continue;
      w.pad(4);
      uint32_t roff = uint32_t(w.b.size());
      for (const DwReloc& r : d.relocs) {
        w.u32(r.offset);
        w.u32((r.symbol << 8) | r.type);
        w.u32(r.addend);
      }
      hdrs.push_back({addName(std::string(".rela") + d.name), 4, 0, 0, roff, uint32_t(d.relocs.size() * 12), 1, index,
                      4, 12});
    }
  }

  // .shstrtab holds the names of the headers still to come
  uint32_t shstrName = addName(".shstrtab");
  for (Section* s : order) {
    addName(s->name);
    if (!s->relocs.empty()) addName(".rela" + s->name);
  }
  if (iop) addName("$iop");
  uint32_t shOff = uint32_t(w.b.size());
  w.b.insert(w.b.end(), shstr.begin(), shstr.end());
  hdrs.push_back({shstrName, 3, 0, 0, shOff, uint32_t(shstr.size()), 0, 0, 1, 0});

  // program sections and their relocations
  for (Section* s : order) {
    uint64_t size64 = s->size - s->start;
    if (size64 >> 32) Er_fatal(904, path);
    uint32_t size = uint32_t(size64);
    bool progbits = s->kind == SK_CODE || (s->kind == SK_DATA && s->hasCode);
    uint32_t flags = s->kind == SK_CODE ? 6 : 3;
    uint32_t addr = uint32_t(s->start);
    uint32_t align = uint32_t(s->alignment);
    if (s->absolute) {
      flags |= 0x80000000u;
      align = 0;
    }
    uint32_t off = 0;
    if (progbits) {
      if (!s->absolute) padTo(s->alignment);
      if ((pos() + size) >> 32) Er_fatal(904, path);
      off = uint32_t(pos());
      // the bytes laid out so far close a piece; the section's bytes follow
      // from its image when the file is written
      base += w.b.size();
      out.pieces.push_back({std::move(w.b), nullptr, 0});
      w.b.clear();
      out.pieces.push_back({{}, &s->image, size});
      base += size;
    }
    hdrs.push_back({addName(s->name), progbits ? 1u : 8u, flags, addr, off, size, 0, 0, align, 0});
    if (!s->relocs.empty()) {
      signWordLoadTargets(*s);
      padTo(4);
      uint32_t roff = uint32_t(pos());
      uint32_t count = 0;
      for (auto& r : s->relocs)
        for (auto& e : r.entries) {
          int idx = e.sect ? (e.sect->sym ? e.sect->sym->objIndex : 0) : e.sym ? e.sym->objIndex : 0;
          w.u32(r.offset);
          w.u32((uint32_t(idx) << 8) | e.type);
          w.u32(uint32_t(e.value));
          count++;
        }
      hdrs.push_back({addName(".rela" + s->name), 4, 0, 0, roff, count * 12, 1, uint32_t(s->elfIndex), 4, 12});
    }
  }
  if (iop) {
    std::vector<IopSection> entries;
    for (Section* s : order) entries.push_back({addName(s->name), uint32_t(s->size - s->start)});
    std::vector<uint8_t> body = Ob_iop(w.little, objectPathOffset, objectPath, entries);
    uint32_t at = uint32_t(pos());
    w.bytes(body.data(), body.size());
    hdrs.push_back({addName("$iop"), 0x80000000u, 0, 0, at, uint32_t(body.size()), 0, 0, 1, 0});
  }
  if (hdrs.size() >= 65280) Er_fatal(908);

  // section-header table
  if ((pos() + 40 * hdrs.size()) >> 32) Er_fatal(904, path);
  uint32_t shoff = uint32_t(pos());
  for (auto& h : hdrs) {
    w.u32(h.name); w.u32(h.type); w.u32(h.flags); w.u32(h.addr); w.u32(h.offset);
    w.u32(h.size); w.u32(h.link); w.u32(h.info); w.u32(h.align); w.u32(h.entsize);
  }
  out.pieces.push_back({std::move(w.b), nullptr, 0});
  // the ELF header opens the first piece
  ByteOut head;
  head.little = w.little;
  head.b.swap(out.pieces.front().bytes);
  head.patch32(32, shoff);
  head.patch16(48, uint32_t(hdrs.size()));
  head.patch16(50, uint32_t(firstProgram));
  head.b.swap(out.pieces.front().bytes);
  return out;
}

std::vector<uint8_t> Ob_build(const std::string& path) {
  ObjectLayout layout = Ob_layout(path);
  std::vector<uint8_t> bytes;
  for (const ObjectPiece& p : layout.pieces) {
    if (!p.image) bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
    else p.image->forEachRun(p.size, [&](const uint8_t* d, size_t n) { bytes.insert(bytes.end(), d, d + n); });
  }
  return bytes;
}

namespace {

// Writes beside the target under a temporary name kept in the host's registry
// of files to remove (an ending signal removes it), and renames it over the
// target only when it is complete: a failed or interrupted run leaves the
// file of an earlier run as it was.
void writeThroughTemporary(const std::string& path, int fatal,
                           const std::function<bool(const std::function<bool(const uint8_t*, size_t)>&)>& body) {
  Plat_Output out;
  std::string tmp = Plat_OutputReserve(&out, path.c_str());
  if (tmp.empty()) Er_fatal(fatal, path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    Plat_OutputDiscard(&out);
    Er_fatal(fatal, path);
  }
  auto put = [&](const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t r = ::write(fd, bytes + done, size - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  };
  const bool written = body(put);
  const bool closed = ::close(fd) == 0;
  // From the rename on the run is complete: the earlier object is gone, so a
  // request to end that comes later is held to the end of the process and the
  // run finishes as a success (the listing is written after it).
  if (written && closed) Plat_HoldEndingSignals();
  if (!written || !closed || !Plat_OutputRename(&out)) {
    Plat_OutputDiscard(&out);
    Er_fatal(fatal, path);
  }
}

}  // namespace

std::string Ob_fileName() { return A->opt.objectName.empty() ? A->opt.baseName + ".obj" : A->opt.objectName; }

void Ob_write(const std::string& path) {
  ObjectLayout layout = Ob_layout(path);
  writeThroughTemporary(path, 904, [&](const std::function<bool(const uint8_t*, size_t)>& put) {
    for (const ObjectPiece& p : layout.pieces) {
      bool ok = true;
      if (!p.image) ok = put(p.bytes.data(), p.bytes.size());
      else p.image->forEachRun(p.size, [&](const uint8_t* d, size_t n) { ok = ok && put(d, n); });
      if (!ok) return false;
    }
    return true;
  });
}

void Ob_writeFile(const std::string& path, const void* data, size_t size, int fatal) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  writeThroughTemporary(path, fatal, [&](const std::function<bool(const uint8_t*, size_t)>& put) {
    return put(bytes, size);
  });
}

}  // namespace asmkx
