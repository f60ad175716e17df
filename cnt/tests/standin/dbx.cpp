// Stand-in of the dbx debugger for the driver's debugger hook.  It runs
// nothing; it appends its name, its arguments and the lines of the command
// file (the argument after -sr) to $KXTEST_LOG, so that a test can check the
// command and the "run" line the driver prepared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  const char *log = std::getenv("KXTEST_LOG");
  if (!log) return 0;
  FILE *f = std::fopen(log, "a");
  if (!f) return 1;
  std::string name = argv[0];
  std::fprintf(f, "%s", name.substr(name.find_last_of('/') + 1).c_str());
  for (int i = 1; i < argc; ++i) std::fprintf(f, " [%s]", argv[i]);
  std::fprintf(f, "\n");
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-sr") == 0)
      if (FILE *cmd = std::fopen(argv[i + 1], "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, cmd)) std::fprintf(f, "  cmd %s", line);
        std::fclose(cmd);
      }
  std::fclose(f);
  return 0;
}
