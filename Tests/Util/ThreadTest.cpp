/*
 * Tests the CThread wrappers for threads, semaphores, mutexes and condition variables by making
 * real threads hand control back and forth. The shared objects sit in a struct on the test's stack
 * whose address goes to the worker, so the struct has to outlive the worker's use of it. Shared
 * fields are plain where a semaphore or the mutex orders the accesses; the flag in Gate is atomic
 * because it is read while the worker may be running.
 */
#include "Util/Thread.h"
#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <atomic>

namespace
{
  // The main thread and the worker must loop equally often, or one would wait forever for the
  // other.
  constexpr int kRounds = 5000;

  struct SemaphorePingPong
  {
    std::unique_ptr<CSemaphore> ping, pong;
    int count = 0;
    SDL_threadID id = 0;
  };

  int PongThread(void *param)
  {
    auto *p = static_cast<SemaphorePingPong *>(param);
    // Stored before the first Post, so the main thread can read it after its first Wait on pong.
    p->id = SDL_ThreadID();
    for (int i = 0; i < kRounds; ++i)
    {
      if (!p->ping->Wait())
        return -2;
      ++p->count;
      if (!p->pong->Post())
        return -3;
    }
    return 42;
  }

  struct CondVarPingPong
  {
    std::unique_ptr<CMutex> mutex;
    std::unique_ptr<CCondVar> cond;
    int turn = 0;  // even: main thread's turn, odd: worker's
  };

  int CondVarWorker(void *param)
  {
    auto *p = static_cast<CondVarPingPong *>(param);
    for (int i = 0; i < kRounds; ++i)
    {
      p->mutex->Lock();
      // The parity is tested again after each wake-up, since a wait can end without a signal. This
      // also covers a signal sent before this thread waits: turn is then already odd.
      while (p->turn % 2 == 0)
        p->cond->Wait(p->mutex.get());
      ++p->turn;
      p->cond->Signal();
      p->mutex->Unlock();
    }
    return 7;
  }

  struct Gate
  {
    std::unique_ptr<CSemaphore> go, done;
    std::atomic<bool> passed{ false };
  };

  int GateThread(void *param)
  {
    auto *g = static_cast<Gate *>(param);
    g->go->Wait();
    g->passed = true;
    g->done->Post();
    return 0;
  }
}

TEST(Thread, SemaphorePingPong)
{
  SemaphorePingPong p;
  p.ping = CThread::CreateSemaphore(0);
  p.pong = CThread::CreateSemaphore(0);
  ASSERT_TRUE(p.ping && p.pong) << CThread::GetLastError();
  auto thread = CThread::CreateThread("DriveBoard", PongThread, &p);
  ASSERT_NE(nullptr, thread) << CThread::GetLastError();
  EXPECT_EQ("DriveBoard", thread->GetName());
  for (int i = 0; i < kRounds; ++i)
  {
    ASSERT_TRUE(p.ping->Post());
    ASSERT_TRUE(p.pong->Wait());
    // The worker cannot pass its next Wait until ping is posted again, so count is stable here
    // without a lock.
    ASSERT_EQ(i + 1, p.count);
    if (i == 0)  // the thread has started: its id is known
    {
      EXPECT_EQ(p.id, thread->GetId());
      EXPECT_NE(SDL_ThreadID(), thread->GetId());
    }
  }
  EXPECT_EQ(42, thread->Wait());
  // The exit code is handed out once; a second Wait gives -1.
  EXPECT_EQ(-1, thread->Wait());
  EXPECT_EQ(0u, p.ping->GetValue());
}

TEST(Thread, MutexAndConditionVariablePingPong)
{
  CondVarPingPong p;
  p.mutex = CThread::CreateMutex();
  p.cond = CThread::CreateCondVar();
  ASSERT_TRUE(p.mutex && p.cond) << CThread::GetLastError();
  auto thread = CThread::CreateThread("MainBoard", CondVarWorker, &p);
  ASSERT_NE(nullptr, thread) << CThread::GetLastError();
  for (int i = 0; i < kRounds; ++i)
  {
    ASSERT_TRUE(p.mutex->Lock());
    ++p.turn;
    ASSERT_TRUE(p.cond->Signal());
    while (p.turn % 2 == 1)
      ASSERT_TRUE(p.cond->Wait(p.mutex.get()));
    ASSERT_TRUE(p.mutex->Unlock());
  }
  EXPECT_EQ(2 * kRounds, p.turn);
  EXPECT_EQ(7, thread->Wait());
}

TEST(Thread, SignalAllWakesEveryWaiter)
{
  struct Shared
  {
    std::unique_ptr<CMutex> mutex = CThread::CreateMutex();
    std::unique_ptr<CCondVar> cond = CThread::CreateCondVar();
    bool open = false;
    int waiting = 0, woken = 0;
  } shared;
  auto waiter = [](void *param) -> int {
    auto *s = static_cast<Shared *>(param);
    s->mutex->Lock();
    ++s->waiting;
    // The same condition variable serves both directions, so a single Signal could wake another
    // waiter instead of the main thread.
    s->cond->SignalAll();
    while (!s->open)
      s->cond->Wait(s->mutex.get());
    ++s->woken;
    s->mutex->Unlock();
    return 0;
  };
  std::unique_ptr<CThread> threads[3];
  for (auto &t : threads)
  {
    t = CThread::CreateThread("SoundBoardNoSync", waiter, &shared);
    ASSERT_NE(nullptr, t);
  }
  shared.mutex->Lock();
  // A waiter raises the count under the mutex and gives the mutex up only inside Wait, so seeing 3
  // here means that all three are waiting when open is set.
  while (shared.waiting < 3)
    shared.cond->Wait(shared.mutex.get());
  shared.open = true;
  EXPECT_TRUE(shared.cond->SignalAll());
  shared.mutex->Unlock();
  for (auto &t : threads)
    EXPECT_EQ(0, t->Wait());
  EXPECT_EQ(3, shared.woken);
}

TEST(Thread, SemaphoreAtZeroBlocksUntilPosted)
{
  Gate gate;
  gate.go = CThread::CreateSemaphore(0);
  gate.done = CThread::CreateSemaphore(0);
  auto thread = CThread::CreateThread("Gate", GateThread, &gate);
  ASSERT_NE(nullptr, thread);
  // A late start of the thread cannot fail the check below; the pause only gives a semaphore that
  // does not block time to show it.
  CThread::Sleep(20);
  EXPECT_FALSE(gate.passed);
  EXPECT_TRUE(gate.go->Post());
  EXPECT_TRUE(gate.done->Wait());
  EXPECT_TRUE(gate.passed);
  EXPECT_EQ(0, thread->Wait());
}

TEST(Thread, RunawayThreadIsReportedAndDetached)
{
  Gate gate;
  gate.go = CThread::CreateSemaphore(0);
  gate.done = CThread::CreateSemaphore(0);
  {
    ScopedRecordingLogger log;
    {
      auto thread = CThread::CreateThread("MainBoard", GateThread, &gate);
      ASSERT_NE(nullptr, thread);
    }  // destroyed while its thread waits
    EXPECT_EQ((std::vector<std::string>{ "Runaway thread error. A thread was not properly halted: MainBoard\n" }),
              log->errors);

    // A thread that was waited for is not reported.
    auto waited = CThread::CreateThread("Waited", [](void *) { return 5; }, nullptr);
    ASSERT_NE(nullptr, waited);
    EXPECT_EQ(5, waited->Wait());
    waited.reset();
    EXPECT_EQ(1u, log->errors.size());
  }
  // The detached thread still runs and ends normally.
  gate.go->Post();
  // gate must stay in scope while the detached thread uses it, and posting done is the last thing
  // that thread does with it.
  EXPECT_TRUE(gate.done->Wait());
  EXPECT_TRUE(gate.passed);
}

TEST(Thread, CreationFailuresGiveNull)
{
#ifdef _WIN32
  GTEST_SKIP() << "SDL's Windows semaphores take any count: a semaphore cannot be made to fail there";
#endif
  // More than the host's semaphores can count.
  auto sem = CThread::CreateSemaphore(0xFFFFFFFFu);
  EXPECT_EQ(nullptr, sem);
  EXPECT_STRNE("", CThread::GetLastError());
}

TEST(Thread, TicksAndSleep)
{
  uint32_t before = CThread::GetTicks();
  CThread::Sleep(5);
  // Only a lower bound is checked, as a sleep may last longer on a busy host.
  EXPECT_GE(CThread::GetTicks() - before, 5u);
}
