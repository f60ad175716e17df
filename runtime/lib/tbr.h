/* tbr.h: included before every member of a library for the KX-M models.
   The members call each other and the runtime routines directly: the TBR
   function table is the program's to use, and no library function goes
   through it, so that a library serves programs built with and without
   -tbr alike. */
