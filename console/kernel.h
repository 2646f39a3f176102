// SPDX-License-Identifier: MIT
// The console kernel's services as the game calls them: threads, semaphores, the hsync alarm.
#pragma once

#include <cstdint>

typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t s16;
typedef uint16_t u16;
typedef int32_t s32;
typedef uint32_t u32;
typedef int64_t s64;
typedef uint64_t u64;

// Thread states as ReferThreadStatus reports them.
enum {
    THS_RUN = 0x01,
    THS_READY = 0x02,
    THS_WAIT = 0x04,      // sleeping or waiting on a semaphore
    THS_DORMANT = 0x10,   // created and not started, or its entry has returned
};

// Thread attribute record handed to CreateThread.
struct ee_thread_t {
    void (*func)(void *arg);   // entry; the thread ends when it returns
    void *stack;               // stack block (must not be null)
    s32 stack_size;            // its size in bytes (must be at least 0x800)
    void *gp_reg;              // the program's global pointer
    s32 initial_priority;      // 1 (highest) to 127 (lowest)
    s32 current_priority;      // filled by ReferThreadStatus
    u32 attr;
    u32 option;
    s32 status;                // filled by ReferThreadStatus (THS_*)
};

// Semaphore record handed to CreateSema.
struct ee_sema_t {
    s32 count;        // filled by ReferSemaStatus
    s32 max_count;    // a signal that would pass this is not counted
    s32 init_count;
    s32 wait_threads; // filled by ReferSemaStatus
    u32 attr;
    u32 option;
};

// The program's global pointer; the console's start-up code defines it.
extern void *_gp;

// Priority the main thread runs at.
constexpr s32 MAIN_THREAD_PRIORITY = 1;

// Threads. Results are ids (> 0) or negative on error.
s32 CreateThread(ee_thread_t *attr);
s32 StartThread(s32 thread_id, void *arg);
s32 DeleteThread(s32 thread_id);            // only a dormant thread
s32 GetThreadId(void);
s32 ReferThreadStatus(s32 thread_id, ee_thread_t *info);   // returns the THS_* state
s32 SleepThread(void);                      // consumes one wake-up, or waits for one
s32 WakeupThread(s32 thread_id);            // a wake-up that finds the thread awake is counted
s32 iWakeupThread(s32 thread_id);           // the same, from an interrupt handler
s32 RotateThreadReadyQueue(s32 priority);   // yield to another ready thread of that priority

// Semaphores.
s32 CreateSema(ee_sema_t *sema);
s32 DeleteSema(s32 sema_id);
s32 WaitSema(s32 sema_id);
s32 PollSema(s32 sema_id);                  // takes a count without waiting; negative if none
s32 SignalSema(s32 sema_id);
s32 iSignalSema(s32 sema_id);
s32 ReferSemaStatus(s32 sema_id, ee_sema_t *info);

// One-shot alarm: calls handler in interrupt context after `hsyncs` horizontal-sync periods.
typedef void (*alarm_handler_t)(s32 alarm_id, u16 time, void *common);
s32 SetAlarm(u16 hsyncs, alarm_handler_t handler, void *common);
s32 iSetAlarm(u16 hsyncs, alarm_handler_t handler, void *common);
s32 ReleaseAlarm(s32 alarm_id);

// The two calls an interrupt handler ends with: a memory synchronisation, then
// interrupts enabled again.
void EE_SYNC(void);
void EIntr(void);
