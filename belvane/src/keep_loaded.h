// Keeps the module loaded for the life of the process.
#ifndef BELVANE_KEEP_LOADED_H
#define BELVANE_KEEP_LOADED_H

namespace belvane {

// A module loaded only by a worker would otherwise be unloaded when the worker exits, while the
// notification center may still answer one of its calls and run code that is gone. The module
// opens itself once more, never to be closed, and marks itself not to be unloaded; both dynamic
// loaders (glibc's and macOS's) support that, so the same code serves both.
void KeepLoaded();

}  // namespace belvane

#endif
