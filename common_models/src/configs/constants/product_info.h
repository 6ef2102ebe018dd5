#pragma once

// What the executable carries as its product information; also the names under which the
// platform keeps this application's folders and settings.
namespace tavlin::product {

inline constexpr const char* companyName = "com.zu.rk";
inline constexpr const char* productName = "tavlin_server_home_gui_tester";
inline constexpr const char* version = "0.1.0";
inline constexpr const char* windowTitle = "Tavlin Home";

} // namespace tavlin::product
