// The framework layer's strings, text files and string table.
#include "platform/mfcstr.h"

#include <cstdarg>
#include <cstring>

#include "platform/fs.h"

// Handles byte-string texts, reads lines from a C stream and looks up texts in one string table
// shared by the whole program. AfxSetStringTable keeps only the pointer, so the table has to
// outlive every later CString::LoadString; until it is called, each lookup fails. A CStdioFile is
// opened, read with ReadString until that returns false, then closed; Open first closes a file
// still held.
static const AfxStringEntry *g_string_table = nullptr;

CString CString::Left(int count) const {
  if (count <= 0)
    return CString();
  return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
  if (first < 0)
    first = 0;
  // substr throws for a start past the end, so such a start gives an empty text: on "abc", Mid(2)
  // is "c" and Mid(5) is empty.
  if (static_cast<size_t>(first) >= m_text.size())
    return CString();
  return CString(m_text.substr(static_cast<size_t>(first)));
}

// A negative start becomes 0 without shortening the count: on "abcdef", Mid(-2, 3) gives "abc".
CString CString::Mid(int first, int count) const { return Mid(first).Left(count); }

int CString::Find(const char *sub) const {
  size_t at = m_text.find(sub ? sub : "");
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  size_t at = m_text.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString &CString::MakeLower() {
  for (char &c : m_text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return *this;
}

int CString::Replace(const char *from, const char *to) {
  if (from == nullptr || *from == '\0')
    return 0;
  std::string f = from, t = to ? to : "";
  int n = 0;
  // The search resumes behind the inserted text, so a `to` that contains `from` cannot loop: "a"
  // to "aa" turns "aba" into "aabaa" and returns 2.
  for (size_t at = m_text.find(f); at != std::string::npos; at = m_text.find(f, at + t.size())) {
    m_text.replace(at, f.size(), t);
    ++n;
  }
  return n;
}

void CString::Format(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The measuring call uses up its argument list, so it gets the copy and `ap` stays fresh for the
  // real formatting.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    m_text.clear();
  } else {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, ap);
    m_text.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(ap);
}

bool CString::LoadString(unsigned id) {
  m_text.clear();
  for (const AfxStringEntry *e = g_string_table; e != nullptr && e->text != nullptr; ++e)
    if (e->id == id) {
      m_text = e->text;
      return true;
    }
  return false;
}

bool CStdioFile::Open(const char *name, unsigned flags) {
  (void)flags;
  Close();
  m_error = false;
  if (name == nullptr || *name == '\0' || Plat_IsDirectory(name))
    return false;
  m_file = std::fopen(Plat_HostPath(name).c_str(), "r");
  return m_file != nullptr;
}

bool CStdioFile::ReadString(CString &line) {
  if (m_file == nullptr) {
    m_error = true;
    return false;
  }
  std::string text;
  int c;
  bool any = false;
  while ((c = std::fgetc(m_file)) != EOF) {
    any = true;
    if (c == '\n')
      break;
    text += static_cast<char>(c);
  }
  // EOF can also mean a read error; the partial line is then dropped and `line` keeps its old
  // value.
  if (std::ferror(m_file)) {
    m_error = true;
    return false;
  }
  // An empty line still sets `any` through its newline, so only the true end stops here; a last
  // line without a newline is returned.
  if (!any)
    return false;
  if (!text.empty() && text.back() == '\r')
    text.pop_back();
  line = CString(text);
  return true;
}

bool CStdioFile::Close() {
  if (m_file == nullptr)
    return true;
  bool ok = std::fclose(m_file) == 0;
  m_file = nullptr;
  return ok;
}

void AfxSetStringTable(const AfxStringEntry *table) { g_string_table = table; }

bool AfxWinInit(int argc, char **argv) { return argc >= 1 && argv != nullptr && argv[0] != nullptr; }
