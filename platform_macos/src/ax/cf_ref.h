// CFRef: the one holder of Core Foundation references in the program.
//
// A holder owns at most one retain and releases it exactly once. There are two explicit ways in:
//   CFRef<T>::adopt(ref)   takes over the +1 that a Copy or Create call returned;
//   CFRef<T>::retain(ref)  retains a borrowed reference (an item read out of an array) now.
// and one for Copy calls with an out-parameter: `call(..., holder.out())`, which requires the
// holder to be empty. There is no implicit conversion to the raw reference: get() lends it.
// Where a raw reference crosses a function boundary (adopt, get, release) its ownership is
// annotated for the static analyzer; the bindings themselves return holders, which need none.
#ifndef PLATFORM_MACOS_AX_CF_REF_H
#define PLATFORM_MACOS_AX_CF_REF_H

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ax_api.h"

namespace platform_macos::ax {

template <typename T>
class [[nodiscard]] CFRef {
 public:
  CFRef() = default;
  ~CFRef() { reset(); }

  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;
  CFRef(CFRef&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) {
      reset();
      ref_ = other.ref_;
      other.ref_ = nullptr;
    }
    return *this;
  }

  // Takes over the caller's +1 on `ref` (may be null: an empty holder).
  static CFRef adopt(CF_CONSUMED T ref) {
    CFRef holder;
    holder.ref_ = ref;
    return holder;
  }

  // Retains a borrowed `ref` (may be null: an empty holder).
  static CFRef retain(T ref) {
    CFRef holder;
    if (ref != nullptr) {
      holder.ref_ = static_cast<T>(CFRetain(ref));
    }
    return holder;
  }

  // Lends the reference; the holder keeps its retain.
  CF_RETURNS_NOT_RETAINED T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

  // The out-parameter of a Copy call. The holder must be empty, so that nothing is leaked.
  T* out() {
    if (ref_ != nullptr) {
      std::fputs("CFRef::out() on a holder that already owns a reference\n", stderr);
      std::abort();
    }
    return &ref_;
  }

  // Hands the retain to the caller, who must give it to another owner.
  [[nodiscard]] CF_RETURNS_RETAINED T release() {
    T ref = ref_;
    ref_ = nullptr;
    return ref;
  }

  void reset() {
    if (ref_ != nullptr) {
      CFRelease(ref_);
      ref_ = nullptr;
    }
  }

 private:
  T ref_ = nullptr;
};

// One element reference with one retain of its own, released when the holder is dropped (an empty
// holder releases nothing). The bindings, the walk's nodes and the element cache
// (get_element_retained) all hand elements out in it.
using RetainedElement = CFRef<AXUIElementRef>;

}  // namespace platform_macos::ax

#endif  // PLATFORM_MACOS_AX_CF_REF_H
