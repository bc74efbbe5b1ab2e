// The text-form readers of the six data structures. The first byte picks
// the kind (low 3 bits), the legacy flag (bit 3) and whether the rest is the
// text itself (bit 4, for the map's colon form) or the bytes of the stream
// to spell as hex. What was read is written, read again and cleared. A
// finding is a crash, a sanitizer report, a hang or runaway memory.
#include "core/ds_memory.h"
#include "ds/ds_containers.h"
#include "quiet_console.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

namespace {

template <typename T>
void RoundTrip(T* c, const char* text, bool legacy) {
  c->ReadFromString(text, legacy);
  char* written = c->WriteToString();
  c->ReadFromString(written, false);
  Ds_Free(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t mode = data[0];
  const bool legacy = (mode & 8) != 0;
  std::string text;
  if (mode & 16) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 1; i < size; ++i) {
      text += kDigits[data[i] >> 4];
      text += kDigits[data[i] & 15];
    }
  }
  switch (mode & 7) {
    case 0: {
      CDS_Stack s;
      RoundTrip(&s, text.c_str(), legacy);
      break;
    }
    case 1: {
      CDS_Queue q;
      RoundTrip(&q, text.c_str(), legacy);
      while (q.Dequeue()) {
      }
      break;
    }
    case 2: {
      CDS_List l;
      RoundTrip(&l, text.c_str(), legacy);
      l.Sort(true);
      l.Clear();
      break;
    }
    case 3: {
      CDS_Map m;
      RoundTrip(&m, text.c_str(), legacy);
      for (CDS_MapPair* p = m.FindFirst(); p; p = m.FindNext(&p->key)) {
      }
      break;
    }
    case 4: {
      CDS_Priority p;
      RoundTrip(&p, text.c_str(), legacy);
      RValue out;
      RValue_SetUndefined(&out);
      while (!p.Empty()) p.DeleteMin(&out);
      RValue_Release(&out);
      break;
    }
    default: {
      CDS_Grid g(0, 0);
      RoundTrip(&g, text.c_str(), legacy);
      g.Sort(0, 1);
      break;
    }
  }
  return 0;
}
