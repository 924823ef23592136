// GNUstep's headers, built for a runtime with blocks, include this file; on Debian the blocks
// runtime comes from libBlocksRuntime instead, whose header is <Block.h>.
#include <Block.h>
