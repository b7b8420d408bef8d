/*
 * Sets up a windowless OpenGL 3.3 core context and runs a minimal loop on it that changes several
 * pieces of state before each triangle. Create does the costly work once: context, render target,
 * program, textures and vertex data, left in place so that Draw touches only what differs between
 * draws. Present then flushes and checks for errors, and Finish waits for the driver. The context
 * is current on the thread that called Create, so the other calls and the destructor belong on
 * that thread too.
 */
#include "platform/gfx/gl_baseline.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <vector>

#include "base/log.h"

namespace gfx {

namespace {

constexpr int kTriangles = 1024;

// Returns 0, which is no valid shader name, when compilation fails; Create tests for that value.
GLuint Compile(GLenum type, const char* text) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

struct RawGlDrawLoop::State {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint vao = 0, vbo = 0, fbo = 0, colour = 0, program = 0, sampler = 0, textures[2] = {0, 0};
  GLint constant = -1;
};

RawGlDrawLoop::RawGlDrawLoop() : state_(std::make_unique<State>()) {}

RawGlDrawLoop::~RawGlDrawLoop() {
  State& s = *state_;
  // GL calls need a context, and without one no GL object was ever made.
  if (s.context == EGL_NO_CONTEXT) return;
  glDeleteProgram(s.program);
  glDeleteSamplers(1, &s.sampler);
  glDeleteTextures(2, s.textures);
  glDeleteBuffers(1, &s.vbo);
  glDeleteVertexArrays(1, &s.vao);
  glDeleteFramebuffers(1, &s.fbo);
  glDeleteRenderbuffers(1, &s.colour);
  // The GL objects go first, while the context is still current. It is then released from the
  // thread, because EGL puts off destroying a context that is current.
  eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(s.display, s.context);
}

std::unique_ptr<RawGlDrawLoop> RawGlDrawLoop::Create() {
  // The constructor is private, so std::make_unique cannot reach it. An early return below
  // destroys loop, and with it the context if one was made.
  std::unique_ptr<RawGlDrawLoop> loop(new RawGlDrawLoop);
  State& s = *loop->state_;
  s.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  // eglBindAPI has to precede eglCreateContext, since EGL makes OpenGL ES contexts by default.
  if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
    return nullptr;
  const EGLint attribs[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  s.context = eglCreateContext(s.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (s.context == EGL_NO_CONTEXT) return nullptr;
  // epoxy_gl_version asks the current context, so eglMakeCurrent must succeed first; 3.3 is
  // reported as 33.
  if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) || epoxy_gl_version() < 33) return nullptr;

  glGenRenderbuffers(1, &s.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, s.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 320, 180);
  // Without a surface there is no default framebuffer to draw into, so this one stays bound for
  // all draws.
  glGenFramebuffers(1, &s.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
  glViewport(0, 0, 320, 180);

  const GLuint vs = Compile(GL_VERTEX_SHADER,
                            "#version 330 core\n"
                            "in vec3 position;\n"
                            "void main() { gl_Position = vec4(position, 1.0); }\n");
  const GLuint fs = Compile(GL_FRAGMENT_SHADER,
                            "#version 330 core\n"
                            "uniform vec4 pc[224];\n"
                            "uniform sampler2D s0;\n"
                            "out vec4 colour;\n"
                            "void main() { colour = pc[0] * texture(s0, vec2(0.5)); }\n");
  if (!vs || !fs) {
    LOG_ERROR("gfx", "the raw GL baseline's shaders do not compile");
    return nullptr;
  }
  s.program = glCreateProgram();
  glAttachShader(s.program, vs);
  glAttachShader(s.program, fs);
  // A location binding takes effect at link time, so it comes before glLinkProgram. Draw relies on
  // location 0.
  glBindAttribLocation(s.program, 0, "position");
  glLinkProgram(s.program);
  // The program keeps its attached shaders alive; this only marks them to go when it does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
  if (!linked) return nullptr;
  glUseProgram(s.program);
  s.constant = glGetUniformLocation(s.program, "pc");
  // Unit 0 is the active unit by default, so Draw's glBindTexture and the sampler object below
  // both meet s0 there.
  glUniform1i(glGetUniformLocation(s.program, "s0"), 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenSamplers(1, &s.sampler);
  glBindSampler(0, s.sampler);
  glSamplerParameteri(s.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(s.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  const std::vector<std::uint32_t> texels(16 * 16, 0xFFFFFFFFu);
  glGenTextures(2, s.textures);
  for (GLuint t : s.textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  }
  // Every triangle has its three corners at one point: nothing is rasterised.
  const std::vector<float> zero(static_cast<std::size_t>(kTriangles) * 3 * 3 + 3, 0.0f);
  // A core profile refuses attribute setup and draws without a bound vertex array.
  glGenVertexArrays(1, &s.vao);
  glBindVertexArray(s.vao);
  glGenBuffers(1, &s.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  // 1024 * 9 + 3 = 9219 floats; the last three leave room for the whole list when it is read from
  // byte 12.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(zero.size() * sizeof(float)), zero.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  return loop;
}

void RawGlDrawLoop::Draw(std::int64_t n) {
  const State& s = *state_;
  // Consecutive numbers alternate, so each state set below differs from the previous draw's. For n
  // = 5 the draw uses GL_SRC_ALPHA, clockwise winding, textures[1], the grey constant and offset
  // 12.
  const bool odd = (n & 1) != 0;
  static const float kColours[2][4] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
  const GLenum src = odd ? GL_SRC_ALPHA : GL_ONE;
  glBlendFuncSeparate(src, GL_ONE_MINUS_SRC_ALPHA, src, GL_ONE_MINUS_SRC_ALPHA);
  glFrontFace(odd ? GL_CW : GL_CCW);
  glBindTexture(GL_TEXTURE_2D, s.textures[odd]);
  glUniform4fv(s.constant, 1, kColours[odd]);
  // Two offsets only: the software driver builds vertex fetch code per
  // distinct layout, which is its cost, not the calls'.
  const auto offset = static_cast<std::uintptr_t>(odd ? 12 : 0);
  // The pointer argument is a byte offset into the buffer bound in Create. One vertex is 12 bytes,
  // so an even draw reads bytes 0 to 35 and an odd one 12 to 47.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(offset));
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void RawGlDrawLoop::Present() {
  glFlush();
  if (glGetError() != GL_NO_ERROR) LOG_WARN("gfx", "GL error in the raw GL baseline");
}

void RawGlDrawLoop::Finish() { glFinish(); }

}  // namespace gfx
