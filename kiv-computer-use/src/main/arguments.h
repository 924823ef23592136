// The command line of kiv-computer-use: "--stdio --pid <pid> --window <window-id>", nothing else.
#ifndef KIV_MAIN_ARGUMENTS_H
#define KIV_MAIN_ARGUMENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::program {

struct Arguments {
  std::int32_t pid;
  std::uint32_t window;
};

// Checks the arguments after the program name. Gives the process id (1 to 2147483647) and the
// window id (1 to 4294967295), or nothing for any deviation; no reason is given.
std::optional<Arguments> arguments(const std::vector<std::string>& args);

}  // namespace kiv::program

#endif  // KIV_MAIN_ARGUMENTS_H
