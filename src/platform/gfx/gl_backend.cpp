// The device backend on OpenGL 3.3 core. Runs only on the executor thread, which
// owns the context: an SDL window context, or an EGL surfaceless context with an
// off-screen back buffer when there is no window (tests, headless runs).
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log.h"
#include "platform/gfx/backend.h"
#include "platform/gfx/device.h"
#include "platform/gfx/driver_modules.h"
#include "platform/gfx/fixed_function.h"
#include "platform/gfx/shader_convention.h"

namespace gfx {
namespace {

float BitsFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// ---------------------------------------------------------------------------
// Contexts

class Context {
 public:
  virtual ~Context() = default;
  virtual bool Create(std::string* error) = 0;
  virtual void Swap() = 0;
  virtual bool has_window() const = 0;
};

class SurfacelessContext final : public Context {
 public:
  ~SurfacelessContext() override {
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      // The display is shared by every surfaceless device of the process; it
      // stays initialised.
    }
  }
  bool Create(std::string* error) override {
    display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      *error = "no surfaceless EGL display";
      display_ = EGL_NO_DISPLAY;
      return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
      *error = "EGL cannot bind OpenGL";
      return false;
    }
    const EGLint attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context_ == EGL_NO_CONTEXT) {
      *error = "EGL context creation failed";
      return false;
    }
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      *error = "EGL surfaceless make-current failed";
      return false;
    }
    return true;
  }
  void Swap() override { glFlush(); }
  bool has_window() const override { return false; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

class WindowContext final : public Context {
 public:
  explicit WindowContext(SDL_Window* window) : window_(window) {}
  ~WindowContext() override {
    if (context_) {
      SDL_GL_MakeCurrent(window_, nullptr);
      SDL_GL_DeleteContext(context_);
    }
  }
  bool Create(std::string* error) override {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      *error = std::string("SDL GL context: ") + SDL_GetError();
      return false;
    }
    if (SDL_GL_MakeCurrent(window_, context_) != 0) {
      *error = std::string("SDL GL make-current: ") + SDL_GetError();
      return false;
    }
    // Without vertical sync the frame pacing alone holds the frame rate.
    if (SDL_GL_SetSwapInterval(1) != 0)
      LOG_WARN("gfx", "vertical sync not available (%s); the frame pacing holds the rate", SDL_GetError());
    else
      LOG_INFO("gfx", "vertical sync on");
    return true;
  }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  bool has_window() const override { return true; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_ = nullptr;
};

// ---------------------------------------------------------------------------
// Translation tables

struct TexFormat {
  GLenum internal, format, type;
  bool compressed;
  GLint swizzle[4];
};

bool LookupFormat(Format f, TexFormat* out) {
  const GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  *out = TexFormat{0, 0, 0, false, {rgba[0], rgba[1], rgba[2], rgba[3]}};
  switch (f) {
    case Format::A8R8G8B8:
      out->internal = GL_RGBA8;
      out->format = GL_BGRA;
      out->type = GL_UNSIGNED_BYTE;
      return true;
    case Format::X8R8G8B8:
      out->internal = GL_RGBA8;
      out->format = GL_BGRA;
      out->type = GL_UNSIGNED_BYTE;
      out->swizzle[3] = GL_ONE;
      return true;
    case Format::R8G8B8:
      out->internal = GL_RGB8;
      out->format = GL_BGR;
      out->type = GL_UNSIGNED_BYTE;
      return true;
    case Format::L8:
      out->internal = GL_R8;
      out->format = GL_RED;
      out->type = GL_UNSIGNED_BYTE;
      out->swizzle[0] = out->swizzle[1] = out->swizzle[2] = GL_RED;
      out->swizzle[3] = GL_ONE;
      return true;
    case Format::R32F:
      out->internal = GL_R32F;
      out->format = GL_RED;
      out->type = GL_FLOAT;
      out->swizzle[1] = out->swizzle[2] = out->swizzle[3] = GL_ONE;
      return true;
    case Format::A16B16G16R16F:
      out->internal = GL_RGBA16F;
      out->format = GL_RGBA;
      out->type = GL_HALF_FLOAT;
      return true;
    case Format::A32B32G32R32F:
      out->internal = GL_RGBA32F;
      out->format = GL_RGBA;
      out->type = GL_FLOAT;
      return true;
    case Format::Dxt1:
      out->internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      out->compressed = true;
      return true;
    case Format::Dxt3:
      out->internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      out->compressed = true;
      return true;
    case Format::Dxt5:
      out->internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      out->compressed = true;
      return true;
    case Format::D24S8:
      out->internal = GL_DEPTH24_STENCIL8;
      out->format = GL_DEPTH_STENCIL;
      out->type = GL_UNSIGNED_INT_24_8;
      return true;
    default: return false;
  }
}

GLenum BlendFactor(std::uint32_t v) {
  switch (static_cast<Blend>(v)) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

// The factor GL is given for a blend factor on a target whose format keeps no
// alpha. Such a target (X8R8G8B8) is stored as RGBA8, so GL would read the
// stored byte as destination alpha; the device's target has none and reads 1.
GLenum BlendFactorWithoutDestAlpha(std::uint32_t v, bool colour) {
  switch (static_cast<Blend>(v)) {
    case Blend::DestAlpha: return GL_ONE;
    case Blend::InvDestAlpha: return GL_ZERO;
    // min(As, 1 - Ad) on the colour; the alpha factor is 1 whatever Ad is.
    case Blend::SrcAlphaSat: return colour ? GL_ZERO : GL_ONE;
    default: return BlendFactor(v);
  }
}

bool FormatKeepsAlpha(Format f) { return f != Format::X8R8G8B8; }

GLenum BlendEquation(std::uint32_t v) {
  switch (static_cast<BlendOp>(v)) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}

GLenum CompareFunc(std::uint32_t v) {
  switch (static_cast<Cmp>(v)) {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    case Cmp::Always: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}

GLenum StencilOperation(std::uint32_t v) {
  switch (static_cast<StencilOp>(v)) {
    case StencilOp::Keep: return GL_KEEP;
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}

GLenum AddressMode(std::uint32_t v) {
  switch (static_cast<TextureAddress>(v)) {
    case TextureAddress::Wrap: return GL_REPEAT;
    case TextureAddress::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border: return GL_CLAMP_TO_BORDER;
    case TextureAddress::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
  }
  return GL_REPEAT;
}

GLenum PrimitiveMode(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

AttribFormat AttributeFormat(DeclType t) {
  switch (t) {
    case DeclType::Float1: return {1, GL_FLOAT, GL_FALSE};
    case DeclType::Float2: return {2, GL_FLOAT, GL_FALSE};
    case DeclType::Float3: return {3, GL_FLOAT, GL_FALSE};
    case DeclType::Float4: return {4, GL_FLOAT, GL_FALSE};
    case DeclType::Color: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::UByte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DeclType::Short2: return {2, GL_SHORT, GL_FALSE};
    case DeclType::Short4: return {4, GL_SHORT, GL_FALSE};
    case DeclType::UByte4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DeclType::Short2N: return {2, GL_SHORT, GL_TRUE};
    case DeclType::Short4N: return {4, GL_SHORT, GL_TRUE};
    case DeclType::UShort2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case DeclType::UShort4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case DeclType::UDec3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case DeclType::Dec3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case DeclType::Float16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case DeclType::Float16_4: return {4, GL_HALF_FLOAT, GL_FALSE};
    case DeclType::Unused: break;
  }
  return {0, 0, GL_FALSE};
}

std::uint32_t TypeSize(DeclType t) {
  switch (t) {
    case DeclType::Float1: return 4;
    case DeclType::Float2: return 8;
    case DeclType::Float3: return 12;
    case DeclType::Float4: return 16;
    case DeclType::Short4:
    case DeclType::Short4N:
    case DeclType::UShort4N:
    case DeclType::Float16_4: return 8;
    default: return 4;
  }
}

// ---------------------------------------------------------------------------
// The GL state last sent on the context, so that a value already in place is
// not sent again. Every value starts unknown (NaN or an impossible name), so
// the first set of each goes out.

constexpr int kSamplerSlots = kPixelSamplerCount + kVertexSamplerCount;
constexpr GLuint kUnknownName = 0xFFFFFFFFu;
constexpr float kUnknownFloat = std::numeric_limits<float>::quiet_NaN();

// Stores `value` in `slot`; true when it differs from what was there.
template <typename T>
bool Change(T& slot, const T& value) {
  if (slot == value) return false;
  slot = value;
  return true;
}

class GlShadow {
 public:
  enum Cap { kBlend, kDepthTest, kStencilTest, kCullFace, kScissorTest, kOffsetFill, kOffsetLine, kOffsetPoint, kCaps };

  explicit GlShadow(BackendCounters* counters) : n_(*counters) {}

  void Enable(Cap cap, bool on) {
    static constexpr GLenum kNames[kCaps] = {
        GL_BLEND,        GL_DEPTH_TEST,          GL_STENCIL_TEST,        GL_CULL_FACE,
        GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
    if (!Change(caps_[cap], static_cast<std::int8_t>(on))) return;
    (on ? glEnable : glDisable)(kNames[cap]);
    ++n_.state_calls;
  }
  void BlendFunc(GLenum src, GLenum dst, GLenum asrc, GLenum adst) {
    if (!Change(blend_func_, {src, dst, asrc, adst})) return;
    glBlendFuncSeparate(src, dst, asrc, adst);
    ++n_.state_calls;
  }
  void BlendEquation(GLenum colour, GLenum alpha) {
    if (!Change(blend_equation_, {colour, alpha})) return;
    glBlendEquationSeparate(colour, alpha);
    ++n_.state_calls;
  }
  void ColorMask(std::uint32_t rgba_bits) {
    if (!Change(colour_mask_, rgba_bits & 0xF)) return;
    glColorMask(rgba_bits & 1, (rgba_bits >> 1) & 1, (rgba_bits >> 2) & 1, (rgba_bits >> 3) & 1);
    ++n_.state_calls;
  }
  void DepthFunc(GLenum f) {
    if (!Change(depth_func_, f)) return;
    glDepthFunc(f);
    ++n_.state_calls;
  }
  void DepthMask(bool on) {
    if (!Change(depth_mask_, static_cast<std::int8_t>(on))) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    ++n_.state_calls;
  }
  void StencilFunc(GLenum f, GLint ref, GLuint mask) {
    if (!Change(stencil_func_, {f, static_cast<GLuint>(ref), mask})) return;
    glStencilFunc(f, ref, mask);
    ++n_.state_calls;
  }
  void StencilOp(GLenum fail, GLenum zfail, GLenum pass) {
    if (!Change(stencil_op_, {fail, zfail, pass})) return;
    glStencilOp(fail, zfail, pass);
    ++n_.state_calls;
  }
  void StencilMask(GLuint mask) {
    if (!Change(stencil_mask_, static_cast<std::int64_t>(mask))) return;
    glStencilMask(mask);
    ++n_.state_calls;
  }
  void PolygonOffset(float slope, float units) {
    if (!Change(polygon_offset_, {slope, units})) return;
    glPolygonOffset(slope, units);
    ++n_.state_calls;
  }
  void CullFace(GLenum face) {
    if (!Change(cull_face_, face)) return;
    glCullFace(face);
    ++n_.state_calls;
  }
  void FrontFace(GLenum winding) {
    if (!Change(front_face_, winding)) return;
    glFrontFace(winding);
    ++n_.state_calls;
  }
  void PolygonMode(GLenum mode) {
    if (!Change(polygon_mode_, mode)) return;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    ++n_.state_calls;
  }
  void Scissor(GLint x, GLint y, GLint w, GLint h) {
    if (!Change(scissor_, {x, y, w, h})) return;
    glScissor(x, y, w, h);
    ++n_.state_calls;
  }
  void Viewport(GLint x, GLint y, GLint w, GLint h) {
    if (!Change(viewport_, {x, y, w, h})) return;
    glViewport(x, y, w, h);
    ++n_.state_calls;
  }
  void DepthRange(float near_z, float far_z) {
    if (!Change(depth_range_, {near_z, far_z})) return;
    glDepthRange(near_z, far_z);
    ++n_.state_calls;
  }
  void ClearColor(float r, float g, float b, float a) {
    if (!Change(clear_colour_, {r, g, b, a})) return;
    glClearColor(r, g, b, a);
    ++n_.state_calls;
  }
  void ClearDepth(float z) {
    if (!Change(clear_depth_, z)) return;
    glClearDepth(z);
    ++n_.state_calls;
  }
  void ClearStencil(GLint v) {
    if (!Change(clear_stencil_, static_cast<std::int64_t>(v))) return;
    glClearStencil(v);
    ++n_.state_calls;
  }
  void BindFramebuffer(GLuint fbo) {
    if (!Change(framebuffer_, fbo)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    ++n_.state_calls;
  }
  // A deleted framebuffer that was bound leaves the binding at 0.
  void FramebufferDeleted(GLuint fbo) {
    if (framebuffer_ == fbo) framebuffer_ = kUnknownName;
  }
  // Read and draw framebuffers were bound apart (a blit).
  void FramebufferUnknown() { framebuffer_ = kUnknownName; }

  // Texture units. Binds on the active unit, switching to `unit` first.
  void BindTexture(int unit, GLuint name) {
    if (unit_texture_[unit] == name) return;
    if (Change(active_unit_, static_cast<GLuint>(unit))) {
      glActiveTexture(GL_TEXTURE0 + unit);
      ++n_.texture_binds;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    unit_texture_[unit] = name;
    ++n_.texture_binds;
  }
  // Binds `name` on whichever unit is active, to create or fill it; returns that unit.
  int BindTextureForUpload(GLuint name) {
    if (active_unit_ == kUnknownName) {
      glActiveTexture(GL_TEXTURE0);
      active_unit_ = 0;
    }
    const int unit = static_cast<int>(active_unit_);
    if (unit_texture_[unit] != name) {
      glBindTexture(GL_TEXTURE_2D, name);
      unit_texture_[unit] = name;
    }
    return unit;
  }
  // Deleting a texture unbinds it from every unit it was bound to.
  void TextureDeleted(GLuint name) {
    for (GLuint& t : unit_texture_)
      if (t == name) t = kUnknownName;
  }

  void BindArrayBuffer(GLuint name) {
    if (Change(array_buffer_, name)) glBindBuffer(GL_ARRAY_BUFFER, name);
  }
  // The element buffer binding belongs to the vertex array object.
  void BindElementBuffer(GLuint name) {
    if (Change(element_buffer_, name)) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  }
  void BufferDeleted(GLuint name) {
    if (array_buffer_ == name) array_buffer_ = kUnknownName;
    if (element_buffer_ == name) element_buffer_ = kUnknownName;
  }

 private:
  BackendCounters& n_;
  std::array<std::int8_t, kCaps> caps_ = Filled<std::int8_t, kCaps>(-1);
  std::array<GLenum, 4> blend_func_ = Filled<GLenum, 4>(kUnknownName);
  std::array<GLenum, 2> blend_equation_ = Filled<GLenum, 2>(kUnknownName);
  std::uint32_t colour_mask_ = kUnknownName;
  GLenum depth_func_ = kUnknownName;
  std::int8_t depth_mask_ = -1;
  std::array<GLuint, 3> stencil_func_ = Filled<GLuint, 3>(kUnknownName);
  std::array<GLenum, 3> stencil_op_ = Filled<GLenum, 3>(kUnknownName);
  std::int64_t stencil_mask_ = -1, clear_stencil_ = -1;
  std::array<float, 2> polygon_offset_ = Filled<float, 2>(kUnknownFloat);
  GLenum cull_face_ = kUnknownName, front_face_ = kUnknownName, polygon_mode_ = kUnknownName;
  std::array<GLint, 4> scissor_ = Filled<GLint, 4>(-1), viewport_ = Filled<GLint, 4>(-1);
  std::array<float, 2> depth_range_ = Filled<float, 2>(kUnknownFloat);
  std::array<float, 4> clear_colour_ = Filled<float, 4>(kUnknownFloat);
  float clear_depth_ = kUnknownFloat;
  GLuint framebuffer_ = kUnknownName;
  GLuint active_unit_ = kUnknownName;
  std::array<GLuint, kSamplerSlots> unit_texture_ = Filled<GLuint, kSamplerSlots>(kUnknownName);
  GLuint array_buffer_ = kUnknownName, element_buffer_ = kUnknownName;

  template <typename T, std::size_t N>
  static std::array<T, N> Filled(T v) {
    std::array<T, N> a;
    a.fill(v);
    return a;
  }
};

// Render states by the GL state group they feed; a change marks its group for
// sending at the next draw. The alpha test and the point states feed the
// program's own uniforms; states read only by the device have no group.
enum StateGroup : std::uint32_t {
  kGroupBlend = 1u << 0,
  kGroupColourMask = 1u << 1,
  kGroupDepth = 1u << 2,
  kGroupStencil = 1u << 3,
  kGroupDepthBias = 1u << 4,
  kGroupCull = 1u << 5,
  kGroupFill = 1u << 6,
  kGroupScissor = 1u << 7,
  kGroupViewport = 1u << 8,
  kGroupProgramUniforms = 1u << 9,
  kAllGroups = (1u << 10) - 1,
  // What depends on the render target: its alpha, depth surface, orientation and height.
  kTargetGroups = kGroupBlend | kGroupDepth | kGroupStencil | kGroupCull | kGroupScissor | kGroupViewport,
};

std::uint32_t StateGroupOf(std::uint32_t state) {
  switch (static_cast<RenderState>(state)) {
    case RenderState::AlphaBlendEnable:
    case RenderState::SeparateAlphaBlendEnable:
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
    case RenderState::BlendOp:
    case RenderState::SrcBlendAlpha:
    case RenderState::DestBlendAlpha:
    case RenderState::BlendOpAlpha: return kGroupBlend;
    case RenderState::ColorWriteEnable: return kGroupColourMask;
    case RenderState::ZEnable:
    case RenderState::ZFunc:
    case RenderState::ZWriteEnable: return kGroupDepth;
    case RenderState::StencilEnable:
    case RenderState::StencilFail:
    case RenderState::StencilZFail:
    case RenderState::StencilPass:
    case RenderState::StencilFunc:
    case RenderState::StencilRef:
    case RenderState::StencilMask:
    case RenderState::StencilWriteMask: return kGroupStencil;
    case RenderState::DepthBias:
    case RenderState::SlopeScaleDepthBias: return kGroupDepthBias;
    case RenderState::CullMode: return kGroupCull;
    case RenderState::FillMode: return kGroupFill;
    case RenderState::ScissorTestEnable: return kGroupScissor;
    case RenderState::AlphaTestEnable:
    case RenderState::AlphaFunc:
    case RenderState::AlphaRef:
    case RenderState::PointSize:
    case RenderState::PointSizeMin:
    case RenderState::PointSizeMax:
    case RenderState::PointSpriteEnable:
    case RenderState::PointScaleEnable:
    case RenderState::PointScaleA:
    case RenderState::PointScaleB:
    case RenderState::PointScaleC: return kGroupProgramUniforms;
    default: return 0;
  }
}

class GlBackend final : public Backend {
 public:
  explicit GlBackend(void* window) : window_(static_cast<SDL_Window*>(window)), gl_(&counters_) {}
  ~GlBackend() override {
    if (ready_) {
      for (auto& [id, b] : buffers_) DeleteStorage(b);
      for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
      for (auto& [id, s] : shaders_) glDeleteShader(s.name);
      for (auto& [key, p] : programs_)
        if (p.name) glDeleteProgram(p.name);
      if (fixed_.program.name) glDeleteProgram(fixed_.program.name);
      for (GLuint s : fixed_.shaders)
        if (s) glDeleteShader(s);
      if (user_vb_) glDeleteBuffers(1, &user_vb_);
      if (user_ib_) glDeleteBuffers(1, &user_ib_);
      for (auto& [key, f] : fbos_) glDeleteFramebuffers(1, &f);
      if (back_fbo_) glDeleteFramebuffers(1, &back_fbo_);
      if (back_color_) glDeleteRenderbuffers(1, &back_color_);
      glDeleteSamplers(kSamplerSlots, samplers_);
      glDeleteVertexArrays(1, &vao_);
    }
    context_.reset();
    // The backend ends on the device's own thread, which the window library
    // did not start: what it keeps per thread (the current context, its last
    // error text) is freed only when asked, and every device rebuilt by a
    // display-mode change would leave it behind.
    if (window_) SDL_TLSCleanup();
  }

  bool Init(const PresentParameters& params, std::string* error) override {
    if (window_)
      context_ = std::make_unique<WindowContext>(window_);
    else
      context_ = std::make_unique<SurfacelessContext>();
    if (!context_->Create(error)) return false;
    // A context loads the vendor's driver (and its shader compiler) if the
    // window had not.
    KeepGraphicsDriversLoaded();
    if (epoxy_gl_version() < 33) {
      *error = "OpenGL 3.3 is not available";
      return false;
    }
    ready_ = true;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenSamplers(kSamplerSlots, samplers_);
    for (int i = 0; i < kSamplerSlots; ++i) glBindSampler(i, samplers_[i]);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ResetState(params);
    return true;
  }

  // The device offers four colour targets, eight pixel and four vertex
  // samplers, as far as the driver has them; the largest point is what the
  // driver rasterises.
  DeviceCaps Caps() override {
    GLfloat range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    max_point_size_ = range[1];
    const auto limit = [](GLenum name, std::uint32_t most) {
      GLint n = 0;
      glGetIntegerv(name, &n);
      return std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(n, 0)), most);
    };
    std::uint32_t targets = limit(GL_MAX_DRAW_BUFFERS, kRenderTargetCount);
    targets = std::min(targets, limit(GL_MAX_COLOR_ATTACHMENTS, kRenderTargetCount));
    return DeviceCaps{range[1], targets, limit(GL_MAX_TEXTURE_IMAGE_UNITS, kPixelSamplerCount),
                      limit(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, kVertexSamplerCount)};
  }
  std::string Description() override {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(r ? r : "?") + " | " + (v ? v : "?");
  }

  void CreateBuffer(std::uint32_t id, std::uint32_t size, bool dynamic, bool index, bool index32) override {
    BufferObj b{0, size, index, index32, dynamic, {}};
    glGenBuffers(1, &b.name);
    gl_.BindArrayBuffer(b.name);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    buffers_[id] = b;
    ForgetStreamLookups();
  }
  void UpdateBuffer(std::uint32_t id, std::uint32_t offset, const std::uint8_t* data, std::uint32_t size,
                    bool discard) override {
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return;
    gl_.BindArrayBuffer(it->second.name);
    if (discard && offset > 0) {
      // A discard lock further into the buffer (the vertex ring moving on within a
      // frame) touches bytes no queued draw reads: write them without waiting.
      void* p = glMapBufferRange(GL_ARRAY_BUFFER, offset, size,
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
      if (p) {
        std::memcpy(p, data, size);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        return;
      }
    }
    // Discard from the start: draws already queued keep the old storage, as with
    // a renamed buffer.
    if (discard) RenameStorage(it->second);
    glBufferSubData(GL_ARRAY_BUFFER, offset, size, data);
  }
  void CreateTexture(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t levels, Format format,
                     std::uint32_t usage) override {
    TexFormat tf;
    if (!LookupFormat(format, &tf)) return;
    TextureObj t{0, w, h, levels, format, usage};
    glGenTextures(1, &t.name);
    const int unit = gl_.BindTextureForUpload(t.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, tf.swizzle);
    for (std::uint32_t l = 0; l < levels; ++l) {
      const std::uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
      if (tf.compressed) {
        const std::size_t bytes = std::size_t{FormatRowPitch(format, lw)} * FormatRowCount(format, lh);
        if (zeros_.size() < bytes) zeros_.resize(bytes);
        glCompressedTexImage2D(GL_TEXTURE_2D, l, tf.internal, lw, lh, 0, bytes, zeros_.data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, l, tf.internal, lw, lh, 0, tf.format, tf.type, nullptr);
      }
    }
    textures_[id] = t;
    // The unit the texture was made on holds it now; a slot may already name the id.
    texture_dirty_ |= (1u << unit) | TextureSlotsOf(id);
  }
  void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t* data, std::uint32_t size) override {
    auto it = textures_.find(id);
    TexFormat tf;
    if (it == textures_.end() || !LookupFormat(it->second.format, &tf)) return;
    const TextureObj& t = it->second;
    const std::uint32_t lw = std::max(1u, t.w >> level), lh = std::max(1u, t.h >> level);
    if (size < FormatRowPitch(t.format, lw) * FormatRowCount(t.format, lh)) return;
    const int unit = gl_.BindTextureForUpload(t.name);
    if (tf.compressed)
      glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, lw, lh, tf.internal, size, data);
    else
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, lw, lh, tf.format, tf.type, data);
    texture_dirty_ |= 1u << unit;
  }
  void CreateDeclaration(std::uint32_t id, const VertexElement* e, std::uint32_t count) override {
    decls_[id].assign(e, e + count);
    ForgetStreamLookups();
  }
  bool CompileShader(std::uint32_t id, ShaderStage stage, const char* source, std::uint32_t size,
                     std::string* error) override {
    const GLuint s = CompileGlsl(stage, source, size, error);
    if (!s) return false;
    shaders_[id] = ShaderObj{s, stage};
    return true;
  }
  // Shader text of our convention wrapped and compiled; 0 on failure.
  static GLuint CompileGlsl(ShaderStage stage, const char* source, std::uint32_t size, std::string* error) {
    const GLenum type = stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    const std::string text = std::string(stage == ShaderStage::Vertex ? kVertexShaderPrologue : kPixelShaderPrologue) +
                             std::string(source, size) +
                             (stage == ShaderStage::Vertex ? kVertexShaderEpilogue : kPixelShaderEpilogue);
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
      *error = log;
      glDeleteShader(s);
      return 0;
    }
    return s;
  }
  void Destroy(std::uint32_t id) override {
    if (auto it = buffers_.find(id); it != buffers_.end()) {
      gl_.BufferDeleted(it->second.name);
      for (const RetiredStorage& r : it->second.retired) gl_.BufferDeleted(r.name);
      DeleteStorage(it->second);
      buffers_.erase(it);
      ForgetStreamLookups();
      attributes_valid_ = false;
    } else if (auto it = textures_.find(id); it != textures_.end()) {
      glDeleteTextures(1, &it->second.name);
      gl_.TextureDeleted(it->second.name);
      textures_.erase(it);
      texture_memo_[id % kTextureMemoSize] = TextureMemo{};
      texture_dirty_ |= TextureSlotsOf(id);
      for (auto f = fbos_.begin(); f != fbos_.end();) {
        if (f->first.color == id || f->first.depth == id ||
            std::find(std::begin(f->first.extra), std::end(f->first.extra), id) != std::end(f->first.extra)) {
          glDeleteFramebuffers(1, &f->second);
          gl_.FramebufferDeleted(f->second);
          f = fbos_.erase(f);
        } else {
          ++f;
        }
      }
      target_dirty_ = true;
    } else if (auto it = shaders_.find(id); it != shaders_.end()) {
      glDeleteShader(it->second.name);
      shaders_.erase(it);
      for (auto p = programs_.begin(); p != programs_.end();) {
        if (p->first.first == id || p->first.second == id) {
          if (p->second.name) glDeleteProgram(p->second.name);
          if (current_program_ == &p->second) current_program_ = nullptr;
          if (drawn_program_ == &p->second) drawn_program_ = nullptr;
          p = programs_.erase(p);
        } else {
          ++p;
        }
      }
    } else {
      decls_.erase(id);
      ForgetStreamLookups();
      attributes_valid_ = false;
    }
  }

  void SetRenderState(RenderState state, std::uint32_t value) override {
    const auto n = static_cast<std::uint32_t>(state);
    if (n >= kRenderStateCount || !Change(rs_[n], value)) return;
    state_dirty_ |= StateGroupOf(n);
  }
  void SetSamplerState(std::uint32_t slot, SamplerState type, std::uint32_t value) override {
    const auto n = static_cast<std::uint32_t>(type);
    if (slot >= static_cast<std::uint32_t>(kSamplerSlots) || n >= kSamplerStateCount) return;
    if (Change(ss_[slot][n], value)) sampler_dirty_ |= 1u << slot;
  }
  void SetTexture(std::uint32_t slot, std::uint32_t id) override {
    if (slot >= static_cast<std::uint32_t>(kSamplerSlots)) return;
    if (Change(bound_[slot], id)) texture_dirty_ |= 1u << slot;
  }
  void SetTransform(TransformState which, const float* m) override {
    float* dst = which == TransformState::World        ? world_
                 : which == TransformState::View       ? view_
                 : which == TransformState::Projection ? projection_
                                                       : nullptr;
    if (dst) std::memcpy(dst, m, sizeof world_);
  }
  void SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) override {
    const auto n = static_cast<std::uint32_t>(type);
    if (stage < kTextureStageCount && n < kTextureStageStateCount) ts_[stage][n] = value;
  }
  void SetFvf(std::uint32_t fvf) override { fvf_ = fvf; }
  void SetStreamSource(std::uint32_t stream, std::uint32_t id, std::uint32_t offset, std::uint32_t stride) override {
    if (stream < 4) streams_[stream] = Stream{id, offset, stride};
  }
  void SetIndices(std::uint32_t id) override { indices_ = id; }
  void SetDeclaration(std::uint32_t id) override { decl_ = id; }
  void SetShader(ShaderStage stage, std::uint32_t id) override { (stage == ShaderStage::Vertex ? vs_ : ps_) = id; }
  void SetConstants(ShaderStage stage, std::uint32_t start, const float* data, std::uint32_t count) override {
    ConstantFile& f = constants_[stage == ShaderStage::Vertex ? 0 : 1];
    if (start >= f.registers || count > f.registers - start || count == 0) return;
    std::memcpy(f.values + start * 4, data, count * 16);
    ++f.version;
    std::fill(f.stamp + start, f.stamp + start + count, f.version);
    f.changed_lo = std::min(f.changed_lo, start);
    f.changed_hi = std::max(f.changed_hi, start + count);
  }
  void SetRenderTarget(std::uint32_t index, std::uint32_t id, std::uint32_t level) override {
    if (index >= kRenderTargetCount) return;
    if (index > 0) {
      extra_rt_[index - 1] = id;
    } else {
      rt_ = id;
      rt_level_ = level;
    }
    target_dirty_ = true;
  }
  void StretchRect(std::uint32_t source, const Rect& from, std::uint32_t dest, const Rect& to,
                   TextureFilter filter) override {
    // Target textures keep row 0 at GL row 0 (the top); the back buffer is
    // bottom-up, so its rectangles turn over.
    const auto framebuffer = [&](std::uint32_t id, const Rect& r, GLint y[2]) -> GLint {
      if (id == kBackBufferId) {
        y[0] = static_cast<GLint>(back_h_) - r.top;
        y[1] = static_cast<GLint>(back_h_) - r.bottom;
        return static_cast<GLint>(window_ ? 0 : back_fbo_);
      }
      if (textures_.find(id) == textures_.end()) return -1;
      y[0] = r.top;
      y[1] = r.bottom;
      return static_cast<GLint>(FramebufferFor(id, 0, 0, nullptr));
    };
    GLint ys[2] = {0, 0}, yd[2] = {0, 0};
    const GLint read = framebuffer(source, from, ys), draw = framebuffer(dest, to, yd);
    if (read < 0 || draw < 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    gl_.FramebufferUnknown();
    // The blit passes the scissor test and the colour mask; the next draw
    // sends both again.
    gl_.Enable(GlShadow::kScissorTest, false);
    gl_.ColorMask(0xF);
    glBlitFramebuffer(from.left, ys[0], from.right, ys[1], to.left, yd[0], to.right, yd[1], GL_COLOR_BUFFER_BIT,
                      filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST);
    state_dirty_ |= kGroupScissor | kGroupColourMask;
    target_dirty_ = true;
  }
  void SetDepthStencil(std::uint32_t id) override {
    ds_ = id;
    target_dirty_ = true;
  }
  void SetViewport(const Viewport& vp) override {
    if (std::memcmp(&vp_, &vp, sizeof vp) == 0) return;
    vp_ = vp;
    state_dirty_ |= kGroupViewport;
  }
  void SetScissorRect(const Rect& r) override {
    if (std::memcmp(&scissor_, &r, sizeof r) == 0) return;
    scissor_ = r;
    state_dirty_ |= kGroupScissor;
  }

  void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override {
    if (!BindTarget()) return;
    // A clear covers the viewport, cut by the scissor rectangle while that test is on.
    Rect r{static_cast<std::int32_t>(vp_.x), static_cast<std::int32_t>(vp_.y),
           static_cast<std::int32_t>(vp_.x + vp_.width), static_cast<std::int32_t>(vp_.y + vp_.height)};
    if (rs_[static_cast<std::uint32_t>(RenderState::ScissorTestEnable)]) {
      r.left = std::max(r.left, scissor_.left);
      r.top = std::max(r.top, scissor_.top);
      r.right = std::min(r.right, scissor_.right);
      r.bottom = std::min(r.bottom, scissor_.bottom);
      if (r.right <= r.left || r.bottom <= r.top) return;
    }
    gl_.Enable(GlShadow::kScissorTest, true);
    SetGlRect(r, true);
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
      gl_.ColorMask(0xF);
      gl_.ClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                     ((argb >> 24) & 0xFF) / 255.0f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearZBuffer) && target_has_depth_) {
      gl_.DepthMask(true);
      gl_.ClearDepth(z);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & kClearStencil) && target_has_depth_) {
      gl_.StencilMask(0xFF);
      gl_.ClearStencil(static_cast<GLint>(stencil & 0xFF));
      mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    // The masks and the scissor test the clear used go back at the next draw.
    state_dirty_ |= kGroupScissor | kGroupColourMask | kGroupDepth | kGroupStencil;
  }

  void Draw(PrimitiveType type, std::uint32_t start, std::uint32_t count) override {
    if (!PrepareProgram() || !BindStreamAttributes(0)) return;
    ++counters_.draws;
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start),
                 static_cast<GLsizei>(PrimitiveVertexCount(type, count)));
  }
  void DrawIndexed(PrimitiveType type, std::int32_t base, std::uint32_t, std::uint32_t, std::uint32_t start_index,
                   std::uint32_t count) override {
    const BufferObj* ib = IndexBuffer();
    if (!ib || !PrepareProgram() || !BindStreamAttributes(base)) return;
    gl_.BindElementBuffer(ib->name);
    ++counters_.draws;
    const std::uint32_t isize = ib->index32 ? 4 : 2;
    glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(PrimitiveVertexCount(type, count)),
                   ib->index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(start_index) * isize));
  }
  void DrawIndexedUser(PrimitiveType type, std::uint32_t, std::uint32_t, std::uint32_t count,
                       const std::uint8_t* vertices, std::uint32_t vertex_bytes, std::uint32_t stride,
                       const std::uint8_t* indices) override {
    if (!PrepareProgram() || !BindUserAttributes(vertices, vertex_bytes, stride)) return;
    const std::uint32_t n = PrimitiveVertexCount(type, count);
    // The copies go into buffers of their own, given new storage each draw so
    // that draws still queued keep theirs.
    if (!user_ib_) glGenBuffers(1, &user_ib_);
    gl_.BindElementBuffer(user_ib_);
    ++counters_.draws;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * 2, indices, GL_STREAM_DRAW);
    glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, nullptr);
  }
  void BeginScene() override {}
  void EndScene() override {}
  Result Present() override {
    if (!window_) {
      glFlush();
    } else {
      gl_.BindFramebuffer(0);
      target_dirty_ = true;
      context_->Swap();
    }
    const GLenum err = glGetError();
    if (err == GL_OUT_OF_MEMORY) return kErrOutOfVideoMemory;
    if (err != GL_NO_ERROR) LOG_WARN("gfx", "GL error 0x%x before present", err);
    return kOk;
  }
  BackendCounters TakeCounters() override { return std::exchange(counters_, BackendCounters{}); }
  Result Reset(const PresentParameters& params) override {
    ResetState(params);
    return kOk;
  }
  Result ReadSurface(std::uint32_t id, std::uint32_t level, std::vector<std::uint32_t>* argb, std::uint32_t* w,
                     std::uint32_t* h) override {
    GLuint fbo = 0;
    bool bottom_up = false;
    if (id == kBackBufferId) {
      fbo = back_fbo_;
      *w = back_w_;
      *h = back_h_;
      bottom_up = true;
    } else {
      auto it = textures_.find(id);
      if (it == textures_.end() || it->second.format == Format::D24S8 || level != 0) return kErrInvalidCall;
      fbo = FramebufferFor(id, 0, 0, nullptr);
      *w = it->second.w;
      *h = it->second.h;
    }
    gl_.BindFramebuffer(fbo);
    target_dirty_ = true;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(*w) * *h * 4);
    glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    argb->resize(static_cast<std::size_t>(*w) * *h);
    for (std::uint32_t y = 0; y < *h; ++y) {
      const std::uint32_t src_row = bottom_up ? *h - 1 - y : y;
      for (std::uint32_t x = 0; x < *w; ++x) {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(src_row) * *w + x) * 4];
        (*argb)[static_cast<std::size_t>(y) * *w + x] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                                                        (std::uint32_t(p[1]) << 8) | p[2];
      }
    }
    return kOk;
  }

 private:
  // Storage a dynamic buffer gave up at a discard, with the fence set when it
  // did: once the fence has passed, no queued draw reads it any more.
  struct RetiredStorage {
    GLuint name;
    GLsync fence;
  };
  struct BufferObj {
    GLuint name;
    std::uint32_t size;
    bool index, index32, dynamic;
    std::vector<RetiredStorage> retired;
  };
  // How many storages a dynamic buffer keeps beside the one in use; past that
  // a discard orphans as the driver does.
  static constexpr std::size_t kRetiredStorageLimit = 4;

  // Gives a buffer discarded from its start storage no queued draw reads: a
  // storage it gave up earlier whose draws have finished, else a new one while
  // it keeps few, else its own storage orphaned. Orphaning asks the driver for
  // new storage at every discard, which a software driver allocates and clears
  // in full each time (a frame's vertex ring is megabytes); reusing finished
  // storage costs nothing. Leaves the buffer's storage bound.
  void RenameStorage(BufferObj& b) {
    if (!b.dynamic) {
      glBufferData(GL_ARRAY_BUFFER, b.size, nullptr, GL_STREAM_DRAW);
      return;
    }
    GLuint next = 0;
    for (auto r = b.retired.begin(); r != b.retired.end(); ++r) {
      const GLenum state = glClientWaitSync(r->fence, 0, 0);
      if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) {
        next = r->name;
        glDeleteSync(r->fence);
        b.retired.erase(r);
        break;
      }
    }
    if (!next && b.retired.size() >= kRetiredStorageLimit) {
      glBufferData(GL_ARRAY_BUFFER, b.size, nullptr, GL_STREAM_DRAW);
      return;
    }
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) {
      glBufferData(GL_ARRAY_BUFFER, b.size, nullptr, GL_STREAM_DRAW);
      return;
    }
    if (!next) {
      glGenBuffers(1, &next);
      gl_.BindArrayBuffer(next);
      glBufferData(GL_ARRAY_BUFFER, b.size, nullptr, GL_STREAM_DRAW);
    }
    b.retired.push_back(RetiredStorage{b.name, fence});
    b.name = next;
    gl_.BindArrayBuffer(next);
    // The attribute arrays and the index binding named the old storage.
    attributes_valid_ = false;
  }
  static void DeleteStorage(BufferObj& b) {
    glDeleteBuffers(1, &b.name);
    for (const RetiredStorage& r : b.retired) {
      glDeleteBuffers(1, &r.name);
      glDeleteSync(r.fence);
    }
    b.retired.clear();
  }
  struct TextureObj {
    GLuint name;
    std::uint32_t w, h, levels;
    Format format;
    std::uint32_t usage;
  };
  struct ShaderObj {
    GLuint name;
    ShaderStage stage;
  };
  // What a program was last given, per constant file and per uniform: a
  // program keeps its uniforms while others are in use.
  struct ProgramConstants {
    GLint location = -1;
    std::uint32_t size = 0;   // active registers of the array
    bool contiguous = false;  // register i is at location + i: a range can be sent alone
    std::uint64_t version = kNeverSent;
  };
  struct Program {
    GLuint name = 0;  // 0 = failed to link
    ProgramConstants constants[2];
    GLint pos_fix = -1, alpha_test = -1, point_size = -1, point_sprite = -1, point_scale = -1, point_range = -1;
    std::array<float, 4> pos_fix_sent{kUnknownFloat, kUnknownFloat, kUnknownFloat, kUnknownFloat};
    std::array<float, 2> alpha_test_sent{kUnknownFloat, kUnknownFloat};
    float point_size_sent = kUnknownFloat;
    std::array<float, 4> point_scale_sent{kUnknownFloat, kUnknownFloat, kUnknownFloat, kUnknownFloat};
    std::array<float, 2> point_range_sent{kUnknownFloat, kUnknownFloat};
    GLint point_sprite_sent = -1;
  };
  static constexpr std::uint64_t kNeverSent = ~0ull;
  // A stage's constant registers, when each was last written (a count of
  // writes), and the range written since the last upload.
  struct ConstantFile {
    std::uint32_t registers;
    float* values;
    std::uint64_t* stamp;
    std::uint64_t version = 0;
    std::uint64_t range_base = 0;  // the version the changed range counts from
    std::uint32_t changed_lo = ~0u, changed_hi = 0;
  };
  struct Stream {
    std::uint32_t id = 0, offset = 0, stride = 0;
    bool operator==(const Stream&) const = default;
  };
  // What the attribute arrays were set from: streams (with the base vertex)
  // or the user-memory buffer (with its stride), and the vertex layout.
  struct AttributeSource {
    bool user = false;
    std::uint32_t fvf = 0, decl = 0;
    Stream streams[4];
    std::int32_t base_vertex = 0;
    std::uint32_t user_stride = 0;
    bool operator==(const AttributeSource&) const = default;
  };
  // An attribute of the vertex layout that is fed from a stream.
  struct LayoutAttribute {
    int location;
    std::uint32_t stream;
    AttribFormat format;  // size 0: a type with no attribute format
    std::uint32_t offset, bytes;
  };
  struct AttributePointer {
    int location;
    GLuint buffer;
    AttribFormat format;
    GLsizei stride;
    std::int64_t offset;
  };
  struct FboKey {
    std::uint32_t color, level, depth;
    std::array<std::uint32_t, kRenderTargetCount - 1> extra;  // targets 1-3 (0: none)
    bool operator<(const FboKey& o) const {
      return std::tie(color, level, depth, extra) < std::tie(o.color, o.level, o.depth, o.extra);
    }
  };

  void ResetState(const PresentParameters& params) {
    FillDefaultRenderStates(rs_);
    FillDefaultStageStates(ts_);
    fvf_ = 0;
    for (float* m : {world_, view_, projection_}) SetIdentity(m);
    for (auto& s : ss_) {
      std::fill(std::begin(s), std::end(s), 0u);
      s[static_cast<int>(SamplerState::AddressU)] = static_cast<std::uint32_t>(TextureAddress::Wrap);
      s[static_cast<int>(SamplerState::AddressV)] = static_cast<std::uint32_t>(TextureAddress::Wrap);
      s[static_cast<int>(SamplerState::AddressW)] = static_cast<std::uint32_t>(TextureAddress::Wrap);
      s[static_cast<int>(SamplerState::MagFilter)] = static_cast<std::uint32_t>(TextureFilter::Point);
      s[static_cast<int>(SamplerState::MinFilter)] = static_cast<std::uint32_t>(TextureFilter::Point);
    }
    sampler_dirty_ = texture_dirty_ = (1u << kSamplerSlots) - 1;
    std::fill(std::begin(bound_), std::end(bound_), 0u);
    for (auto& s : streams_) s = Stream{};
    indices_ = decl_ = vs_ = ps_ = 0;
    back_w_ = params.back_buffer_width;
    back_h_ = params.back_buffer_height;
    back_has_alpha_ = FormatKeepsAlpha(params.back_buffer_format);
    if (!window_) {
      // Without a window the back buffer is a colour renderbuffer of our own.
      if (!back_fbo_) glGenFramebuffers(1, &back_fbo_);
      if (!back_color_) glGenRenderbuffers(1, &back_color_);
      glBindRenderbuffer(GL_RENDERBUFFER, back_color_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, back_w_, back_h_);
      gl_.BindFramebuffer(back_fbo_);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, back_color_);
    }
    rt_ = kBackBufferId;
    rt_level_ = 0;
    extra_rt_.fill(0);
    ds_ = 0;
    vp_ = Viewport{0, 0, back_w_, back_h_, 0.0f, 1.0f};
    scissor_ = Rect{0, 0, static_cast<std::int32_t>(back_w_), static_cast<std::int32_t>(back_h_)};
    target_dirty_ = true;
    state_dirty_ = kAllGroups;
    attributes_valid_ = false;
  }

  // The framebuffer of a colour texture's level, further colour targets
  // (`extra`: ids of targets 1-3, 0 for none; null for none at all) and a
  // depth texture.
  GLuint FramebufferFor(std::uint32_t color, std::uint32_t level, std::uint32_t depth, const std::uint32_t* extra) {
    FboKey key{color, level, depth, {}};
    if (extra) std::copy(extra, extra + key.extra.size(), key.extra.begin());
    if (auto it = fbos_.find(key); it != fbos_.end()) return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    gl_.BindFramebuffer(fbo);
    if (auto it = textures_.find(color); it != textures_.end())
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, it->second.name, level);
    // Output i of the pixel shader goes to target i; a target left out is none.
    GLenum buffers[kRenderTargetCount] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE};
    GLsizei buffer_count = 1;
    for (std::size_t i = 0; i < key.extra.size(); ++i) {
      auto it = textures_.find(key.extra[i]);
      if (key.extra[i] == 0 || it == textures_.end()) continue;
      const auto attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT1 + i);
      glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, it->second.name, 0);
      buffers[i + 1] = attachment;
      buffer_count = static_cast<GLsizei>(i + 2);
    }
    if (buffer_count > 1) glDrawBuffers(buffer_count, buffers);
    if (auto it = textures_.find(depth); it != textures_.end())
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, it->second.name, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
      LOG_ERROR("gfx", "render target #%u with depth #%u is incomplete (0x%x)", color, depth, status);
    fbos_[key] = fbo;
    return fbo;
  }

  // Binds the current render target; false when it cannot be drawn to.
  bool BindTarget() {
    if (!target_dirty_) return target_ok_;
    target_dirty_ = false;
    const bool was_flipped = flipped_, had_depth = target_has_depth_, had_alpha = target_has_alpha_;
    const std::uint32_t old_h = target_h_;
    flipped_ = rt_ != kBackBufferId;
    target_has_depth_ = false;
    if (rt_ == kBackBufferId) {
      // The window's framebuffer cannot take a depth texture; the back buffer is
      // only ever drawn without depth.
      gl_.BindFramebuffer(window_ ? 0 : back_fbo_);
      target_w_ = back_w_;
      target_h_ = back_h_;
      target_has_alpha_ = back_has_alpha_;
      target_ok_ = true;
    } else {
      auto it = textures_.find(rt_);
      if (it == textures_.end()) {
        // Nothing is drawn; whatever target comes next sends its groups afresh.
        state_dirty_ |= kTargetGroups;
        target_ok_ = false;
        return false;
      }
      target_w_ = std::max(1u, it->second.w >> rt_level_);
      target_h_ = std::max(1u, it->second.h >> rt_level_);
      target_has_depth_ = textures_.count(ds_) != 0;
      target_has_alpha_ = FormatKeepsAlpha(it->second.format);
      gl_.BindFramebuffer(FramebufferFor(rt_, rt_level_, target_has_depth_ ? ds_ : 0, extra_rt_.data()));
      target_ok_ = true;
    }
    // Blending, depth, stencil, winding and the rectangles read the target.
    if (was_flipped != flipped_ || had_depth != target_has_depth_ || had_alpha != target_has_alpha_ ||
        old_h != target_h_)
      state_dirty_ |= kTargetGroups;
    return true;
  }

  // A rectangle in the device's top-left pixel coordinates, as GL wants it.
  void SetGlRect(const Rect& r, bool scissor) {
    const GLint x = r.left, w = r.right - r.left, h = r.bottom - r.top;
    const GLint y = flipped_ ? r.top : static_cast<GLint>(target_h_) - r.bottom;
    if (scissor)
      gl_.Scissor(x, y, std::max(0, w), std::max(0, h));
    else
      gl_.Viewport(x, y, w, h);
  }

  // The sampler object's parameters that differ from what it was last given.
  void ApplySampler(int slot) {
    const std::uint32_t* s = ss_[slot];
    const GLuint so = samplers_[slot];
    SamplerSent& sent = sampler_sent_[slot];
    auto param = [&](GLenum& slot_value, GLenum pname, GLenum value) {
      if (!Change(slot_value, value)) return;
      glSamplerParameteri(so, pname, static_cast<GLint>(value));
      ++counters_.sampler_calls;
    };
    param(sent.wrap_s, GL_TEXTURE_WRAP_S, AddressMode(s[static_cast<int>(SamplerState::AddressU)]));
    param(sent.wrap_t, GL_TEXTURE_WRAP_T, AddressMode(s[static_cast<int>(SamplerState::AddressV)]));
    const std::uint32_t mag = s[static_cast<int>(SamplerState::MagFilter)];
    const std::uint32_t min = s[static_cast<int>(SamplerState::MinFilter)];
    const std::uint32_t mip = s[static_cast<int>(SamplerState::MipFilter)];
    const bool lin_min = min >= static_cast<std::uint32_t>(TextureFilter::Linear);
    GLenum min_gl;
    if (mip == static_cast<std::uint32_t>(TextureFilter::None))
      min_gl = lin_min ? GL_LINEAR : GL_NEAREST;
    else if (mip == static_cast<std::uint32_t>(TextureFilter::Point))
      min_gl = lin_min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
      min_gl = lin_min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    param(sent.mag, GL_TEXTURE_MAG_FILTER,
          mag >= static_cast<std::uint32_t>(TextureFilter::Linear) ? GL_LINEAR : GL_NEAREST);
    param(sent.min, GL_TEXTURE_MIN_FILTER, min_gl);
    if (const std::uint32_t bias = s[static_cast<int>(SamplerState::MipMapLodBias)];
        Change(sent.lod_bias, std::uint64_t{bias})) {
      glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, BitsFloat(bias));
      ++counters_.sampler_calls;
    }
    if (const std::uint32_t bc = s[static_cast<int>(SamplerState::BorderColor)];
        Change(sent.border, std::uint64_t{bc})) {
      const float border[4] = {((bc >> 16) & 0xFF) / 255.0f, ((bc >> 8) & 0xFF) / 255.0f, (bc & 0xFF) / 255.0f,
                               ((bc >> 24) & 0xFF) / 255.0f};
      glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, border);
      ++counters_.sampler_calls;
    }
  }

  Program* ProgramFor(std::uint32_t vs, std::uint32_t ps) {
    auto key = std::make_pair(vs, ps);
    if (auto it = programs_.find(key); it != programs_.end()) return &it->second;
    Program& p = programs_[key];
    auto v = shaders_.find(vs), f = shaders_.find(ps);
    if (v == shaders_.end() || f == shaders_.end()) return &p;
    std::string error;
    if (!LinkProgram(&p, v->second.name, f->second.name, &error))
      LOG_ERROR("gfx", "shaders #%u and #%u do not link: %s", vs, ps, error.c_str());
    return &p;
  }

  // Links a program and finds the uniforms every program may have; false
  // (program name 0) when it does not link.
  bool LinkProgram(Program* out, GLuint vertex, GLuint pixel, std::string* error) {
    Program& p = *out;
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vertex);
    glAttachShader(prog, pixel);
    for (int i = 0; i < kAttributeCount; ++i) glBindAttribLocation(prog, i, AttributeName(i));
    glLinkProgram(prog);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(prog, sizeof log - 1, nullptr, log);
      *error = log;
      glDeleteProgram(prog);
      return false;
    }
    p.name = prog;
    glUseProgram(prog);
    FindConstantArray(prog, "vc", &p.constants[0]);
    FindConstantArray(prog, "pc", &p.constants[1]);
    p.pos_fix = glGetUniformLocation(prog, "dx_PosFix");
    p.alpha_test = glGetUniformLocation(prog, "dx_AlphaTest");
    p.point_size = glGetUniformLocation(prog, "dx_PointSize");
    p.point_scale = glGetUniformLocation(prog, "dx_PointScale");
    p.point_range = glGetUniformLocation(prog, "dx_PointRange");
    p.point_sprite = glGetUniformLocation(prog, "dx_PointSprite");
    char name[8];
    for (int i = 0; i < 8; ++i) {
      std::snprintf(name, sizeof name, "s%d", i);
      if (GLint l = glGetUniformLocation(prog, name); l >= 0) glUniform1i(l, i);
    }
    for (int i = 0; i < 4; ++i) {
      std::snprintf(name, sizeof name, "vs%d", i);
      if (GLint l = glGetUniformLocation(prog, name); l >= 0) glUniform1i(l, 8 + i);
    }
    current_program_ = &p;
    current_name_ = prog;
    return true;
  }

  std::uint32_t rs(RenderState s) const { return rs_[static_cast<std::uint32_t>(s)]; }

  // The fixed state of the groups marked since the last draw. The shadow
  // drops what is already in place, so a group re-sent after a clear costs
  // only what the clear changed.
  void ApplyFixedState(std::uint32_t groups) {
    if (groups & kGroupBlend) {
      const bool on = rs(RenderState::AlphaBlendEnable) != 0;
      gl_.Enable(GlShadow::kBlend, on);
      if (on) {
        const bool separate = rs(RenderState::SeparateAlphaBlendEnable) != 0;
        const std::uint32_t src = rs(RenderState::SrcBlend), dst = rs(RenderState::DestBlend);
        const std::uint32_t op = rs(RenderState::BlendOp);
        const std::uint32_t asrc = separate ? rs(RenderState::SrcBlendAlpha) : src;
        const std::uint32_t adst = separate ? rs(RenderState::DestBlendAlpha) : dst;
        if (target_has_alpha_)
          gl_.BlendFunc(BlendFactor(src), BlendFactor(dst), BlendFactor(asrc), BlendFactor(adst));
        else
          gl_.BlendFunc(BlendFactorWithoutDestAlpha(src, true), BlendFactorWithoutDestAlpha(dst, true),
                        BlendFactorWithoutDestAlpha(asrc, false), BlendFactorWithoutDestAlpha(adst, false));
        gl_.BlendEquation(BlendEquation(op), BlendEquation(separate ? rs(RenderState::BlendOpAlpha) : op));
      }
    }
    if (groups & kGroupColourMask) gl_.ColorMask(rs(RenderState::ColorWriteEnable));
    // Depth and stencil (only with a depth-stencil surface bound).
    if (groups & kGroupDepth) {
      const bool test = target_has_depth_ && rs(RenderState::ZEnable);
      gl_.Enable(GlShadow::kDepthTest, test);
      if (test) gl_.DepthFunc(CompareFunc(rs(RenderState::ZFunc)));
      gl_.DepthMask(rs(RenderState::ZWriteEnable) != 0);
    }
    if (groups & kGroupStencil) {
      const bool test = target_has_depth_ && rs(RenderState::StencilEnable);
      gl_.Enable(GlShadow::kStencilTest, test);
      if (test) {
        gl_.StencilFunc(CompareFunc(rs(RenderState::StencilFunc)),
                        static_cast<GLint>(rs(RenderState::StencilRef) & 0xFF), rs(RenderState::StencilMask));
        gl_.StencilOp(StencilOperation(rs(RenderState::StencilFail)), StencilOperation(rs(RenderState::StencilZFail)),
                      StencilOperation(rs(RenderState::StencilPass)));
        gl_.StencilMask(rs(RenderState::StencilWriteMask));
      }
    }
    if (groups & kGroupDepthBias) {
      const float bias = BitsFloat(rs(RenderState::DepthBias));
      const float slope = BitsFloat(rs(RenderState::SlopeScaleDepthBias));
      const bool on = bias != 0.0f || slope != 0.0f;
      gl_.Enable(GlShadow::kOffsetFill, on);
      gl_.Enable(GlShadow::kOffsetLine, on);
      gl_.Enable(GlShadow::kOffsetPoint, on);
      // The bias is in depth units of the 24-bit buffer.
      if (on) gl_.PolygonOffset(slope, bias * 16777215.0f);
    }
    // Culling: clockwise as seen on the picture. The back buffer shows GL's
    // window as is; render-target textures hold it upside down, which turns
    // the winding GL sees.
    if (groups & kGroupCull) {
      const std::uint32_t cull = rs(RenderState::CullMode);
      const bool on = cull == static_cast<std::uint32_t>(Cull::CW) || cull == static_cast<std::uint32_t>(Cull::CCW);
      gl_.Enable(GlShadow::kCullFace, on);
      if (on) {
        gl_.CullFace(GL_BACK);
        const bool cull_cw = cull == static_cast<std::uint32_t>(Cull::CW);
        // Front faces are the ones that stay.
        gl_.FrontFace((cull_cw != flipped_) ? GL_CCW : GL_CW);
      }
    }
    if (groups & kGroupFill) {
      const std::uint32_t fill = rs(RenderState::FillMode);
      gl_.PolygonMode(fill == static_cast<std::uint32_t>(Fill::Point)       ? GL_POINT
                      : fill == static_cast<std::uint32_t>(Fill::Wireframe) ? GL_LINE
                                                                            : GL_FILL);
    }
    if (groups & kGroupScissor) {
      const bool on = rs(RenderState::ScissorTestEnable) != 0;
      gl_.Enable(GlShadow::kScissorTest, on);
      if (on) SetGlRect(scissor_, true);
    }
    if (groups & kGroupViewport) {
      SetGlRect(Rect{static_cast<std::int32_t>(vp_.x), static_cast<std::int32_t>(vp_.y),
                     static_cast<std::int32_t>(vp_.x + vp_.width), static_cast<std::int32_t>(vp_.y + vp_.height)},
                false);
      gl_.DepthRange(vp_.min_z, vp_.max_z);
    }
  }

  // Target, program, states, constants and textures of a draw; false when it
  // is to be skipped.
  bool PrepareProgram() {
    if (!BindTarget()) return false;
    const bool fixed_function = vs_ == 0 && ps_ == 0;
    // The shader pair rarely changes between draws: its program is looked up
    // only when it does.
    const bool new_pair = !drawn_program_ || drawn_vs_ != vs_ || drawn_ps_ != ps_;
    if (new_pair) {
      drawn_program_ = fixed_function ? FixedFunctionProgram() : ProgramFor(vs_, ps_);
      drawn_vs_ = vs_;
      drawn_ps_ = ps_;
    }
    Program* p = drawn_program_;
    if (!p || !p->name) return false;  // missing or unlinkable: the draw is skipped
    const bool switched = current_program_ != p || current_name_ != p->name;
    if (switched) {
      glUseProgram(p->name);
      current_program_ = p;
      current_name_ = p->name;
    }
    const std::uint32_t groups = state_dirty_;
    if (groups) {
      ApplyFixedState(groups);
      state_dirty_ = 0;
    }
    for (int stage = 0; stage < 2; ++stage) UploadConstants(&p->constants[stage], &constants_[stage]);
    // A program's own uniforms read the viewport, the target's orientation
    // and the alpha test and point states; another program has its own copies.
    if (new_pair || switched || (groups & (kGroupProgramUniforms | kGroupViewport))) SendProgramUniforms(p);
    for (std::uint32_t dirty = sampler_dirty_; dirty; dirty &= dirty - 1) ApplySampler(std::countr_zero(dirty));
    sampler_dirty_ = 0;
    for (std::uint32_t dirty = texture_dirty_; dirty; dirty &= dirty - 1) {
      const int unit = std::countr_zero(dirty);
      const TextureObj* t = FindTexture(bound_[unit]);
      gl_.BindTexture(unit, t ? t->name : 0);
    }
    texture_dirty_ = 0;
    if (fixed_function) SendFixedFunctionState();
    return true;
  }

  // The uniforms the device adds to every program, each sent when it differs
  // from what the program was last given.
  void SendProgramUniforms(Program* p) {
    // The original rasteriser samples pixel i at coordinate i, here at i + 0.5:
    // move the geometry half a pixel right and down, then orient for the target.
    // An edge through pixel centres belongs to the pixels below it there (its
    // top-left rule); GL resolves that tie the other way on the window's
    // y-up rows, so there the move is a hair short of half a pixel.
    if (p->pos_fix >= 0) {
      const float down = flipped_ ? 1.0f : 1.0f - 1.0f / 128.0f;
      const std::array<float, 4> fix{1.0f / static_cast<float>(vp_.width), -down / static_cast<float>(vp_.height),
                                     flipped_ ? -1.0f : 1.0f, 0.0f};
      if (Change(p->pos_fix_sent, fix)) {
        glUniform4f(p->pos_fix, fix[0], fix[1], fix[2], fix[3]);
        ++counters_.uniform_calls;
      }
    }
    if (p->alpha_test >= 0) {
      const bool on = rs(RenderState::AlphaTestEnable) != 0;
      const std::array<float, 2> test{on ? static_cast<float>(rs(RenderState::AlphaFunc)) : 0.0f,
                                      static_cast<float>(rs(RenderState::AlphaRef) & 0xFF)};
      if (Change(p->alpha_test_sent, test)) {
        glUniform2f(p->alpha_test, test[0], test[1]);
        ++counters_.uniform_calls;
      }
    }
    if (p->point_size >= 0 && Change(p->point_size_sent, BitsFloat(rs(RenderState::PointSize)))) {
      glUniform1f(p->point_size, p->point_size_sent);
      ++counters_.uniform_calls;
    }
    if (p->point_scale >= 0) {
      const bool on = rs(RenderState::PointScaleEnable) != 0;
      const std::array<float, 4> scale{BitsFloat(rs(RenderState::PointScaleA)), BitsFloat(rs(RenderState::PointScaleB)),
                                       BitsFloat(rs(RenderState::PointScaleC)),
                                       on ? static_cast<float>(vp_.height) : 0.0f};
      if (Change(p->point_scale_sent, scale)) {
        glUniform4fv(p->point_scale, 1, scale.data());
        ++counters_.uniform_calls;
      }
    }
    if (p->point_range >= 0) {
      const std::array<float, 2> range{BitsFloat(rs(RenderState::PointSizeMin)),
                                       std::min(BitsFloat(rs(RenderState::PointSizeMax)), max_point_size_)};
      if (Change(p->point_range_sent, range)) {
        glUniform2f(p->point_range, range[0], range[1]);
        ++counters_.uniform_calls;
      }
    }
    if (p->point_sprite >= 0 && Change(p->point_sprite_sent, rs(RenderState::PointSpriteEnable) ? 1 : 0)) {
      glUniform1i(p->point_sprite, p->point_sprite_sent);
      ++counters_.uniform_calls;
    }
  }

  // The slots whose texture is `id`.
  std::uint32_t TextureSlotsOf(std::uint32_t id) const {
    std::uint32_t slots = 0;
    for (int i = 0; i < kSamplerSlots; ++i)
      if (bound_[i] == id) slots |= 1u << i;
    return slots;
  }

  // Finds a program's constant array and whether its registers sit at
  // consecutive locations, so that a changed range can be sent alone.
  static void FindConstantArray(GLuint prog, const char* name, ProgramConstants* out) {
    *out = ProgramConstants{};
    out->location = glGetUniformLocation(prog, name);
    if (out->location < 0) return;
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    const std::string element = std::string(name) + "[0]";
    for (GLint i = 0; i < count; ++i) {
      char text[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof text, nullptr, &size, &type, text);
      if (element == text || std::strcmp(text, name) == 0) out->size = static_cast<std::uint32_t>(size);
    }
    if (out->size == 0) return;
    const std::string last = std::string(name) + "[" + std::to_string(out->size - 1) + "]";
    const std::string second = std::string(name) + "[1]";
    out->contiguous = out->size == 1 ||
                      (glGetUniformLocation(prog, second.c_str()) == out->location + 1 &&
                       glGetUniformLocation(prog, last.c_str()) == out->location + static_cast<GLint>(out->size) - 1);
  }

  // Sends the program the registers written since it last had them: the
  // range written since the last upload when the program had that one,
  // else the span of registers stamped later than its copy.
  void UploadConstants(ProgramConstants* pc, ConstantFile* f) {
    if (pc->location < 0 || pc->version == f->version) return;
    std::uint32_t lo = 0, hi = f->registers;
    if (pc->version != kNeverSent && pc->contiguous) {
      if (pc->version == f->range_base) {
        lo = f->changed_lo;
        hi = f->changed_hi;
      } else {
        lo = f->registers;
        hi = 0;
        for (std::uint32_t r = 0; r < f->registers; ++r) {
          if (f->stamp[r] > pc->version) {
            lo = std::min(lo, r);
            hi = r + 1;
          }
        }
      }
    }
    hi = std::min(hi, pc->size);
    if (lo < hi) {
      glUniform4fv(pc->location + static_cast<GLint>(lo), static_cast<GLsizei>(hi - lo), f->values + lo * 4);
      ++counters_.constant_uploads;
      counters_.constant_registers += hi - lo;
    }
    pc->version = f->version;
    // The next range counts from here; a program further behind finds its span by the stamps.
    f->range_base = f->version;
    f->changed_lo = ~0u;
    f->changed_hi = 0;
  }

  // The vertex layout of the draw: the flexible vertex format when one is
  // set, else the declaration (null when there is none).
  const std::vector<VertexElement>* InputElements() const {
    if (fvf_) return &FvfElements(fvf_);
    auto decl = decls_.find(decl_);
    return decl == decls_.end() ? nullptr : &decl->second;
  }

  // Turns on the attribute arrays in `used` and off the others. An attribute
  // whose array is off reads its current value, which is undefined after a
  // draw that read it from an array: an absent vertex colour is white again.
  void EnableAttributes(std::uint32_t used) {
    for (std::uint32_t diff = used ^ attributes_enabled_; diff; diff &= diff - 1) {
      const int i = std::countr_zero(diff);
      if (used & (1u << i))
        glEnableVertexAttribArray(i);
      else
        glDisableVertexAttribArray(i);
      ++counters_.attribute_calls;
    }
    const int colour = AttributeLocation(DeclUsage::Color, 0);
    const std::uint32_t bit = 1u << colour;
    if (!(used & bit) && (!colour_default_set_ || (attributes_enabled_ & bit))) {
      glVertexAttrib4f(colour, 1, 1, 1, 1);
      ++counters_.attribute_calls;
      colour_default_set_ = true;
    }
    attributes_enabled_ = used;
  }

  void SetAttributePointers(const std::vector<AttributePointer>& pointers) {
    std::uint32_t used = 0;
    for (const AttributePointer& a : pointers) {
      gl_.BindArrayBuffer(a.buffer);
      glVertexAttribPointer(a.location, a.format.size, a.format.type, a.format.normalized, a.stride,
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset)));
      ++counters_.attribute_calls;
      used |= 1u << a.location;
    }
    EnableAttributes(used);
  }

  // Vertex attributes from the vertex layout and the streams; the arrays are
  // set again only when the layout, a stream or the base vertex changed.
  bool BindStreamAttributes(std::int32_t base_vertex) {
    AttributeSource source;
    source.fvf = fvf_;
    source.decl = fvf_ ? 0 : decl_;
    std::copy(std::begin(streams_), std::end(streams_), std::begin(source.streams));
    source.base_vertex = base_vertex;
    if (attributes_valid_ && source == attribute_source_) return true;
    if (!ResolveStreamLayout()) return false;
    pointers_.clear();
    for (const LayoutAttribute& a : stream_layout_) {
      const Stream& s = streams_[a.stream];
      const BufferObj* b = StreamBuffer(a.stream);
      if (!b) return false;
      if (a.format.size == 0) continue;
      const std::int64_t offset = static_cast<std::int64_t>(s.offset) + a.offset +
                                  static_cast<std::int64_t>(base_vertex) * s.stride;
      if (offset < 0 || offset + a.bytes > b->size) return false;
      pointers_.push_back(AttributePointer{a.location, b->name, a.format, static_cast<GLsizei>(s.stride), offset});
    }
    SetAttributePointers(pointers_);
    attribute_source_ = source;
    attributes_valid_ = true;
    return true;
  }

  // The stream attributes of the vertex layout, worked out again only when
  // the layout changes; false when there is no layout.
  bool ResolveStreamLayout() {
    if (stream_layout_valid_ && stream_layout_fvf_ == fvf_ && (fvf_ || stream_layout_decl_ == decl_)) return true;
    const std::vector<VertexElement>* elements = InputElements();
    if (!elements) return false;
    stream_layout_.clear();
    for (const VertexElement& e : *elements) {
      const int loc = AttributeLocation(e.usage, e.usage_index);
      if (loc < 0 || e.stream >= 4) continue;
      // An element of an unknown type still needs its stream's buffer.
      stream_layout_.push_back(LayoutAttribute{loc, e.stream, AttributeFormat(e.type), e.offset, TypeSize(e.type)});
    }
    stream_layout_fvf_ = fvf_;
    stream_layout_decl_ = decl_;
    stream_layout_valid_ = true;
    return true;
  }

  // The buffer bound to a stream (null when there is none), looked up only
  // when the stream's buffer changes.
  const BufferObj* StreamBuffer(std::uint32_t stream) {
    const std::uint32_t id = streams_[stream].id;
    if (stream_buffer_id_[stream] != id || !stream_buffer_[stream]) {
      auto b = buffers_.find(id);
      stream_buffer_[stream] = b == buffers_.end() ? nullptr : &b->second;
      stream_buffer_id_[stream] = id;
    }
    return stream_buffer_[stream];
  }
  // The bound index buffer (null when there is none), looked up only when
  // the binding changes.
  const BufferObj* IndexBuffer() {
    if (index_buffer_id_ != indices_ || !index_buffer_) {
      auto b = buffers_.find(indices_);
      index_buffer_ = b == buffers_.end() ? nullptr : &b->second;
      index_buffer_id_ = indices_;
    }
    return index_buffer_;
  }
  // Buffers or layouts were made or destroyed: what was looked up is looked up again.
  void ForgetStreamLookups() {
    std::fill(std::begin(stream_buffer_), std::end(stream_buffer_), nullptr);
    index_buffer_ = nullptr;
    stream_layout_valid_ = false;
  }

  // A texture by id (null when there is none). Draws switch among a few
  // textures, so the ones found last are kept by id; a destroyed texture
  // leaves its entry.
  const TextureObj* FindTexture(std::uint32_t id) {
    TextureMemo& m = texture_memo_[id % kTextureMemoSize];
    if (m.texture && m.id == id) return m.texture;
    auto t = textures_.find(id);
    if (t == textures_.end()) return nullptr;
    m = TextureMemo{id, &t->second};
    return m.texture;
  }

  // Vertex attributes from a copy of the caller's vertices (stream 0 of the
  // vertex layout), uploaded to the user-memory vertex buffer; the arrays
  // keep pointing into that buffer while the layout and stride stay.
  bool BindUserAttributes(const std::uint8_t* vertices, std::uint32_t bytes, std::uint32_t stride) {
    AttributeSource source;
    source.user = true;
    source.fvf = fvf_;
    source.decl = fvf_ ? 0 : decl_;
    source.user_stride = stride;
    const bool same = attributes_valid_ && source == attribute_source_;
    const std::vector<VertexElement>* elements = same ? nullptr : InputElements();
    if (!same && !elements) return false;
    if (!user_vb_) glGenBuffers(1, &user_vb_);
    gl_.BindArrayBuffer(user_vb_);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW);
    if (same) return true;
    pointers_.clear();
    for (const VertexElement& e : *elements) {
      const int loc = AttributeLocation(e.usage, e.usage_index);
      const AttribFormat f = AttributeFormat(e.type);
      if (loc < 0 || e.stream != 0 || f.size == 0) continue;
      if (e.offset + TypeSize(e.type) > stride) return false;
      pointers_.push_back(AttributePointer{loc, user_vb_, f, static_cast<GLsizei>(stride), e.offset});
    }
    SetAttributePointers(pointers_);
    attribute_source_ = source;
    attributes_valid_ = true;
    return true;
  }

  // The built-in program of drawing without shaders, compiled on first use.
  Program* FixedFunctionProgram() {
    if (fixed_.program.name || fixed_.failed) return &fixed_.program;
    std::string error;
    const char* texts[2] = {kFixedFunctionVertexShader, kFixedFunctionPixelShader};
    for (int i = 0; i < 2; ++i) {
      const ShaderStage stage = i == 0 ? ShaderStage::Vertex : ShaderStage::Pixel;
      fixed_.shaders[i] = CompileGlsl(stage, texts[i], std::strlen(texts[i]), &error);
      if (!fixed_.shaders[i]) break;
    }
    if (!fixed_.shaders[0] || !fixed_.shaders[1] ||
        !LinkProgram(&fixed_.program, fixed_.shaders[0], fixed_.shaders[1], &error)) {
      LOG_ERROR("gfx", "the built-in program for drawing without shaders failed: %s", error.c_str());
      fixed_.failed = true;
      return &fixed_.program;
    }
    const GLuint prog = fixed_.program.name;
    fixed_.wvp = glGetUniformLocation(prog, "ff_Wvp");
    fixed_.colour_stage = glGetUniformLocation(prog, "ff_ColorStage");
    fixed_.alpha_stage = glGetUniformLocation(prog, "ff_AlphaStage");
    fixed_.constant = glGetUniformLocation(prog, "ff_Constant");
    fixed_.stage_count = glGetUniformLocation(prog, "ff_StageCount");
    fixed_.textured = glGetUniformLocation(prog, "ff_Textured");
    return &fixed_.program;
  }

  // Transforms and texture stages to the built-in program (in use).
  void SendFixedFunctionState() {
    float wv[16], wvp[16];
    MultiplyRowMajor(world_, view_, wv);
    MultiplyRowMajor(wv, projection_, wvp);
    // Row-vector matrices read column-major are their own transposes: the
    // shader's matrix x column vector is the row vector x matrix.
    if (Change(fixed_.sent.wvp, std::to_array(wvp))) {
      glUniformMatrix4fv(fixed_.wvp, 1, GL_FALSE, wvp);
      ++counters_.uniform_calls;
    }
    const FixedStages st = ReadFixedStages(ts_);
    std::array<GLint, kFixedFunctionStageCount> textured;
    for (std::uint32_t i = 0; i < kFixedFunctionStageCount; ++i) textured[i] = FindTexture(bound_[i]) ? 1 : 0;
    FixedFunction::Sent& sent = fixed_.sent;
    if (Change(sent.colour, std::to_array(st.colour))) {
      glUniform3iv(fixed_.colour_stage, kFixedFunctionStageCount, st.colour);
      ++counters_.uniform_calls;
    }
    if (Change(sent.alpha, std::to_array(st.alpha))) {
      glUniform3iv(fixed_.alpha_stage, kFixedFunctionStageCount, st.alpha);
      ++counters_.uniform_calls;
    }
    if (Change(sent.constant, std::to_array(st.constant))) {
      glUniform4fv(fixed_.constant, kFixedFunctionStageCount, st.constant);
      ++counters_.uniform_calls;
    }
    if (Change(sent.count, st.count)) {
      glUniform1i(fixed_.stage_count, st.count);
      ++counters_.uniform_calls;
    }
    if (Change(sent.textured, textured)) {
      glUniform1iv(fixed_.textured, kFixedFunctionStageCount, textured.data());
      ++counters_.uniform_calls;
    }
  }

  SDL_Window* window_;
  std::unique_ptr<Context> context_;
  bool ready_ = false;
  BackendCounters counters_;
  GlShadow gl_;
  float max_point_size_ = 64.0f;  // the driver's, asked with the device's caps
  GLuint vao_ = 0, samplers_[kSamplerSlots] = {};
  GLuint back_fbo_ = 0, back_color_ = 0;
  std::uint32_t back_w_ = 0, back_h_ = 0;
  bool back_has_alpha_ = true;
  std::unordered_map<std::uint32_t, BufferObj> buffers_;
  std::unordered_map<std::uint32_t, TextureObj> textures_;
  // Zeros that compressed levels start from, kept for the next texture.
  std::vector<std::uint8_t> zeros_;
  std::unordered_map<std::uint32_t, ShaderObj> shaders_;
  std::unordered_map<std::uint32_t, std::vector<VertexElement>> decls_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Program> programs_;
  std::map<FboKey, GLuint> fbos_;
  Program* current_program_ = nullptr;
  GLuint current_name_ = 0;
  // The program of the shader pair last drawn with (null: look it up again).
  Program* drawn_program_ = nullptr;
  std::uint32_t drawn_vs_ = 0, drawn_ps_ = 0;

  std::uint32_t rs_[kRenderStateCount] = {};
  std::uint32_t ss_[kSamplerSlots][kSamplerStateCount] = {};
  std::uint32_t bound_[kSamplerSlots] = {};
  Stream streams_[4];
  std::uint32_t indices_ = 0, decl_ = 0, vs_ = 0, ps_ = 0;
  // Drawing without shaders.
  struct FixedFunction {
    Program program;
    GLuint shaders[2] = {0, 0};
    bool failed = false;
    GLint wvp = -1, colour_stage = -1, alpha_stage = -1, constant = -1, stage_count = -1, textured = -1;
    // What the program was last given (unknown at first: NaN never compares equal).
    struct Sent {
      std::array<float, 16> wvp;
      std::array<int, kFixedFunctionStageCount * 3> colour, alpha;
      std::array<float, kFixedFunctionStageCount * 4> constant;
      int count = -1;
      std::array<GLint, kFixedFunctionStageCount> textured;
      Sent() {
        wvp.fill(kUnknownFloat);
        colour.fill(-1);
        alpha.fill(-1);
        constant.fill(kUnknownFloat);
        textured.fill(-1);
      }
    };
    Sent sent;
  };
  FixedFunction fixed_;
  std::uint32_t ts_[kTextureStageCount][kTextureStageStateCount] = {};
  std::uint32_t fvf_ = 0;
  float world_[16] = {}, view_[16] = {}, projection_[16] = {};
  GLuint user_vb_ = 0, user_ib_ = 0;
  float vc_[kVertexConstantRegisters * 4] = {};
  float pc_[kPixelConstantRegisters * 4] = {};
  std::uint64_t vc_stamp_[kVertexConstantRegisters] = {}, pc_stamp_[kPixelConstantRegisters] = {};
  ConstantFile constants_[2] = {{kVertexConstantRegisters, vc_, vc_stamp_}, {kPixelConstantRegisters, pc_, pc_stamp_}};
  // The sampler parameters each sampler object was last given.
  struct SamplerSent {
    GLenum wrap_s = kUnknownName, wrap_t = kUnknownName, mag = kUnknownName, min = kUnknownName;
    std::uint64_t lod_bias = ~0ull, border = ~0ull;
  };
  SamplerSent sampler_sent_[kSamplerSlots];
  std::uint32_t sampler_dirty_ = 0, texture_dirty_ = 0;  // slots to send at the next draw
  // Where the attribute arrays point.
  AttributeSource attribute_source_;
  bool attributes_valid_ = false;
  std::uint32_t attributes_enabled_ = 0;  // a new vertex array object has every array off
  bool colour_default_set_ = false;
  std::vector<AttributePointer> pointers_;
  std::vector<LayoutAttribute> stream_layout_;
  bool stream_layout_valid_ = false;
  std::uint32_t stream_layout_fvf_ = 0, stream_layout_decl_ = 0;
  const BufferObj* stream_buffer_[4] = {};
  std::uint32_t stream_buffer_id_[4] = {};
  const BufferObj* index_buffer_ = nullptr;
  std::uint32_t index_buffer_id_ = 0;
  struct TextureMemo {
    std::uint32_t id = 0;
    const TextureObj* texture = nullptr;
  };
  static constexpr std::uint32_t kTextureMemoSize = 64;
  std::array<TextureMemo, kTextureMemoSize> texture_memo_{};
  std::uint32_t rt_ = kBackBufferId, rt_level_ = 0, ds_ = 0;
  std::array<std::uint32_t, kRenderTargetCount - 1> extra_rt_{};  // render targets 1-3 (0: none)
  Viewport vp_{};
  Rect scissor_{};
  bool target_dirty_ = true, target_ok_ = false;
  std::uint32_t state_dirty_ = kAllGroups;  // state groups to send at the next draw
  bool flipped_ = false, target_has_depth_ = false, target_has_alpha_ = true;
  std::uint32_t target_w_ = 0, target_h_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeGlBackend(void* window) { return std::make_unique<GlBackend>(window); }

}  // namespace gfx
