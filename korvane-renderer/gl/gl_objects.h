// Move-only owners of OpenGL 3.3 objects. Each frees its object in its destructor, so they must
// be created and destroyed on the thread whose GL context is current. No GL header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace korvane::renderer::gl {

using Name = unsigned int;  // GLuint

// Common move-only handling; Free is the deleter of one name.
template <void (*Free)(Name)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Name n) : name_(n) {}
  ~Owned() { reset(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : name_(std::exchange(o.name_, 0)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      name_ = std::exchange(o.name_, 0);
    }
    return *this;
  }
  Name name() const { return name_; }
  explicit operator bool() const { return name_ != 0; }
  void reset() {
    if (name_ != 0) Free(std::exchange(name_, 0));
  }

 private:
  Name name_ = 0;
};

namespace detail {
void free_buffer(Name n);
void free_vertex_array(Name n);
void free_texture(Name n);
void free_framebuffer(Name n);
void free_program(Name n);
}  // namespace detail

class Buffer : public Owned<detail::free_buffer> {
 public:
  using Owned::Owned;
  static Buffer create();
  // Replaces the whole store (orphaning the old one, so the GPU may still read it).
  void upload(const void* data, std::size_t bytes);
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

class VertexArray : public Owned<detail::free_vertex_array> {
 public:
  using Owned::Owned;
  static VertexArray create();
};

// A two-dimensional RGBA8 texture sampled linearly and clamped to its edge.
class Texture : public Owned<detail::free_texture> {
 public:
  using Owned::Owned;
  static Texture create();
  // New storage of that size (the name stays, so an image that shows it keeps working).
  void allocate(std::uint32_t width, std::uint32_t height);
  // Storage and pixels, rows from the top of the image down.
  void upload_rgba8(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);
  // Pixel columns [x0, x1) of the current storage from an image of the storage's size.
  void upload_rgba8_columns(std::uint32_t x0, std::uint32_t x1, const std::uint8_t* pixels);
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::uint32_t width_ = 0, height_ = 0;
};

class Framebuffer : public Owned<detail::free_framebuffer> {
 public:
  using Owned::Owned;
  static Framebuffer create();
  // Attaches the texture as colour attachment 0; false when the framebuffer is not complete.
  bool attach(const Texture& colour);
};

class Program : public Owned<detail::free_program> {
 public:
  using Owned::Owned;
  // Compiles and links; the error carries the driver's log.
  static std::expected<Program, std::string> build(std::string_view label, std::string_view vertex_source,
                                                   std::string_view fragment_source);
};

}  // namespace korvane::renderer::gl
