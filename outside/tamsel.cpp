// Stand-in of the outside C++ prelinker tamsel: "tamsel -w"<interface file>"".
// The interface file holds its options ("-Itpldir", "-t<instantiation object>",
// "-q") and the objects and libraries of the link.  With no C++ front end in this
// toolchain there are no templates to instantiate, so it checks the file, writes
// no instantiation object and ends with status 0; a missing argument, an
// unreadable file or a file without its options ends with status 1.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2 || std::strncmp(argv[1], "-w", 2) != 0) {
    std::fprintf(stderr, "tamsel: usage: tamsel -w\"<interface file>\"\n");
    return 1;
  }
  std::string name = argv[1] + 2;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  FILE *file = std::fopen(name.c_str(), "r");
  if (!file) {
    std::fprintf(stderr, "tamsel: cannot read interface file %s\n", name.c_str());
    return 1;
  }
  char line[4096];
  bool templates = false, target = false;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strcmp(line, "-Itpldir\n") == 0) templates = true;
    if (std::strncmp(line, "-t", 2) == 0 && line[2] != '\n') target = true;
  }
  std::fclose(file);
  if (!templates || !target) {
    std::fprintf(stderr, "tamsel: %s is no prelinker interface file\n", name.c_str());
    return 1;
  }
  return 0;
}
