// Prints what a Windows shortcut (.lnk) holds as the shell reads it: its target, arguments,
// working folder and icon, one "name=value" line each, in UTF-8, unexpanded. The package test
// reads the installer's Start-menu entry with it.
// Usage: tavrin-shortcut-info FILE.lnk

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(size_t(size) - 1);
    return bytes;
}

int fail(const char *what, HRESULT result)
{
    std::fprintf(stderr, "%s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: tavrin-shortcut-info FILE.lnk\n");
        return 2;
    }
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result))
        return fail("CoInitializeEx", result);
    IShellLinkW *link = nullptr;
    result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void **>(&link));
    if (FAILED(result))
        return fail("CoCreateInstance(ShellLink)", result);
    IPersistFile *file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (FAILED(result))
        return fail("QueryInterface(IPersistFile)", result);
    result = file->Load(argv[1], STGM_READ);
    if (FAILED(result))
        return fail("Loading the shortcut", result);

    wchar_t text[INFOTIPSIZE] = {};
    int iconIndex = 0;
    if (FAILED(result = link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
        return fail("GetPath", result);
    std::printf("target=%s\n", utf8(text).c_str());
    text[0] = 0;
    if (FAILED(result = link->GetArguments(text, INFOTIPSIZE)))
        return fail("GetArguments", result);
    std::printf("arguments=%s\n", utf8(text).c_str());
    text[0] = 0;
    if (FAILED(result = link->GetWorkingDirectory(text, MAX_PATH)))
        return fail("GetWorkingDirectory", result);
    std::printf("working folder=%s\n", utf8(text).c_str());
    text[0] = 0;
    if (FAILED(result = link->GetIconLocation(text, MAX_PATH, &iconIndex)))
        return fail("GetIconLocation", result);
    std::printf("icon=%s\nicon index=%d\n", utf8(text).c_str(), iconIndex);
    std::fflush(stdout);

    file->Release();
    link->Release();
    CoUninitialize();
    LocalFree(argv);
    return 0;
}
