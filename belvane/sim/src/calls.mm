#include "calls.h"

#include <Block.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "work_queue.h"

@interface BelvaneSimException : NSException
@end
@implementation BelvaneSimException
@end

namespace belvane_sim {

void Raise(const char* call) {
  NSString* reason = [NSString stringWithFormat:@"belvane stand-in: %s raised", call];
  Class kind =
      std::strcmp(call, "request") == 0 ? [BelvaneSimException class] : [NSException class];
  [[kind exceptionWithName:NSInternalInconsistencyException reason:reason userInfo:nil] raise];
  __builtin_unreachable();
}

void PostBlock(WorkQueue& queue, void (^block)(void), std::chrono::milliseconds delay) {
  void (^copy)(void) = Block_copy(block);
  queue.Post(
      [copy] {
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        copy();
        [pool drain];
        Block_release(copy);
      },
      delay);
}

// Every copy the stand-in keeps must be a copy: if another library's blocks functions were found
// first, a block would be kept as the caller's stack frame left it. Checked once, at load.
__attribute__((constructor)) void CheckBlocksRuntime() {
  int captured = 1;
  void (^block)(void) = ^{
    (void)captured;
  };
  void (^copy)(void) = Block_copy(block);
  if (static_cast<void*>(copy) == static_cast<void*>(block)) {
    std::fprintf(stderr,
                 "belvane stand-in: Block_copy did not copy a block; libBlocksRuntime must come "
                 "before GNUstep Base among the module's libraries\n");
    std::abort();
  }
  Block_release(copy);
}

void StartThread() { GSRegisterCurrentThread(); }

}  // namespace belvane_sim
