// Keyboard, text and mouse input pushed onto SDL's event queue, as a
// window's user would make it, for tests on SDL's offscreen driver.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

inline void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// A key's press and release, with the key code its scan code has.
inline void PushKey(SDL_Scancode code) {
  for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

// A press and release of the left button at window pixels (x, y).
inline void PushClick(int x, int y) {
  for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}
