#pragma once

#include "commandline.h"

namespace tavrin::cli {

// The commands that run an operation of the window, each against a console window of its own.
int runSplit(const Invocation &invocation);
int runJoin(const Invocation &invocation);
int runCheck(const Invocation &invocation);

} // namespace tavrin::cli
