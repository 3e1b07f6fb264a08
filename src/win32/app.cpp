// bankhaul.exe: the window, with the files named on the command line chosen as if in its
// dialogs.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "win32/face.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // The folder dialog is a COM object.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int status = 0;
    {
        bh::win32::Face face;
        // The wide command line: a path with letters outside the ANSI code page comes through
        // whole.
        face.OpenFromCommandLine(bh::win32::CommandLineArguments(GetCommandLineW()));
        status = face.Window().Run();
    }
    CoUninitialize();
    // Closing the window is the only way out, and it is no failure.
    return status;
}
