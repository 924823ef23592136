/*
 * Converts between the desktop's stored values and the objects the program sees. Both directions
 * switch on the kind and call themselves for array items; going out, items that have no object are
 * left out, while coming in, one unfit item rejects the whole array. Stored references are
 * followed without a null check, so they must be resolved before they are turned into objects.
 */
#include "value_objects.h"

namespace macsim::detail {

using cf::Object;

Object* make_object(const Value& value, bool program_owned) {
  switch (value.kind) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::string:
      return cf::new_string(value.text, program_owned);
    case Value::Kind::boolean:
      return cf::boolean_object(value.flag, program_owned);
    case Value::Kind::integer:
      return cf::new_integer(value.integer, program_owned);
    case Value::Kind::real:
      return cf::new_real(value.first, program_owned);
    case Value::Kind::point:
      return cf::new_ax_value(kAXValueTypeCGPoint, value.first, value.second, program_owned);
    case Value::Kind::size:
      return cf::new_ax_value(kAXValueTypeCGSize, value.first, value.second, program_owned);
    case Value::Kind::range:
      return cf::new_range(value.integer, value.length, program_owned);
    case Value::Kind::ref:
      return cf::new_element_ref(value.ref->shared_from_this(), program_owned);
    case Value::Kind::array: {
      Object* array = cf::new_array(program_owned);
      for (const Value& item : value.items) {
        // A vanished element is no longer listed, here as in AXChildren built from "children".
        if (item.kind == Value::Kind::ref && item.ref->vanished) {
          continue;
        }
        // Items are made as not owned by the program, whatever the array is: the program releases
        // the array alone.
        Object* object = make_object(item, false);
        // A null item has no object and is dropped, so ["x", null, 3] becomes an array of two.
        if (object != nullptr) {
          cf::array_append(array, object);
        }
      }
      return array;
    }
  }
  return nullptr;
}

bool value_from_object(const Object* object, const Desktop& desktop, Value* out) {
  Value value;
  switch (object->kind) {
    case cf::Kind::string:
      value.kind = Value::Kind::string;
      value.text = object->payload->text;
      break;
    case cf::Kind::boolean:
      value.kind = Value::Kind::boolean;
      value.flag = object->flag;
      break;
    case cf::Kind::number:
      // For a number the flag tells integer from real. Both fields are copied, and the kind
      // decides which one make_object reads back.
      value.kind = object->flag ? Value::Kind::integer : Value::Kind::real;
      value.integer = object->integer;
      value.first = object->real;
      break;
    case cf::Kind::ax_value:
      if (object->value_type == kAXValueTypeAXError) {
        return false;  // an error stands for no value: the desktop stores none of it
      }
      if (object->value_type == kAXValueTypeCFRange) {
        value.kind = Value::Kind::range;
        value.integer = object->integer;
        value.length = object->length;
      } else {
        value.kind =
            object->value_type == kAXValueTypeCGPoint ? Value::Kind::point : Value::Kind::size;
        value.first = object->real;
        value.second = object->second;
      }
      break;
    case cf::Kind::element: {
      auto* element = dynamic_cast<Element*>(object->payload->element.get());
      // Turns away an element of another implementation or another desktop: the stored value keeps
      // a raw pointer, which is good only while this desktop holds the element.
      if (element == nullptr || !desktop.owns(element)) {
        return false;
      }
      value.kind = Value::Kind::ref;
      value.ref = element;
      value.ref_id = element->id();
      break;
    }
    case cf::Kind::array:
      value.kind = Value::Kind::array;
      for (const Object* item : object->payload->items) {
        Value stored;
        // Leaves at the first unfit item. `out` is written only at the very end, so the caller's
        // value is then unchanged.
        if (!value_from_object(item, desktop, &stored)) {
          return false;
        }
        value.items.push_back(std::move(stored));
      }
      break;
  }
  *out = std::move(value);
  return true;
}

Object* make_element_array(const std::vector<Element*>& elements, bool program_owned) {
  Object* array = cf::new_array(program_owned);
  for (Element* element : elements) {
    // Checked at each call, so the list itself may keep vanished elements; an element listed twice
    // gets two entries.
    if (!element->vanished) {
      cf::array_append(array, cf::new_element_ref(element->shared_from_this(), false));
    }
  }
  return array;
}

}  // namespace macsim::detail
