// The window-message layer inside this process.

#include "Frontend/WindowMessages.h"
#ifdef _WIN32
#include "Frontend/WindowMessagesWin32.h"
#endif

using WindowMessages::kBroadcast;
using WindowMessages::kNoWindow;

// Chooses the host's message layer and implements the in-process one, where classes, windows,
// message names, the queue and the journal sit behind one mutex. A class must be registered before
// a window of it is opened, and its windows must be closed before it can be unregistered. Posts
// gather in one queue shared by all windows and run when DispatchPosted is called, while sends run
// the procedure on the caller's thread. Both look the procedure up under the lock and call it
// after release, so a procedure may call back into the layer.
IWindowMessages &SystemWindowMessages()
{
#ifdef _WIN32
  return CWin32WindowMessages::Process();
#else
  return CLocalWindowMessages::Process();
#endif
}

CLocalWindowMessages &CLocalWindowMessages::Process()
{
  // Built on the first call; the language makes that first construction safe when several threads
  // arrive together.
  static CLocalWindowMessages s_process;
  return s_process;
}

bool CLocalWindowMessages::IsWindowClassRegistered(const std::string &className) const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_classes.count(className) != 0;
}

bool CLocalWindowMessages::RegisterWindowClass(const std::string &className, Procedure procedure)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  // Fails reads the failure set, so the lock has to be taken before this test. A name already
  // present is refused, not replaced, so existing windows keep their procedure.
  if (Fails(Failure::RegisterWindowClass) || className.empty() || m_classes.count(className) != 0)
    return false;
  m_classes[className] = procedure;
  return true;
}

bool CLocalWindowMessages::UnregisterWindowClass(const std::string &className)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (Fails(Failure::UnregisterWindowClass) || m_classes.count(className) == 0)
    return false;
  // Windows hold their class by name and ProcedureOf looks it up at each delivery, so a class
  // stays as long as one window uses it.
  for (const auto &[handle, entry] : m_windows)
  {
    if (entry.className == className)
      return false;
  }
  m_classes.erase(className);
  return true;
}

IWindowMessages::Window CLocalWindowMessages::OpenWindow(const std::string &className, const std::string &title)
{
  Window window = kNoWindow;
  Procedure procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto cls = m_classes.find(className);
    if (Fails(Failure::OpenWindow) || cls == m_classes.end())
      return kNoWindow;
    procedure = cls->second;
    // Handles start at 0x10000, one above kBroadcast (0xFFFF), and count upwards, so a new handle
    // differs from both kNoWindow and kBroadcast. A refused window's number is not used again.
    window = m_nextWindow++;
    // Entered before the procedure runs, so that SetUserData already finds the window during
    // kCreating.
    m_windows[window] = WindowEntry{className, title, nullptr};
  }

  // The procedure may refuse the window while it is being created.
  if (procedure != nullptr && procedure(*this, window, WindowMessages::kCreating, 0, 0) == 0)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.erase(window);
    return kNoWindow;
  }
  return window;
}

bool CLocalWindowMessages::CloseWindow(Window window)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_windows.erase(window) == 0)
    return false;
  // Erasing from a deque invalidates its iterators, so the loop continues from the one erase
  // returns and asks for end() anew each round.
  for (auto it = m_queue.begin(); it != m_queue.end();)
    it = it->window == window ? m_queue.erase(it) : it + 1;
  return true;
}

IWindowMessages::Window CLocalWindowMessages::FindWindow(const std::string &className, const std::string &title) const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  // The map is ordered by handle and handles grow, so the oldest matching window is found.
  for (const auto &[handle, entry] : m_windows)
  {
    if (entry.className == className && entry.title == title)
      return handle;
  }
  return kNoWindow;
}

void CLocalWindowMessages::SetUserData(Window window, void *data)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_windows.find(window);
  if (it != m_windows.end())
    it->second.userData = data;
}

void *CLocalWindowMessages::GetUserData(Window window) const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_windows.find(window);
  return it != m_windows.end() ? it->second.userData : nullptr;
}

IWindowMessages::MessageID CLocalWindowMessages::RegisterMessage(const std::string &name)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (name.empty() || m_failingMessages.count(name) != 0)
    return 0;
  auto it = m_messageIDs.find(name);
  if (it != m_messageIDs.end())
    return it->second;
  // The range 0xC000 to 0xFFFF holds 16384 names. Once it is used up new names get 0, while known
  // names were already answered above.
  if (m_nextMessage > WindowMessages::kLastRegistered || m_nextMessage < WindowMessages::kFirstRegistered)
    return 0;
  const MessageID id = m_nextMessage++;
  m_messageIDs[name] = id;
  return id;
}

bool CLocalWindowMessages::PostToWindow(Window window, MessageID message, uint64_t first, int64_t second)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (Fails(Failure::PostToWindow))
    return false;

  bool allQueued = true;
  if (window == kBroadcast)
  {
    // A broadcast becomes one queue entry per window, in handle order. With 9999 waiting and three
    // windows open, the first gets the message, the loop stops and the result is false.
    for (const auto &[handle, entry] : m_windows)
    {
      if (m_queue.size() >= kMaxQueued)
      {
        allQueued = false;
        break;
      }
      m_queue.push_back(Posted{handle, message, first, second});
    }
  }
  else
  {
    if (m_windows.count(window) == 0 || m_queue.size() >= kMaxQueued)
      return false;
    m_queue.push_back(Posted{window, message, first, second});
  }

  // A broadcast is kept as a single record with the handle kBroadcast, even when it was cut short;
  // a post to one window that failed has already returned.
  if (m_keepJournal)
  {
    Record record;
    record.posted = true;
    record.window = window;
    record.message = message;
    record.first = first;
    record.second = second;
    m_journal.push_back(std::move(record));
  }
  return allQueued;
}

int64_t CLocalWindowMessages::SendToWindow(Window window, MessageID message, uint64_t first, int64_t second)
{
  Procedure procedure = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_windows.count(window) == 0)
      return 0;
    procedure = ProcedureOf(window);
    if (m_keepJournal)
    {
      Record record;
      record.window = window;
      record.message = message;
      record.first = first;
      record.second = second;
      if (message == WindowMessages::kCopyData && second != 0)
      {
        const auto *copy = reinterpret_cast<const WindowMessages::CopyData *>(second);
        record.copyKind = copy->kind;
        const auto *bytes = static_cast<const uint8_t *>(copy->data);
        // The bytes are copied because the sender's block is valid only during the call, whereas
        // the record outlives it.
        if (bytes != nullptr)
          record.copyBytes.assign(bytes, bytes + copy->size);
      }
      // Recorded before the procedure runs, so sends made from inside it follow this one in the
      // journal.
      m_journal.push_back(std::move(record));
    }
  }
  return procedure != nullptr ? procedure(*this, window, message, first, second) : 0;
}

int64_t CLocalWindowMessages::DefaultProcedure(Window, MessageID, uint64_t, int64_t)
{
  // OpenWindow reads 0 as a refusal, so a procedure that passes kCreating on to here gets no
  // window.
  return 0;
}

size_t CLocalWindowMessages::DispatchPosted()
{
  size_t pending;
  {
    // The count taken here bounds the loop: with three messages queued and a procedure that posts
    // a fourth, three are taken and the fourth stays.
    std::lock_guard<std::mutex> lock(m_mutex);
    pending = m_queue.size();
  }

  size_t delivered = 0;
  for (; pending > 0; pending--)
  {
    Posted posted{};
    Procedure procedure = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_queue.empty())
        break;   // a window closed meanwhile took its messages along
      posted = m_queue.front();
      m_queue.pop_front();
      procedure = ProcedureOf(posted.window);
    }
    if (procedure != nullptr)
      procedure(*this, posted.window, posted.message, posted.first, posted.second);
    delivered++;
  }
  return delivered;
}

size_t CLocalWindowMessages::QueuedCount(Window window) const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t count = 0;
  // Broadcasts count too, since each window has its own entry for them.
  for (const Posted &posted : m_queue)
    count += posted.window == window ? 1 : 0;
  return count;
}

void CLocalWindowMessages::KeepJournal(bool keep)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_keepJournal = keep;
}

std::vector<CLocalWindowMessages::Record> CLocalWindowMessages::Journal() const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_journal;
}

void CLocalWindowMessages::ClearJournal()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_journal.clear();
}

void CLocalWindowMessages::SetFailure(Failure failure, bool fail)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  if (fail)
    m_failures.insert(failure);
  else
    m_failures.erase(failure);
}

// RegisterMessage checks this set before its table, so a name that already has an identifier also
// yields 0 from now on.
void CLocalWindowMessages::FailMessageRegistration(const std::string &name)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failingMessages.insert(name);
}

// Takes no lock itself: the mutex is not recursive, and the callers already hold it.
IWindowMessages::Procedure CLocalWindowMessages::ProcedureOf(Window window) const
{
  auto w = m_windows.find(window);
  if (w == m_windows.end())
    return nullptr;
  auto cls = m_classes.find(w->second.className);
  return cls != m_classes.end() ? cls->second : nullptr;
}
