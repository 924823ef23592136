/*
 * Creates, counts and frees the objects behind every Core Foundation reference. Each object
 * carries two counts, one for the program's retains and one for internal holders such as arrays,
 * and is freed when both reach zero. Freed slots are marked and reused but never returned to the
 * heap, so a stale pointer can be looked up and reported instead of read as freed memory. The
 * storage and counts have no lock of their own; callers hold state_lock, as Call does.
 */
#include "macsim/cf/object.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

// The boolean constants, constant-initialized so that they exist before any static constructor
// runs. They hold one internal retain of their own and are never freed.
struct __CFBoolean {
  // The object is the first member, so a CFBooleanRef and a pointer to the object have the same
  // address, which look_up relies on.
  macsim::cf::Object object;
};

namespace {
using macsim::cf::Kind;
using macsim::cf::live_marker;
// Fields are set by position, so a change to the order of Object's fields must be repeated in both
// constants.
__CFBoolean true_boolean = {
    {live_marker, Kind::boolean, 0, 1, true, 0, 0.0, 0.0, 0, kAXValueTypeIllegal, nullptr}};
__CFBoolean false_boolean = {
    {live_marker, Kind::boolean, 0, 1, false, 0, 0.0, 0.0, 0, kAXValueTypeIllegal, nullptr}};
}  // namespace

extern "C" {
const CFBooleanRef kCFBooleanTrue = &true_boolean;
const CFBooleanRef kCFBooleanFalse = &false_boolean;
}

namespace macsim::cf {

Object& true_object = true_boolean.object;
Object& false_object = false_boolean.object;

namespace {

struct Storage {
  std::unordered_set<const void*> slots;  // every slot ever handed out; never given back
  std::vector<Object*> free_slots;        // last freed on top
  std::vector<Object*> all_slots;
};

Storage& storage() {
  static Storage* instance = new Storage();  // outlives every static destructor
  return *instance;
}

Object* allocate(Kind kind, bool program_owned) {
  Storage& store = storage();
  Object* object;
  // The slot freed last is reused first, so a new object may have the address of an earlier one.
  if (!store.free_slots.empty()) {
    object = store.free_slots.back();
    store.free_slots.pop_back();
  } else {
    object = new Object();
    // Registering the slot is what makes look_up accept its address later.
    store.slots.insert(object);
    store.all_slots.push_back(object);
  }
  *object = Object{};  // zeroed: no payload, no value type
  object->marker = live_marker;
  object->kind = kind;
  // A new object starts with exactly one retain, on the side of whoever asked for it.
  object->program_retains = program_owned ? 1 : 0;
  object->internal_retains = program_owned ? 0 : 1;
  return object;
}

// Declared early because freeing an array releases its items, which may free further arrays.
void internal_release(Object* object);

void free_object(Object* object) {
  Payload* payload = object->payload;
  // The object is detached and marked as freed before its items are released, and its slot is
  // offered for reuse only at the end. Nested items therefore reach the free list before their
  // container. Deleting the payload also drops the reference to a backend's element.
  object->payload = nullptr;
  object->marker = freed_marker;
  if (payload != nullptr) {
    for (Object* item : payload->items) {
      internal_release(item);
    }
    delete payload;
  }
  storage().free_slots.push_back(object);
}

void internal_release(Object* object) {
  object->internal_retains -= 1;
  if (object->internal_retains == 0 && object->program_retains == 0) {
    free_object(object);
  }
}

}  // namespace

void die(const char* function, const std::string& fault) {
  std::fprintf(stderr, "macsim: %s %s\n", function, fault.c_str());
  std::fflush(stderr);
  std::abort();
}

Lookup look_up(CFTypeRef ref) {
  if (ref == nullptr) {
    return Lookup::null;
  }
  // The boolean constants live outside the storage, so they are recognized by address.
  if (ref == &true_object || ref == &false_object) {
    return Lookup::live;
  }
  // Membership is tested before the marker is read, because a foreign pointer may not be readable
  // at all. Slots are never given back, so reading the marker of a known one is valid even after
  // its object was freed.
  if (storage().slots.count(ref) == 0) {
    return Lookup::foreign;
  }
  return static_cast<const Object*>(ref)->marker == live_marker ? Lookup::live : Lookup::released;
}

Object* checked(CFTypeRef ref, const char* function) {
  switch (look_up(ref)) {
    case Lookup::live:
      return const_cast<Object*>(static_cast<const Object*>(ref));
    case Lookup::null:
      die(function, "of NULL");
    case Lookup::released:
      die(function, "of a released object");
    case Lookup::foreign:
      die(function, "of something that is not a Core Foundation object");
  }
  die(function, "of an unknown reference");
}

Object* new_string(std::u16string text, bool program_owned) {
  Object* object = allocate(Kind::string, program_owned);
  object->payload = new Payload();
  object->payload->text = std::move(text);
  return object;
}

Object* new_array(bool program_owned) {
  Object* object = allocate(Kind::array, program_owned);
  object->payload = new Payload();
  return object;
}

Object* new_integer(std::int64_t value, bool program_owned) {
  Object* object = allocate(Kind::number, program_owned);
  // Marks the number as an integer; new_real leaves the flag false, as allocate zeroed it.
  object->flag = true;
  object->integer = value;
  return object;
}

Object* new_real(double value, bool program_owned) {
  Object* object = allocate(Kind::number, program_owned);
  object->real = value;
  return object;
}

Object* new_ax_value(AXValueType type, double first, double second, bool program_owned) {
  Object* object = allocate(Kind::ax_value, program_owned);
  object->value_type = type;
  object->real = first;
  object->second = second;
  return object;
}

Object* new_range(std::int64_t location, std::int64_t length, bool program_owned) {
  Object* object = allocate(Kind::ax_value, program_owned);
  object->value_type = kAXValueTypeCFRange;
  object->integer = location;
  object->length = length;
  return object;
}

Object* new_ax_error(AXError code, bool program_owned) {
  Object* object = allocate(Kind::ax_value, program_owned);
  object->value_type = kAXValueTypeAXError;
  object->integer = code;
  return object;
}

Object* new_element_ref(std::shared_ptr<ElementIdentity> element, bool program_owned) {
  if (element == nullptr) {
    die("new_element_ref", "of no element");
  }
  Object* object = allocate(Kind::element, program_owned);
  object->payload = new Payload();
  object->payload->element = std::move(element);
  return object;
}

// No object is made: both values are shared constants, and the caller gets one more retain on the
// side it names. Their built-in internal retain keeps balanced releases from ever freeing them.
Object* boolean_object(bool value, bool program_owned) {
  Object* object = value ? &true_object : &false_object;
  if (program_owned) {
    object->program_retains += 1;
  } else {
    object->internal_retains += 1;
  }
  return object;
}

// Takes over the internal retain the item was created with and adds none, so the item must have
// been made with program_owned false. Freeing the array then takes that count from 1 to 0 and
// frees the item.
void array_append(Object* array, Object* item) { array->payload->items.push_back(item); }

void array_adopt(Object* array, Object* item) {
  if (item->program_retains <= 0) {
    die("array_adopt", "of an object that carries no retain of the program's");
  }
  // Moves one retain from the program to the array. The total stays the same, so the item is not
  // freed on the way, and the program no longer has to release it.
  item->program_retains -= 1;
  item->internal_retains += 1;
  array->payload->items.push_back(item);
}

void array_retain_append(Object* array, Object* item) {
  item->internal_retains += 1;
  array->payload->items.push_back(item);
}

void program_retain(Object* object) { object->program_retains += 1; }

void program_release(Object* object, const char* function) {
  if (object->program_retains <= 0) {
    die(function, "of an object whose retain count is zero (the program holds no retain on it)");
  }
  object->program_retains -= 1;
  // An item still held by an array survives its last program release: with counts 1 and 1 it drops
  // to 0 and 1 and is freed along with the array.
  if (object->program_retains == 0 && object->internal_retains == 0) {
    free_object(object);
  }
}

long program_retains_outstanding() {
  // The constants are added by hand because all_slots does not list them.
  long total = true_object.program_retains + false_object.program_retains;
  for (const Object* object : storage().all_slots) {
    if (object->marker == live_marker) {
      total += object->program_retains;
    }
  }
  return total;
}

// Both arguments must be live, as payloads are read without a check. Arrays compare recursively,
// item by item and in order.
bool objects_equal(const Object* a, const Object* b) {
  if (a == b) {
    return true;
  }
  if (a->kind != b->kind) {
    return false;
  }
  switch (a->kind) {
    case Kind::string:
      return a->payload->text == b->payload->text;
    case Kind::boolean:
      return a->flag == b->flag;
    case Kind::number:
      if (a->flag && b->flag) {
        return a->integer == b->integer;
      }
      if (!a->flag && !b->flag) {
        return a->real == b->real;
      }
      {
        const Object* whole = a->flag ? a : b;
        const Object* real = a->flag ? b : a;
        // Equal only when the real is that integer exactly (and so within the integer's range).
        if (!(real->real >= -9223372036854775808.0 && real->real < 9223372036854775808.0)) {
          return false;
        }
        // Both directions are needed. For 3 and 3.5 the cast gives 3, but 3.0 differs from 3.5;
        // for 2^53 + 1 and the real 2^53 the integers differ, though the whole number would round
        // to that same real.
        return static_cast<std::int64_t>(real->real) == whole->integer &&
               static_cast<double>(whole->integer) == real->real;
      }
    case Kind::ax_value:
      if (a->value_type != b->value_type) {
        return false;
      }
      if (a->value_type == kAXValueTypeCFRange) {
        return a->integer == b->integer && a->length == b->length;
      }
      if (a->value_type == kAXValueTypeAXError) {
        return a->integer == b->integer;
      }
      return a->real == b->real && a->second == b->second;
    case Kind::element:
      // Only the backend can tell whether two identities mean the same element, so separate
      // references to one element can be equal.
      return a->payload->element->same_element(*b->payload->element);
    case Kind::array: {
      const std::vector<Object*>& left = a->payload->items;
      const std::vector<Object*>& right = b->payload->items;
      if (left.size() != right.size()) {
        return false;
      }
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!objects_equal(left[i], right[i])) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

}  // namespace macsim::cf
