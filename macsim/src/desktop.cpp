#include "desktop.h"

namespace macsim::detail {

Element* Desktop::find(const std::string& id) const {
  auto found = ids.find(id);
  return found == ids.end() ? nullptr : found->second;
}

const Application* Desktop::application(pid_t pid) const {
  for (const Application& app : applications) {
    if (app.pid == pid) {
      return &app;
    }
  }
  return nullptr;
}

void Desktop::retire() {
  for (const std::shared_ptr<Element>& element : elements) {
    element->vanished = true;
  }
}

Object* make_object(const Value& value, bool program_owned) {
  switch (value.kind) {
    case Value::Kind::null:
      return nullptr;
    case Value::Kind::string:
      return new_string(value.text, program_owned);
    case Value::Kind::boolean:
      return boolean_object(value.flag, program_owned);
    case Value::Kind::integer:
      return new_integer(value.integer, program_owned);
    case Value::Kind::real:
      return new_real(value.first, program_owned);
    case Value::Kind::point:
      return new_ax_value(kAXValueTypeCGPoint, value.first, value.second, program_owned);
    case Value::Kind::size:
      return new_ax_value(kAXValueTypeCGSize, value.first, value.second, program_owned);
    case Value::Kind::range:
      return new_range(value.integer, value.length, program_owned);
    case Value::Kind::ref:
      return new_element_ref(value.ref->shared_from_this(), program_owned);
    case Value::Kind::array: {
      Object* array = new_array(program_owned);
      for (const Value& item : value.items) {
        // A vanished element is no longer listed, here as in AXChildren built from "children".
        if (item.kind == Value::Kind::ref && item.ref->vanished) {
          continue;
        }
        Object* object = make_object(item, false);
        if (object != nullptr) {
          array_append(array, object);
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
    case Kind::string:
      value.kind = Value::Kind::string;
      value.text = object->payload->text;
      break;
    case Kind::boolean:
      value.kind = Value::Kind::boolean;
      value.flag = object->flag;
      break;
    case Kind::number:
      value.kind = object->flag ? Value::Kind::integer : Value::Kind::real;
      value.integer = object->integer;
      value.first = object->real;
      break;
    case Kind::ax_value:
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
    case Kind::element: {
      const std::shared_ptr<Element>& element = object->payload->element;
      bool ours = false;
      for (const std::shared_ptr<Element>& candidate : desktop.elements) {
        if (candidate == element) {
          ours = true;
          break;
        }
      }
      if (!ours) {
        return false;
      }
      value.kind = Value::Kind::ref;
      value.ref = element.get();
      break;
    }
    case Kind::array:
      value.kind = Value::Kind::array;
      for (const Object* item : object->payload->items) {
        Value stored;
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
  Object* array = new_array(program_owned);
  for (Element* element : elements) {
    if (!element->vanished) {
      array_append(array, new_element_ref(element->shared_from_this(), false));
    }
  }
  return array;
}

}  // namespace macsim::detail
