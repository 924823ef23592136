// The stand-in's dispatch: the main queue and dispatch_async, with the platform's names and
// signatures. The stand-in's main queue is served by a thread of its own.
#ifndef BELVANE_SIM_DISPATCH_H
#define BELVANE_SIM_DISPATCH_H

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef void (^dispatch_block_t)(void);

#ifdef __cplusplus
extern "C" {
#endif

dispatch_queue_t dispatch_get_main_queue(void);
// Copies the block and runs the copy on the queue's thread.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);

#ifdef __cplusplus
}
#endif

#endif
