#ifndef INCLUDED_GRAPHICS_VERTEXBUFFER_H
#define INCLUDED_GRAPHICS_VERTEXBUFFER_H

#include <GL/glew.h>

#include <cstdint>

// One GL buffer object filled from a running offset. The GL context of the main
// thread must be current. BufferSubData and AppendData write into the buffer
// bound to the target, so the caller binds this one first.
class CVertexBuffer
{
public:
  CVertexBuffer() = default;
  ~CVertexBuffer();

  CVertexBuffer(const CVertexBuffer &) = delete;
  CVertexBuffer &operator=(const CVertexBuffer &) = delete;

  // Generates the buffer and allocates size bytes from data (may be null);
  // the buffer is left unbound and empty.
  void Create(GLenum target, GLenum usage, uint32_t size, const void *data);
  void BufferSubData(uint32_t offset, uint32_t size, const void *data);

  // Writes the data after what is already used. Data that would reach the
  // capacity is refused (false, nothing written): the last byte is never filled.
  // No data (size 0 or null) succeeds without doing anything.
  bool AppendData(uint32_t size, const void *data);

  void Reset();
  void Destroy();
  void Bind(bool bind);

  // Bytes used.
  uint32_t GetSize() const;

private:
  GLuint m_id = 0;
  GLenum m_target = 0;
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
};

#endif
