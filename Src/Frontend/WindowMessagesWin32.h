#ifndef INCLUDED_FRONTEND_WINDOWMESSAGESWIN32_H
#define INCLUDED_FRONTEND_WINDOWMESSAGESWIN32_H

// The window-message layer over the Windows desktop (WindowMessagesWin32.cpp,
// Windows builds only): classes, windows, registered messages, posts and
// sends are the system's own, so other programs on the desktop reach the
// windows made through it. Messages reach a window's procedure when the
// thread that made the window pumps its queue.

#include "Frontend/WindowMessages.h"

class CWin32WindowMessages : public IWindowMessages
{
public:
  // The process's one instance: the system's classes are per process.
  static CWin32WindowMessages &Process();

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
  // A copy-data message waits at most kCopyDataWaitMs for a window that does
  // not answer.
  int64_t SendToWindow(Window window, MessageID message, uint64_t first, int64_t second) override;
  int64_t DefaultProcedure(Window window, MessageID message, uint64_t first, int64_t second) override;

  static constexpr unsigned kCopyDataWaitMs = 1000;

private:
  CWin32WindowMessages() = default;
};

#endif
