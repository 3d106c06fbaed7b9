// SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal, a logout) taken on the event
// loop, so that what a measurement or a tune holds on the amplifier is given back before the
// program ends. A second signal ends it at once; the journal of temporary changes then gives
// the amplifier back at the next start.
#pragma once

#include <functional>

namespace interrupts
{
// While a handler is set, the first signal calls it on the event loop of the thread that set
// it; without one a signal ends the program as it always did (exit status 128 + signal).
void setHandler(std::function<void(int signal)> handler);
void clearHandler();
// The signal taken so far, or 0.
int received();
} // namespace interrupts
