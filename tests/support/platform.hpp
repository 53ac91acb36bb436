#pragma once

// What tests need of the system they run on, the same way on Linux and on Windows.

#include <string>

#if defined(_WIN32)
#include <cstdlib>
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace test_support {

// This process's id, for names that no other test process uses.
inline std::string process_id() {
#if defined(_WIN32)
    return std::to_string(::GetCurrentProcessId());
#else
    return std::to_string(::getpid());
#endif
}

// Sets a variable of this process's environment, as the C runtime sees it.
inline void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    (void)::_putenv_s(name, value);
#else
    (void)::setenv(name, value, 1);
#endif
}

inline void unset_environment(const char* name) {
#if defined(_WIN32)
    // The C runtime of Windows removes a variable that is set to nothing.
    (void)::_putenv_s(name, "");
#else
    (void)::unsetenv(name);
#endif
}

// Whether this is a Windows program running under Wine, which differs from Windows in the ways
// that the tests name where they meet them.
inline bool running_under_wine() {
#if defined(_WIN32)
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace test_support
