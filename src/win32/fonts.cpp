#include "win32/fonts.h"

#include <initializer_list>

namespace bh::win32 {
namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool HasFace(const wchar_t* name) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, name, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

std::wstring FirstInstalled(std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        if (HasFace(name)) return name;
    }
    // The system maps an unknown face to one of its own.
    return *names.begin();
}

}  // namespace

std::wstring FaceName(bool fixedPitch, int dpi) {
    if (fixedPitch) return FirstInstalled({L"Courier New", L"Liberation Mono", L"Courier"});
    if (dpi == 96) {
        return FirstInstalled(
            {L"MS Sans Serif", L"Microsoft Sans Serif", L"Tahoma", L"Liberation Sans", L"Arial"});
    }
    // Tahoma, the system's own dialog face, runs wider than the faces the sizes were drawn for.
    return FirstInstalled(
        {L"Microsoft Sans Serif", L"Arial", L"Liberation Sans", L"Tahoma", L"MS Sans Serif"});
}

HFONT MakeFont(FontSpec face, int dpi) {
    return MakeFontOfHeight(face, dpi, Scale(face.pixels, dpi));
}

HFONT MakeFontOfHeight(FontSpec face, int dpi, int pixels) {
    LOGFONTW font{};
    // Negative: the character height, without the internal leading.
    font.lfHeight = -pixels;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily =
        static_cast<BYTE>(face.fixedPitch ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS);
    const std::wstring name = FaceName(face.fixedPitch, dpi);
    lstrcpynW(font.lfFaceName, name.c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

}  // namespace bh::win32
