/*
 * Wraps SDL2 threads, semaphores, mutexes and condition variables in objects that own one host
 * handle and release it when destroyed. For the synchronisation objects the factories make the
 * host handle first and the wrapper second; a thread's wrapper comes first. A null result leaves
 * its reason in SDL's error text, including a failed allocation, so GetLastError serves both kinds
 * of failure. A thread object gives up its handle through Wait, or else through its destructor.
 */
#include "Util/Thread.h"
#include "Util/Logger.h"

#include <SDL.h>
#include <new>

void CThread::Sleep(uint32_t ms)
{
  SDL_Delay(ms);
}

uint32_t CThread::GetTicks()
{
  return SDL_GetTicks();
}

CThread::CThread(const std::string &name)
  : m_name(name)
{
}

std::unique_ptr<CThread> CThread::CreateThread(const std::string &name, ThreadStart start, void *startParam)
{
  try
  {
    // The wrapper exists before the thread, so nothing can fail once the
    // thread runs.
    std::unique_ptr<CThread> thread(new CThread(name));
    thread->m_thread = SDL_CreateThread(start, thread->m_name.c_str(), startParam);
    if (!thread->m_thread)
      return nullptr;
    return thread;
  }
  catch (const std::bad_alloc &)
  {
    SDL_SetError("Out of memory");
    return nullptr;
  }
}

std::unique_ptr<CSemaphore> CThread::CreateSemaphore(uint32_t initVal)
{
  SDL_sem *sem = SDL_CreateSemaphore(initVal);
  if (!sem)
    return nullptr;
  std::unique_ptr<CSemaphore> result(new (std::nothrow) CSemaphore(sem));
  // Without a wrapper nothing owns the handle, so it is destroyed here before null is returned.
  if (!result)
  {
    SDL_DestroySemaphore(sem);
    SDL_SetError("Out of memory");
  }
  return result;
}

std::unique_ptr<CCondVar> CThread::CreateCondVar()
{
  SDL_cond *cond = SDL_CreateCond();
  if (!cond)
    return nullptr;
  std::unique_ptr<CCondVar> result(new (std::nothrow) CCondVar(cond));
  if (!result)
  {
    SDL_DestroyCond(cond);
    SDL_SetError("Out of memory");
  }
  return result;
}

std::unique_ptr<CMutex> CThread::CreateMutex()
{
  SDL_mutex *mutex = SDL_CreateMutex();
  if (!mutex)
    return nullptr;
  std::unique_ptr<CMutex> result(new (std::nothrow) CMutex(mutex));
  if (!result)
  {
    SDL_DestroyMutex(mutex);
    SDL_SetError("Out of memory");
  }
  return result;
}

const char *CThread::GetLastError()
{
  return SDL_GetError();
}

unsigned long CThread::GetId() const
{
  // SDL_GetThreadID(NULL) gives the calling thread's id, so a joined thread has to be caught here
  // and reported as 0.
  return m_thread ? SDL_GetThreadID(m_thread) : 0;
}

int CThread::Wait()
{
  if (!m_thread)
    return -1;
  int status = -1;
  SDL_WaitThread(m_thread, &status);
  // SDL_WaitThread has freed the handle; null keeps a second Wait from joining it again and the
  // destructor from detaching it.
  m_thread = nullptr;
  return status;
}

CThread::~CThread()
{
  if (m_thread)
  {
    ErrorLog("Runaway thread error. A thread was not properly halted: %s\n", m_name.c_str());
    SDL_DetachThread(m_thread);
  }
}

CSemaphore::~CSemaphore()
{
  SDL_DestroySemaphore(m_sem);
}

uint32_t CSemaphore::GetValue()
{
  return SDL_SemValue(m_sem);
}

bool CSemaphore::Wait()
{
  return SDL_SemWait(m_sem) == 0;
}

bool CSemaphore::Post()
{
  return SDL_SemPost(m_sem) == 0;
}

CMutex::~CMutex()
{
  SDL_DestroyMutex(m_mutex);
}

bool CMutex::Lock()
{
  return SDL_LockMutex(m_mutex) == 0;
}

bool CMutex::Unlock()
{
  return SDL_UnlockMutex(m_mutex) == 0;
}

CCondVar::~CCondVar()
{
  SDL_DestroyCond(m_cond);
}

bool CCondVar::Wait(CMutex *mutex)
{
  // The mutex is locked again on return. Wakeups can be spurious, so callers test their condition
  // in a loop.
  return SDL_CondWait(m_cond, mutex->m_mutex) == 0;
}

bool CCondVar::Signal()
{
  return SDL_CondSignal(m_cond) == 0;
}

bool CCondVar::SignalAll()
{
  return SDL_CondBroadcast(m_cond) == 0;
}
