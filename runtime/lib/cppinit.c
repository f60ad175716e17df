/* cppinit: the start-up and end hooks of the C++ runtime, called around
   main by a C++ start-up.  A program of C units has no static constructors
   or destructors, so both lists are empty here; the C++ runtime members
   supply them when a C++ front end builds them. */
void _call_init(void) {}

void _call_end(void) {}
