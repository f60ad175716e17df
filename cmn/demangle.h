// C++ name demangler for the external names of the compiler's C++ front end:
// length-prefixed identifiers, "__" class qualifiers, "__F" function types,
// "Q" qualified names, "__tm__"/"__pt__"/"__ps__" template arguments,
// template parameters, local entities, the special "__" prefixes and the
// "__CPR" compressed form.  A function template instance prints its
// parameter names and a clause binding them: A::f<T1>(T1) [with T1=int].
#ifndef KX_CMN_DEMANGLE_H
#define KX_CMN_DEMANGLE_H

#include <cstdint>

// Control record of one demangling.
struct DemangleOutput {
  int32_t remaining;        // mangled text still to read (bounds length prefixes)
  char* buffer;
  int32_t length;           // characters produced so far, counting on after the buffer is full
  int32_t size;             // buffer size
  int32_t error;            // 0 or 1
  int32_t overflow;         // 0 or 1: the buffer filled up
  int32_t suppress;         // while nonzero nothing is written or counted
  const char* arg_limit;    // end of the template argument list being read, or null
  int32_t expanded_length;  // length of a decompressed name, 0 without compression
};

// Template state carried through one entity name.
struct TemplateInfo {
  int32_t levels;          // template argument lists read
  int32_t end_position;    // where the last template argument list ended (offset in the name)
  int32_t collecting;      // record end_position
  int32_t class_arguments; // the class qualifier's arguments print in place
  int32_t with_clause;     // the [with ...] clause is being printed
  int32_t first_in_clause; // the next clause entry opens with " [with "
  int32_t inline_arguments;// "__pt__": arguments print in place, no clause
};

// Size of Demangle_Name's output area: at most 16,999 characters come out.
constexpr int32_t DEMANGLE_BUFFER_SIZE = 17000;

// Demangles into a newly allocated string (the caller frees it with free()).
// Returns 0 on success, -1 on failure; *out is null when the name's first
// character cannot start a mangled name, else it holds the (partial) text.
// Running out of memory is message 3021 and exit status 9.
int Demangle_Name(const char* mangled, char** out);

// Demangles into buffer (NUL-terminated, cut at size - 1 characters on
// overflow).  required_size is the output length + 1, plus the expanded
// length + 1 for a compressed name.
void Demangle_Main(const char* mangled, char* buffer, int32_t size, int32_t* error, int32_t* overflow,
                   int32_t* required_size);

#endif
