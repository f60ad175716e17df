/* String literals follow the #pragma section in force where they stand: in
 * code and in an initializer alike they go to the constant part of the named
 * section, and back to C after the pragma without a name. */
#pragma section abc
const char *named(void) { return "in abc"; }
char *np = "init abc";
#pragma section
const char *plain(void) { return "in C"; }
char *pp = "init C";
