// What the window's process sets up before its first window, once the QApplication is made.
#pragma once

namespace bh {

// The desktop's name and icon for the program, and Ctrl-C, SIGTERM and SIGHUP removing the
// temporary files of the outputs being written, as bankhaul-cli does: a session that ends
// while Create or an export writes leaves no NAME.<hex>.tmp behind.
void SetUpWindowProcess();

}  // namespace bh
