// The one way this program pauses on the GUI thread: timers, repaints and clicks go on
// meanwhile, and no CPU is burnt.
#pragma once

// Returns after ms milliseconds, having processed events in the meantime.
void waitProcessingEvents(int ms);

// How deep the calling code is nested inside waitProcessingEvents(); 0 at the top.
int eventWaitDepth();

// Milliseconds of waiting asked for since the process started (benchmarks use it as the floor
// a protocol run cannot go below).
long long eventWaitRequestedMs();
// Milliseconds actually spent in those waits (the benchmarks compare it with the floor).
long long eventWaitSpentMs();
