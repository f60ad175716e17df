// The three COMINF records of kxcprm (template, global, per source) and their
// deep copies: the per-source record starts as a full copy of the global one,
// strings and lists included, so that changing one never touches the other.
#include <cstdlib>
#include <cstring>

#include "prm/prm.h"

namespace {

char *dup(const char *s) { return s ? Cominf_StrDup(s) : nullptr; }

template <class Node, class F>
Node *copy_list(const Node *from, F copy_node) {
  Node *head = nullptr;
  Node **at = &head;
  for (const Node *n = from; n; n = n->next) {
    Node *c = prm_node(*n);
    copy_node(*c);
    c->next = nullptr;
    *at = c;
    at = &c->next;
  }
  return head;
}

CominfString *copy_strings(const CominfString *from) {
  return copy_list(from, [](CominfString &n) { n.string = dup(n.string); });
}

}  // namespace


void prm_setstring(char *&slot, const std::string &value) {
  std::free(slot);
  slot = Cominf_StrDup(value.c_str());
}

COMINF *prm_newrecord() {
  COMINF *current = Cominf_GetCurrent();
  COMINF *r = Cominf_New();
  if (current) Cominf_SetCurrent(current);
  return r;
}

COMINF *prm_copyrecord(const COMINF *from) {
  COMINF *r = prm_newrecord();
  CominfCpp *cpp = r->cpp;
  *r = *from;
  // Every string slot of the fixed part is owned: copy them all.
  for (size_t i = 0; i < Cominf_FieldCount; ++i) {
    const CominfField &f = Cominf_Fields[i];
    if (f.kind != CF_STRING) continue;
    char **slot = static_cast<char **>(Cominf_FieldAddress(r, f));
    *slot = dup(*slot);
  }
  r->section_name_list = copy_list(from->section_name_list, [](CominfSection &n) { n.name = dup(n.name); });
  r->macro = copy_strings(from->macro);
  r->include_dir = copy_strings(from->include_dir);
  r->pre_include_file_name = copy_list(from->pre_include_file_name, [](CominfPreInclude &n) { n.string = dup(n.string); });
  r->inline_offset_list = copy_list(from->inline_offset_list, [](CominfInlineOffset &) {});
  r->inline_asm_offset_list = copy_list(from->inline_asm_offset_list, [](CominfInlineOffset &) {});
  r->switch_table_list = copy_list(from->switch_table_list, [](CominfSwitchTable &) {});
  r->file_name_no_list = copy_list(from->file_name_no_list, [](CominfFileNo &n) { n.name = dup(n.name); });
  r->back_end_options = copy_strings(from->back_end_options);
  r->nomessage = copy_list(from->nomessage, [](CominfRange &) {});
  r->file_inline = copy_list(from->file_inline, [](CominfFileInline &n) {
    n.name = dup(n.name);
    n.second = dup(n.second);
  });
  r->tbr_list = copy_list(from->tbr_list, [](CominfTbr &n) { n.text = dup(n.text); });
  r->change_message_list = copy_list(from->change_message_list, [](CominfChangeMessage &) {});
  r->rule_checker_options = copy_strings(from->rule_checker_options);
  r->avoid_bug_number = copy_list(from->avoid_bug_number, [](CominfPatch &n) { n.name = dup(n.name); });
  r->prepass_options = copy_strings(from->prepass_options);
  r->prepass_macro = copy_strings(from->prepass_macro);
  r->dependency_file = dup(from->dependency_file);
  r->prefix_map = copy_strings(from->prefix_map);
  if (from->cpp) {
    *cpp = *from->cpp;
    char **slots[] = {&cpp->tkn_file, &cpp->id_file, &cpp->preprocess_file, &cpp->debug_work_file,
                      &cpp->work_file_1, &cpp->ic_file, &cpp->els_file, &cpp->eds_file,
                      &cpp->ti_file, &cpp->ii_file, &cpp->pi_file, &cpp->work_file_2, &cpp->td_file};
    for (char **s : slots) *s = dup(*s);
    cpp->cpp_front_end_options = copy_strings(from->cpp->cpp_front_end_options);
    r->cpp = cpp;
  } else {
    r->cpp = cpp;
  }
  prm_copyincludecount(from, r);
  return r;
}

void prm_freerecord(COMINF *record) {
  if (record) Cominf_Free(record);
}
