// The frame of the unit file: header, section table, chunk records, the file
// information, the constant table and the statement positions.  Everything
// is written field by field, little-endian, from zero-filled buffers.
#include "frt/unit_write.h"

#include <cstring>
#include <ctime>

#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"

UnitWriter cil_out;

namespace {

const char kProductCode[16] = {'Q', '-', '5', '0', '7', '1', '-', '3', '4', '8', ',', 'Q', '-', '9', '2', '6'};

int32_t item_size_of(int kind) {
  switch (kind) {
    case CIFK_FILE_INFO: return CIF_ITEMSIZE_FILE_INFO;
    case CIFK_SYMBOL: return CIF_ITEMSIZE_SYMBOL;
    case CIFK_POSITION: return CIF_ITEMSIZE_POSITION;
    default: return CIF_ITEMSIZE_VARYING;
  }
}

bool used_kind(int kind) {
  return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 8 || kind == 9 || kind == 10;
}

void put_entry(int kind, uint32_t offset, uint32_t count, int32_t item_size) {
  uint8_t e[CIFB_ENTRY] = {};
  e[0] = (uint8_t)kind;
  Bytes_Put32(e + 8, offset);
  Bytes_Put32(e + 12, count);
  Bytes_Put32(e + 16, (uint32_t)item_size);
  cil_write(e, sizeof e, cil_out.fp);
}

uint32_t time_stamp() { return (uint32_t)time(nullptr); }

}  // namespace

void cil_writeChunk(int kind, uint32_t bytes, uint32_t items, int32_t item_size) {
  uint8_t c[CIFB_CHUNK] = {};
  c[0] = (uint8_t)kind;
  Bytes_Put32(c + 4, bytes);
  Bytes_Put32(c + 12, items);
  Bytes_Put32(c + 16, (uint32_t)item_size);
  cil_write(c, sizeof c, cil_out.fp);
}

void cil_initUnit(FILE* fp, const std::string& source) {
  UnitPosition* p = cil_out.pos_first;
  while (p) {
    UnitPosition* n = p->next;
    cil_free(p);
    p = n;
  }
  cil_free(cil_out.fileinfo);
  cil_out = UnitWriter{};
  cil_out.fp = fp;
  cil_out.source = source;
  cil_msgReset(0);
  if (fe_cominf) fe_cominf->phase = 1;
}

void cil_putHeader() {
  uint8_t h[CIFB_HEADER] = {};
  Bytes_Put16(h, CIF_FORMAT_MARK);
  Bytes_Put16(h + 2, CIF_LANGUAGE_C);
  Bytes_Put16(h + 4, CIF_FRONT_VERSION_LO);
  Bytes_Put16(h + 6, CIF_FRONT_VERSION_HI);
  Bytes_Put32(h + 8, time_stamp());
  Bytes_Put32(h + 12, CIFB_TABLE_ENTRIES);
  Bytes_Put32(h + 16, CIFB_TABLE_OFFSET);
  Bytes_Put16(h + 20, CIF_FRONT_REVISION);
  cil_write(h, sizeof h, cil_out.fp);
}

void cil_putSection(int mode, int kind) {
  if (mode == 0) {
    cil_out.table_pos = cil_tell(cil_out.fp);
    for (int k = 1; k <= (int)CIFB_TABLE_ENTRIES; ++k) {
      if (used_kind(k)) {
        cil_out.entry_pending[k] = true;
        put_entry(k, 0, k == CIFK_FILE_INFO ? 1 : 0, item_size_of(k));
      } else {
        put_entry(k, 0, 0, 0);
      }
    }
    return;
  }
  if (kind < 1 || kind > 16 || !cil_out.entry_pending[kind]) cil_stop(4108);
  uint32_t count = kind == CIFK_FILE_INFO ? 1 : cil_out.sec_count[kind];
  put_entry(kind, cil_out.sec_offset[kind], count, item_size_of(kind));
  cil_out.entry_pending[kind] = false;
}

namespace {
// Patches the table entry of kind and returns to the end of the file.
void patch_entry(int kind) {
  cil_seek(cil_out.fp, cil_out.table_pos + (long)CIFB_ENTRY * (kind - 1), SEEK_SET);
  cil_putSection(1, kind);
  cil_seek(cil_out.fp, 0, SEEK_END);
}

void write_fileinfo_record() {
  cil_write(cil_out.fileinfo, CIFB_FILE_INFO + cil_out.source.size(), cil_out.fp);
}
}  // namespace

void cil_putFileInfo(int mode) {
  const size_t n = cil_out.source.size() > 0x7FFF ? 0x7FFF : cil_out.source.size();
  if (mode == 0) {
    cil_out.source.resize(n);
    cil_out.sec_offset[CIFK_FILE_INFO] = (uint32_t)cil_tell(cil_out.fp);
    cil_out.sec_count[CIFK_FILE_INFO] = 1;
    patch_entry(CIFK_FILE_INFO);
    cil_writeChunk(CIFK_FILE_INFO, (uint32_t)(CIFB_FILE_INFO + n), 1, CIF_ITEMSIZE_FILE_INFO);
    cil_out.fileinfo_pos = cil_tell(cil_out.fp);
    cil_out.fileinfo = static_cast<uint8_t*>(cil_alloc(CIFB_FILE_INFO + n, 1));
    uint8_t* r = cil_out.fileinfo;
    memcpy(r, kProductCode, 16);
    memcpy(r + 16, "02-00", 6);
    Bytes_Put32(r + 24, time_stamp());
    Bytes_Put16(r + CIF_FI_NAME_LENGTH, (uint32_t)n);
    memcpy(r + CIFB_FILE_INFO, cil_out.source.data(), n);
    write_fileinfo_record();
    return;
  }
  uint8_t* r = cil_out.fileinfo;
  if (!r) cil_stop(4108);
  static const uint32_t at[4] = {CIF_FI_CONST_INT, CIF_FI_CONST_FLOAT, CIF_FI_CONST_STRING, CIF_FI_CONST_BLOCK};
  for (int k = 0; k < 4; ++k)
    if (CilConst* c = cil_unit ? cil_unit->class_first[k] : nullptr)
      Bytes_Put32(r + at[k], Cif_Ref(CIFK_CONST, (uint32_t)c->outno));
  Bytes_Put32(r + CIF_FI_STATEMENTS, cil_out.stmt_counter);
  write_fileinfo_record();
  cil_free(r);
  cil_out.fileinfo = nullptr;
}

uint32_t cil_nextStatement() { return ++cil_out.stmt_counter; }

void cil_beginBodies() {
  cil_out.sec_offset[CIFK_TREE] = (uint32_t)cil_tell(cil_out.fp);
  cil_writeChunk(CIFK_TREE, 0, 0, CIF_ITEMSIZE_VARYING);
  cil_out.tree_start = cil_tell(cil_out.fp);
  cil_out.tree_pos = cil_out.tree_start;
  cil_out.loop_patches.clear();
  cil_out.node_count = 0;
}

void cil_endBodies() {
  cil_flushPending();
  const long end = cil_tell(cil_out.fp);
  // the node writer's count of the bytes must agree with the stream, or the
  // loop nodes would be rewritten in the wrong place
  if (end != cil_out.tree_pos) cil_stop(4108);
  for (const UnitWriter::LoopPatch& p : cil_out.loop_patches) {
    cil_seek(cil_out.fp, p.position, SEEK_SET);
    cil_write(p.word, 4, cil_out.fp);
  }
  cil_out.loop_patches.clear();
  cil_seek(cil_out.fp, cil_out.sec_offset[CIFK_TREE], SEEK_SET);
  cil_writeChunk(CIFK_TREE, (uint32_t)(end - cil_out.tree_start), cil_out.node_count, CIF_ITEMSIZE_VARYING);
  cil_out.sec_count[CIFK_TREE] = cil_out.node_count;
  patch_entry(CIFK_TREE);
  // the file information now knows its constants and statements
  cil_seek(cil_out.fp, cil_out.fileinfo_pos, SEEK_SET);
  cil_putFileInfo(1);
  cil_seek(cil_out.fp, 0, SEEK_END);
}

void cil_putConstants() {
  const long start = cil_tell(cil_out.fp);
  cil_out.sec_offset[CIFK_CONST] = (uint32_t)start;
  cil_writeChunk(CIFK_CONST, 0, 0, 0);
  uint32_t count = 0;
  for (CilConst* c = cil_unit ? cil_unit->consts_first : nullptr; c; c = c->all_next) {
    uint8_t r[CIFB_CONST] = {};
    uint8_t v[8] = {};
    size_t nv = 0;
    uint32_t size = c->size;
    switch (c->kind) {
      case CILV_INT:
        if (size == 1 || size == 2 || size == 4) {
          Bytes_Put32(v, c->value[0]);
          nv = size;
        } else if (size == 8) {
          Bytes_Put32(v, c->value[0]);
          Bytes_Put32(v + 4, c->value[1]);
          nv = 8;
        } else {
          cil_stop(4108);
        }
        break;
      case CILV_FLOAT:
        if ((c->attr & 7) == 0 || (fe_cominf && fe_cominf->fpu == 1) || (cil_unit && cil_unit->fpu == 1)) {
          Bytes_Put32(v, c->value[0]);
          nv = 4;
        } else {
          Bytes_Put32(v, c->value[1]);
          Bytes_Put32(v + 4, c->value[0]);
          nv = 8;
        }
        size = (uint32_t)nv;  // the size field must say what follows
        break;
      case CILV_BYTES: nv = c->subkind == 2 ? 0 : size; break;
      case CILV_FIXED:
        Bytes_Put32(v, size == 2 ? c->value[0] >> 16 : c->value[0]);
        nv = size == 2 ? 2 : 4;
        size = (uint32_t)nv;
        break;
      case CILV_ACCUM:
        if (size == 4) {
          Bytes_Put32(v, c->value[1]);
          nv = 4;
        } else {
          Bytes_Put32(v, c->value[0]);
          Bytes_Put32(v + 4, c->value[1]);
          nv = 8;
          size = 8;
        }
        break;
      default: cil_stop(4108);
    }
    Bytes_Put32(r, c->attr);
    Bytes_Put32(r + 4, (c->kind & 0x1F) | ((c->subkind & 0xF) << 5));
    Bytes_Put32(r + 8, size);
    if (c->class_next) Bytes_Put32(r + 12, Cif_Ref(CIFK_CONST, (uint32_t)c->class_next->outno));
    // the initial-value file keys a literal's bytes by this number
    Bytes_Put32(r + 16, (uint32_t)c->owner_no);
    // the #pragma section in force where the literal stands: the back end
    // places it in that section's constant part
    Bytes_Put32(r + 20, c->section);
    Bytes_Put32(r + 24, c->align >= 1 ? (uint32_t)c->align : 0xFFFFFFFFu);
    if (c->owner && c->owner->outno >= 0) Bytes_Put32(r + 28, Cif_Ref(CIFK_SYMBOL, (uint32_t)c->owner->outno));
    if (c->kind == CILV_BYTES) Bytes_Put32(r + 32, size);
    cil_write(r, sizeof r, cil_out.fp);
    if (c->kind == CILV_BYTES)
      cil_write(c->bytes, nv, cil_out.fp);
    else
      cil_write(v, nv, cil_out.fp);
    ++count;
  }
  cil_out.sec_count[CIFK_CONST] = count;
  patch_entry(CIFK_CONST);
  const long end = cil_tell(cil_out.fp);
  cil_seek(cil_out.fp, start, SEEK_SET);
  cil_writeChunk(CIFK_CONST, (uint32_t)(end - start - CIFB_CHUNK), count, CIF_ITEMSIZE_VARYING);
  cil_seek(cil_out.fp, 0, SEEK_END);
}

void cil_putPositions() {
  const long start = cil_tell(cil_out.fp);
  cil_out.sec_offset[CIFK_POSITION] = (uint32_t)start;
  cil_out.sec_count[CIFK_POSITION] = cil_out.stmt_counter + 1;
  patch_entry(CIFK_POSITION);
  cil_writeChunk(CIFK_POSITION, 0, 0, CIF_ITEMSIZE_POSITION);
  uint8_t zero[CIFB_POSITION] = {};
  cil_write(zero, sizeof zero, cil_out.fp);
  uint32_t count = 0;
  for (UnitPosition* p = cil_out.pos_first; p; p = p->next) {
    uint8_t r[CIFB_POSITION] = {};
    Bytes_Put32(r, p->line << 8);
    Bytes_Put16(r + 4, p->file);
    cil_write(r, sizeof r, cil_out.fp);
    ++count;
  }
  if (count != cil_out.stmt_counter) {
    // The table must have one item per statement number; a statement header
    // without its position would shift every later one.
    cil_stop(4108);
  }
  cil_seek(cil_out.fp, start, SEEK_SET);
  cil_writeChunk(CIFK_POSITION, 8 * count + 8, count + 1, CIF_ITEMSIZE_POSITION);
  cil_seek(cil_out.fp, 0, SEEK_END);
}

void cil_loadPositions(const char* path) {
  FILE* fp = path && *path ? fopen(path, "ab+") : nullptr;
  if (!fp) cil_stopAt(3300, fe_cominf ? fe_cominf->filename.c_str() : "");
  rewind(fp);
  uint8_t r[16];
  while (cil_readOrEnd(r, sizeof r, fp) == sizeof r) {
    auto* p = cil_make<UnitPosition>();
    p->line = Bytes_Get32(r);
    p->file = Bytes_Get16(r + 4);
    p->stmt = Bytes_Get32(r + 8);
    if (cil_out.pos_last)
      cil_out.pos_last->next = p;
    else
      cil_out.pos_first = p;
    cil_out.pos_last = p;
    cil_out.stmt_counter = p->stmt;
  }
  cil_out.pos_loaded = cil_out.pos_last;
  fclose(fp);
}

void cil_savePositions(const char* path, bool append) {
  FILE* fp = path && *path ? fopen(path, "ab+") : nullptr;
  const char* source = fe_cominf ? fe_cominf->filename.c_str() : "";
  if (!fp) cil_stopAt(3300, source);
  if (append) {
    for (UnitPosition* p = cil_out.pos_loaded ? cil_out.pos_loaded->next : cil_out.pos_first; p; p = p->next) {
      uint8_t r[16] = {};
      Bytes_Put32(r, p->line);
      Bytes_Put16(r + 4, p->file);
      Bytes_Put32(r + 8, p->stmt);
      if (fwrite(r, 1, sizeof r, fp) != sizeof r) {
        fclose(fp);
        cil_stopAt(3301, source);
      }
    }
  }
  if (fclose(fp) != 0) cil_stopAt(3301, source);
}

void cil_termUnit() {
  if (fe_cominf) fe_cominf->phase = 0;
  for (UnitPosition* p = cil_out.pos_first; p;) {
    UnitPosition* n = p->next;
    cil_free(p);
    p = n;
  }
  cil_out.pos_first = cil_out.pos_last = cil_out.pos_loaded = nullptr;
  cil_releaseTables();
}

void cil_outUnit(FILE* fp, const char* path, const std::string& source, CilBodyWriter bodies, void* context,
                 const char* position_file, bool append_positions) {
  cil_unitBegin(fp, path);
  cil_initUnit(fp, source);
  cil_putHeader();
  cil_putSection(0, -1);
  cil_putFileInfo(0);
  cil_out.stmt_counter = 0;
  if (position_file) cil_loadPositions(position_file);
  cil_beginBodies();
  if (bodies) bodies(context);
  cil_endBodies();
  if (position_file) cil_savePositions(position_file, append_positions);
  cil_putConstants();
  cil_putTables();
  cil_putPositions();
  if (fflush(fp) != 0 || ferror(fp)) cil_stop(4112);
  cil_termUnit();
  cil_unitEnd();
}
