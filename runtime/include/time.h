/* time.h: time.  The low-level interface has no clock: clock and time
   return (clock_t)-1 and (time_t)-1, the value C gives for a time that is
   not available. */
#ifndef _TIME
#define _TIME

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned long size_t;
#endif
#ifndef NULL
#define NULL ((void *)0)
#endif

typedef long clock_t;
typedef long time_t;
#define CLOCKS_PER_SEC 1000

struct tm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
};

extern clock_t clock(void);
extern time_t time(time_t *timer);

#endif
