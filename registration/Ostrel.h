#pragma once
// The self-registration exports of the plug-in adapter library, called by the system's COM
// registration tool. The classes root lives in the program's registry store (platform/profile).
#include <cstdint>

extern "C" {
int32_t DllRegisterServer();
int32_t DllUnregisterServer();
}
