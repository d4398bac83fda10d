/*
 * Each wrapper records its call in the live spy and then forwards to the pointer GLEW had loaded,
 * so the watched code keeps its GL effects and results. The wrappers reach the object through a
 * static pointer, and the saved GLEW pointers are static too, so only one spy may exist at a time.
 * GLEW must be initialised before construction, or there is nothing to forward to. Uniform calls
 * are tallied both by name and by location.
 */
#ifndef INCLUDED_TESTS_GRAPHICS_NEW3D_GLSPY_H
#define INCLUDED_TESTS_GRAPHICS_NEW3D_GLSPY_H

// Counts the GL calls a piece of code makes by swapping GLEW's function
// pointers for counting wrappers for the life of the object (the context
// must exist). Only entry points that GLEW loads can be watched.

#include <GL/glew.h>

#include <map>
#include <string>

namespace New3DTest
{
  class CGLSpy
  {
  public:
    // s_spy is set before the wrappers go in, because they use it without a null check. The
    // destructor runs in the opposite order for the same reason.
    CGLSpy()
    {
      s_spy = this;
      Swap();
    }

    ~CGLSpy()
    {
      Swap();
      s_spy = nullptr;
    }

    // A copy would carry m_installed as true, and its destructor would remove the wrappers and
    // clear s_spy while the first spy is still in use.
    CGLSpy(const CGLSpy &) = delete;
    CGLSpy &operator=(const CGLSpy &) = delete;

    // Calls by entry-point name ("glUniform1i"...) since the last Clear.
    std::map<std::string, int> calls;
    // Uniform calls by location.
    std::map<GLint, int> uniformCalls;

    // Uses find rather than the index operator, so asking about a function that was not called
    // adds no entry.
    int Count(const std::string &name) const
    {
      auto it = calls.find(name);
      return it == calls.end() ? 0 : it->second;
    }

    // The sum includes calls with location -1, which GL ignores but the wrappers still count.
    int UniformCalls() const
    {
      int n = 0;
      for (const auto &c : uniformCalls)
        n += c.second;
      return n;
    }

    void Clear()
    {
      calls.clear();
      uniformCalls.clear();
    }

  private:
    static inline CGLSpy *s_spy = nullptr;

    static void Note(const char *name) { s_spy->calls[name]++; }
    // Locations are unique only within one program, so calls to the same location in different
    // programs add up in one entry.
    static void NoteUniform(const char *name, GLint loc)
    {
      Note(name);
      s_spy->uniformCalls[loc]++;
    }

    static inline PFNGLUNIFORM1IPROC u1i;
    static inline PFNGLUNIFORM1FPROC u1f;
    static inline PFNGLUNIFORM2IPROC u2i;
    static inline PFNGLUNIFORM4IPROC u4i;
    static inline PFNGLUNIFORM2FVPROC u2fv;
    static inline PFNGLUNIFORM3FVPROC u3fv;
    static inline PFNGLUNIFORM4FVPROC u4fv;
    static inline PFNGLUNIFORMMATRIX4FVPROC um4fv;
    static inline PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    static inline PFNGLDRAWBUFFERSPROC drawBuffers;
    static inline PFNGLGETATTRIBLOCATIONPROC getAttribLocation;

    // GLAPIENTRY gives the wrappers the calling convention that GLEW's pointer types expect.
    static void GLAPIENTRY Uniform1i(GLint l, GLint v) { NoteUniform("glUniform1i", l); u1i(l, v); }
    static void GLAPIENTRY Uniform1f(GLint l, GLfloat v) { NoteUniform("glUniform1f", l); u1f(l, v); }
    static void GLAPIENTRY Uniform2i(GLint l, GLint a, GLint b) { NoteUniform("glUniform2i", l); u2i(l, a, b); }
    static void GLAPIENTRY Uniform4i(GLint l, GLint a, GLint b, GLint c, GLint d)
    {
      NoteUniform("glUniform4i", l);
      u4i(l, a, b, c, d);
    }
    static void GLAPIENTRY Uniform2fv(GLint l, GLsizei n, const GLfloat *v) { NoteUniform("glUniform2fv", l); u2fv(l, n, v); }
    static void GLAPIENTRY Uniform3fv(GLint l, GLsizei n, const GLfloat *v) { NoteUniform("glUniform3fv", l); u3fv(l, n, v); }
    static void GLAPIENTRY Uniform4fv(GLint l, GLsizei n, const GLfloat *v) { NoteUniform("glUniform4fv", l); u4fv(l, n, v); }
    static void GLAPIENTRY UniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat *v)
    {
      NoteUniform("glUniformMatrix4fv", l);
      um4fv(l, n, t, v);
    }
    static void GLAPIENTRY BindFramebuffer(GLenum target, GLuint fb)
    {
      Note("glBindFramebuffer");
      bindFramebuffer(target, fb);
    }
    static void GLAPIENTRY DrawBuffers(GLsizei n, const GLenum *bufs)
    {
      Note("glDrawBuffers");
      drawBuffers(n, bufs);
    }
    static GLint GLAPIENTRY GetAttribLocation(GLuint program, const GLchar *name)
    {
      Note("glGetAttribLocation");
      return getAttribLocation(program, name);
    }

    // T is deduced from all three arguments, so a wrapper whose signature differs from GLEW's
    // pointer type fails to compile instead of being cast.
    template <typename T>
    static void SwapOne(T &glewPointer, T &saved, T wrapper, bool install)
    {
      if (install)
      {
        saved = glewPointer;
        glewPointer = wrapper;
      }
      else
        glewPointer = saved;
    }

    // Works as a toggle: the first call saves and replaces the pointers, the second puts them
    // back. Watching another entry point takes a saved pointer, a wrapper and a line here.
    void Swap()
    {
      const bool install = !m_installed;
      SwapOne(__glewUniform1i, u1i, &Uniform1i, install);
      SwapOne(__glewUniform1f, u1f, &Uniform1f, install);
      SwapOne(__glewUniform2i, u2i, &Uniform2i, install);
      SwapOne(__glewUniform4i, u4i, &Uniform4i, install);
      SwapOne(__glewUniform2fv, u2fv, &Uniform2fv, install);
      SwapOne(__glewUniform3fv, u3fv, &Uniform3fv, install);
      SwapOne(__glewUniform4fv, u4fv, &Uniform4fv, install);
      SwapOne(__glewUniformMatrix4fv, um4fv, &UniformMatrix4fv, install);
      SwapOne(__glewBindFramebuffer, bindFramebuffer, &BindFramebuffer, install);
      SwapOne(__glewDrawBuffers, drawBuffers, &DrawBuffers, install);
      SwapOne(__glewGetAttribLocation, getAttribLocation, &GetAttribLocation, install);
      m_installed = install;
    }

    bool m_installed = false;
  };
}

#endif
