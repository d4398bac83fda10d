#ifndef INCLUDED_UTIL_RESULT_H
#define INCLUDED_UTIL_RESULT_H

// Result of an operation that can fail; failures are reported through ErrorLog.
enum Result : int
{
  OK = 0,
  FAIL = 1
};

#endif
