// Core Foundation entry points: retain and release, type identifiers, equality, strings, arrays,
// booleans and numbers.
#include <cmath>
#include <cstring>
#include <string>

#include "macsim/cf/call.h"
#include "macsim/cf/object.h"
#include "macsim/cf/utf.h"
#include "macsim/macsim.h"

using macsim::cf::Call;
using macsim::cf::checked;
using macsim::cf::die;
using macsim::cf::Kind;
using macsim::cf::Object;

namespace {

// Adds a kind test to checked. The test must come before a caller touches payload: numbers and
// booleans have none, so reading text or items from one would dereference null. Both failures end
// the process, so callers need no error path.
Object* checked_kind(CFTypeRef ref, Kind kind, const char* function, const char* kind_name) {
  Object* object = checked(ref, function);
  if (object->kind != kind) {
    die(function, std::string("of an object that is not ") + kind_name);
  }
  return object;
}

}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef cf) {
  Call call("CFRetain");
  // Only the program's own count goes up. Retains held by arrays are counted apart in
  // internal_retains, which lets outstanding retains of the program be told from those of
  // containers.
  macsim::cf::program_retain(checked(cf, "CFRetain"));
  return cf;
}

void CFRelease(CFTypeRef cf) {
  Call call("CFRelease");
  macsim::cf::program_release(checked(cf, "CFRelease"), "CFRelease");
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  Call call("CFGetRetainCount");
  // Counts the program's retains alone: an object that was released by the program but still sits
  // in an array is live and reports 0.
  return checked(cf, "CFGetRetainCount")->program_retains;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  Call call("CFGetTypeID");
  switch (checked(cf, "CFGetTypeID")->kind) {
    case Kind::string:
      return macsim::cf::string_type_id;
    case Kind::array:
      return macsim::cf::array_type_id;
    case Kind::boolean:
      return macsim::cf::boolean_type_id;
    case Kind::number:
      return macsim::cf::number_type_id;
    case Kind::ax_value:
      return macsim::cf::ax_value_type_id;
    case Kind::element:
      return macsim::cf::element_type_id;
  }
  return 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  Call call("CFEqual");
  // NULL on either side aborts in checked, so objects_equal gets two live objects.
  return macsim::cf::objects_equal(checked(cf1, "CFEqual"), checked(cf2, "CFEqual")) ? 1 : 0;
}

CFTypeID CFStringGetTypeID(void) {
  Call call("CFStringGetTypeID");
  return macsim::cf::string_type_id;
}

CFTypeID CFArrayGetTypeID(void) {
  Call call("CFArrayGetTypeID");
  return macsim::cf::array_type_id;
}

CFTypeID CFBooleanGetTypeID(void) {
  Call call("CFBooleanGetTypeID");
  return macsim::cf::boolean_type_id;
}

CFTypeID CFNumberGetTypeID(void) {
  Call call("CFNumberGetTypeID");
  return macsim::cf::number_type_id;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  (void)alloc;
  Call call("CFStringCreateWithBytes");
  // A NULL pointer is accepted with a length of zero and gives an empty string.
  if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) {
    die("CFStringCreateWithBytes", "with a negative length or NULL bytes");
  }
  if (encoding != kCFStringEncodingUTF8) {
    return nullptr;  // the stand-in knows UTF-8 only
  }
  (void)isExternalRepresentation;
  std::size_t size = static_cast<std::size_t>(numBytes);
  // The platform's UTF-8 decoding drops one leading byte order mark, whether or not the bytes are
  // called an external representation: text that begins with U+FEFF loses it on this path.
  if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    bytes += 3;
    size -= 3;
  }
  std::u16string text;
  // Bytes that fail to decode give NULL rather than an abort, unlike the argument faults above. An
  // empty input skips the decoder, since bytes may be NULL then.
  if (size > 0 && !macsim::cf::utf8_to_utf16(bytes, size, &text)) {
    return nullptr;
  }
  return reinterpret_cast<CFStringRef>(macsim::cf::new_string(std::move(text), true));
}

// The units as they are: no byte order mark is dropped and an unpaired surrogate stays.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars) {
  (void)alloc;
  Call call("CFStringCreateWithCharacters");
  if (numChars < 0 || (chars == nullptr && numChars > 0)) {
    die("CFStringCreateWithCharacters", "with a negative length or NULL characters");
  }
  std::u16string text(chars, chars + numChars);
  return reinterpret_cast<CFStringRef>(macsim::cf::new_string(std::move(text), true));
}

CFIndex CFStringGetLength(CFStringRef theString) {
  Call call("CFStringGetLength");
  // The length is in UTF-16 units, so a character outside the basic plane counts as two.
  return static_cast<CFIndex>(
      checked_kind(theString, Kind::string, "CFStringGetLength", "a string")->payload->text.size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  Call call("CFStringGetCharacters");
  const std::u16string& text =
      checked_kind(theString, Kind::string, "CFStringGetCharacters", "a string")->payload->text;
  const CFIndex size = static_cast<CFIndex>(text.size());
  // The length is compared with what is left after location, since adding location and length
  // could overflow. For a string of 5 units, location 3 with length 3 is refused because 3 > 2,
  // while location 5 with length 0 passes and copies nothing.
  if (range.location < 0 || range.length < 0 || range.location > size ||
      range.length > size - range.location) {
    die("CFStringGetCharacters", "with a range outside the string");
  }
  if (range.length > 0 && buffer == nullptr) {
    die("CFStringGetCharacters", "with a NULL buffer");
  }
  // Writes exactly range.length units and no terminator, so the caller must keep the length.
  for (CFIndex i = 0; i < range.length; ++i) {
    buffer[i] = static_cast<UniChar>(text[static_cast<std::size_t>(range.location + i)]);
  }
}

// Identified by its address: the stand-in's arrays always retain their items and release them as
// they are freed, which is what these callbacks stand for. The stand-in never calls them.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, nullptr, nullptr, nullptr, nullptr};

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
  (void)allocator;
  Call call("CFArrayCreate");
  if (numValues < 0 || (values == nullptr && numValues > 0)) {
    die("CFArrayCreate", "with a negative count or NULL values");
  }
  // Other callbacks (NULL: items not retained) would make an array that the stand-in's
  // bookkeeping does not model.
  if (callBacks != &kCFTypeArrayCallBacks) {
    die("CFArrayCreate", "with callbacks other than kCFTypeArrayCallBacks");
  }
  Object* array = macsim::cf::new_array(true);
  for (CFIndex i = 0; i < numValues; ++i) {
    // Each item is validated before it is stored, and a bad one ends the process, so no partly
    // filled array is ever returned. The caller keeps its own retains: the array adds one internal
    // retain per position, two for an item listed twice.
    macsim::cf::array_retain_append(array, checked(values[i], "CFArrayCreate"));
  }
  return reinterpret_cast<CFArrayRef>(array);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  Call call("CFArrayGetCount");
  return static_cast<CFIndex>(
      checked_kind(theArray, Kind::array, "CFArrayGetCount", "an array")->payload->items.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  Call call("CFArrayGetValueAtIndex");
  const std::vector<Object*>& items =
      checked_kind(theArray, Kind::array, "CFArrayGetValueAtIndex", "an array")->payload->items;
  // The sign is tested before the cast, because a negative index would become a huge unsigned
  // value.
  if (idx < 0 || static_cast<std::size_t>(idx) >= items.size()) {
    die("CFArrayGetValueAtIndex", "with an index outside the array");
  }
  return items[static_cast<std::size_t>(idx)];  // borrowed: the array keeps its retain
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  Call call("CFBooleanGetValue");
  return checked_kind(boolean, Kind::boolean, "CFBooleanGetValue", "a boolean")->flag ? 1 : 0;
}

// Converts as the platform does, and reports whether the conversion was exact.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
  Call call("CFNumberGetValue");
  const Object* object = checked_kind(number, Kind::number, "CFNumberGetValue", "a number");
  if (valuePtr == nullptr) {
    die("CFNumberGetValue", "with a NULL value pointer");
  }
  // The flag of a number tells whether integer or real holds its value. An integer is copied
  // unchanged and is always exact. A real is truncated toward zero: 2.5 writes 2 and returns 0,
  // while 2.0 writes 2 and returns 1.
  if (theType == kCFNumberSInt64Type) {
    std::int64_t out = 0;
    bool exact = true;
    if (object->flag) {
      out = object->integer;
    } else if (object->real >= -9223372036854775808.0 && object->real < 9223372036854775808.0) {
      out = static_cast<std::int64_t>(object->real);
      exact = static_cast<double>(out) == object->real;
    } else {
      exact = false;
      // Out of range saturates, so 1e19 writes INT64_MAX, and NaN writes 0. The buffer is filled
      // even though the call returns 0.
      out = std::isnan(object->real) ? 0 : object->real > 0 ? INT64_MAX : INT64_MIN;
    }
    std::memcpy(valuePtr, &out, sizeof out);
    return exact ? 1 : 0;
  }
  if (theType == kCFNumberFloat64Type || theType == kCFNumberDoubleType) {
    double out = object->flag ? static_cast<double>(object->integer) : object->real;
    // An integer is exact if it survives the trip to double and back: 2^53 + 1 becomes 2^53 and
    // returns 0. The bound is tested first because INT64_MAX rounds up to 2^63, which must not be
    // cast back. A stored real is exact as it is.
    bool exact = !object->flag ||
                 (out < 9223372036854775808.0 && static_cast<std::int64_t>(out) == object->integer);
    std::memcpy(valuePtr, &out, sizeof out);
    return exact ? 1 : 0;
  }
  return 0;  // a number type the stand-in does not convert to
}

}  // extern "C"
