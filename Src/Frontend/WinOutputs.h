#ifndef INCLUDED_FRONTEND_WINOUTPUTS_H
#define INCLUDED_FRONTEND_WINOUTPUTS_H

// The outputs published through window messages (WinOutputs.cpp), in the
// protocol that output-reading programs expect of emulators: a hidden window
// of class and title "MAMEOutput" and six registered messages,
// "MAMEOutputStart", "MAMEOutputStop", "MAMEOutputUpdateState",
// "MAMEOutputRegister", "MAMEOutputUnregister" and "MAMEOutputGetIDString".
//
// Start and Stop are posted to every top-level window with this window as the
// first parameter. A client registers its window (first) under an id of its
// choosing (second) and then receives every change as a posted UpdateState
// (wire id, value's low 8 bits); output n has the wire id n + 1 and wire id 0
// stands for the game's name. GetIDString (the window to answer, a wire id)
// is answered with a copy-data message of kind 1: the wire id as 32 bits,
// little-endian, the name with its NUL and 3 bytes of padding.
//
// The messages go through an IWindowMessages layer (WindowMessages.h). The
// window procedure runs wherever that layer delivers the clients' requests;
// SendOutput runs on whichever thread sets a value. The client list is
// guarded by a lock, so the two may overlap.

#include "Frontend/WindowMessages.h"
#include "Util/Outputs.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CWinOutputs : public COutputs
{
public:
  using Window = WindowMessages::Window;
  using MessageID = WindowMessages::MessageID;

  struct Client
  {
    uint64_t id = 0;
    Window window = WindowMessages::kNoWindow;

    bool operator==(const Client &) const = default;
  };

  // Over the desktop's message layer (SystemWindowMessages).
  CWinOutputs();
  // Over the given layer, which must outlive the outputs.
  explicit CWinOutputs(IWindowMessages &messages);

  // Posts Stop when the window exists, closes it and unregisters the class.
  ~CWinOutputs() override;

  // Registers the window class (unless it is), opens the window and
  // registers the messages; false, with the reason logged, on any failure.
  bool Initialize() override;

  // Posts Start to every top-level window.
  void Attached() override;

  // The procedure of the "MAMEOutput" window class: serves the clients'
  // requests and hands everything else to the layer's default procedure.
  static int64_t WindowProcedure(IWindowMessages &messages, Window window, MessageID message,
                                 uint64_t first, int64_t second);

  // Inspection, for tests and debugging.
  Window GetWindow() const { return m_window; }
  std::vector<Client> GetClients() const;

protected:
  // Posts UpdateState (output + 1, value) to every client.
  void SendOutput(int output, uint8_t prevValue, uint8_t value) override;

private:
  int64_t RegisterClient(Window clientWindow, uint64_t id);
  int64_t UnregisterClient(uint64_t id);
  int64_t SendIDString(Window to, int64_t wireID);

  IWindowMessages &m_messages;
  Window m_window = WindowMessages::kNoWindow;
  MessageID m_onStart = 0;
  MessageID m_onStop = 0;
  MessageID m_updateState = 0;
  MessageID m_register = 0;
  MessageID m_unregister = 0;
  MessageID m_getIDString = 0;

  mutable std::mutex m_clientsMutex;
  std::vector<Client> m_clients;
};

#endif
