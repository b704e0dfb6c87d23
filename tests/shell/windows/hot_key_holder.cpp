// Another program holding a hot key: hot_key_holder VK MODIFIERS READY_FILE RELEASE_FILE
// registers the combination, writes READY_FILE ("ok" or the error code) and keeps it
// until RELEASE_FILE exists (at most 60 s).
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const UINT vk = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 0));
    const UINT modifiers = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0));
    const bool registered = RegisterHotKey(nullptr, 1, modifiers, vk);
    const DWORD error = registered ? 0 : GetLastError();
    std::ofstream(argv[3]) << (registered ? std::string("ok") : std::to_string(error));
    for (int i = 0; i < 600 && GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        Sleep(100);
    }
    return registered ? 0 : 1;
}
