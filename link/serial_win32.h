#pragma once
// Win32 pieces of the transport that the tests reach without a real port.

#include <string>

namespace qmd {

// The one place where a failed open's GetLastError() becomes a transport code:
// a port held elsewhere (access denied, sharing violation) gives -7, anything
// else -4.
int TransportCodeOfOpenError(unsigned long error);

// The device name CreateFileW takes for a port given by the user: "COM5" and
// "com12" become "\\.\COM5" and "\\.\COM12"; anything else is used as given.
std::wstring Win32DeviceName(const std::string& path);

}  // namespace qmd
