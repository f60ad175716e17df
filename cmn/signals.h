// Signal handlers of the compiler programs: an interrupt, a break (the quit
// signal), a hang-up or a termination request removes the temporary files and
// ends with 13; a fault (illegal instruction, abort, segmentation fault) removes them and ends with 15, or, in a C++
// front-end phase with errors counted, writes the COMINF record back and ends
// with 7.
#pragma once

// Installs the handlers unless `skip` is 1.
void Sig_Install(int skip);
