#include "korvane-app/shell/quit.h"

#include <SDL.h>

namespace korvane::shell {

void request_quit() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace korvane::shell
