// The engine's growable pointer array: slots that may be empty, reused by
// Add before the array grows.
#pragma once

#include <cstdint>

#include "core/memory.h"

template <typename T>
struct cARRAY_CLASS {
  int32_t length = 0;  // allocated slots
  int32_t used = 0;    // highest used slot + 1
  int32_t step = 16;   // growth step of Add
  T** items = nullptr;

  cARRAY_CLASS() = default;
  explicit cARRAY_CLASS(int32_t growthStep) : step(growthStep > 0 ? growthStep : 1) {}
  ~cARRAY_CLASS() { SetLength(0); }
  cARRAY_CLASS(const cARRAY_CLASS&) = delete;
  cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

  // Null outside the array, including for negative slots.
  T* GetAt(int32_t i) const { return (i >= 0 && i < length) ? items[i] : nullptr; }

  // Slots outside the array are ignored rather than written.
  void SetAt(int32_t i, T* value) {
    if (i < 0 || i >= length) return;
    items[i] = value;
    if (i + 1 > used) used = i + 1;
  }

  // New slots are empty; the array never holds more than it was given.
  void SetLength(int32_t n) {
    if (n < 0) n = 0;
    if (n == length) return;
    if (n == 0) {
      MemoryManager::Free(items);
      items = nullptr;
      length = 0;
      used = 0;
      return;
    }
    if (n > length) {
      void* grown = items;
      MemoryManager::SetLength(&grown, sizeof(T*) * size_t(n), __FILE__, __LINE__);
      items = static_cast<T**>(grown);
    } else {
      // The block keeps its size (blocks never shrink); the slots beyond are
      // cleared so a later growth finds them empty again.
      for (int32_t i = n; i < length; ++i) items[i] = nullptr;
      if (used > n) used = n;
    }
    length = n;
  }

  // The first empty slot below used takes the value, else the next slot
  // (growing by step when full); returns the slot.
  int32_t Add(T* value) {
    for (int32_t i = 0; i < used; ++i) {
      if (!items[i]) {
        items[i] = value;
        return i;
      }
    }
    if (used == length) SetLength(length + step);
    items[used] = value;
    return used++;
  }
};
