#pragma once
// COM initialisation of a thread. Nothing here uses COM objects, so the apartment is
// only counted; initialisation always succeeds.

#include <cstdint>

namespace plat {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;  // already initialised on this thread
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

HRESULT CoInitialize(void* reserved);
void CoUninitialize();

}  // namespace plat
