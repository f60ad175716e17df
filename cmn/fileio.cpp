// Stream routines with the library's uniform result codes.
#include "cmn/fileio.h"

#include <cstring>

#include "cmn/message.h"
#include "platform/fs.h"

FILE *File_Open(const char *name, const char *mode) {
  if (name == nullptr || mode == nullptr || *name == '\0')
    return nullptr;
  return std::fopen(Plat_HostPath(name).c_str(), mode);
}

int32_t File_Read(FILE *f, void *buffer, int32_t count) {
  if (f == nullptr || buffer == nullptr || count <= 0)
    return -1;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(count), f);
  if (n == 0)
    return std::ferror(f) ? -1 : 0;
  return static_cast<int32_t>(n);
}

int32_t File_Write(FILE *f, const void *buffer, int32_t count) {
  if (f == nullptr || buffer == nullptr || count <= 0)
    return -1;
  return std::fwrite(buffer, static_cast<size_t>(count), 1, f) == 1 ? count : -1;
}

int32_t File_ReadLine(char *buffer, int32_t size, FILE *f) {
  if (buffer == nullptr || f == nullptr || size <= 1)
    return -1;
  int32_t length = 0;
  bool newline = false;
  while (length < size - 1) {
    int ch = std::fgetc(f);
    if (ch == EOF)
      break;
    buffer[length++] = static_cast<char>(ch);
    if (ch == '\n') {
      newline = true;
      break;
    }
  }
  buffer[length] = '\0';
  if (length == 0)
    return std::ferror(f) ? -1 : 0;
  if (newline) {
    if (length >= 2 && buffer[length - 2] == '\r') {
      buffer[length - 2] = '\n';
      buffer[--length] = '\0';
    }
    return length;
  }
  if (std::ferror(f))
    return -1;
  if (!std::feof(f)) {
    // The buffer filled up before the line ended; peek whether the file ends
    // right here, which makes this the last line after all.
    int ch = std::fgetc(f);
    if (ch != EOF) {
      std::ungetc(ch, f);
      return -2;
    }
  }
  // The last line of the file, without a newline.
  if (buffer[length - 1] == 0x1a) {
    if (length == 1) {
      buffer[0] = '\0';
      return 0;
    }
    buffer[length - 1] = '\n';
    return length;
  }
  if (length + 2 <= size) {
    buffer[length++] = '\n';
    buffer[length] = '\0';
    return length;
  }
  return -2;
}

int File_CloseWritten(FILE *f) {
  if (f == nullptr)
    return 0;
  // The buffer goes out before the close: on a full disk it is that write
  // that fails, and a write that fails is the output message, not the close's.
  const bool failed = std::ferror(f) != 0 || std::fflush(f) != 0;
  const bool closed = std::fclose(f) == 0;
  return failed ? 3303 : closed ? 0 : 3301;
}

int File_Seek(FILE *f, long offset, int origin) {
  if (f == nullptr || std::fseek(f, offset, origin) != 0)
    Msg_Fatal(nullptr, 3303, nullptr, CMN_EXIT_FATAL);
  return 0;
}

bool File_GetLine(FILE *f, std::string &line, size_t limit) {
  line.clear();
  int c;
  bool any = false;
  bool cut = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n')
      break;
    if (line.size() < limit)
      line.push_back(static_cast<char>(c));
    else
      cut = true;
  }
  if (!cut && !line.empty() && line.back() == '\r')
    line.pop_back();
  return any;
}
