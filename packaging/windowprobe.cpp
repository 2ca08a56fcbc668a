// Reads, and presses, what a window of another program shows: the package test walks the
// installer's pages with it. Prints one line per visible control of the top-level window titled
// TITLE: its identifier, its class, "checked" or "unchecked" for a check box (else "-"), and its
// text, in UTF-8. Given a control's identifier, it presses that button afterwards.
// With no TITLE, it lists the titles of the visible top-level windows instead.
// Usage: tavrin-window-probe [TITLE [BUTTON-ID]]
// Exit status: 0, 2 wrong use, 3 no such window, 4 no such button or it is disabled.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace {

void printUtf8(const wchar_t *text)
{
    char bytes[4096];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, int(sizeof bytes), nullptr, nullptr);
    std::fputs(size > 0 ? bytes : "", stdout);
}

BOOL CALLBACK printControl(HWND control, LPARAM)
{
    if (!IsWindowVisible(control))
        return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    // WM_GETTEXT, which the system carries between processes: GetWindowText reads only the
    // caption of another program's control, never the text of its edit boxes.
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &copied);
    const char *state = "-";
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if (_wcsicmp(className, L"Button") == 0 &&
        ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_CHECKBOX))
        state = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked";
    std::printf("%d\t", GetDlgCtrlID(control));
    printUtf8(className);
    std::printf("\t%s\t", state);
    printUtf8(text);
    std::printf("\n");
    return TRUE;
}

BOOL CALLBACK printTitle(HWND window, LPARAM)
{
    wchar_t title[512] = {};
    if (IsWindowVisible(window) && GetWindowTextW(window, title, 512) > 0) {
        printUtf8(title);
        std::printf("\n");
    }
    return TRUE;
}

struct Find
{
    const wchar_t *title;
    HWND found;
};

BOOL CALLBACK findWindow(HWND window, LPARAM data)
{
    auto *find = reinterpret_cast<Find *>(data);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    if (IsWindowVisible(window) &&
        std::wcsncmp(title, find->title, std::wcslen(find->title)) == 0) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

struct Search
{
    int id;
    HWND found;
};

BOOL CALLBACK findButton(HWND control, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (GetDlgCtrlID(control) == search->id && IsWindowVisible(control) &&
        IsWindowEnabled(control)) {
        search->found = control;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc > 3) {
        std::fprintf(stderr, "usage: tavrin-window-probe [TITLE [BUTTON-ID]]\n");
        return 2;
    }
    if (argc == 1) {
        EnumWindows(printTitle, 0);
        return 0;
    }
    Find find{argv[1], nullptr};
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&find));
    const HWND window = find.found;
    if (!window)
        return 3;
    EnumChildWindows(window, printControl, 0);
    std::fflush(stdout);
    if (argc == 3) {
        Search search{_wtoi(argv[2]), nullptr};
        EnumChildWindows(window, findButton, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            return 4;
        // Posted, not sent: the page that follows may run for a while before it answers.
        PostMessageW(search.found, BM_CLICK, 0, 0);
    }
    LocalFree(argv);
    return 0;
}
