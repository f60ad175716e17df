// Option resolution: after the options of one source are parsed, settles
// their interactions on the per-source record -- values left "not chosen",
// output names, the processor model as a base family with flag bits, and the
// options that cannot take effect with the chosen model or other options.
// The steps run in a fixed order; later steps rely on earlier results.
#include <cstdlib>
#include <cstring>

#include "cnt/drvlib.h"
#include "platform/fs.h"
#include "prm/prm.h"

namespace {

COMINF *R() { return Prm.source; }

bool has_fpu(const COMINF *r) { return (r->fpu_type & 4) != 0; }
bool has_dsp(const COMINF *r) { return (r->dsp_option & 1) != 0; }
bool kxm_family(const COMINF *r) { return r->cpu_type == 1 && (r->advance_mode & 2); }
bool double_unit(const COMINF *r) { return r->cpu_type == 4 || (kxm_family(r) && has_fpu(r)); }

std::string source_part() {
  std::string s = Str_OrEmpty(R()->filename);
  return s.substr(Path_FileNameOffset(s));
}

std::string replace_suffix(const std::string &name, const std::string &suffix) {
  size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + suffix;
}

bool part_has_dot(const std::string &name) {
  return name.substr(Path_FileNameOffset(name)).find('.') != std::string::npos;
}

// A name whose file-name part is empty (it ends in a path separator, `/`
// or `\`) names a folder.
// A name that ends in a path separator names a folder, and so does the name
// of a folder that exists: its outputs go inside it, never beside it as
// "<folder>.obj".
bool names_folder(const std::string &name) {
  if (name.empty()) return false;
  return Path_FileNameOffset(name.c_str()) == static_cast<int>(name.size()) || Plat_IsDirectory(name.c_str());
}

// The folder's name as the start of a path in it.
std::string in_folder(const std::string &folder) {
  return Path_FileNameOffset(folder.c_str()) == static_cast<int>(folder.size()) ? folder : folder + "/";
}

// A given output name keeps its suffix; without one it gets the default.
// A folder gets the source's file-name part with the default suffix, so
// that each of several sources has its own output there.
void output_name(char *&slot, const char *suffix, bool derive) {
  std::string given = Str_OrEmpty(slot);
  if (derive || given.empty()) prm_setstring(slot, replace_suffix(source_part(), suffix));
  else if (names_folder(given)) prm_setstring(slot, in_folder(given) + replace_suffix(source_part(), suffix));
  else if (!part_has_dot(given)) prm_setstring(slot, given + suffix);
}

// KXCPU values and their model codes (-2: fatal 3321, -3: KXDF).
int kxcpu_code(const char *v) {
  static const struct { const char *name; int code; } table[] = {
      {"KXA", 0}, {"K100", 0}, {"KXB", 1}, {"K160", 1}, {"KXDSP", 8}, {"KXD", 2}, {"K170", 2}, {"KXDF", -3},
      {"KXE", 4}, {"KXBF", 5}, {"KXDDSP", 10}, {"KXBDSP", 9}, {"KXGL", 11}, {"KXGLDSP", 12}, {"KXG", 13},
      {"KXM", 14}, {"KXMFPU", 15}};
  for (auto &e : table)
    if (std::strcmp(v, e.name) == 0) return e.code;
  return -2;
}

void normalize_model(COMINF *r) {
  struct Model { int base; int fpu; bool kxe_fpu; int variant; bool dsp; bool softpipe; };
  Model m{r->cpu_type, 0, false, 0, false, false};
  switch (r->cpu_type) {
    case 4: m = {4, 4, true, 0, false, true}; break;
    case 5: m = {1, 1 | 2 | 4, false, 0, false, false}; break;
    case 8: case 9: m = {1, 0, false, 0, true, false}; break;
    case 10: m = {2, 0, false, 0, true, false}; break;
    case 11: m = {2, 0, false, 1, false, false}; break;
    case 12: m = {2, 0, false, 1, true, true}; break;
    case 13: m = {4, 4, true, 1, false, true}; break;
    case 14: m = {1, 0, false, 2, false, true}; break;
    case 15: m = {1, 1 | 4, false, 2, false, true}; break;
    default: break;
  }
  int fpu = m.fpu;
  if (m.kxe_fpu && r->denormal == 0) fpu |= 1;
  if ((m.kxe_fpu || r->cpu_type == 15) && r->round_to_near == 0) fpu |= 2;
  r->cpu_type = static_cast<int16_t>(m.base);
  r->fpu_type = static_cast<int8_t>(r->fpu_type | fpu);
  r->advance_mode = static_cast<uint8_t>(r->advance_mode | m.variant);
  if (m.dsp) r->dsp_option |= 1;
  if (m.softpipe) r->softpipe = static_cast<uint8_t>(r->softpipe + 4);
}

void drop_tbr(COMINF *r) {
  prm_msg(1301, "tbr");
  r->tbr = 0;
  for (CominfTbr *t = r->tbr_list; t;) {
    CominfTbr *next = t->next;
    std::free(t->text);
    std::free(t);
    t = next;
  }
  r->tbr_list = nullptr;
}

bool given(const char *name) {
  for (const std::string &n : Opt_GivenNames)
    if (n == name) return true;
  return false;
}

}  // namespace

void prm_resolve() {
  COMINF *r = R();
  CominfCpp *cpp = r->cpp;
  // 1-2: the language of the source and the listing suffix.
  if (r->libmk_file) {
    r->lang = 0;
    r->compiler = static_cast<uint8_t>(Prm.operand_language);
  }
  if (r->lang == 1) r->compiler = 1;
  if (r->lang == 2) r->compiler = 0;
  Lst_SetSuffix(r->compiler);
  // 3-5: listing contents.
  if (cpp->preprocess_only) {
    r->list_file = 0;
    r->debug = 0;
    cpp->browser_only = 0;
    r->goptimize = 0;
  }
  if (r->list_file == 0) r->list_file_info = 0;
  else if ((r->list_file_info & 1) && (r->list_file_info & 16)) r->list_file_info &= static_cast<uint16_t>(~1);
  if (r->object_code == 2 && r->debug == 1) {
    r->debug = 0;
    r->debug_line = 1;
  }
  if (r->list_file == 1 && r->object_code == 2) r->list_file_info &= static_cast<uint16_t>(~2);
  // 6-8: output names, in the current directory unless given.
  if (r->list_file == 1) output_name(r->original_list_file, Lst_Suffix(), false);
  output_name(r->object_file_name, r->object_code == 2 && !r->libmk_file ? ".src" : ".obj", r->libmk_file != nullptr);
  // The make rule lies beside the object unless named; a name without a
  // suffix gets ".d".
  if (r->dependency_file) {
    std::string given = r->dependency_file;
    const std::string object = Str_OrEmpty(r->object_file_name);
    if (given.empty()) prm_setstring(r->dependency_file, replace_suffix(object, ".d"));
    else if (names_folder(given))
      prm_setstring(r->dependency_file, in_folder(given) + replace_suffix(object.substr(Path_FileNameOffset(object)), ".d"));
    else if (!part_has_dot(given)) prm_setstring(r->dependency_file, given + ".d");
  }
  if (r->patch_mode == 1 || r->patch_mode == 3 || (r->patch_mode == 2 && !r->avoid_bug_number))
    output_name(r->patchlist_file, ".plf", false);
  // 9: the model, from -cpu or KXCPU.
  if (const char *env = std::getenv("KXCPU")) {
    int code = kxcpu_code(env);
    if (code == -2) prm_msg(3321, "KXCPU");
    if (code == -3) {
      prm_msg(1304, "kxdf");
      code = 2;
    }
    if (r->cpu_type == 32767) r->cpu_type = static_cast<int16_t>(code);
    else if (r->cpu_type != code) prm_msg(1300);
  } else if (r->cpu_type == 32767) {
    r->cpu_type = 0;
  }
  if (r->cpu_type == 0) r->pic = 0;
  // 10-12: size, inlining, browser.
  if (r->speed == 2) {
    r->speed = 0;
    r->code_size = 1;
  }
  if (r->CMN_INLINE == 2 || (r->CMN_INLINE == 0 && (r->speed == 0 || r->optimize == 0))) r->inline_node_number = 0;
  if (r->CMN_INLINE == 0) r->CMN_INLINE = (r->optimize == 1 && r->speed == 1) ? 1 : 2;
  if (cpp->browser_only) {
    if (r->object_code == 2) {
      prm_msg(1301, "browser");
      cpp->browser_only = 0;
      r->debug_line = 1;
    } else {
      r->debug = 1;
    }
  }
  // 13-14: model normalization and floating point.
  normalize_model(r);
  if (double_unit(r)) {
    if (r->double_float == 1) {
      // The unit computes double in the single format when told -fpu=single,
      // which is what -double=float asks for; only an -fpu=double given as
      // well leaves it ignored.  The message says which of the two happened.
      r->double_float = 0;
      if (r->fpu == 2) {
        prm_msg(1302, "double=float");
        prm_msg(1300);
      } else {
        prm_msg(1304, "double=float", "fpu=single");
        r->fpu = 1;
      }
    }
  } else {
    r->fpu = 0;
  }
  // 15-19.
  if (r->optimize == 0) r->loop = 0;
  if (r->loop == 2) r->loop = r->speed == 1 ? 1 : 0;
  if (r->out_code == 2) r->out_code = static_cast<uint8_t>(r->language);
  if (r->object_code == 2) r->goptimize = 0;
  if (r->compiler == 0 && cpp->browser_only) {
    prm_msg(1301, "browser");
    cpp->browser_only = 0;
  }
  if (r->compiler == 1 && (r->dsp_option & 2)) prm_msg(3305, "dspc");
  if (r->code_size == 1) {
    if (r->shift_runtime == 0) r->shift_runtime = 2;
    if (r->block_copy_runtime == 0) r->block_copy_runtime = 2;
    if (r->division == 3) r->division = 5;
  } else {
    if (r->shift_runtime == 0) r->shift_runtime = 1;
    if (r->block_copy_runtime == 0) r->block_copy_runtime = 1;
    if (r->division == 3) r->division = 4;
  }
  if (r->compiler == 0)
    for (const char *n : {"exception", "ecpp", "rtti"})
      if (given(n)) prm_msg(3305, n);
  if (r->regsave == 0) r->regsave = r->code_size == 1 ? 2 : 1;
  // 20: GBR.
  if (r->logic_gbr == 1 && r->gbr == 0) {
    prm_msg(1301, "logic_gbr");
    r->logic_gbr = 0;
  }
  if (r->logic_gbr != 1 && r->gbr == 0 && r->stuff_gbr == 1) {
    prm_msg(1301, "stuff_gbr");
    r->stuff_gbr = 0;
  }
  // 21-25: DSP, alignment, pre-pass, fixed point, software pipelining.
  if ((r->dsp_option & 2) && !has_dsp(r)) prm_msg(3305, "dspc");
  if (r->repeat == 1 && !has_dsp(r)) {
    prm_msg(1310, "repeat");
    r->repeat = 0;
  }
  if (r->align16 == 1 && r->align_mode == 2) prm_msg(3305, "align16");
  else if (r->align16 == 1) r->align_mode = 1;
  if (r->align4 != 0 && (r->align16 == 1 || r->align_mode == 2)) prm_msg(3305, "align4");
  if (r->prepass) {
    if (cpp->preprocess_only) r->prepass = 0;
    else if (r->patch_mode == 3) r->patch_mode = 0;
  }
  if (!(r->dsp_option & 2)) {
    if (r->dsp_option & 4) prm_msg(3305, "fixed_max");
    if (r->dsp_option & 8) prm_msg(3305, "fixed_noround");
    if (r->dsp_option & 16) prm_msg(3305, "fixed_const");
  }
  if (r->softpipe == 6 && r->optimize == 1) {
    r->softpipe = 1;
  } else {
    if (r->softpipe & 2) prm_msg(1311, "softpipe");
    r->softpipe = 0;
  }
  // 26: optimizer defaults, then reserved section names.
  if (r->const_var_propagate == 2) r->const_var_propagate = (r->optimize != 0 && r->opt_range != 2) ? 1 : 0;
  if (r->global_alloc == 2) r->global_alloc = (r->optimize != 0 && r->opt_range != 2) ? 1 : 0;
  if (r->const_load == 4) r->const_load = r->speed == 1 ? 1 : (r->optimize == 0 ? 3 : 0);
  if (r->schedule == 2) r->schedule = r->optimize != 0 ? 1 : 0;
  if (r->struct_alloc == 2) r->struct_alloc = r->optimize != 0 ? 1 : 0;
  if (r->opt_range == 3) r->opt_range = r->optimize == 0 ? 2 : 0;
  if (r->optimize == 0 || r->opt_range != 0 || r->loop != 1) {
    if (r->max_unroll > 1) prm_msg(1301, "max_unroll");
    r->max_unroll = 1;
  } else if (r->max_unroll == 0) {
    r->max_unroll = 2;
  }
  if (r->unaligned == 0) r->unaligned = r->code_size == 1 ? 2 : 1;
  static const char *const reserved[] = {"S", "$G0", "$G1", "C$INIT", "C$VTBL", "$XD", "$XC", "$XB", "$YD", "$YC", "$YB", "$TBR"};
  for (const char *name : {r->p_section_name, r->c_section_name, r->d_section_name, r->b_section_name})
    for (const char *res : reserved)
      if (name && std::strcmp(name, res) == 0) prm_msg(1309, name);
  // 27-31: FPU-only options, address widths, TBR.
  if (r->ifunc == 1 && !has_fpu(r)) r->ifunc = 0;
  if (r->fdiv == 1 && (!has_fpu(r) || r->ifunc == 1)) {
    prm_msg(1312, "fdiv");
    r->fdiv = 0;
  }
  for (uint8_t *f : {&r->abs_p, &r->abs_c, &r->abs_d, &r->abs_b, &r->abs_r})
    if (*f == 0) *f = 4;
  if (r->pic == 1 && r->tbr == 1) drop_tbr(r);
  if (!kxm_family(r)) {
    if (r->tbr == 1) drop_tbr(r);
    static const char *const words[] = {"abs20/abs28=Program", "abs20/abs28=Const", "abs20/abs28=Data",
                                        "abs20/abs28=Bss", "abs20/abs28=Run"};
    uint8_t *fields[] = {&r->abs_p, &r->abs_c, &r->abs_d, &r->abs_b, &r->abs_r};
    for (int i = 0; i < 5; ++i)
      if (*fields[i] == 2 || *fields[i] == 3) {
        prm_msg(1301, words[i]);
        *fields[i] = 4;
      }
  }
  if (r->tbr == 1) {
    r->section_name_num++;
    if (!r->tbr_list) r->tbr_list = prm_node(CominfTbr{nullptr, 4, 0, Cominf_StrDup(""), {0, 0}});
    else if (!r->tbr_list->text) r->tbr_list->text = Cominf_StrDup("");
  }
  // 32: MISRA.
  if (r->misra_option && (cpp->preprocess_only || (r->dsp_option & 2) || r->compiler == 1)) {
    prm_msg(1340, "misra");
    std::free(r->misra_option);
    r->misra_option = nullptr;
  }
  if (r->misra == 1 && !r->misra_option) {
    prm_msg(1340, "report_misra");
    r->misra = 0;
    std::free(r->misra_file);
    r->misra_file = nullptr;
  }
  // 33: stuff selection and BSS order.
  if (r->stuff == 255) r->stuff = 7;
  if (r->bss_order == 0 && (r->stuff & 4)) {
    prm_msg(1313, "bss_order=declaration");
    r->bss_order = 1;
  }
  if (r->bss_order == 255) r->bss_order = (r->stuff & 4) ? 1 : 0;
  // 34: patches.
  if ((r->patch_mode == 0 || (r->patch_mode == 2 && r->avoid_bug_number)) && r->patchlist_file) {
    prm_msg(1301, "patchlist_file");
    std::free(r->patchlist_file);
    r->patchlist_file = nullptr;
  }
  if ((r->patch_mode == 0 || r->patch_mode == 2) && r->output_message) {
    prm_msg(1301, "output_message");
    r->output_message = 0;
  }
  if (r->patch_mode != 2 && r->avoid_bug_number) {
    prm_msg(1301, "avoid_bug_number");
    for (CominfPatch *p = r->avoid_bug_number; p;) {
      CominfPatch *next = p->next;
      std::free(p->name);
      std::free(p);
      p = next;
    }
    r->avoid_bug_number = nullptr;
  }
  // 35.
  if (!kxm_family(r)) r->nouse_div_inst = 0;
  if (r->optimize != 1) {
    r->alias = 0;
    r->float_order = 0;
  }
}
