// Predefined macros: after resolution, the macros that describe the target
// (model, DSP, PIC, byte order, floating point) and the toolchain's version
// macros are added to the source's macro list, as if given with -define.
#include <cstdlib>

#include "prm/prm.h"

void prm_macros() {
  COMINF *r = Prm.source;
  bool fpu = r->fpu_type & 4, dsp = r->dsp_option & 1, avariant = r->advance_mode & 1, kxm = r->advance_mode & 2;
  if (r->libmk_file) {
    for (CominfString *n = r->macro; n;) {
      CominfString *next = n->next;
      std::free(n->string);
      std::free(n);
      n = next;
    }
    r->macro = nullptr;
  }
  std::vector<std::string> m;
  switch (r->cpu_type) {
    case 0: m.push_back("_KXA="); break;
    case 1:
      if (kxm) m.push_back(fpu ? "_KXMFPU=" : "_KXM=");
      else m.push_back(fpu ? "_KXBF=" : dsp ? "_KXBDSP=" : "_KXB=");
      break;
    case 2:
      if (fpu) m.push_back("_KXDF=");
      else if (dsp) m.push_back(avariant ? "_KXGLDSP=" : "_KXDDSP=");
      else m.push_back(avariant ? "_KXGL=" : "_KXD=");
      break;
    case 4: m.push_back(avariant ? "_KXG=" : "_KXE="); break;
    default: break;
  }
  if (r->dsp_option & 2) m.push_back("_DSPC=");
  if (r->pic == 1) m.push_back("_PIC=");
  m.push_back(r->endian == 1 ? "_LIT=" : "_BIG=");
  if (r->cpu_type == 4 || (r->cpu_type == 1 && kxm && fpu)) {
    if (r->fpu == 1) m.push_back("_FPS=");
    if (r->fpu == 2) m.push_back("_FPD=");
    if (r->denormal == 1) m.push_back("_DON=");
    if (r->round_to_near == 1) m.push_back("_RON=");
  } else if (r->double_float == 1) {
    m.push_back("_FLT=");
    m.push_back("__FLT__=");
  }
  for (const char *v : {"__MORDASK_VERSION__=0x0904", "__MORDASK__=", "_KX=", "__VELTRAN__=", "__VELTRAN_VERSION__=0x0904"})
    m.push_back(v);
  if (r->dsp_option & 16) m.push_back("_FXD=");
  CominfString *first = nullptr;
  for (const std::string &text : m) {
    CominfString *n = Cominf_AppendString(&r->macro, text.c_str());
    if (!first) first = n;
  }
  // The pre-pass's second macro list starts from the predefined entries.
  for (CominfString *n = first; n; n = n->next) Cominf_AppendString(&r->prepass_macro, n->string);
}
