// A GoogleTest fixture for code that retains and releases stand-in objects: it loads a desktop and
// from then on tells how many retains the code under test holds beyond those outstanding before
// (the stand-in's constants, and whatever earlier tests of the process left).
#ifndef KIV_TEST_SUPPORT_RETAIN_BASELINE_H
#define KIV_TEST_SUPPORT_RETAIN_BASELINE_H

#include <gtest/gtest.h>
#include <macsim/testing.h>

#include <string>

namespace kiv::test_support {

class RetainBaselineTest : public ::testing::Test {
 protected:
  // Loads `desktop_json` (the desktop file's format) and takes the baseline.
  void load_desktop(const std::string& desktop_json) {
    macsim::load_desktop_or_die(desktop_json);
    baseline_ = macsim::outstanding();
  }
  // Retains held now beyond the baseline.
  long held() const { return macsim::outstanding() - baseline_; }

 private:
  long baseline_ = 0;
};

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_RETAIN_BASELINE_H
