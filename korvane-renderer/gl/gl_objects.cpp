/*
 * Creates, fills and frees the GL objects behind the move-only owners. The create functions
 * generate a raw name and hand it to its owner, whose destructor calls the matching free function.
 * Uploads and attachments bind their object and leave it bound, so code that follows must bind
 * what it needs itself. A texture records its size on a full upload, and column uploads depend on
 * that record.
 */
#include "korvane-renderer/gl/gl_objects.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

namespace korvane::renderer::gl {

namespace detail {
void free_buffer(Name n) { glDeleteBuffers(1, &n); }
void free_vertex_array(Name n) { glDeleteVertexArrays(1, &n); }
void free_texture(Name n) { glDeleteTextures(1, &n); }
void free_framebuffer(Name n) { glDeleteFramebuffers(1, &n); }
void free_program(Name n) { glDeleteProgram(n); }
}  // namespace detail

Buffer Buffer::create() {
  Name n = 0;
  glGenBuffers(1, &n);
  return Buffer(n);
}

void Buffer::upload(const void* data, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, name());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
  size_ = bytes;
}

VertexArray VertexArray::create() {
  Name n = 0;
  glGenVertexArrays(1, &n);
  return VertexArray(n);
}

Texture Texture::create() {
  Name n = 0;
  glGenTextures(1, &n);
  glBindTexture(GL_TEXTURE_2D, n);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Storage is only ever given to level 0, so sampling is limited to it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return Texture(n);
}

// The null pointer reserves storage without filling it: the contents are undefined until something
// is drawn or uploaded.
void Texture::allocate(std::uint32_t width, std::uint32_t height) { upload_rgba8(width, height, nullptr); }

void Texture::upload_rgba8(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
  glBindTexture(GL_TEXTURE_2D, name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  width_ = width;
  height_ = height;
}

// The range is cut to the stored width: with width 100, [90, 120) sends 10 columns, starting 360
// bytes into each row. An empty range, or a texture without storage, returns before GL is touched.
void Texture::upload_rgba8_columns(std::uint32_t x0, std::uint32_t x1, const std::uint8_t* pixels) {
  x1 = std::min(x1, width_);
  if (x0 >= x1) return;
  glBindTexture(GL_TEXTURE_2D, name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The row length makes GL advance by a full image row after reading the few columns. It is
  // context state, so it goes back to 0 before other uploads run.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width_));
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x0), 0, static_cast<GLsizei>(x1 - x0),
                  static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE, pixels + std::size_t{x0} * 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

Framebuffer Framebuffer::create() {
  Name n = 0;
  glGenFramebuffers(1, &n);
  return Framebuffer(n);
}

bool Framebuffer::attach(const Texture& colour) {
  glBindFramebuffer(GL_FRAMEBUFFER, name());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.name(), 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

namespace {

std::expected<GLuint, std::string> compile(GLenum kind, std::string_view source) {
  GLuint s = glCreateShader(kind);
  const char* text = source.data();
  // A string_view need not end in a null byte, so the length is passed.
  GLint len = static_cast<GLint>(source.size());
  glShaderSource(s, 1, &text, &len);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return s;
  GLint log_len = 0;
  glGetShaderiv(s, GL_INFO_LOG_LENGTH, &log_len);
  std::string log(static_cast<std::size_t>(log_len > 0 ? log_len : 0), '\0');
  if (log_len > 0) glGetShaderInfoLog(s, log_len, nullptr, log.data());
  glDeleteShader(s);
  return std::unexpected(std::move(log));
}

}  // namespace

std::expected<Program, std::string> Program::build(std::string_view label, std::string_view vertex_source,
                                                   std::string_view fragment_source) {
  auto vs = compile(GL_VERTEX_SHADER, vertex_source);
  if (!vs) return std::unexpected(std::string(label) + " vertex stage: " + vs.error());
  auto fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!fs) {
    // The vertex shader is a bare name with no owner, so this exit must delete it.
    glDeleteShader(*vs);
    return std::unexpected(std::string(label) + " fragment stage: " + fs.error());
  }
  Program p(glCreateProgram());
  glAttachShader(p.name(), *vs);
  glAttachShader(p.name(), *fs);
  glLinkProgram(p.name());
  // Both shaders are released whether or not the link worked; a linked program no longer needs
  // them.
  glDetachShader(p.name(), *vs);
  glDetachShader(p.name(), *fs);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = 0;
  glGetProgramiv(p.name(), GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return p;
  GLint log_len = 0;
  glGetProgramiv(p.name(), GL_INFO_LOG_LENGTH, &log_len);
  std::string log(static_cast<std::size_t>(log_len > 0 ? log_len : 0), '\0');
  if (log_len > 0) glGetProgramInfoLog(p.name(), log_len, nullptr, log.data());
  // p still owns the failed program and deletes it on return.
  return std::unexpected(std::string(label) + " link: " + log);
}

}  // namespace korvane::renderer::gl
