// Shared by macsim's own tests: a small desktop and a holder for the strings the tests make.
#ifndef MACSIM_SRC_TEST_SUPPORT_H
#define MACSIM_SRC_TEST_SUPPORT_H

#include <cstring>
#include <string>

#include "macsim/macsim.h"
#include "macsim/testing.h"

namespace macsim_test {

// pid 100 with window 5 ("win"); "label" is listed twice among win's children.
inline const char* const small_desktop = R"json({
  "applications": [{"pid": 100, "windows": [
    {"id": "win", "window": 5,
     "attributes": {"AXRole": "AXWindow", "AXTitle": "Main",
                    "AXPosition": {"point": [-1200, -30]}, "AXSize": {"size": [800, "inf"]}},
     "actions": ["AXRaise"],
     "children": [
       {"id": "button", "window": 5,
        "attributes": {"AXRole": "AXButton", "AXTitle": "OK", "AXEnabled": true,
                       "AXWindow": {"ref": "win"}, "AXVisibleCharacterRange": {"range": [2, 7]}},
        "actions": ["AXPress", "AXShowMenu"],
        "on_press": [{"target": "label", "attributes": {"AXValue": "pressed"}}]},
       {"id": "field", "pid": 101,
        "attributes": {"AXRole": "AXTextField", "AXValue": "a\u0000b😀", "AXDescription": null,
                       "AXNumberOfCharacters": 4, "AXScale": 1.5,
                       "AXMixed": ["x", 3, {"ref": "button"}]},
        "settable": ["AXValue"]},
       {"id": "label", "attributes": {"AXRole": "AXStaticText", "AXValue": "idle"}},
       {"ref": "label"},
       {"id": "broken", "actions": ["AXPress"], "settable": ["AXValue"],
        "errors": {"AXRole": -25204, "settable:AXValue": -25200, "actions": -25211,
                   "perform:AXPress": -25200, "set:AXValue": -25204, "pid": -25202,
                   "window": -25212}}
     ]}]}]
})json";

// A string made for a test and released when the holder goes.
class Str {
 public:
  explicit Str(const std::string& text)
      : ref_(CFStringCreateWithBytes(kCFAllocatorDefault,
                                     reinterpret_cast<const UInt8*>(text.data()),
                                     static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, 0)) {
  }
  ~Str() {
    if (ref_ != nullptr) {
      CFRelease(ref_);
    }
  }
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  CFStringRef get() const { return ref_; }

 private:
  CFStringRef ref_;
};

// The UTF-16 units of a string object.
inline std::u16string units(CFTypeRef string) {
  const CFIndex length = CFStringGetLength(static_cast<CFStringRef>(string));
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  CFStringGetCharacters(static_cast<CFStringRef>(string), CFRangeMake(0, length),
                        reinterpret_cast<UniChar*>(&out[0]));
  return out;
}

// Copies an attribute; the caller releases a non-null result.
inline AXError copy(AXUIElementRef element, const char* name, CFTypeRef* value) {
  Str attribute(name);
  return AXUIElementCopyAttributeValue(element, attribute.get(), value);
}

}  // namespace macsim_test

#endif  // MACSIM_SRC_TEST_SUPPORT_H
