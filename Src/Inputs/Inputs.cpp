/*
 * Passes each step of an input set's life, from start-up through configuration to the regular
 * poll, to the back end first and then to the inputs in list order, and prints the current
 * assignments. The constructor fills the list once through CreateInputs, and the list owns its
 * inputs, while the back end is only borrowed. Without a back end, Initialize and Poll fail but
 * configuration still reaches the inputs.
 */
#include "Inputs/Inputs.h"
#include "Inputs/InputSystem.h"
#include "ROMs/Game.h"
#include "Util/Format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

CInputs::CInputs(CInputSystem *inputSystem)
  : m_system(inputSystem)
{
  CreateInputs();
}

CInputs::~CInputs() = default;

bool CInputs::Initialize()
{
  if (m_system == nullptr || !m_system->Initialize())
    return false;
  for (auto &input : m_inputs)
    input->Initialize(m_system);
  return true;
}

void CInputs::ReadFromConfig(const Util::Config::Node &config)
{
  if (m_system)
    m_system->ReadFromConfig(config);
  for (auto &input : m_inputs)
    input->ReadFromConfig(config);
}

void CInputs::WriteToConfig(Util::Config::Node *config)
{
  if (m_system)
    m_system->WriteToConfig(config);
  for (auto &input : m_inputs)
    input->WriteToConfig(config);
}

bool CInputs::Poll(const Game *game, int dispX, int dispY, int dispW, int dispH)
{
  if (m_system == nullptr)
    return false;
  m_system->SetDisplayGeom(dispX, dispY, dispW, dispH);
  if (!m_system->Poll())
    return false;

  const uint32_t groups = game ? game->inputs : ALL_GROUPS;
  for (auto &input : m_inputs)
    if (input->gameFlags == 0 || (input->gameFlags & groups) != 0)
      input->Poll();
  return true;
}

void CInputs::PrintHeading(const char *fmt, ...)
{
  char heading[1024];
  va_list vl;
  va_start(vl, fmt);
  // Longer text is cut to 1023 characters, and the underline is measured from the cut text.
  vsnprintf(heading, sizeof(heading), fmt, vl);
  va_end(vl);
  puts(heading);
  puts(std::string(strlen(heading), '-').c_str());
  puts("");
}

void CInputs::PrintInputs(const Game *game)
{
  if (game)
    PrintHeading("Input Assignments for %s", game->title.c_str());
  else
    PrintHeading("Input Assignments");

  const uint32_t groups = game ? game->inputs : ALL_GROUPS;
  const char *lastTitle = nullptr;
  for (auto &input : m_inputs)
  {
    // Unlike Poll, this leaves out inputs with no group flags.
    if (input->gameFlags == 0 || input->IsVirtual() || (input->gameFlags & groups) == 0)
      continue;
    const char *title = input->GetGroupTitle();
    // Only neighbours are compared, so a group split up in the list gets its title printed again.
    if (lastTitle == nullptr || Util::Stricmp(title, lastTitle) != 0)
    {
      printf("%s:\n", title);
      lastTitle = title;
    }
    printf(" %s = %s\n", input->label, input->GetMapping());
  }
  puts("");
}
