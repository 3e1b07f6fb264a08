// What the manifest linked into bankhaul.exe (and into this test) asks of the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cwctype>
#include <string>

namespace bh::test {
namespace {

// The common controls of version 6: those that draw the system's visual styles.
TEST(Win32Manifest, BringsTheCommonControlsOfVersion6) {
    // The one the program's own imports were bound to: other system DLLs may load another.
    HMODULE comctl = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&InitCommonControlsEx), &comctl));
    // The version 6 assembly lives side by side with the system's version 5, in a folder of
    // its own name; Wine's says 5 when asked for its version, so the folder is what tells.
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
    std::wstring lower(path);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << std::string(lower.begin(), lower.end());
}

// Per-monitor aware: the window is told of each monitor's dpi and lays itself out for it,
// instead of being stretched by the system.
TEST(Win32Manifest, MakesTheProcessAwareOfEachMonitorsDpi) {
    using GetContext = HANDLE(WINAPI*)();
    using AwarenessOf = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto context = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    auto awareness = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context == nullptr || awareness == nullptr) GTEST_SKIP() << "a system before Windows 10";
    constexpr int kPerMonitorAware = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
    EXPECT_EQ(awareness(context()), kPerMonitorAware);
}

}  // namespace
}  // namespace bh::test
