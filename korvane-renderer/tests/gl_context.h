/*
 * Gives a test a current OpenGL context, or a reason why there is none. The constructor stops at
 * the first step that fails and keeps its message, so callers check ok() before any GL call and
 * read error() otherwise.
 */
#pragma once
// A hidden SDL window with an OpenGL 3.3 core context for tests under Xvfb (Mesa llvmpipe).
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "korvane-core/kit/leak_check.h"

namespace korvane::renderer::testing {

class GlContext {
 public:
  GlContext() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      error_ = "no X display";
      return;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    // SDL applies these attributes when the window and context are created, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("gl test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
      error_ = SDL_GetError();
      return;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (gl_ == nullptr) error_ = SDL_GetError();
  }
  ~GlContext() {
    // The context goes before the window it was made for.
    if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    kit::keep_loaded_libraries_for_leak_check();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A copy would delete the same context and window twice.
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return gl_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::string error_;
};

}  // namespace korvane::renderer::testing
