// Hybrid-graphics drivers look for these two exported values in the executable and, when
// they are 1, run the process on the high-performance GPU.
#include <cstdint>

extern "C" {
__declspec(dllexport) extern const std::uint32_t NvOptimusEnablement;
__declspec(dllexport) extern const std::uint32_t AmdPowerXpressRequestHighPerformance;
const std::uint32_t NvOptimusEnablement = 1;
const std::uint32_t AmdPowerXpressRequestHighPerformance = 1;
}
