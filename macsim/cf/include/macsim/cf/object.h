// The stand-in's Core Foundation objects: one header layout for every kind, storage that is never
// handed back to the system (freed slots go on a last-in, first-out free list and keep a freed
// marker), and the two retain counts that tell the program's retains from the stand-in's own.
//
// Element references are objects of this kind too; what one stands for is an ElementIdentity that
// the backend derives and owns the meaning of.
#ifndef MACSIM_CF_OBJECT_H
#define MACSIM_CF_OBJECT_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "macsim/macsim.h"

namespace macsim::cf {

enum class Kind : std::uint32_t { string, array, boolean, number, ax_value, element };

// Type identifiers, as CFGetTypeID reports them.
enum : CFTypeID {
  string_type_id = 7,
  array_type_id = 19,
  boolean_type_id = 21,
  number_type_id = 22,
  ax_value_type_id = 301,
  element_type_id = 302,
};

// What an element reference stands for: a backend's own element (of a desktop file, of a live
// desktop) or application. Every copy hands out a new reference object (new_element_ref) that
// shares the identity, so that two references to one element differ as pointers and are CFEqual.
class ElementIdentity {
 public:
  virtual ~ElementIdentity() = default;
  // What CFEqual of two element references gives.
  virtual bool same_element(const ElementIdentity& other) const = 0;
};

// An application element: what AXUIElementCreateApplication makes for a pid, whichever backend
// answers and whether or not an application has that pid (calls on it then fail). A backend may
// make one too, for an object that stands for a whole application.
class ApplicationIdentity final : public ElementIdentity {
 public:
  explicit ApplicationIdentity(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }
  bool same_element(const ElementIdentity& other) const override {
    const auto* application = dynamic_cast<const ApplicationIdentity*>(&other);
    return application != nullptr && application->pid_ == pid_;
  }

 private:
  pid_t pid_;
};

// What a non-trivial object carries besides its header.
struct Payload {
  std::u16string text;                       // string
  std::vector<struct Object*> items;         // array; each item holds one internal retain
  std::shared_ptr<ElementIdentity> element;  // element reference; never null
};

constexpr std::uint32_t live_marker = 0x4c495645;   // "LIVE"
constexpr std::uint32_t freed_marker = 0x44454144;  // "DEAD"

// Trivially constructible, so that the boolean constants are constant-initialized.
struct Object {
  std::uint32_t marker;
  Kind kind;
  long program_retains;    // retains the program holds: what CFGetRetainCount reports
  long internal_retains;   // retains the stand-in holds (array items, the constants' own)
  bool flag;               // boolean value; number: true when it holds an integer
  std::int64_t integer;    // number (integer); range location; the code of an error AXValue
  double real;             // number (real); point x; size width
  double second;           // point y; size height
  std::int64_t length;     // range length
  AXValueType value_type;  // ax_value
  Payload* payload;        // string, array, element
};

extern Object& true_object;
extern Object& false_object;

// How an entry point found a reference that it was given.
enum class Lookup { live, null, released, foreign };
Lookup look_up(CFTypeRef ref);

// Ends the process with "macsim: <function> <fault>" on standard error: the platform would crash
// later and less clearly.
[[noreturn]] void die(const char* function, const std::string& fault);

// A live object of ours, or the process aborts with "macsim: <function> of ..." naming the fault.
Object* checked(CFTypeRef ref, const char* function);

// New objects. `program_owned` gives the program the one retain (a Copy or Create result);
// otherwise the caller (an array being filled) takes it as an internal retain.
Object* new_string(std::u16string text, bool program_owned);
Object* new_array(bool program_owned);
Object* new_integer(std::int64_t value, bool program_owned);
Object* new_real(double value, bool program_owned);
Object* new_ax_value(AXValueType type, double first, double second, bool program_owned);
Object* new_range(std::int64_t location, std::int64_t length, bool program_owned);
// An AXValue of the error type, holding `code`: what a slot of a batch read holds where that
// attribute failed.
Object* new_ax_error(AXError code, bool program_owned);
Object* new_element_ref(std::shared_ptr<ElementIdentity> element, bool program_owned);
Object* boolean_object(bool value, bool program_owned);

// An array takes over the retain that `item` carries as its own internal retain.
void array_append(Object* array, Object* item);
// An array takes over the program's retain that `item` carries (a Copy result), as its own.
void array_adopt(Object* array, Object* item);
// An array retains `item`, which stays the caller's, and holds it (kCFTypeArrayCallBacks).
void array_retain_append(Object* array, Object* item);

void program_retain(Object* object);
// Aborts when the program holds no retain on `object`.
void program_release(Object* object, const char* function);

// Sum of the program's retains over every live object, constants included.
long program_retains_outstanding();

bool objects_equal(const Object* a, const Object* b);

}  // namespace macsim::cf

#endif  // MACSIM_CF_OBJECT_H
