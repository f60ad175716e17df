// Numbered compiler messages.  The reporter does not print: it decides whether
// a message is shown and at which level, appends one binary record per shown
// message to the compilation's message file, and keeps the counts in COMINF.
// The summary program prints the records later with the catalogue texts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Exit statuses of the library's own ends: 2 x level + 1.
inline constexpr int CMN_LEVEL_SUCCESS = 0, CMN_LEVEL_WARNING = 2, CMN_LEVEL_ERROR = 3,
                     CMN_LEVEL_FATAL = 4, CMN_LEVEL_INTERNAL = 5, CMN_LEVEL_INTERRUPT = 6,
                     CMN_LEVEL_SIGNAL = 7;
inline constexpr int Cmn_ExitStatus(int level) { return 2 * level + 1; }
inline constexpr int CMN_EXIT_FATAL = 9;      // after a fatal message (and 4899)
inline constexpr int CMN_EXIT_INTERNAL = 11;  // after an internal-error check
// The internal-file path adds 16 to the level: 41 (fatal) or 43 (internal).
inline constexpr int CMN_EXIT_FILE_FATAL = 41, CMN_EXIT_FILE_INTERNAL = 43;

// Longest insertion text stored in a record.
inline constexpr int MSG_TEXT_MAX = 8192;
// Fixed part of a record before its text.
inline constexpr int MSG_RECORD_HEAD = 16;

// Issues a numbered message: `file_name` a source file name, "" (file number
// 0) or null (the first file of the list), `line` 0 when none, `text` the
// insertion string or null.  Returns 0 always; with no COMINF record loaded it
// does nothing.  Never ends the program except through Msg_InternalFileError.
int16_t Msg_Output(const char *file_name, int32_t line, int number, const char *text);

// Takes the records already in the current record's message file as
// reported: a later Msg_Output of a message identical to one of them (number,
// line, file number and text) stands for that record and is neither recorded
// nor counted again.  The C front end calls it when it compiles the text that
// the preprocessing phase wrote, whose messages it would otherwise repeat.
void Msg_TakeRecorded();

// Text of the internal-file messages 3300 to 3304 ("(F) Cannot open internal
// file\n" and so on), the one copy every program prints; null for others.
const char *Msg_InternalFileText(int number);

// Reports a failure of an internal file (3300 to 3304, 4000 to 4999) on the
// standard error, removes the temporary files and exits with 41 or 43.
[[noreturn]] void Msg_InternalFileError(int number);

// Msg_Output followed by exit(status): the library's fatal ends.
[[noreturn]] void Msg_Fatal(const char *file_name, int number, const char *text, int status);

// The default level digit of a number (number / 1000).
inline int Msg_LevelDigit(int number) { return number / 1000; }
// True for numbers on the C++ list of messages below 2000 that are issued.
bool Msg_IsCppWhitelisted(int number);

// One record of the message file, as the summary program reads it.
struct MessageRecord {
  uint16_t number;
  int32_t line;
  int32_t sort_key;
  uint16_t file_number;
  uint32_t text_length;  // 0 when there is no text
  std::string text;      // the stored bytes (terminator included when stored)
};
// Reads one record: 1 read, 0 at a clean end of file, -1 for a cut-short or
// malformed record (text longer than MSG_TEXT_MAX).
int Msg_ReadRecord(FILE *f, MessageRecord *record);
// Appends one record to a stream; 0, or -1 on a write error.
int Msg_WriteRecord(FILE *f, const MessageRecord &record);
