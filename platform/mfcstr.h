// A small application-framework layer for the console tools that were built on
// one: a string class, a string array, a line-reading text file, a string
// table of resource texts and the framework start-up.  Only the operations the
// tools use exist; texts are byte strings (no wide characters).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

class CString {
 public:
  CString() = default;
  CString(const char *text) : m_text(text ? text : "") {}
  CString(const std::string &text) : m_text(text) {}

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  const char *GetString() const { return m_text.c_str(); }
  operator const char *() const { return m_text.c_str(); }
  const std::string &str() const { return m_text; }

  // The first `count` characters (all when fewer).
  CString Left(int count) const;
  // From `first` to the end, or `count` characters from `first`.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  // Index of the first occurrence, or -1.
  int Find(const char *sub) const;
  // Index of the last occurrence of `c`, or -1.
  int ReverseFind(char c) const;
  // ASCII letters to lower case.
  CString &MakeLower();
  // Replaces every occurrence of `from` by `to`; the number replaced.
  int Replace(const char *from, const char *to);
  // printf-style formatting of a fixed format text.
  void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // Loads the text of a string-table identifier; false (text emptied) when
  // the table has none.
  bool LoadString(unsigned id);

  CString &operator+=(const CString &more) {
    m_text += more.m_text;
    return *this;
  }
  friend CString operator+(const CString &a, const CString &b) { return CString(a.m_text + b.m_text); }
  bool operator==(const CString &other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
};

class CStringArray {
 public:
  int Add(const CString &text) {
    m_items.push_back(text);
    return static_cast<int>(m_items.size()) - 1;
  }
  int GetSize() const { return static_cast<int>(m_items.size()); }
  const CString &GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
  const CString &operator[](int index) const { return GetAt(index); }
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<CString> m_items;
};

// A text file read line by line (line ends removed; CR LF counts as one).
class CStdioFile {
 public:
  enum OpenFlags : unsigned { modeRead = 0x0000, shareDenyWrite = 0x0020, typeText = 0x4000 };
  CStdioFile() = default;
  CStdioFile(const CStdioFile &) = delete;
  CStdioFile &operator=(const CStdioFile &) = delete;
  ~CStdioFile() { Close(); }
  // Opens for reading; other writers are not locked out on this host.
  bool Open(const char *name, unsigned flags);
  // Reads the next line: true with a line, false at the end or on a read error
  // (HadError tells them apart).
  bool ReadString(CString &line);
  bool HadError() const { return m_error; }
  // Closes; false when closing failed.
  bool Close();

 private:
  FILE *m_file = nullptr;
  bool m_error = false;
};

// One string-table resource entry; a null text ends the table.
struct AfxStringEntry {
  unsigned id;
  const char *text;
};
// Makes `table` the program's string table (CString::LoadString reads it).
void AfxSetStringTable(const AfxStringEntry *table);
// Framework start-up of a console program; false when it cannot start.
bool AfxWinInit(int argc, char **argv);
