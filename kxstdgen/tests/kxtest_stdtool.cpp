// kxtest_stdtool: a recording stand-in for the compiler driver and the
// librarian in the library generator's end-to-end tests.  Copied or linked
// as `kxc` and `ravbind` into a test tool directory, it acts by its name:
//
//   kxc      appends "kxc <cwd-leaf>: [arg] [arg] ..." to $KXTEST_LOG; for
//            -libmk=NAME writes NAME (unless present) from $KXTEST_LMK, whose
//            lines are separated by ';' (not with $KXTEST_NOLMK set); needs the source (last argument) in
//            the current directory and writes <base>.obj holding its text
//            (or a copy of the file $KXTEST_OBJECT, a real object for a
//            run with the real librarian);
//            exits 1 when the source is missing or named in $KXTEST_FAIL,
//            exits 0 without an object when it is named in $KXTEST_NOOBJ,
//            and sends $KXTEST_SIGNAL (a signal number) to its parent first
//            when the source is named in $KXTEST_SIGNAL_AT; with
//            $KXTEST_SIGNAL_WAIT set it then waits for an interrupt of its
//            own (printing "kxc stand-in: interrupted" and exiting 1 when it
//            comes, "kxc stand-in: not interrupted" after a minute).
//   ravbind  appends its arguments and the lines of its subcommand file to
//            $KXTEST_LOG with the first line of the input library, writes the output library as the sorted list of the
//            objects found with the first line of each (nothing with
//            $KXTEST_RAVBIND_NOOUT set), and exits with $KXTEST_RAVBIND_STATUS (else 0);
//            sends $KXTEST_SIGNAL to its parent after writing the library
//            when $KXTEST_SIGNAL_AT names "ravbind".
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

void log_line(const std::string &text) {
  std::string path = env("KXTEST_LOG");
  if (path.empty())
    return;
  FILE *f = std::fopen(path.c_str(), "a");
  if (f) {
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
  }
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string cwd_leaf() {
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr)
    return "?";
  std::string s = buf;
  return s.substr(s.find_last_of('/') + 1);
}

bool listed(const std::string &list, const std::string &name) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos)
      end = list.size();
    if (list.compare(start, end - start, name) == 0 && end > start)
      return true;
    start = end + 1;
  }
  return false;
}

int kxc(int argc, char **argv) {
  std::string line = "kxc " + cwd_leaf() + ":";
  for (int i = 1; i < argc; ++i)
    line += std::string(" [") + argv[i] + "]";
  log_line(line);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-libmk=", 7) == 0 && !exists(argv[i] + 7) && env("KXTEST_NOLMK").empty()) {
      FILE *f = std::fopen(argv[i] + 7, "w");
      std::string lmk = env("KXTEST_LMK");
      for (char &c : lmk)
        if (c == ';')
          c = '\n';
      std::fprintf(f, "%s\n", lmk.c_str());
      std::fclose(f);
    }
  std::string source = argc > 1 ? argv[argc - 1] : "";
  if (!env("KXTEST_SIGNAL").empty() && listed(env("KXTEST_SIGNAL_AT"), source)) {
    if (!env("KXTEST_SIGNAL_WAIT").empty()) {
      std::signal(SIGINT, [](int) {
        static const char text[] = "kxc stand-in: interrupted\n";
        ssize_t n = write(1, text, sizeof text - 1);
        (void)n;
        _exit(1);
      });
      std::signal(SIGALRM, [](int) {
        static const char text[] = "kxc stand-in: not interrupted\n";
        ssize_t n = write(1, text, sizeof text - 1);
        (void)n;
        _exit(1);
      });
      alarm(60);
    }
    std::fflush(nullptr);
    kill(getppid(), std::atoi(env("KXTEST_SIGNAL").c_str()));
    if (!env("KXTEST_SIGNAL_WAIT").empty())
      for (;;)
        pause();
  }
  FILE *in = std::fopen(source.c_str(), "r");
  if (in == nullptr) {
    std::printf("kxc stand-in: cannot open %s\n", source.c_str());
    return 1;
  }
  if (listed(env("KXTEST_FAIL"), source)) {
    std::fclose(in);
    std::printf("kxc stand-in: %s fails\n", source.c_str());
    return 1;
  }
  if (listed(env("KXTEST_NOOBJ"), source)) {
    std::fclose(in);
    return 0;  // claims success without an object
  }
  std::string object = source.substr(0, source.find_last_of('.')) + ".obj";
  FILE *out = std::fopen(object.c_str(), "wb");
  int c;
  std::string copy = env("KXTEST_OBJECT");
  if (!copy.empty()) {
    std::fclose(in);
    in = std::fopen(copy.c_str(), "rb");
    if (!in) {
      std::fclose(out);
      std::printf("kxc stand-in: cannot open %s\n", copy.c_str());
      return 1;
    }
  }
  while ((c = std::fgetc(in)) != EOF)
    std::fputc(c, out);
  std::fclose(in);
  std::fclose(out);
  return 0;
}

int ravbind(int argc, char **argv) {
  std::string line = "ravbind " + cwd_leaf() + ":";
  std::string sub;
  for (int i = 1; i < argc; ++i) {
    line += std::string(" [") + argv[i] + "]";
    if (std::strncmp(argv[i], "-subcommand=", 12) == 0)
      sub = argv[i] + 12;
  }
  log_line(line);
  std::string output, input_dir;
  if (FILE *f = std::fopen(sub.c_str(), "r")) {
    char buf[1024];
    bool last_newline = true;
    while (std::fgets(buf, sizeof buf, f)) {
      std::string l = buf;
      last_newline = !l.empty() && l.back() == '\n';
      if (last_newline)
        l.pop_back();
      log_line("sub: " + l);
      if (l.rfind("output ", 0) == 0)
        output = l.substr(7);
      if (l.rfind("input ", 0) == 0)
        input_dir = l.substr(6, l.find_last_of('/') - 5);
      if (l.rfind("lib ", 0) == 0) {
        FILE *lib = std::fopen(l.substr(4).c_str(), "r");
        char first[256] = "(missing)";
        if (lib) {
          if (!std::fgets(first, sizeof first, lib))
            first[0] = '\0';
          std::fclose(lib);
        }
        std::string t = first;
        if (!t.empty() && t.back() == '\n')
          t.pop_back();
        log_line("lib holds: " + t);
      }
    }
    std::fclose(f);
    if (!last_newline)
      log_line("sub: (no line end)");
  } else {
    log_line("sub: cannot open " + sub);
  }
  std::vector<std::string> objects;
  if (DIR *d = opendir(input_dir.empty() ? "." : input_dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".obj") == 0)
        objects.push_back(n);
    }
    closedir(d);
  }
  std::sort(objects.begin(), objects.end());
  if (!output.empty() && env("KXTEST_RAVBIND_NOOUT").empty()) {
    if (FILE *f = std::fopen(output.c_str(), "w")) {
      for (const std::string &o : objects) {
        std::string text;
        if (FILE *obj = std::fopen((input_dir + o).c_str(), "r")) {
          int c;
          while ((c = std::fgetc(obj)) != EOF && c != '\n')
            text += static_cast<char>(c);
          std::fclose(obj);
        }
        std::fprintf(f, "%s: %s\n", o.c_str(), text.c_str());
      }
      std::fclose(f);
    }
  }
  if (!env("KXTEST_SIGNAL").empty() && listed(env("KXTEST_SIGNAL_AT"), "ravbind"))
    kill(getppid(), std::atoi(env("KXTEST_SIGNAL").c_str()));
  std::string status = env("KXTEST_RAVBIND_STATUS");
  return status.empty() ? 0 : std::atoi(status.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  std::string self = argv[0];
  self = self.substr(self.find_last_of('/') + 1);
  if (self == "kxc")
    return kxc(argc, argv);
  if (self == "ravbind")
    return ravbind(argc, argv);
  std::fprintf(stderr, "kxtest_stdtool: run as kxc or ravbind\n");
  return 2;
}
