// The answers one request keeps: which calls they answer, the answers of GetAll's properties, and
// the bound on their bytes.
#include "request_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using atspi_bridge::Argument;
using atspi_bridge::int32_argument;
using atspi_bridge::Message;
using atspi_bridge::ObjectRef;
using atspi_bridge::Reply;
using atspi_bridge::RequestReplies;
using atspi_bridge::string_argument;
using atspi_bridge::uint32_argument;

// The string is appended by the address of a pointer to it, as libdbus asks for string types, and
// its bytes are copied into the message, so `text` need not outlive this call.
Message returning(const std::string& text) {
  Message reply(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  const char* bytes = text.c_str();
  dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &bytes, DBUS_TYPE_INVALID);
  return reply;
}

// The pointer libdbus hands out points into the message, so the text is copied into a string
// before returning. An answer without a leading string fails the expectation and gives "", not a
// null dereference.
std::string text_of(const Reply& reply) {
  const char* text = nullptr;
  EXPECT_TRUE(dbus_message_get_args(reply.message.get(), nullptr, DBUS_TYPE_STRING, &text,
                                    DBUS_TYPE_INVALID));
  return text != nullptr ? text : "";
}

// A GetAll answer of string properties, in order.
Message all_of(const std::vector<std::pair<std::string, std::string>>& properties) {
  Message reply(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
  DBusMessageIter iter, entries, entry, variant;
  dbus_message_iter_init_append(reply.get(), &iter);
  // The containers nest as array, dict entry, variant, and an inner one must be closed before its
  // parent is appended to again. The pairs come from a vector, not a map, so a name can occur
  // twice in the answer.
  dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &entries);
  for (const auto& property : properties) {
    // A dict entry takes a null signature, because its types follow from what is appended; the
    // variant below has to name its own, "s".
    dbus_message_iter_open_container(&entries, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* name = property.first.c_str();
    const char* value = property.second.c_str();
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&entries, &entry);
  }
  dbus_message_iter_close_container(&iter, &entries);
  return reply;
}

// Builds the key that a lone Properties.Get of this property would have: the interface first, then
// the property name. Finding an answer of keep_properties under it shows that both ways of reading
// share one key.
std::string get_key(const ObjectRef& object, const char* property) {
  return RequestReplies::key_of(
      object.bus, object.path, DBUS_INTERFACE_PROPERTIES, "Get",
      {string_argument("org.a11y.atspi.Accessible"), string_argument(property)});
}

TEST(RequestReplies, EveryPartOfACallTellsItApart) {
  const std::string key = RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName",
                                                 {int32_argument(2)});
  EXPECT_EQ(key, RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName",
                                        {int32_argument(2)}));
  // Each entry changes one part of the call, except the last, which moves the border between bus
  // and path: ":1.5" with "/a/1" and ":1.5/a" with "/1" both join to ":1.5/a/1". The arguments 2
  // as int32, 2 as uint32 and "2" as a string look alike when printed, so the key has to carry the
  // type as well.
  const std::string others[] = {
      RequestReplies::key_of(":1.6", "/a/1", "org.a11y.atspi.Action", "GetName",
                             {int32_argument(2)}),
      RequestReplies::key_of(":1.5", "/a/12", "org.a11y.atspi.Action", "GetName",
                             {int32_argument(2)}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Text", "GetName", {int32_argument(2)}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "DoAction",
                             {int32_argument(2)}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName",
                             {int32_argument(3)}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName",
                             {uint32_argument(2)}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName",
                             {string_argument("2")}),
      RequestReplies::key_of(":1.5", "/a/1", "org.a11y.atspi.Action", "GetName", {}),
      // Parts that run into each other do not make the same key.
      RequestReplies::key_of(":1.5/a", "/1", "org.a11y.atspi.Action", "GetName",
                             {int32_argument(2)}),
  };
  for (const std::string& other : others) EXPECT_NE(key, other);
}

TEST(RequestReplies, AnAnswerIsFoundAsItCameTheFirstOneKept) {
  RequestReplies replies;
  Reply found;
  EXPECT_FALSE(replies.find("call", &found));
  replies.keep("call", returning("first").get());
  // The second keep under the same key must change nothing: the text read below is still "first".
  replies.keep("call", returning("second").get());
  ASSERT_TRUE(replies.find("call", &found));
  EXPECT_EQ(found.error, kAXErrorSuccess);
  EXPECT_EQ(text_of(found), "first");
  EXPECT_TRUE(found.property.empty());

  Message call(
      dbus_message_new_method_call(":1.5", "/a/1", "org.a11y.atspi.Accessible", "GetRole"));
  // An error reply takes its reply serial from the call it answers, and libdbus refuses 0, which
  // is what a message that was never sent has. Any other number would do.
  dbus_message_set_serial(call.get(), 7);
  Message error(dbus_message_new_error(call.get(), DBUS_ERROR_UNKNOWN_OBJECT, "gone"));
  // Errors are kept like other answers: find still returns true, and the failure shows in `error`,
  // where the unknown object has become kAXErrorInvalidUIElement.
  replies.keep("gone", error.get());
  ASSERT_TRUE(replies.find("gone", &found));
  EXPECT_EQ(found.error, kAXErrorInvalidUIElement);

  replies.clear();
  EXPECT_FALSE(replies.find("call", &found));
}

TEST(RequestReplies, EachPropertyOfAGetAllAnswerIsTheAnswerOfItsOwnRead) {
  const ObjectRef object{":1.5", "/a/1"};
  RequestReplies replies;
  // The three entries cover a plain value, an empty one, which still counts as an answer, and a
  // repeated name, of which the first must win.
  replies.keep_properties(
      object, "org.a11y.atspi.Accessible",
      all_of({{"Name", "One"}, {"Description", ""}, {"Name", "Not this one"}}).get());
  Reply found;
  ASSERT_TRUE(replies.find(get_key(object, "Name"), &found));
  EXPECT_EQ(found.property, "Name");  // read from the first entry so named
  EXPECT_TRUE(replies.find(get_key(object, "Description"), &found));
  EXPECT_FALSE(replies.find(get_key(object, "AccessibleId"), &found)) << "not in the answer";
  // The same property of another object on the same bus name must miss, since the path is part of
  // the key.
  EXPECT_FALSE(replies.find(get_key(ObjectRef{":1.5", "/a/2"}, "Name"), &found));

  // A reply whose body is a string where the dictionary should be must be passed over, leaving
  // nothing to find.
  RequestReplies none;
  none.keep_properties(object, "org.a11y.atspi.Accessible", returning("no dictionary").get());
  EXPECT_FALSE(none.find(get_key(object, "Name"), &found));
}

TEST(RequestReplies, AnswersPastTheBoundAreNotKept) {
  RequestReplies replies;
  const std::string megabyte(1u << 20, 'x');
  // The number of bare megabytes in the bound. The loop offers one more than that, "call 0" to
  // "call <fit>", so at least one must be refused whatever the bound is.
  const std::size_t fit = atspi_bridge::kKeptReplyBytes / megabyte.size();
  for (std::size_t i = 0; i <= fit; ++i) {
    replies.keep("call " + std::to_string(i), returning(megabyte).get());
  }
  Reply found;
  // Counts the unbroken run of kept answers from "call 0" on, stopping at the first miss. With a
  // bound of 8 MiB, for example, fit would be 8: seven answers and their overhead go in, the
  // eighth passes the bound, and the count is 7.
  std::size_t kept = 0;
  while (replies.find("call " + std::to_string(kept), &found)) ++kept;
  // Each answer holds a little more than its megabyte.
  EXPECT_EQ(kept, fit - 1);
  EXPECT_FALSE(replies.find("call " + std::to_string(fit), &found));
  // A refused answer does not close the store: the room left by the last megabyte that did not fit
  // still takes a small one.
  replies.keep("small", returning("small").get());
  EXPECT_TRUE(replies.find("small", &found)) << "what still fits is kept";
  // Clearing must reset the count of bytes along with the entries; otherwise the next megabyte
  // would be refused although the store is empty.
  replies.clear();
  replies.keep("call again", returning(megabyte).get());
  EXPECT_TRUE(replies.find("call again", &found)) << "a new request has the whole bound";
}

}  // namespace
