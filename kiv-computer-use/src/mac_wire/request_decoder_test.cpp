/*
 * Checks decode_request from the outside, with one table of lines that it must accept and one of
 * lines that it must refuse. For accepted lines, describe flattens the decoded Request into a
 * short text, so that the object, array and numeric spellings of one request can be held against
 * the same expectation. For refused lines the exact DecodeRefusal is compared, which also fixes
 * the order in which the decoder makes its checks. The tables hold lines without their line feed,
 * and the loops add it before the call. A last test looks at the decoded fields directly, where
 * escapes and raw bytes matter.
 */
#include "request_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv::mac_wire {
namespace {

// One line per decoded request, e.g. "perform r3 <handle> set_string AXValue hello".
std::string describe(const Request& request) {
  // std::get_if gives null when the variant holds another type, so the chain falls through to the
  // alternative that is present.
  if (const HumanInput* r = std::get_if<HumanInput>(&request)) return "human_input " + r->request;
  if (const Snapshot* r = std::get_if<Snapshot>(&request)) return "snapshot " + r->request;
  if (const Close* r = std::get_if<Close>(&request)) return "close " + r->request;
  if (const Inspect* r = std::get_if<Inspect>(&request)) {
    // The parts are joined by single spaces without quoting, so a request id "r 1" with the handle
    // "?" reads "inspect r 1 ?".
    return "inspect " + r->request + " " + r->handle;
  }
  // The other four alternatives of Request are ruled out above, so this pointer is not null. A new
  // alternative needs a branch of its own before this line, or the next one would dereference
  // null.
  const Perform* r = std::get_if<Perform>(&request);
  std::string text = "perform " + r->request + " " + r->handle;
  // Press carries no data and has a single accepted name, so the text can be fixed here.
  if (std::get_if<Action>(&r->operation)) return text + " action AXPress";
  const SetString* set = std::get_if<SetString>(&r->operation);
  // An empty text leaves a trailing space, which the expected string has to include, as in
  // "set_string AXSelectedText ".
  return text + " set_string " + string_attribute_name(set->attribute) + " " + set->text;
}

// The decoder checks only that a handle is a string, so its form has no effect on the result; the
// tables also use "h" and "?".
constexpr char kHandle[] = "0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b";

struct AcceptedCase {
  std::string line;
  // The text that describe gives for the decoded request.
  std::string decoded;
};

TEST(RequestDecoderTest, AcceptsTheObjectFormsAndEveryAlternativeForm) {
  // A std::string, because the table joins it to raw literals with +, which two plain literals do
  // not allow.
  const std::string h = kHandle;
  // This prefix leaves the request object open after the "operation" key. Each case that uses it
  // supplies the operation and then the closing brace, which explains the extra } at the end of
  // those literals.
  const std::string perform =
      R"({"op":"perform","request":"r3","handle":")" + h + R"(","operation":)";
  // Take ["perform","r3","h",[1,"AXValue","a"]]: the name selects a kind with three fields, so the
  // array must have four elements. The inner 1 is the alias of set_string, which has two fields,
  // so three elements are required there. The result reads "perform r3 h set_string AXValue a". In
  // the object forms the tag may come last, because the decoder looks for it in a first pass and
  // assigns the fields in a second.
  const AcceptedCase cases[] = {
      // Object forms, keys in any order.
      {R"({"op":"snapshot","request":"r1"})", "snapshot r1"},
      {R"({"request":"r2","op":"inspect","handle":")" + h + R"("})", "inspect r2 " + h},
      {perform + R"({"kind":"set_string","attribute":"AXValue","text":"hello"}})",
       "perform r3 " + h + " set_string AXValue hello"},
      {perform + R"({"kind":"action","action":"AXPress"}})", "perform r3 " + h + " action AXPress"},
      {R"({"op":"close","request":"bye"})", "close bye"},
      {R"({"op":"human_input","request":"h1"})", "human_input h1"},
      {R"({"handle":")" + h +
           R"(","operation":{"text":"","attribute":"AXSelectedText",)"
           R"("kind":"set_string"},"request":"r5","op":"perform"})",
       "perform r5 " + h + " set_string AXSelectedText "},
      // White space around the value and escapes in keys and values.
      {"{\"op\":\"snapshot\",\"request\":\"r1\"}   ", "snapshot r1"},
      {"{\"op\":\"snapshot\",\"request\":\"r1\"}\r", "snapshot r1"},
      {" \t{ \"op\" : \"snapshot\" , \"request\" : \"r1\" } ", "snapshot r1"},
      {R"({"\u006fp":"sn\u0061pshot","request":"\u0061b"})", "snapshot ab"},
      // Any text is accepted as request id, handle and text here.
      {R"({"op":"snapshot","request":""})", "snapshot "},
      {R"({"op":"inspect","request":"r 1","handle":"?"})", "inspect r 1 ?"},
      // Array forms.
      {R"(["snapshot","r1"])", "snapshot r1"},
      {R"(["close","c1"])", "close c1"},
      {R"(["human_input","h1"])", "human_input h1"},
      {R"(["inspect","r2",")" + h + R"("])", "inspect r2 " + h},
      {R"(["perform","r3","h",["action","AXPress"]])", "perform r3 h action AXPress"},
      {R"(["perform","r3","h",["set_string","AXValue","hello"]])",
       "perform r3 h set_string AXValue hello"},
      {R"(["perform","r3","h",{"kind":"action","action":"AXPress"}])",
       "perform r3 h action AXPress"},
      {perform + R"(["set_string","AXSelectedText","x"]})",
       "perform r3 " + h + " set_string AXSelectedText x"},
      // Numeric kinds.
      {perform + R"({"kind":1,"attribute":"AXValue","text":"a"}})",
       "perform r3 " + h + " set_string AXValue a"},
      {perform + R"({"kind":0,"action":"AXPress"}})", "perform r3 " + h + " action AXPress"},
      {R"(["perform","r3","h",[0,"AXPress"]])", "perform r3 h action AXPress"},
      {R"(["perform","r3","h",[1,"AXValue","a"]])", "perform r3 h set_string AXValue a"},
      // Press and attribute as single-key objects.
      {perform + R"({"kind":"action","action":{"AXPress":null}}})",
       "perform r3 " + h + " action AXPress"},
      {perform + R"({"kind":"action","action":{"AXPress":{}}}})",
       "perform r3 " + h + " action AXPress"},
      {perform + R"({"kind":"set_string","attribute":{"AXValue":{}},"text":"t"}})",
       "perform r3 " + h + " set_string AXValue t"},
      {perform + R"({"kind":"set_string","attribute":{"AXSelectedText":null},"text":"t"}})",
       "perform r3 " + h + " set_string AXSelectedText t"},
      {R"(["perform","r3","h",["action",{"AXPress":null}]])", "perform r3 h action AXPress"},
  };
  for (const AcceptedCase& c : cases) {
    // decode_request takes the whole line with its final line feed, so the case that ends in a
    // carriage return is decoded with "\r\n" at its end.
    const DecodeResult result = decode_request(c.line + "\n");
    // This has to be an ASSERT, because the next line dereferences the optional. The first refused
    // line therefore ends the test, and its text is printed to identify it.
    ASSERT_TRUE(result.request) << c.line;
    EXPECT_EQ(describe(*result.request), c.decoded) << c.line;
  }
}

// Pairs a line with the first rule it breaks in the decoder's order of checks: JSON, then shape,
// tag and keys, then the fields from the request id to the operation.
struct RefusedCase {
  std::string line;
  DecodeRefusal refusal;
};

TEST(RequestDecoderTest, RefusesEveryLineThatBreaksARule) {
  // As in the accepted cases, the object is left open after the "operation" key, and each case
  // closes it.
  const std::string perform = R"({"op":"perform","request":"r3","handle":"h","operation":)";
  // Near-identical lines can be refused for different reasons. A repeated "op" or "kind" is kKind,
  // as the tag is looked up first, while a repeated field is kKeys. A second "operation" is found
  // while the outer keys are matched, before either operation is decoded. Numbers name operations
  // but not requests, so "op":1 is kKind, and so are -0, 0.0 and 1e0 as "kind", since the reader
  // makes them floats. A number as "text" is kFieldType, but as "action" it is kEnumeration,
  // because names are matched by a separate function that reports no type error.
  const RefusedCase cases[] = {
      // Not exactly one strict JSON value.
      {"", DecodeRefusal::kJson},
      {"   ", DecodeRefusal::kJson},
      {R"({"op":"snapshot","request":"r1"}{})", DecodeRefusal::kJson},
      {R"({"op":"snapshot","request":"r1"},)", DecodeRefusal::kJson},
      {R"({"op":"snapshot","request":"r1",})", DecodeRefusal::kJson},
      {R"({op:"snapshot","request":"r1"})", DecodeRefusal::kJson},
      {R"({'op':'snapshot','request':'r1'})", DecodeRefusal::kJson},
      {R"({"op":"snapshot","request":"r1"} // c)", DecodeRefusal::kJson},
      {"{\"op\":\"snapshot\",\"request\":\"\xC3\"}", DecodeRefusal::kJson},
      {R"({"op":"snapshot","request":"\ud800"})", DecodeRefusal::kJson},
      // Not an object or an array.
      {R"("snapshot")", DecodeRefusal::kShape},
      {"1", DecodeRefusal::kShape},
      {"true", DecodeRefusal::kShape},
      {"null", DecodeRefusal::kShape},
      {"[]", DecodeRefusal::kShape},
      {perform + "\"action\"}", DecodeRefusal::kShape},
      {perform + "[]}", DecodeRefusal::kShape},
      // "op".
      {R"({"request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":"Snapshot","request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":"snapshot","op":"snapshot","request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":1,"request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":0,"request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":null,"request":"r1"})", DecodeRefusal::kKind},
      {R"({"op":"exit","request":"r1"})", DecodeRefusal::kKind},
      {R"([1,"r1"])", DecodeRefusal::kKind},
      {R"(["Close","c1"])", DecodeRefusal::kKind},
      // Keys of the kind.
      {R"({"op":"snapshot","request":"r1","extra":1})", DecodeRefusal::kKeys},
      {R"({"op":"snapshot","request":"r1","request":"r2"})", DecodeRefusal::kKeys},
      {R"({"op":"snapshot"})", DecodeRefusal::kKeys},
      {R"({"op":"snapshot","request":"r1","handle":"h"})", DecodeRefusal::kKeys},
      {R"({"op":"inspect","request":"r1"})", DecodeRefusal::kKeys},
      {R"({"op":"perform","request":"r1","handle":"h"})", DecodeRefusal::kKeys},
      {R"({"op":"snapshot","Request":"r1"})", DecodeRefusal::kKeys},
      {R"(["close"])", DecodeRefusal::kKeys},
      {R"(["close","c1","x"])", DecodeRefusal::kKeys},
      {R"(["inspect","r2"])", DecodeRefusal::kKeys},
      {R"(["perform","r3","h"])", DecodeRefusal::kKeys},
      // Field types.
      {R"({"op":"snapshot","request":1})", DecodeRefusal::kFieldType},
      {R"({"op":"snapshot","request":null})", DecodeRefusal::kFieldType},
      {R"({"op":"inspect","request":"r1","handle":["h"]})", DecodeRefusal::kFieldType},
      {R"(["snapshot",["r1"]])", DecodeRefusal::kFieldType},
      {perform + R"({"kind":"set_string","attribute":"AXValue","text":1}})",
       DecodeRefusal::kFieldType},
      // Operations.
      {perform + R"({"action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":"Action","action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":"action","kind":"action","action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":2,"attribute":"AXValue","text":"a"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":-1,"action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":-0,"action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":0.0,"action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":1e0,"attribute":"AXValue","text":"a"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":1.0,"attribute":"AXValue","text":"a"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":true,"action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"({"kind":"0","action":"AXPress"}})", DecodeRefusal::kKind},
      {perform + R"(["Action","AXPress"]})", DecodeRefusal::kKind},
      {perform + R"({"kind":"action","action":"AXPress","text":"a"}})", DecodeRefusal::kKeys},
      {perform + R"({"kind":"action"}})", DecodeRefusal::kKeys},
      {perform + R"({"kind":"set_string","attribute":"AXValue"}})", DecodeRefusal::kKeys},
      {perform + R"({"kind":"action","action":"AXPress","action":"AXPress"}})",
       DecodeRefusal::kKeys},
      {perform + R"({"kind":"set_string","attribute":"AXValue","text":"a","text":"b"}})",
       DecodeRefusal::kKeys},
      {perform + R"({"kind":"action","action":"AXPress"},"operation":["action","AXPress"]})",
       DecodeRefusal::kKeys},
      {perform + R"(["action"]})", DecodeRefusal::kKeys},
      {perform + R"(["action","AXPress","x"]})", DecodeRefusal::kKeys},
      {perform + R"(["set_string","AXValue"]})", DecodeRefusal::kKeys},
      // Press and string attribute.
      {perform + R"({"kind":"action","action":"axpress"}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":"AXValue"}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":0}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":null}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":{}}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":{"AXPress":null,"AXPress":null}}})",
       DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":{"AXPress":1}}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":{"AXPress":[]}}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":{"AXPress":{"a":null}}}})",
       DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"action","action":["AXPress"]}})", DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"set_string","attribute":"AXTitle","text":"a"}})",
       DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"set_string","attribute":"axvalue","text":"a"}})",
       DecodeRefusal::kEnumeration},
      {perform + R"({"kind":"set_string","attribute":{"AXPress":null},"text":"a"}})",
       DecodeRefusal::kEnumeration},
  };
  // Nothing is dereferenced in this loop, so EXPECT is enough and one failing case does not hide
  // those after it.
  for (const RefusedCase& c : cases) {
    const DecodeResult result = decode_request(c.line + "\n");
    EXPECT_FALSE(result.request) << c.line;
    // Compared as well as the missing request, because a line refused for another reason would
    // show that the checks had changed their order or meaning.
    EXPECT_EQ(result.refusal, c.refusal) << c.line;
  }
}

TEST(RequestDecoderTest, TextsAreOwnedCopiesWithEscapesResolved) {
  // Inside the raw literals a backslash stays a backslash, so the JSON reader, not the C++
  // compiler, resolves these escapes. The closing "\n" is an ordinary literal and adds the real
  // line feed.
  const DecodeResult result = decode_request(
      R"({"op":"perform","request":"\u0072\u0039","handle":"h\"1",)"
      R"("operation":{"kind":"set_string","attribute":"AXValue","text":"a\nb\u00e9\ud83d\ude00"}})"
      "\n");
  // The parsed JSON value is local to decode_request and gone by now. Its texts were moved into
  // the Request, so they can be read here for as long as result lives.
  ASSERT_TRUE(result.request);
  const Perform* perform = std::get_if<Perform>(&*result.request);
  // The pointer is null if another kind was decoded, so the test has to stop here rather than
  // dereference it.
  ASSERT_NE(perform, nullptr);
  EXPECT_EQ(perform->request, "r9");
  EXPECT_EQ(perform->handle, "h\"1");
  const SetString* set = std::get_if<SetString>(&perform->operation);
  ASSERT_NE(set, nullptr);
  // The decoder casts the index of the matched name to StringAttribute, so the enumerators and
  // kStringAttributeNames must keep the same order.
  EXPECT_EQ(set->attribute, StringAttribute::kValue);
  EXPECT_EQ(set->text, "a\nb\xC3\xA9\xF0\x9F\x98\x80");
  // request_id returns a reference into the Request, so result must outlive its use.
  EXPECT_EQ(request_id(*result.request), "r9");
}

}  // namespace
}  // namespace kiv::mac_wire
