#pragma once

namespace zorvi::bench {

// For the start-up benchmark's build of the host only: prints
// "first-frame <steady ns>" after the first frame painted on screen and
// "shell-frame <steady ns>" after the first one that shows the ready shell.
void installFrameProbe();

} // namespace zorvi::bench
