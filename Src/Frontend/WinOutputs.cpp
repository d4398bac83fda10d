// The outputs protocol over window messages: the hidden window, the
// registered messages, the client list and the replies to name queries.

#include "Frontend/WinOutputs.h"

#include "Util/Logger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
  constexpr const char *kWindowName = "MAMEOutput";

  // Registered in this order.
  constexpr const char *kStartName = "MAMEOutputStart";
  constexpr const char *kStopName = "MAMEOutputStop";
  constexpr const char *kUpdateStateName = "MAMEOutputUpdateState";
  constexpr const char *kRegisterName = "MAMEOutputRegister";
  constexpr const char *kUnregisterName = "MAMEOutputUnregister";
  constexpr const char *kGetIDStringName = "MAMEOutputGetIDString";

  // Kind of the copy-data block that answers a name query.
  constexpr uint64_t kIDStringKind = 1;
}

CWinOutputs::CWinOutputs()
  : CWinOutputs(SystemWindowMessages())
{
}

CWinOutputs::CWinOutputs(IWindowMessages &messages)
  : m_messages(messages)
{
}

CWinOutputs::~CWinOutputs()
{
  if (m_window != WindowMessages::kNoWindow)
  {
    if (m_onStop != 0)
      m_messages.PostToWindow(WindowMessages::kBroadcast, m_onStop, m_window, 0);
    // The procedure must not reach this object once it is going.
    m_messages.SetUserData(m_window, nullptr);
    m_messages.CloseWindow(m_window);
    m_window = WindowMessages::kNoWindow;
  }
  // Fails, and stays registered, while another instance's window exists.
  if (m_messages.IsWindowClassRegistered(kWindowName))
    m_messages.UnregisterWindowClass(kWindowName);
}

bool CWinOutputs::Initialize()
{
  if (m_window != WindowMessages::kNoWindow)
    return true;

  if (!m_messages.IsWindowClassRegistered(kWindowName) &&
      !m_messages.RegisterWindowClass(kWindowName, &CWinOutputs::WindowProcedure))
  {
    ErrorLog("Unable to register window class for Windows outputs");
    return false;
  }

  const Window window = m_messages.OpenWindow(kWindowName, kWindowName);
  if (window == WindowMessages::kNoWindow)
  {
    ErrorLog("Unable to create window handle for Windows outputs");
    return false;
  }
  m_window = window;

  struct Registration
  {
    const char *name;
    MessageID *id;
  };
  const Registration registrations[] = {
    {kStartName, &m_onStart},
    {kStopName, &m_onStop},
    {kUpdateStateName, &m_updateState},
    {kRegisterName, &m_register},
    {kUnregisterName, &m_unregister},
    {kGetIDStringName, &m_getIDString},
  };
  for (const Registration &r : registrations)
  {
    *r.id = m_messages.RegisterMessage(r.name);
    if (*r.id == 0)
    {
      ErrorLog("Unable to register window message '%s' for Windows outputs", r.name);
      return false;
    }
  }

  m_messages.SetUserData(m_window, this);
  return true;
}

void CWinOutputs::Attached()
{
  if (m_window != WindowMessages::kNoWindow)
    m_messages.PostToWindow(WindowMessages::kBroadcast, m_onStart, m_window, 0);
}

void CWinOutputs::SendOutput(int output, uint8_t prevValue, uint8_t value)
{
  (void)prevValue;
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  for (const Client &client : m_clients)
    m_messages.PostToWindow(client.window, m_updateState, uint64_t(output + 1), int64_t(value));
}

std::vector<CWinOutputs::Client> CWinOutputs::GetClients() const
{
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  return m_clients;
}

int64_t CWinOutputs::WindowProcedure(IWindowMessages &messages, Window window, MessageID message,
                                     uint64_t first, int64_t second)
{
  // Nothing to serve before Initialize has finished (the creation messages).
  auto *self = static_cast<CWinOutputs *>(messages.GetUserData(window));
  if (self == nullptr)
    return 1;

  if (message == self->m_register)
    return self->RegisterClient(Window(first), uint64_t(second));
  if (message == self->m_unregister)
    return self->UnregisterClient(uint64_t(second));
  if (message == self->m_getIDString)
    return self->SendIDString(Window(first), second);
  return messages.DefaultProcedure(window, message, first, second);
}

// 1 when the id was listed already (its window replaced), 0 when added. The
// client then gets every current value.
int64_t CWinOutputs::RegisterClient(Window clientWindow, uint64_t id)
{
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  auto it = std::find_if(m_clients.begin(), m_clients.end(), [id](const Client &c) { return c.id == id; });
  const bool listed = it != m_clients.end();
  if (listed)
    it->window = clientWindow;
  else
    m_clients.push_back(Client{id, clientWindow});

  for (int output = 0; output < NUM_OUTPUTS; output++)
    m_messages.PostToWindow(clientWindow, m_updateState, uint64_t(output + 1), int64_t(GetValue(output)));
  return listed ? 1 : 0;
}

// 0 when at least one entry went, 1 otherwise.
int64_t CWinOutputs::UnregisterClient(uint64_t id)
{
  std::lock_guard<std::mutex> lock(m_clientsMutex);
  const auto removed = std::erase_if(m_clients, [id](const Client &c) { return c.id == id; });
  return removed > 0 ? 0 : 1;
}

// Answers with the name of a wire id: the game's for 0, an output's for 1 to
// 14, empty otherwise. 1, without an answer, when the block cannot be had.
int64_t CWinOutputs::SendIDString(Window to, int64_t wireID)
{
  std::string name;
  if (wireID == 0)
    name = GetGame().name;
  else if (wireID > 0 && wireID <= NUM_OUTPUTS)
    name = GetOutputName(int(wireID - 1));

  const size_t size = name.size() + 8;
  if (size > UINT32_MAX)
    return 1;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block)
    return 1;
  std::memset(block.get(), 0, size);
  const uint32_t id = uint32_t(wireID);
  for (int i = 0; i < 4; i++)
    block[i] = uint8_t(id >> (8 * i));
  std::memcpy(block.get() + 4, name.c_str(), name.size() + 1);

  WindowMessages::CopyData copy;
  copy.kind = kIDStringKind;
  copy.size = uint32_t(size);
  copy.data = block.get();
  m_messages.SendToWindow(to, WindowMessages::kCopyData, m_window, reinterpret_cast<int64_t>(&copy));
  return 0;
}
