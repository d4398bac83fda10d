#ifndef INCLUDED_UTIL_STATELOAD_H
#define INCLUDED_UTIL_STATELOAD_H

// How a component's LoadState treats its blocks of a state file. Check reads
// and checks them as a load would and reports what it refuses, but changes
// nothing; Apply loads them, and changes nothing either when it refuses. The
// board checks every component before it applies any, so a state that one
// component refuses leaves the whole machine as it was.
enum class StateLoad
{
  Apply,
  Check
};

#endif
