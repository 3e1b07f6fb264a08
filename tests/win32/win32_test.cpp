#include "win32/win32_test.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <objbase.h>

#include <string>

#include "common/file.h"
#include "win32/dialogs.h"

namespace bh::test {
namespace {

// As bankhaul.exe's wWinMain sets them up, once for the whole binary.
// ctest runs these tests as many processes at once in one Wine prefix, and a window that closes
// writes its size: each process keeps its settings under a key of its own, gone at the end, so
// that no test opens at a size a person's window or a test beside it left.
class Win32Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        win32::Hooks().settingsKey = SettingsKey();
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                           ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES |
                                                           ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override {
        RegDeleteKeyW(HKEY_CURRENT_USER, SettingsKey().c_str());
        CoUninitialize();
    }
    static std::wstring SettingsKey() {
        return L"Software\\Bankhaul\\Run" + std::to_wstring(GetCurrentProcessId());
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Win32Environment);

}  // namespace

void ResetHooks() {
    const std::wstring key = win32::Hooks().settingsKey;
    win32::Hooks() = {};
    win32::Hooks().settingsKey = key;
}

std::string TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

RECT RectInParent(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE TextSize(HWND control, const std::string& text) {
    const std::wstring wide = WideText(text);
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

int LineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

}  // namespace bh::test
