/*
 * Makes live elements from definitions and applies effects to them. Desktop::add() hands its
 * placements to an ElementMaker, which creates all the elements before it links any, so a ref may
 * point forward. The maker only reads the desktop and holds its results until both steps succeed;
 * then `elements` takes ownership and `ids` makes them known to find(). Effects look up their ids
 * through the same find() when applied, and append_child goes back through add().
 */
#include "desktop.h"

#include <functional>
#include <utility>

namespace macsim::detail {

namespace {

using FindElement = std::function<Element*(const std::string&)>;

// Resolves the refs of `value` that are still ids; false when one names no element.
bool resolve_in_place(Value* value, const FindElement& find) {
  // A ref that is already resolved is left alone. Refs resolved before a failure keep their
  // pointers, so callers pass a copy or a value that is discarded on failure.
  if (value->kind == Value::Kind::ref && value->ref == nullptr &&
      (value->ref = find(value->ref_id)) == nullptr) {
    return false;
  }
  for (Value& item : value->items) {
    if (!resolve_in_place(&item, find)) {
      return false;
    }
  }
  return true;
}

// Makes the live elements of one add(): first an element for every definition, with its id, then
// their attributes and children, whose refs may name any of them or of the desktop.
class ElementMaker {
 public:
  explicit ElementMaker(const Desktop& desktop) : desktop_(desktop) {}

  // A parent goes into made_ before its children: A with a child B, itself holding C, gives A, B,
  // C. link_subtree() walks the definitions in the same order and relies on those positions.
  Element* create(const std::shared_ptr<const ElementDefinition>& definition,
                  pid_t application_pid) {
    auto element = std::make_shared<Element>();
    element->definition = definition;
    element->application_pid = application_pid;
    element->has_children = definition->has_children;
    if (definition->id) {
      // find() covers the desktop and this batch, so a repeat within one add() is refused too.
      // Vanished elements keep their ids in the desktop, so those cannot be used again.
      if (find(*definition->id) != nullptr) {
        return nullptr;
      }
      ids_[*definition->id] = element.get();
    }
    made_.push_back(element);
    for (const ElementDefinition::Child& child : definition->children) {
      if (child.element != nullptr && create(child.element, application_pid) == nullptr) {
        return nullptr;
      }
    }
    return element.get();
  }

  // Attributes and children, for every element created. Elements were created depth first, each
  // right before the children defined in it, and are linked in the same order.
  bool link() {
    std::size_t next = 0;
    while (next < made_.size()) {
      if (!link_subtree(&next)) {
        return false;
      }
    }
    return true;
  }

  const std::vector<std::shared_ptr<Element>>& made() const { return made_; }
  const std::map<std::string, Element*>& ids() const { return ids_; }

 private:
  Element* find(const std::string& id) const {
    if (Element* found = desktop_.find(id)) {
      return found;
    }
    const auto found = ids_.find(id);
    return found == ids_.end() ? nullptr : found->second;
  }

  // Links made_[*next] and the children defined in it, and moves *next past them.
  bool link_subtree(std::size_t* next) {
    Element* element = made_[(*next)++].get();
    const FindElement lookup = [this](const std::string& id) { return find(id); };
    for (const auto& entry : element->definition->attributes) {
      Value& value = element->attributes[entry.first];
      value = entry.second;
      if (!resolve_in_place(&value, lookup)) {
        return false;
      }
    }
    for (const ElementDefinition::Child& child : element->definition->children) {
      Element* listed = nullptr;
      if (child.element != nullptr) {
        // Taken before the recursive call, which moves *next. A child given by ref has no place of
        // its own in this walk, so it leaves *next as it is.
        listed = made_[*next].get();
        if (!link_subtree(next)) {
          return false;
        }
      } else if ((listed = find(child.ref_id)) == nullptr) {
        return false;
      }
      element->children.push_back(listed);
    }
    return true;
  }

  const Desktop& desktop_;
  std::vector<std::shared_ptr<Element>> made_;
  std::map<std::string, Element*> ids_;
};

}  // namespace

Element* Desktop::find(const std::string& id) const {
  auto found = ids.find(id);
  return found == ids.end() ? nullptr : found->second;
}

// The pointer leads into the `applications` vector, so adding an application can invalidate it.
const Application* Desktop::application(pid_t pid) const {
  for (const Application& app : applications) {
    if (app.pid == pid) {
      return &app;
    }
  }
  return nullptr;
}

bool Desktop::add(const std::vector<Placement>& placements, std::vector<Element*>* made) {
  ElementMaker maker(*this);
  std::vector<Element*> roots;
  for (const Placement& placement : placements) {
    Element* root = maker.create(placement.definition, placement.application_pid);
    if (root == nullptr) {
      return false;
    }
    roots.push_back(root);
  }
  if (!maker.link()) {
    return false;
  }
  elements.insert(elements.end(), maker.made().begin(), maker.made().end());
  ids.insert(maker.ids().begin(), maker.ids().end());
  *made = std::move(roots);
  return true;
}

// A definition that carries an id, its own or a descendant's, can be appended once, as the id is
// then in use; one without ids gives a new element each time.
bool Desktop::append_child(Element* parent, const std::shared_ptr<const ElementDefinition>& child) {
  std::vector<Element*> made;
  if (!add({{child, parent->application_pid}}, &made)) {
    return false;
  }
  parent->has_children = true;
  parent->children.push_back(made.front());
  return true;
}

bool Desktop::apply(const Effect& effect) {
  if (effect.kind == Effect::Kind::set_trusted) {
    trusted = effect.trusted;
    return true;
  }
  Element* target = find(effect.target);
  if (target == nullptr) {
    return false;
  }
  switch (effect.kind) {
    case Effect::Kind::vanish:
      target->vanished = true;
      return true;
    case Effect::Kind::append_child:
      return append_child(target, effect.child);
    case Effect::Kind::set_attributes: {
      // All values are resolved into a separate map first, so a bad ref in the last one leaves the
      // target unchanged. Attributes that the effect does not name stay.
      Attributes resolved;
      for (const auto& entry : effect.attributes) {
        if (!resolve(entry.second, &resolved[entry.first])) {
          return false;
        }
      }
      for (auto& entry : resolved) {
        target->attributes[entry.first] = std::move(entry.second);
      }
      return true;
    }
    case Effect::Kind::set_trusted:
      break;
  }
  return false;
}

bool Desktop::resolve(const Value& value, Value* out) const {
  // Works on a copy, so *out is untouched on failure and may be the same object as `value`.
  Value resolved = value;
  if (!resolve_in_place(&resolved, [this](const std::string& id) { return find(id); })) {
    return false;
  }
  *out = std::move(resolved);
  return true;
}

bool Desktop::owns(const Element* element) const {
  // Compares addresses and never reads through `element`.
  for (const std::shared_ptr<Element>& candidate : elements) {
    if (candidate.get() == element) {
      return true;
    }
  }
  return false;
}

void Desktop::retire() {
  for (const std::shared_ptr<Element>& element : elements) {
    element->vanished = true;
  }
}

}  // namespace macsim::detail
