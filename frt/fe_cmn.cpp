// Binding of the front end's record view to the shared compiler library.
//
// Until the shared library's common-parameter reader is linked in, this file
// keeps the record in a small line-oriented stand-in form ("key=value" lines)
// and writes message records in the library's binary message-file layout, so
// that the rest of the front end and its tests do not change when the binding
// moves to the library.
#include "frt/fe_cmn.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

FeCominf* fe_cominf = nullptr;

namespace {

std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}

std::string unesc(const std::string& s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      o += s[i] == 'n' ? '\n' : s[i];
    } else {
      o += s[i];
    }
  }
  return o;
}

struct Field {
  const char* key;
  enum Kind { I, S } kind;
  size_t width;
  size_t off;
};

#define FI(name) {#name, Field::I, sizeof(FeCominf::name), offsetof(FeCominf, name)}
#define FS(name) {#name, Field::S, 0, offsetof(FeCominf, name)}

const Field kFields[] = {
    FS(filename), FI(optimize), FI(list_file_info), FI(list_file), FI(object_code), FI(debug),
    FI(cpu_type), FI(string), FI(comment_nest), FI(language), FI(fpu_type), FS(list_file_name),
    FI(spare_word), FS(message_file_name), FS(il_file_name_frt), FS(symbol_file_name),
    FS(switch_file_name), FS(initial_file_name), FS(debug_file_name_1), FS(asm_source_file),
    FS(unit_file_name), FS(blk_file_name), FS(dwarf_info_file), FS(object_list_file), FI(label),
    FI(symbol), FI(warning), FI(error), FI(source_line), FI(info_message_number),
    FS(compile_start_time), FI(phase), FI(extra_option_f), FI(has_cpp), FI(cpp_debug),
    FS(cpp_source_name), FS(cpp_listing_info), FI(double_float), FI(information),
    FI(switch_table_number), FI(global_register), FI(fpu), FI(compiler), FI(dwarf),
    FI(stack_size), FI(file_inline_append), FI(pack), FI(bit_order), FI(dsp_option),
    FI(change_message), FI(advance_mode), FI(tbr), FI(ansi), FI(msg_info_flag1),
    FI(msg_info_flag2), FI(reset_1a4), FI(reset_1b0),
};

int64_t get_int(const void* base, const Field& f) {
  const char* p = static_cast<const char*>(base) + f.off;
  switch (f.width) {
    case 1: { int8_t v; memcpy(&v, p, 1); return v; }
    case 2: { int16_t v; memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; memcpy(&v, p, 4); return v; }
    default: { int64_t v; memcpy(&v, p, 8); return v; }
  }
}

void set_int(void* base, const Field& f, int64_t v) {
  char* p = static_cast<char*>(base) + f.off;
  switch (f.width) {
    case 1: { int8_t x = (int8_t)v; memcpy(p, &x, 1); break; }
    case 2: { int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
    case 4: { int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
    default: memcpy(p, &v, 8); break;
  }
}

void put_le(FILE* fp, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) fputc((int)((v >> (8 * i)) & 0xFF), fp);
}

std::vector<FILE*> g_tmp_files;
std::vector<std::string> g_tmp_names;

void on_signal(int) {
  fe_tmp_closeall();
  _exit(2 * 7 + 1);
}

}  // namespace

bool fe_cominf_write_record(const FeCominf& rec, const char* path) {
  std::string tmp = std::string(path) + ".tmp";
  FILE* fp = fopen(tmp.c_str(), "wb");
  if (!fp) return false;
  fputs("KXCMN-FE 1\n", fp);
  for (const Field& f : kFields) {
    if (f.kind == Field::S) {
      const std::string& s = *reinterpret_cast<const std::string*>(reinterpret_cast<const char*>(&rec) + f.off);
      fprintf(fp, "%s=%s\n", f.key, esc(s).c_str());
    } else {
      fprintf(fp, "%s=%lld\n", f.key, (long long)get_int(&rec, f));
    }
  }
  for (auto& m : rec.macro) fprintf(fp, "macro=%s\n", esc(m).c_str());
  for (auto& d : rec.include_dir) fprintf(fp, "include_dir=%s\n", esc(d).c_str());
  for (FeFileInfo* e = rec.file_name_no_list; e; e = e->next)
    fprintf(fp, "file=%d %s\n", e->fileno, esc(e->name).c_str());
  for (auto& c : rec.change_message_list)
    fprintf(fp, "change=%d %d %u %u\n", c.first, c.last, c.level, c.all_level);
  for (auto& fi : rec.file_inline)
    fprintf(fp, "file_inline=%u %s\t%s\n", fi.global_register, esc(fi.file_name).c_str(), esc(fi.text).c_str());
  bool ok = ferror(fp) == 0;
  ok = (fclose(fp) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path) != 0) {
    remove(tmp.c_str());
    return false;
  }
  return true;
}

FeCominf* fe_cominf_read(const char* path) {
  FILE* fp = path ? fopen(path, "rb") : nullptr;
  if (!fp) {
    fprintf(stderr, "\n  %s(0) : C3300 (F) Cannot open internal file\n", path ? path : "");
    exit(2 * (4 + 16) + 1);
  }
  auto* rec = new FeCominf();
  FeFileInfo* tail = nullptr;
  char line[65536];
  bool first = true;
  while (fgets(line, sizeof line, fp)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (first) {
      first = false;
      if (l != "KXCMN-FE 1") {
        fclose(fp);
        fprintf(stderr, "\n  %s(0) : C3307 (F) Common parameter file of another version\n", path);
        exit(9);
      }
      continue;
    }
    size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    std::string key = l.substr(0, eq), val = l.substr(eq + 1);
    if (key == "macro") { rec->macro.push_back(unesc(val)); continue; }
    if (key == "include_dir") { rec->include_dir.push_back(unesc(val)); continue; }
    if (key == "file") {
      auto* e = new FeFileInfo();
      size_t sp = val.find(' ');
      e->fileno = (int16_t)atoi(val.substr(0, sp).c_str());
      e->name = sp == std::string::npos ? "" : unesc(val.substr(sp + 1));
      if (tail) tail->next = e; else rec->file_name_no_list = e;
      tail = e;
      continue;
    }
    if (key == "change") {
      FeChangeMsg c;
      unsigned lv = 0, al = 0;
      sscanf(val.c_str(), "%d %d %u %u", &c.first, &c.last, &lv, &al);
      c.level = (uint8_t)lv;
      c.all_level = (uint16_t)al;
      rec->change_message_list.push_back(c);
      continue;
    }
    if (key == "file_inline") {
      FeFileInline fi;
      size_t sp = val.find(' '), tab = val.find('\t');
      fi.global_register = (uint32_t)strtoul(val.substr(0, sp).c_str(), nullptr, 10);
      if (sp != std::string::npos && tab != std::string::npos) {
        fi.file_name = unesc(val.substr(sp + 1, tab - sp - 1));
        fi.text = unesc(val.substr(tab + 1));
      }
      rec->file_inline.push_back(fi);
      continue;
    }
    for (const Field& f : kFields) {
      if (key != f.key) continue;
      if (f.kind == Field::S)
        *reinterpret_cast<std::string*>(reinterpret_cast<char*>(rec) + f.off) = unesc(val);
      else
        set_int(rec, f, strtoll(val.c_str(), nullptr, 10));
    }
  }
  fclose(fp);
  rec->phase = 2;
  fe_cominf = rec;
  return rec;
}

void fe_cominf_write(const char* path) {
  if (!fe_cominf) return;
  if (!fe_cominf_write_record(*fe_cominf, path)) {
    fprintf(stderr, "\n  %s(0) : C3303 (F) Cannot output internal file\n", fe_cominf->filename.c_str());
    fe_tmp_closeall();
    exit(2 * (4 + 16) + 1);
  }
}

void fe_msg_output(const char* file, int32_t line, int msgno, const char* insertion) {
  FeCominf* c = fe_cominf;
  if (!c) return;
  uint8_t level = c->message_level_work;
  int16_t fileno = 0;
  if (c->file_name_no_list) {
    if (!file) {
      fileno = c->file_name_no_list->fileno;
    } else {
      for (FeFileInfo* e = c->file_name_no_list; e; e = e->next)
        if (e->name == file) { fileno = e->fileno; break; }
    }
  }
  FILE* fp = fopen(c->message_file_name.c_str(), "ab");
  if (!fp) {
    fprintf(stderr, "\n  %s(0) : C3300 (F) Cannot open internal file\n", c->filename.c_str());
    fe_tmp_closeall();
    exit(2 * (4 + 16) + 1);
  }
  put_le(fp, (uint16_t)msgno, 2);
  put_le(fp, (uint32_t)line, 4);
  put_le(fp, 0, 4);
  put_le(fp, (uint16_t)fileno, 2);
  if (insertion) {
    size_t n = strlen(insertion) + 1;
    if (n > 8192) n = 8192;
    put_le(fp, (uint32_t)n, 4);
    fwrite(insertion, 1, n, fp);
  } else {
    put_le(fp, 0, 4);
  }
  if (ferror(fp) || fclose(fp) != 0) {
    fprintf(stderr, "\n  %s(0) : C3303 (F) Cannot output internal file\n", c->filename.c_str());
    fe_tmp_closeall();
    exit(2 * (4 + 16) + 1);
  }
  int digit = msgno / 1000;
  if (level == 3) ++c->error;
  else if (level == 2) ++c->warning;
  else if (level == 1) ++c->info_message_number;
  else if (digit == 2) ++c->error;
  else if (digit == 1 || digit == 5) ++c->warning;
  else if (digit == 0) ++c->info_message_number;
}

FILE* fe_tmp_create() {
  const char* dir = getenv("KXC_TMP");
  std::string pat = std::string(dir && *dir ? dir : "/tmp") + "/kxcfrtXXXXXX";
  std::vector<char> buf(pat.begin(), pat.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "wb+");
  if (!fp) { close(fd); unlink(buf.data()); return nullptr; }
  g_tmp_files.push_back(fp);
  g_tmp_names.emplace_back(buf.data());
  return fp;
}

void fe_tmp_closeall() {
  for (size_t i = 0; i < g_tmp_files.size(); ++i) {
    if (g_tmp_files[i]) fclose(g_tmp_files[i]);
    unlink(g_tmp_names[i].c_str());
  }
  g_tmp_files.clear();
  g_tmp_names.clear();
}

long fe_read_line(char* buf, long room, FILE* fp) {
  long n = 0;
  int ch;
  while ((ch = getc(fp)) != EOF) {
    if (n + 1 >= room) { ungetc(ch, fp); return -2; }
    if (ch == '\n') {
      if (n > 0 && buf[n - 1] == '\r') --n;
      buf[n++] = '\n';
      return n;
    }
    buf[n++] = (char)ch;
  }
  if (ferror(fp)) return -1;
  if (n == 0) return 0;
  if (n == 1 && buf[0] == 0x1A) return 0;
  if (buf[n - 1] == 0x1A) { buf[n - 1] = '\n'; return n; }
  if (buf[n - 1] == '\r') --n;
  if (n + 1 > room) return -2;
  buf[n++] = '\n';
  return n;
}

bool fe_path_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '\\' ? '/' : a[i], y = b[i] == '\\' ? '/' : b[i];
    if (x != y) return false;
  }
  return true;
}

void fe_sig_install() {
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGHUP, on_signal);
}
