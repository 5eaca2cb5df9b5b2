// The three entry points the host calls, under their plain C names.
#pragma once

#include <cstdint>

#include "uCSType.h"

// 32-bit x86 hosts call with stdcall: arguments pushed right to left and
// removed by the entry point. Elsewhere the platform has one convention.
#if defined(__i386__)
#define QELT_STDCALL __attribute__((stdcall))
#else
#define QELT_STDCALL
#endif

#define QELT_EXPORT __attribute__((visibility("default")))

extern "C" {

// The name text "Qelt,5", zero-terminated UTF-16; the same address each call.
QELT_EXPORT const char16_t* QELT_STDCALL PluginNameKQ4() noexcept;

// Writes the registration data through the six pointers, in order; returns 0.
QELT_EXPORT std::uint32_t QELT_STDCALL
PluginRgstKQ4(const char16_t** Text1, const char16_t** Text2, const char16_t** Text3,
              const char16_t** GroupText, std::int32_t* Value, double* DateTime) noexcept;

// One generation: reads the settings file FileRef names and writes the
// header and grid into Buffer.
QELT_EXPORT void QELT_STDCALL PluginExecKQ4(const TSettingsFileRef* FileRef,
                                            TGridBuffer* Buffer) noexcept;

}  // extern "C"

// Function pointer types a host uses after looking the entry points up.
using PluginNameKQ4Fn = const char16_t*(QELT_STDCALL*)();
using PluginRgstKQ4Fn = std::uint32_t(QELT_STDCALL*)(const char16_t**, const char16_t**,
                                                     const char16_t**, const char16_t**,
                                                     std::int32_t*, double*);
using PluginExecKQ4Fn = void(QELT_STDCALL*)(const TSettingsFileRef*, TGridBuffer*);
