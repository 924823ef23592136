#include "keep_loaded.h"

#include <dlfcn.h>

namespace belvane {
namespace {

bool OpenSelf() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&KeepLoaded), &info) == 0 || info.dli_fname == nullptr) {
    return false;
  }
  // RTLD_NOLOAD: only the copy already loaded; RTLD_NODELETE: never unloaded, whoever closes it.
  return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

}  // namespace

void KeepLoaded() {
  static const bool kept = OpenSelf();
  (void)kept;
}

}  // namespace belvane
