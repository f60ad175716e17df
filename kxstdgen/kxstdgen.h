// kxstdgen, the standard library generator: the run state that its modules
// share and the entry points of each module.  Everything runs on one thread;
// the state lives for the whole run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The member groups in the order they are compiled.
enum LibGroup { LG_CTYPE, LG_MATH, LG_MATHF, LG_STDIO, LG_STDLIB, LG_STRING, LG_IOS, LG_NEW,
                LG_COMPLEX, LG_CPPSTRING, LG_GROUPS };

struct LgState {
  volatile int16_t abort_flag = 0;   // set by any failure and by an interrupt
  std::string tool_dir;              // KXC_LIB, ending in a separator unless empty
  std::string archive_dir;           // where libinc.pak was found, ends in a separator
  std::string work_dir;              // "./<pid>_<n>dir/" once it exists, else empty
  std::string work_path;             // the work directory's absolute path, without a final separator
  bool in_work_dir = false;          // the current directory is the work directory
  std::string lmk_name;              // library information file, "<pid>_<n>.lmk"
  std::vector<std::string> lower_args;  // expanded arguments, lower-cased after option processing
  std::vector<std::string> case_args;   // the same, in the letter case given
  bool groups[LG_GROUPS] = {};
  bool head_given = false;           // -head chose the groups; else every group is selected
  bool reent = false;
  bool nofloat = false;
  std::string define_option;         // "-we=..." from reent / nofloat, else empty
  std::string output_name;           // output library, relative to the start directory
  bool section_flag = false;         // an argument begins with "-se": rename sections
  std::string lib_info[10];          // lines of the library information file
  std::string variant;               // prebuilt library variant, e.g. "kxml"
};
extern LgState Lg;

// Messages, interruption and clean-up (messages.cpp).
void lg_msg(long number, int unused, const char *argument);
void lg_line(const char *text);  // a progress line, streams flushed after it
void lg_abortcheck();
void lg_cleanwork();
// Registers the work directory (Lg.work_path) for the fault handler's removal.
void lg_registerwork();
int lg_rmdir(const std::string &directory);
void lg_signals(int ignore);
// Where lg_run keeps the process id of the running tool (0 when none), so
// that a request to stop the run is passed on to it.
volatile int *lg_childpid();
std::string lg_makeworkdir();
std::string lg_lmkname();
std::string lg_subname();
void lg_freeall();
[[noreturn]] void lg_exit(int status);

// Library-source archives (archive.cpp).
struct MemberHeader {
  uint16_t magic = 0;
  uint32_t stored_size = 0;
  uint32_t expanded_size = 0;
  uint16_t name_length = 0;
  char name[257] = {};
};
enum ArchiveCode { ARC_END = -1, ARC_OK = 0, ARC_FORMAT = 2, ARC_OPEN = 5, ARC_READ = 6,
                   ARC_CREATE = 8, ARC_WRITE = 11, ARC_EXISTS = 13 };
int lg_memberhdr(FILE *in, MemberHeader &header);
int lg_unlzss(FILE *in, FILE *out, uint32_t stored_size, uint32_t expanded_size);
int lg_copymember(FILE *in, FILE *out, uint32_t size);
void lg_archmsg(int code, const std::string &path);
// Unpacks one archive into a directory; the final code (ARC_OK, ARC_EXISTS
// when a member was present already, else the code of the reported error).
int lg_extract(const std::string &archive, const std::string &destination);
// lg_extract as the run uses it: a failed extraction is reported with a
// numbered message and sets the abort flag.
void lg_extract_checked(const std::string &archive, const std::string &destination);

// Command line (args.cpp).
// The groups' names as -head takes them, in LibGroup order.
extern const char *const lg_group_names[LG_GROUPS];
int lg_arguments(int argc, char **argv);
std::vector<std::string> *lg_expandargs(int argc, char **argv);
std::vector<std::string> *lg_subcommand(const char *file_name);
struct KeywordEntry;
const char *lg_keyword(const char *text, const KeywordEntry *table, int &row);

// Member compilation (compile.cpp).
// Starts a tool and waits for it; false (abort flag set) when it could not be
// started or ended with a non-zero status.
bool lg_run(std::vector<std::string> argv);
// After a compilation that reported success: the object must be there, else
// message 3328 and the abort flag (a driver that writes nothing has not
// compiled the member).
void lg_objectcheck(const char *object);
std::vector<std::string> lg_probe_command();
void lg_compile_group(LibGroup group);
// A C++ group whose sources the library-source archives did not deliver
// (they come with the C++ front end, an outside program).
bool lg_lacks_cpp_sources(LibGroup group);
void lg_compile_runtime();
void lg_compile_base();

// Librarian run (librarian.cpp).
void lg_librarian();
void lg_appendrename(const std::string &lmk_name, const std::string &sub_name);

// Main flow (main_flow.cpp).
int kxstdgen_main(int argc, char **argv);
std::string lg_findlibdir();
std::string lg_variantname();
