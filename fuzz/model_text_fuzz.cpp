// The 3D model text as read from a file or a buffer: any bytes give a model
// (possibly empty) or a refusal, never a fault, and a model read writes back
// to a text that reads as the same commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gfx/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t model = Model_Create();
  const ModelReadResult r = Model_ReadText(model, reinterpret_cast<const char*>(data), size);
  if (r == ModelReadResult::kNoModel) std::abort();
  const Model* m = Model_Get(model);
  if (r == ModelReadResult::kBadVersion && !m->commands.empty()) std::abort();
  const size_t count = m->commands.size();
  std::string kinds;
  for (const ModelCommand& c : m->commands) kinds += std::to_string(c.kind) + ",";
  for (bool fileForm : {true, false}) {
    const std::string text = Model_WriteText(model, fileForm);
    static const int32_t again = Model_Create();
    if (Model_ReadText(again, text.data(), text.size()) != ModelReadResult::kOk) std::abort();
    const Model* a = Model_Get(again);
    if (a->commands.size() != count) std::abort();
    std::string againKinds;
    for (const ModelCommand& c : a->commands) againKinds += std::to_string(c.kind) + ",";
    if (againKinds != kinds) std::abort();
  }
  return 0;
}
