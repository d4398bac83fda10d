/*
 * Fills one GL buffer from front to back: AppendData writes at m_size and advances it, and Reset
 * rewinds it so that the same storage is filled again.
 */
#include "Graphics/VertexBuffer.h"

CVertexBuffer::~CVertexBuffer()
{
  Destroy();
}

void CVertexBuffer::Create(GLenum target, GLenum usage, uint32_t size, const void *data)
{
  glGenBuffers(1, &m_id);
  glBindBuffer(target, m_id);
  glBufferData(target, size, data, usage);
  glBindBuffer(target, 0);
  m_target = target;
  m_capacity = size;
  // Initial data does not count as used: the first AppendData writes over it from offset 0.
  m_size = 0;
}

void CVertexBuffer::BufferSubData(uint32_t offset, uint32_t size, const void *data)
{
  glBufferSubData(m_target, offset, size, data);
}

// With a capacity of 100 and 60 bytes used, 39 more are accepted and 40 refused.
bool CVertexBuffer::AppendData(uint32_t size, const void *data)
{
  if (size == 0 || data == nullptr)
    return true;
  // 64-bit sum: a huge size must not wrap round and pass the test.
  if (uint64_t(m_size) + size >= m_capacity)
    return false;
  BufferSubData(m_size, size, data);
  m_size += size;
  return true;
}

void CVertexBuffer::Reset()
{
  m_size = 0;
}

void CVertexBuffer::Destroy()
{
  if (m_id)
    glDeleteBuffers(1, &m_id);
  m_id = 0;
  m_target = 0;
  m_capacity = 0;
  m_size = 0;
}

void CVertexBuffer::Bind(bool bind)
{
  glBindBuffer(m_target, bind ? m_id : 0);
}

uint32_t CVertexBuffer::GetSize() const
{
  return m_size;
}
