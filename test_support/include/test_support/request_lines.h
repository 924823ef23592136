// Request lines as a host writes them (without the line feed), for the tests and tools.
#ifndef KIV_TEST_SUPPORT_REQUEST_LINES_H
#define KIV_TEST_SUPPORT_REQUEST_LINES_H

#include <string>

namespace kiv::test_support {

std::string snapshot_line(const std::string& id);
std::string inspect_line(const std::string& id, const std::string& handle);
std::string press_line(const std::string& id, const std::string& handle);
std::string set_line(const std::string& id, const std::string& handle, const std::string& attribute,
                     const std::string& text);
std::string human_input_line(const std::string& id);
std::string close_line(const std::string& id);

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_REQUEST_LINES_H
