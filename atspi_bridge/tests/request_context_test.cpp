// What one request may spend, and what it learns, and that nothing of it outlives the request.
#include <gtest/gtest.h>

#include "request_context.h"

namespace {

using atspi_bridge::ObjectRef;
using atspi_bridge::RequestContext;

TEST(RequestContext, ARequestsCallsAreBoundedAndItsEndForgetsThem) {
  RequestContext& request = RequestContext::current();
  request.begin();
  for (long call = 0; call < atspi_bridge::kRequestCallLimit; ++call) {
    ASSERT_TRUE(request.admit_call()) << call;
  }
  EXPECT_FALSE(request.spent());
  EXPECT_FALSE(request.admit_call());
  EXPECT_TRUE(request.spent());
  EXPECT_FALSE(request.admit_call());  // spent stays spent
  EXPECT_TRUE(request.has_time());
  request.end();
  // Outside a request nothing is counted; a new request starts afresh.
  EXPECT_TRUE(request.admit_call());
  EXPECT_FALSE(request.spent());
  request.begin();
  EXPECT_TRUE(request.admit_call());
  request.end();
}

// Typing a text may take longer than a read may; the longer limit lasts to the request's end,
// for the read-back after the change, and no further.
TEST(RequestContext, AChangeGivesItsRequestTheLongerTimeLimit) {
  RequestContext& request = RequestContext::current();
  request.begin();
  EXPECT_EQ(request.time_limit(), atspi_bridge::kRequestTimeLimit);
  request.set_changing(true);
  EXPECT_EQ(request.time_limit(), atspi_bridge::kChangingRequestTimeLimit);
  request.set_changing(false);
  EXPECT_EQ(request.time_limit(), atspi_bridge::kChangingRequestTimeLimit);
  request.end();
  request.begin();
  EXPECT_EQ(request.time_limit(), atspi_bridge::kRequestTimeLimit);
  request.end();
}

TEST(RequestContext, FactsAreKeptWithinARequestOnly) {
  RequestContext& request = RequestContext::current();
  const ObjectRef button{":1.5", "/org/a11y/atspi/accessible/7"};
  const ObjectRef window{":1.5", "/org/a11y/atspi/accessible/1"};
  const ObjectRef other{":1.6", "/org/a11y/atspi/accessible/7"};
  request.begin();
  request.learn_parent(button, window);
  request.learn_window(button, window);
  request.learn_window(other, std::nullopt);
  ASSERT_NE(request.known_parent(button), nullptr);
  EXPECT_EQ(*request.known_parent(button), window);
  EXPECT_EQ(request.known_parent(other), nullptr);  // the same path of another application
  ASSERT_NE(request.known_window(other), nullptr);
  EXPECT_EQ(*request.known_window(other), std::nullopt);  // known to lie in no window
  request.end();
  EXPECT_EQ(request.known_parent(button), nullptr);
  EXPECT_EQ(request.known_window(button), nullptr);
  // Outside a request nothing is learned.
  request.learn_parent(button, window);
  EXPECT_EQ(request.known_parent(button), nullptr);
}

}  // namespace
