// The board threads. "MainBoard" (with "GPUMultiThreaded") runs the PowerPC
// frame and "DriveBoard" (with an attached drive board) the drive board's
// frame, one frame per post of their semaphores, reporting under the notify
// mutex; "SoundBoardNoSync" fills the host audio buffer with sound frames
// whenever the audio output wakes it.
//
// Lock order: the sound mutex before the notify mutex.
//
// A thread that meets a threading error switches the board to single-
// threaded mode, marks itself failed and wakes the waiters, so that no wait
// hangs on it; before the main thread runs a frame itself, the surviving
// threads are stopped (RunFrame), so no component runs on two threads.

#include "Model3/Model3.h"

#include "Sound/Audio.h"
#include "Util/Logger.h"

void WakeSoundBoardThread(void *data)
{
  static_cast<CModel3 *>(data)->WakeSoundBoardThread();
}

int CModel3::MainBoardThreadEntry(void *data)
{
  return static_cast<CModel3 *>(data)->RunMainBoardThread();
}

int CModel3::SoundBoardThreadEntry(void *data)
{
  return static_cast<CModel3 *>(data)->RunSoundBoardThread();
}

int CModel3::DriveBoardThreadEntry(void *data)
{
  return static_cast<CModel3 *>(data)->RunDriveBoardThread();
}

void CModel3::ThreadingError(const char *where)
{
  ErrorLog("Threading error in %s: %s\nSwitching back to single-threaded mode.\n", where, CThread::GetLastError());
  m_multiThreaded = false;
}

int CModel3::BoardThreadFailed(const char *where, std::atomic<bool> &failed, bool holdingNotify)
{
  ThreadingError(where);
  failed = true;
  if (holdingNotify || m_notifyMutex->Lock())
  {
    m_notifyCondVar->SignalAll();
    m_notifyMutex->Unlock();
  }
  return 1;
}

bool CModel3::AnyThreadRunning() const
{
  return (m_mainRunning && !m_mainFailed) || (m_driveRunning && !m_driveFailed) || (m_soundRunning && !m_soundFailed);
}

std::vector<std::string> CModel3::ThreadNames() const
{
  std::vector<std::string> names;
  for (const CThread *thread : { m_mainBoardThread.get(), m_soundBoardThread.get(), m_driveBoardThread.get() })
  {
    if (thread)
      names.push_back(thread->GetName());
  }
  return names;
}

//
// Start and stop
//

bool CModel3::LaunchThreads()
{
  if (m_started)
    return true;

  const bool driveBoard = DriveBoardAttached();
  bool ok = true;
  if (m_gpuMultiThreaded)
    ok = (m_mainBoardSemaphore = CThread::CreateSemaphore(0)) != nullptr;
  ok = ok && (m_soundMutex = CThread::CreateMutex()) != nullptr;
  ok = ok && (m_soundCondVar = CThread::CreateCondVar()) != nullptr;
  if (ok && driveBoard)
    ok = (m_driveBoardSemaphore = CThread::CreateSemaphore(0)) != nullptr;
  ok = ok && (m_notifyMutex = CThread::CreateMutex()) != nullptr;
  ok = ok && (m_notifyCondVar = CThread::CreateCondVar()) != nullptr;

  if (ok)
  {
    m_paused = false;
    m_stop = false;
    m_mainRunning = m_mainDone = m_driveRunning = m_driveDone = m_soundRunning = false;
    m_wake = false;
    m_mainFailed = m_driveFailed = m_soundFailed = false;
    if (m_gpuMultiThreaded)
      ok = (m_mainBoardThread = m_threadFactory("MainBoard", MainBoardThreadEntry, this)) != nullptr;
    ok = ok && (m_soundBoardThread = m_threadFactory("SoundBoardNoSync", SoundBoardThreadEntry, this)) != nullptr;
    if (ok && driveBoard)
      ok = (m_driveBoardThread = m_threadFactory("DriveBoard", DriveBoardThreadEntry, this)) != nullptr;
  }

  if (!ok)
  {
    ErrorLog("Unable to create threads and/or synchronization objects: %s\nSwitching back to single-threaded mode.\n",
             CThread::GetLastError());
    m_multiThreaded = false;
    if (EndThreads())
      DestroyThreadObjects();
    return false;
  }

  SetAudioWakeCallback(::WakeSoundBoardThread, this);
  m_started = true;
  return true;
}

bool CModel3::StopThreads()
{
  SetAudioWakeCallback(nullptr, nullptr);
  if (!EndThreads())
  {
    ThreadingError("CModel3::StopThreads");
    return false;
  }
  DestroyThreadObjects();
  m_started = false;
  return true;
}

// Pauses the threads that exist, tells them to stop and joins them. False
// when a thread could not be told to stop or woken to see it; the threads and
// their objects are then kept, so that nothing is destroyed while a thread
// may still use it.
bool CModel3::EndThreads()
{
  if (!m_mainBoardThread && !m_soundBoardThread && !m_driveBoardThread)
    return true;

  if (!m_notifyMutex->Lock())
    return false;
  m_paused = true;
  while (AnyThreadRunning())
  {
    if (!m_notifyCondVar->Wait(m_notifyMutex.get()))
    {
      m_notifyMutex->Unlock();
      return false;
    }
  }
  m_stop = true;
  if (!m_notifyMutex->Unlock())
    return false;

  // A thread that cannot be woken to see stop is not joined; then nothing is
  // destroyed (a later call tries again).
  bool joined = true;
  if (m_mainBoardThread)
  {
    if (m_mainBoardSemaphore->Post())
      m_mainBoardThread->Wait();
    else
      joined = false;
  }
  if (m_soundBoardThread)
  {
    if (m_soundFailed || WakeSoundBoardThread())
      m_soundBoardThread->Wait();
    else
      joined = false;
  }
  if (m_driveBoardThread)
  {
    if (m_driveBoardSemaphore->Post())
      m_driveBoardThread->Wait();
    else
      joined = false;
  }
  return joined;
}

void CModel3::DestroyThreadObjects()
{
  m_mainBoardThread.reset();
  m_soundBoardThread.reset();
  m_driveBoardThread.reset();
  m_mainBoardSemaphore.reset();
  m_driveBoardSemaphore.reset();
  m_soundCondVar.reset();
  m_soundMutex.reset();
  m_notifyCondVar.reset();
  m_notifyMutex.reset();
}

//
// Pause and resume, between frames
//

bool CModel3::PauseThreads()
{
  if (!m_started)
    return true;
  if (!m_notifyMutex->Lock())
  {
    ThreadingError("CModel3::PauseThreads");
    return false;
  }
  m_paused = true;
  while (AnyThreadRunning())
  {
    if (!m_notifyCondVar->Wait(m_notifyMutex.get()))
    {
      m_notifyMutex->Unlock();
      ThreadingError("CModel3::PauseThreads");
      return false;
    }
  }
  if (!m_notifyMutex->Unlock())
  {
    ThreadingError("CModel3::PauseThreads");
    return false;
  }
  return true;
}

bool CModel3::ResumeThreads()
{
  if (!m_started)
    return true;
  if (!m_notifyMutex->Lock())
  {
    ThreadingError("CModel3::ResumeThreads");
    return false;
  }
  m_paused = false;
  if (!m_notifyMutex->Unlock())
  {
    ThreadingError("CModel3::ResumeThreads");
    return false;
  }
  return true;
}

// The frame's wait for the threads it posted: each reports its frame done,
// or has ended on an error.
bool CModel3::WaitForBoardThreads()
{
  if (!m_notifyMutex->Lock())
    return false;
  while ((m_mainBoardThread && !m_mainDone && !m_mainFailed) || (m_driveBoardThread && !m_driveDone && !m_driveFailed))
  {
    if (!m_notifyCondVar->Wait(m_notifyMutex.get()))
    {
      m_notifyMutex->Unlock();
      return false;
    }
  }
  m_mainDone = false;
  m_driveDone = false;
  return m_notifyMutex->Unlock();
}

//
// Thread bodies
//

int CModel3::RunPostedThread(CSemaphore *semaphore, bool &running, bool &done, std::atomic<bool> &failed,
                             void (CModel3::*frame)(), const char *where)
{
  for (;;)
  {
    if (!semaphore->Wait())
      return BoardThreadFailed(where, failed, false);
    if (!m_notifyMutex->Lock())
      return BoardThreadFailed(where, failed, false);
    if (m_stop)
    {
      m_notifyMutex->Unlock();
      return 0;
    }
    // A post that finds the board paused is consumed without a frame.
    if (!m_paused)
    {
      running = true;
      if (!m_notifyMutex->Unlock())
        return BoardThreadFailed(where, failed, false);
      (this->*frame)();
      if (!m_notifyMutex->Lock())
        return BoardThreadFailed(where, failed, false);
      running = false;
      done = true;
      if (!m_notifyCondVar->SignalAll())
        return BoardThreadFailed(where, failed, true);
    }
    if (!m_notifyMutex->Unlock())
      return BoardThreadFailed(where, failed, false);
  }
}

int CModel3::RunMainBoardThread()
{
  return RunPostedThread(m_mainBoardSemaphore.get(), m_mainRunning, m_mainDone, m_mainFailed,
                         &CModel3::RunPowerPCFrame, "RunMainBoardThread");
}

void CModel3::RunDriveBoardFrame()
{
  m_driveBoard->RunFrame();
}

int CModel3::RunDriveBoardThread()
{
  return RunPostedThread(m_driveBoardSemaphore.get(), m_driveRunning, m_driveDone, m_driveFailed,
                         &CModel3::RunDriveBoardFrame, "RunDriveBoardThread");
}

int CModel3::RunSoundBoardThread()
{
  const char *where = "RunSoundBoardThread";
  for (;;)
  {
    if (!m_soundMutex->Lock())
      return BoardThreadFailed(where, m_soundFailed, false);
    while (!m_wake)
    {
      if (!m_soundCondVar->Wait(m_soundMutex.get()))
      {
        m_soundMutex->Unlock();
        return BoardThreadFailed(where, m_soundFailed, false);
      }
    }
    m_wake = false;
    if (!m_notifyMutex->Lock())
    {
      m_soundMutex->Unlock();
      return BoardThreadFailed(where, m_soundFailed, false);
    }
    const bool stop = m_stop;
    const bool paused = m_paused;
    if (!stop && !paused)
      m_soundRunning = true;
    const bool unlocked = m_notifyMutex->Unlock();
    if (!m_soundMutex->Unlock() || !unlocked)
      return BoardThreadFailed(where, m_soundFailed, false);

    // Stop wins over pause: the board pauses its threads before it stops them.
    if (stop)
      return 0;
    if (paused)
      continue;

    for (;;)
    {
      if (!m_notifyMutex->Lock())
        return BoardThreadFailed(where, m_soundFailed, false);
      const bool pausedNow = m_paused;
      if (!m_notifyMutex->Unlock())
        return BoardThreadFailed(where, m_soundFailed, false);
      if (pausedNow)
        break;
      m_soundThreadFrames++;
      if (m_soundBoard.RunFrame())
        break;
    }

    if (!m_notifyMutex->Lock())
      return BoardThreadFailed(where, m_soundFailed, false);
    m_soundRunning = false;
    if (!m_notifyCondVar->SignalAll())
      return BoardThreadFailed(where, m_soundFailed, true);
    if (!m_notifyMutex->Unlock())
      return BoardThreadFailed(where, m_soundFailed, false);
  }
}

bool CModel3::WakeSoundBoardThread()
{
  const char *where = "WakeSoundBoardThread";
  if (!m_soundMutex || !m_notifyMutex)
    return false;
  if (!m_soundMutex->Lock())
  {
    ThreadingError(where);
    return false;
  }
  if (!m_notifyMutex->Lock())
  {
    m_soundMutex->Unlock();
    ThreadingError(where);
    return false;
  }
  const bool running = m_soundRunning;
  bool ok = m_notifyMutex->Unlock();

  // A wake-up while the thread runs is dropped: it keeps filling the buffer.
  bool woke = false;
  if (ok && !running)
  {
    m_wake = true;
    woke = true;
    ok = m_soundCondVar->Signal();
  }
  ok = m_soundMutex->Unlock() && ok;
  if (!ok)
  {
    ThreadingError(where);
    return false;
  }
  return woke;
}
