#pragma once
// The product's own name and version, as the programs show and log them and the build tool
// reports it.
namespace format {
inline constexpr const char* PRODUCT_NAME = "Vantoril";
inline constexpr const char* PRODUCT_VERSION = "1.1.0";
}  // namespace format
