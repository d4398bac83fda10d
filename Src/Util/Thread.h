#ifndef INCLUDED_UTIL_THREAD_H
#define INCLUDED_UTIL_THREAD_H

// Threads and synchronisation objects over SDL2 (Thread.cpp). Everything is
// created through the static helpers of CThread, which return null when the
// host library fails (never throw); the reason is CThread::GetLastError().
// Boolean results are true when the host call succeeded.

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Thread;
struct SDL_semaphore;
struct SDL_mutex;
struct SDL_cond;

class CSemaphore;
class CMutex;
class CCondVar;

class CThread
{
public:
  using ThreadStart = int (*)(void *);

  static void Sleep(uint32_t ms);
  static uint32_t GetTicks();

  static std::unique_ptr<CThread> CreateThread(const std::string &name, ThreadStart start, void *startParam);
  static std::unique_ptr<CSemaphore> CreateSemaphore(uint32_t initVal);
  static std::unique_ptr<CCondVar> CreateCondVar();
  static std::unique_ptr<CMutex> CreateMutex();

  // Text of the host library's last error.
  static const char *GetLastError();

  const std::string &GetName() const { return m_name; }
  unsigned long GetId() const;

  // Joins the thread and returns its function's result; -1 when the object
  // no longer has a thread (a second Wait).
  int Wait();

  // The owner stops the thread and waits for it first. A thread that is
  // still running is reported as a runaway and detached, so its resources
  // go when it ends; it is not stopped.
  ~CThread();

  CThread(const CThread &) = delete;
  CThread &operator=(const CThread &) = delete;

private:
  explicit CThread(const std::string &name);

  std::string m_name;
  SDL_Thread *m_thread = nullptr;
};

class CSemaphore
{
public:
  explicit CSemaphore(SDL_semaphore *sem) : m_sem(sem) {}
  ~CSemaphore();
  CSemaphore(const CSemaphore &) = delete;
  CSemaphore &operator=(const CSemaphore &) = delete;

  uint32_t GetValue();
  bool Wait();
  bool Post();

private:
  SDL_semaphore *m_sem;
};

class CMutex
{
public:
  explicit CMutex(SDL_mutex *mutex) : m_mutex(mutex) {}
  ~CMutex();
  CMutex(const CMutex &) = delete;
  CMutex &operator=(const CMutex &) = delete;

  bool Lock();
  bool Unlock();

private:
  friend class CCondVar;
  SDL_mutex *m_mutex;
};

class CCondVar
{
public:
  explicit CCondVar(SDL_cond *cond) : m_cond(cond) {}
  ~CCondVar();
  CCondVar(const CCondVar &) = delete;
  CCondVar &operator=(const CCondVar &) = delete;

  // Called with the mutex locked; releases it while waiting.
  bool Wait(CMutex *mutex);
  bool Signal();
  bool SignalAll();

private:
  SDL_cond *m_cond;
};

#endif
