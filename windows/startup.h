#pragma once

namespace tavrin {

// Shows the splash; when it ends, the main window takes over for the rest of the run.
void showSplashThenMainWindow();

} // namespace tavrin
