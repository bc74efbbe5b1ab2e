// Environment variables set for one case and put back as they were when it
// ends: later cases of the same process read them too (SDL's drivers, the
// save area's roots, the home folder).
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
 public:
  // Each pair is a name and its value for the case; a null value unsets it.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      kept_.push_back({name, old != nullptr, old ? old : ""});
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
      if (k->was) setenv(k->name.c_str(), k->value.c_str(), 1);
      else unsetenv(k->name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  struct Kept {
    std::string name;
    bool was;
    std::string value;
  };
  std::vector<Kept> kept_;
};
