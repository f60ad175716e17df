// The numbered-message reporter.  A message number carries its default level
// in its thousands digit; the user can re-level or suppress information and
// warning messages (below 2000) through COMINF.  Each shown message becomes one
// binary record appended to the message file, which is opened and closed per
// record so that records written before a crash survive it.
#include "cmn/message.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "cmn/tmpfile.h"

// Numbers below 2000 that a C++ compilation issues; every other one is dropped.
static const int cpp_whitelist[] = {101,  102,  1008, 1021, 1023, 1026, 1027,
                                    1029, 1030, 1314, 1400, 1402, 1600, 1800};

bool Msg_IsCppWhitelisted(int number) {
  for (int n : cpp_whitelist)
    if (n == number)
      return true;
  return false;
}

// The level the user's change_message entries give, 0 when none applies.
static int ChangedLevel(const COMINF *c, int number) {
  int level = 0;
  if (c->change_message != 1)
    return level;
  for (const CominfChangeMessage *e = c->change_message_list; e != nullptr; e = e->next) {
    if (e->from <= number && number <= e->to)
      level = e->level & 0xff;
    else if (e->all_level != 0)
      level = e->all_level & 0xff;
  }
  return level;
}

static bool Suppressed(const COMINF *c, int number) {
  for (const CominfRange *r = c->nomessage; r != nullptr; r = r->next) {
    if (r->min == r->max ? number == r->min : (r->min <= number && number <= r->max))
      return true;
  }
  return false;
}

static uint16_t FileNumber(const COMINF *c, const char *file_name) {
  const CominfFileNo *list = c->file_name_no_list;
  if (list == nullptr)
    return 0;
  if (file_name == nullptr)
    return static_cast<uint16_t>(list->number);
  for (const CominfFileNo *n = list; n != nullptr; n = n->next)
    if (n->name != nullptr && std::strcmp(n->name, file_name) == 0)
      return static_cast<uint16_t>(n->number);
  return 0;
}

static void Count(COMINF *c, int level, int number) {
  switch (level) {
  case 3: ++c->error; return;
  case 2: ++c->warning; return;
  case 1: ++c->info_message_number; return;
  default: break;
  }
  switch (Msg_LevelDigit(number)) {
  case 2: ++c->error; break;
  case 1:
  case 5: ++c->warning; break;
  case 0: ++c->info_message_number; break;
  default: break;
  }
}

// Records that an earlier program of the compilation left in the message
// file (see Msg_TakeRecorded), each matched at most once.
static std::vector<MessageRecord> recorded;

// The stored text of an insertion: its bytes and terminator, cut to MSG_TEXT_MAX.
static std::string StoredText(const char *text) {
  if (text == nullptr)
    return std::string();
  std::string stored(text, std::strlen(text) + 1);
  if (stored.size() > static_cast<size_t>(MSG_TEXT_MAX))
    stored.resize(MSG_TEXT_MAX);
  return stored;
}

static bool TakeRecorded(int number, int32_t line, uint16_t file_number, const char *text) {
  for (auto it = recorded.begin(); it != recorded.end(); ++it) {
    if (it->number == number && it->line == line && it->file_number == file_number &&
        it->text == StoredText(text)) {
      recorded.erase(it);
      return true;
    }
  }
  return false;
}

void Msg_TakeRecorded() {
  recorded.clear();
  const COMINF *c = Cominf_GetCurrent();
  if (c == nullptr || c->message_file_name == nullptr)
    return;
  FILE *f = File_Open(c->message_file_name, "rb");
  if (f == nullptr)
    return;
  MessageRecord record;
  while (Msg_ReadRecord(f, &record) == 1)
    recorded.push_back(record);
  std::fclose(f);
}

int16_t Msg_Output(const char *file_name, int32_t line, int number, const char *text) {
  COMINF *c = Cominf_GetCurrent();
  if (c == nullptr)
    return 0;
  if (c->compiler == 1 && number < 2000 && !Msg_IsCppWhitelisted(number))
    return 0;
  int level = 0;
  c->message_level_work = 0;
  if (number < 2000) {
    if (c->change_message == 1 && c->change_message_list != nullptr) {
      level = ChangedLevel(c, number);
      c->message_level_work = static_cast<uint8_t>(level);
      if (c->information != 1 && level == 1)
        return 0;
    }
    if (c->information == 1 && c->nomessage != nullptr) {
      bool consulted = !((number >= 1000 && level != 1) || level == 2 || level == 3);
      if (consulted && Suppressed(c, number))
        return 0;
    }
  }
  uint16_t file_number = FileNumber(c, file_name);
  if (Msg_LevelDigit(number) < 1 && (c->extra_option_c & 8) == 0 && c->information != 1 &&
      level != 2 && level != 3)
    return 0;

  if (TakeRecorded(number, line, file_number, text))
    return 0;

  FILE *f = c->message_file_name ? File_Open(c->message_file_name, "ab") : nullptr;
  if (f == nullptr)
    Msg_InternalFileError(3300);
  uint8_t b2[2], b4[4];
  auto put = [&](const uint8_t *p, size_t n) {
    if (std::fwrite(p, n, 1, f) != 1)
      Msg_InternalFileError(3303);
  };
  Bytes_Put16(b2, static_cast<uint16_t>(number));
  put(b2, 2);
  Bytes_Put32(b4, static_cast<uint32_t>(line));
  put(b4, 4);
  Bytes_Put32(b4, 0);
  put(b4, 4);
  Bytes_Put16(b2, file_number);
  put(b2, 2);
  if (text != nullptr) {
    size_t length = std::strlen(text) + 1;
    if (length > static_cast<size_t>(MSG_TEXT_MAX))
      length = MSG_TEXT_MAX;  // cut, without terminator
    Bytes_Put32(b4, static_cast<uint32_t>(length));
    put(b4, 4);
    put(reinterpret_cast<const uint8_t *>(text), length);
  } else {
    Bytes_Put32(b4, 0);
    put(b4, 4);
  }
  if (int failed = File_CloseWritten(f))
    Msg_InternalFileError(failed);
  Count(c, level, number);
  return 0;
}

const char *Msg_InternalFileText(int number) {
  switch (number) {
  case 3300: return "(F) Cannot open internal file\n";
  case 3301: return "(F) Cannot close internal file\n";
  case 3302: return "(F) Cannot input internal file\n";
  case 3303: return "(F) Cannot output internal file\n";
  case 3304: return "(F) Cannot delete internal file\n";
  default: return nullptr;
  }
}

void Msg_InternalFileError(int number) {
  static bool active = false;
  int level = (number >= 4000 && number <= 4999) ? CMN_LEVEL_INTERNAL : CMN_LEVEL_FATAL;
  // One failure, one message: what runs on the way out (the removal of the
  // temporary files, a program's exit handlers that put its record right) can
  // meet the same full disk again; such a second entry ends the process at
  // once, without a message and without running the exit handlers twice.
  if (active)
    std::_Exit(2 * (level + 16) + 1);
  active = true;
  const COMINF *c = Cominf_GetCurrent();
  const char *name = (c != nullptr && c->filename != nullptr) ? c->filename : "";
  const char *text = number != 3304 ? Msg_InternalFileText(number) : nullptr;
  if (text == nullptr)
    text = "Internal error\n";
  std::fprintf(stderr, "\n  %s(0) : C%d %s", name, number, text);
  std::fflush(stderr);
  Tmp_CloseAll();
  std::exit(2 * (level + 16) + 1);
}

void Msg_Fatal(const char *file_name, int number, const char *text, int status) {
  Msg_Output(file_name, 0, number, text);
  std::exit(status);
}

int Msg_ReadRecord(FILE *f, MessageRecord *record) {
  uint8_t head[MSG_RECORD_HEAD];
  size_t got = std::fread(head, 1, sizeof head, f);
  if (got == 0)
    return std::ferror(f) ? -1 : 0;
  if (got != sizeof head)
    return -1;
  record->number = Bytes_Get16(head + 0);
  record->line = static_cast<int32_t>(Bytes_Get32(head + 2));
  record->sort_key = static_cast<int32_t>(Bytes_Get32(head + 6));
  record->file_number = Bytes_Get16(head + 10);
  record->text_length = Bytes_Get32(head + 12);
  record->text.clear();
  if (record->text_length > static_cast<uint32_t>(MSG_TEXT_MAX))
    return -1;
  if (record->text_length > 0) {
    record->text.resize(record->text_length);
    if (std::fread(record->text.data(), 1, record->text_length, f) != record->text_length)
      return -1;
  }
  return 1;
}

int Msg_WriteRecord(FILE *f, const MessageRecord &record) {
  uint8_t head[MSG_RECORD_HEAD];
  Bytes_Put16(head + 0, record.number);
  Bytes_Put32(head + 2, static_cast<uint32_t>(record.line));
  Bytes_Put32(head + 6, static_cast<uint32_t>(record.sort_key));
  Bytes_Put16(head + 10, record.file_number);
  uint32_t length = static_cast<uint32_t>(record.text.size());
  Bytes_Put32(head + 12, length);
  if (std::fwrite(head, sizeof head, 1, f) != 1)
    return -1;
  if (length > 0 && std::fwrite(record.text.data(), length, 1, f) != 1)
    return -1;
  return 0;
}
