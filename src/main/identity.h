// What a desktop shows of the program: its name, its icon, and the desktop entry its windows
// belong to. The icon is compiled in, so the window has it before (and without) installing.
#pragma once

class QIcon;

namespace bh {

// Once, after the QApplication is made and before the first window. The error box keeps its
// title from the executable's file name: that comes from the program's path, not from here.
void SetUpApplicationIdentity();

// Every drawn size of the icon, 16 to 256 pixels.
QIcon ApplicationIcon();

}  // namespace bh
