/*
 * The entry of borvelkx.
 */
#ifndef BORVELKX_DRIVERS_BACK_END_MAIN_H
#define BORVELKX_DRIVERS_BACK_END_MAIN_H

/* The whole run of the back end: start-up, then the unit driver, the retry
 * supervisor or a test unit; the process's exit status. */
int BackEndMain(int argc, char** argv, char** envp);

#endif
