#ifndef INCLUDED_FRONTEND_WINDOWMESSAGES_H
#define INCLUDED_FRONTEND_WINDOWMESSAGES_H

// The window-message layer under the outputs protocol (WindowMessages.cpp):
// named window classes with a procedure, windows with user data, messages
// registered by name, messages posted to a window's queue (or to every window)
// and messages sent to a window's procedure at once, copy-data messages among
// them. IWindowMessages is what the protocol code talks to;
// CLocalWindowMessages implements it inside this process (the tests, and
// hosts without a Windows desktop), CWin32WindowMessages over the Windows
// desktop (WindowMessagesWin32.h, Windows builds only), where other programs
// register with the outputs and receive them.
//
// Every handle, identifier and parameter keeps the width it has on the
// desktop whose protocol this follows: 64-bit window handles and message
// parameters (the first unsigned, the second signed) and 32-bit message
// identifiers.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace WindowMessages
{
  using Window = uint64_t;
  using MessageID = uint32_t;

  // No window.
  constexpr Window kNoWindow = 0;
  // Posting to this handle posts to every top-level window.
  constexpr Window kBroadcast = 0xFFFF;

  // Sent to a window's procedure while the window is being created, before
  // its creator has it; a result of 0 makes the creation fail.
  constexpr MessageID kCreating = 0x0081;
  // A block of bytes handed to a window: first = the sending window, second =
  // the address of a CopyData that is valid only during the call.
  constexpr MessageID kCopyData = 0x004A;
  // Registered messages get identifiers from this range.
  constexpr MessageID kFirstRegistered = 0xC000;
  constexpr MessageID kLastRegistered = 0xFFFF;

  struct CopyData
  {
    uint64_t kind = 0;       // what the block is, by the sender's convention
    uint32_t size = 0;       // bytes at data
    const void *data = nullptr;
  };
}

class IWindowMessages
{
public:
  using Window = WindowMessages::Window;
  using MessageID = WindowMessages::MessageID;

  // A window class's procedure: answers a message sent or posted to one of
  // its windows.
  using Procedure = int64_t (*)(IWindowMessages &messages, Window window, MessageID message,
                                uint64_t first, int64_t second);

  virtual ~IWindowMessages() = default;

  virtual bool IsWindowClassRegistered(const std::string &className) const = 0;
  // False when the name is taken or the class cannot be registered.
  virtual bool RegisterWindowClass(const std::string &className, Procedure procedure) = 0;
  // False when there is no such class or windows of it still exist.
  virtual bool UnregisterWindowClass(const std::string &className) = 0;

  // A hidden top-level window of the class, 1 x 1 pixels at (0, 0), without
  // parent or menu; kNoWindow on failure.
  virtual Window OpenWindow(const std::string &className, const std::string &title) = 0;
  virtual bool CloseWindow(Window window) = 0;
  // Finds the first window of that class and title; kNoWindow when none.
  virtual Window FindWindow(const std::string &className, const std::string &title) const = 0;

  // A pointer kept with the window for its procedure (null until set).
  virtual void SetUserData(Window window, void *data) = 0;
  virtual void *GetUserData(Window window) const = 0;

  // The identifier of a message name, the same for every caller that asks
  // for that name; 0 on failure.
  virtual MessageID RegisterMessage(const std::string &name) = 0;

  // Queues a message for the window (or every window, kBroadcast) and
  // returns at once; false when it cannot be queued. Safe from any thread.
  virtual bool PostToWindow(Window window, MessageID message, uint64_t first, int64_t second) = 0;
  // Calls the window's procedure now and returns its result (0 when there is
  // no such window).
  virtual int64_t SendToWindow(Window window, MessageID message, uint64_t first, int64_t second) = 0;

  // What a procedure returns for a message it does not handle.
  virtual int64_t DefaultProcedure(Window window, MessageID message, uint64_t first, int64_t second) = 0;
};

// The layer of this host's desktop: the Windows desktop's on Windows, the
// process's own in-process layer elsewhere.
IWindowMessages &SystemWindowMessages();

// The message layer inside this process. Posted messages wait in their
// window's queue until DispatchPosted delivers them on the calling thread; at
// most kMaxQueued wait at once, and a post beyond that fails. When asked, every
// post and send is also kept in a journal. All operations may be called from
// any thread; procedures are called with no lock held.
class CLocalWindowMessages : public IWindowMessages
{
public:
  // One post or send, as it was made.
  struct Record
  {
    bool posted = false;      // posted (else sent)
    Window window = WindowMessages::kNoWindow;
    MessageID message = 0;
    uint64_t first = 0;
    int64_t second = 0;
    // For a sent copy-data message: its kind and a copy of its bytes.
    uint64_t copyKind = 0;
    std::vector<uint8_t> copyBytes;
  };

  // Operations that can be made to fail, for tests of the callers' errors.
  enum class Failure
  {
    RegisterWindowClass,
    UnregisterWindowClass,
    OpenWindow,
    PostToWindow
  };

  static constexpr size_t kMaxQueued = 10000;

  CLocalWindowMessages() = default;
  CLocalWindowMessages(const CLocalWindowMessages &) = delete;
  CLocalWindowMessages &operator=(const CLocalWindowMessages &) = delete;

  // The process's own instance.
  static CLocalWindowMessages &Process();

  bool IsWindowClassRegistered(const std::string &className) const override;
  bool RegisterWindowClass(const std::string &className, Procedure procedure) override;
  bool UnregisterWindowClass(const std::string &className) override;
  Window OpenWindow(const std::string &className, const std::string &title) override;
  bool CloseWindow(Window window) override;
  Window FindWindow(const std::string &className, const std::string &title) const override;
  void SetUserData(Window window, void *data) override;
  void *GetUserData(Window window) const override;
  MessageID RegisterMessage(const std::string &name) override;
  bool PostToWindow(Window window, MessageID message, uint64_t first, int64_t second) override;
  int64_t SendToWindow(Window window, MessageID message, uint64_t first, int64_t second) override;
  int64_t DefaultProcedure(Window window, MessageID message, uint64_t first, int64_t second) override;

  // Delivers every message queued so far to its window's procedure, in the
  // order posted; returns how many were delivered. Messages posted meanwhile
  // wait for the next call.
  size_t DispatchPosted();

  // Messages waiting in a window's queue.
  size_t QueuedCount(Window window) const;

  // Keeps (or stops keeping) every post and send; off at first.
  void KeepJournal(bool keep);
  // What was kept; ClearJournal forgets it.
  std::vector<Record> Journal() const;
  void ClearJournal();

  // Makes an operation fail (or work again).
  void SetFailure(Failure failure, bool fail);
  // Makes the registration of that message name fail.
  void FailMessageRegistration(const std::string &name);

private:
  struct Posted
  {
    Window window;
    MessageID message;
    uint64_t first;
    int64_t second;
  };

  struct WindowEntry
  {
    std::string className;
    std::string title;
    void *userData = nullptr;
  };

  bool Fails(Failure failure) const { return m_failures.count(failure) != 0; }
  Procedure ProcedureOf(Window window) const;   // lock held

  mutable std::mutex m_mutex;
  std::map<std::string, Procedure> m_classes;
  std::map<Window, WindowEntry> m_windows;
  Window m_nextWindow = 0x10000;
  std::map<std::string, MessageID> m_messageIDs;
  MessageID m_nextMessage = WindowMessages::kFirstRegistered;
  std::deque<Posted> m_queue;
  bool m_keepJournal = false;
  std::vector<Record> m_journal;
  std::set<Failure> m_failures;
  std::set<std::string> m_failingMessages;
};

#endif
