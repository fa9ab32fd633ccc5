#pragma once
#include <span>
#include <string_view>

namespace uninstaller {

enum class ResourceKind { Bitmap, RawData };

// The program's built-in resources (generated at build time): bitmaps "un_1", "un_2",
// "cl_1", "cl_2"; raw data "#100" (JPEG), "#811", "#710" and "#812" (WAV). Empty when not
// found.
std::span<const unsigned char> FindResource(ResourceKind kind, std::string_view name);

} // namespace uninstaller
