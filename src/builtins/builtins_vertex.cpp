// The vertex format built-ins (vertex_format_*) and the vertex buffer
// built-ins (vertex_*): creating and deleting buffers, writing vertices
// element by element against their format, ending, freezing and submitting.
#include <cstdio>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins.h"
#include "builtins/builtins_buffer.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/render_state.h"
#include "gfx/vertex_buffer.h"
#include "object/function_registry.h"

namespace {

// Report gives a non-fatal error; Fatal passes true for a fatal one.
void Report(const char* text) { ReportError(text, false); }
void Fatal(const char* text) { ReportError(text, true); }

// ---- formats ----

GG_BUILTIN(F_FormatBegin) {
  // The result stays -1 even when a format starts. Success shows only as the absence of a report.
  RValue_SetReal(result, -1);
  if (argc != 0) {
    Report("vertex_format_begin(): Illegal argument count");
    return;
  }
  // Only one format can be under construction at a time.
  if (!VertexFormat_BeginBuilding()) Report("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// Shared body of the fixed-type adders: it needs a format under construction and a free element
// bit, and each added element takes its own bit.
void AddFixed(const char* name, int32_t type, int32_t usage) {
  char text[128];
  VertexFormat* f = VertexFormat_Building();
  if (!f) {
    std::snprintf(text, sizeof text, "%s(): haven't started a new format.", name);
    Report(text);
    return;
  }
  const uint32_t bit = VertexFormat_TakeBit();
  // A zero bit means no bit is left, and the element is not added.
  if (bit == 0) {
    std::snprintf(text, sizeof text, "%s(): Too many elements", name);
    Report(text);
    return;
  }
  VertexFormat_AddElement(f, type, usage, bit);
}

GG_BUILTIN(F_FormatPosition) { AddFixed("vertex_format_add_position", kVertexFloat2, kUsagePosition); }
GG_BUILTIN(F_FormatPosition3d) { AddFixed("vertex_format_add_position_3d", kVertexFloat3, kUsagePosition); }
GG_BUILTIN(F_FormatNormal) { AddFixed("vertex_format_add_normal", kVertexFloat3, kUsageNormal); }
GG_BUILTIN(F_FormatColour) { AddFixed("vertex_format_add_colour", kVertexColour, kUsageColour); }
// Both texcoord spellings report under the textcoord name.
GG_BUILTIN(F_FormatTexcoord) { AddFixed("vertex_format_add_textcoord", kVertexFloat2, kUsageTexCoord); }

GG_BUILTIN(F_FormatCustom) {
  // With fewer than two arguments it returns silently, unlike the fixed adders, which report.
  if (argc < 2) return;
  const int32_t type = KWGetInt32(args, 0);
  const int32_t usage = KWGetInt32(args, 1);
  // Both type and usage bounds are inclusive.
  if (type < kVertexFloat1 || type > kVertexUByte4) {
    Report("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < kUsagePosition || usage > kUsageLast) {
    Report("vertex_format_add_custom(): illegal usage");
    return;
  }
  // Without a format being built, or past 32 elements, nothing is added.
  VertexFormat* f = VertexFormat_Building();
  if (!f) return;
  const uint32_t bit = VertexFormat_TakeBit();
  if (bit != 0) VertexFormat_AddElement(f, type, usage, bit);
}

GG_BUILTIN(F_FormatEnd) {
  if (!VertexFormat_Building()) {
    Report("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  // The result is the value VertexFormat_FinishBuilding returns.
  RValue_SetReal(result, VertexFormat_FinishBuilding());
}

GG_BUILTIN(F_FormatDelete) {
  if (argc < 1) return;
  VertexFormat_Remove(int32_t(KWGetUint32(args, 0)));
}

// ---- buffers ----

GG_BUILTIN(F_CreateBuffer) {
  RValue_SetReal(result, -1);
  if (argc != 0) {
    Fatal("vertex_create_buffer: Illegal argument count");
    return;
  }
  // Every buffer made this way starts with 32768 bytes of capacity.
  RValue_SetReal(result, VertexBuffer_Create(32768));
}

GG_BUILTIN(F_CreateBufferExt) {
  if (argc < 1) return;
  const uint32_t size = KWGetUint32(args, 0);
  // At least 256 bytes; the memory manager's limit keeps it inside 31 bits.
  const uint32_t capacity = size < 256 ? 256 : size > 0x40000000u ? 0x40000000u : size;
  RValue_SetReal(result, VertexBuffer_Create(int32_t(capacity)));
}

GG_BUILTIN(F_DeleteBuffer) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    Fatal("vertex_delete_buffer: Illegal argument count");
    return;
  }
  // A failed destroy is fatal. The result is -1 in every case.
  if (!VertexBuffer_Destroy(int32_t(KWGetUint32(args, 0)))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

GG_BUILTIN(F_Begin) {
  if (argc < 2) return;
  VertexBuffer_Begin(KWGetInt32(args, 0), KWGetInt32(args, 1));
}

GG_BUILTIN(F_End) {
  if (argc < 1) return;
  VertexBuffer_End(KWGetInt32(args, 0));
}

// The buffer being written, or null after the report.
VertexBuffer* Active(int32_t argc, RValue* args, int32_t expected) {
  if (argc != expected) {
    Fatal("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  if (!b || b->frozen) {
    Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  if (b->writingFormat == -1) {
    Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  return b;
}

// Writes count floats from the arguments after the buffer.
void WriteFloats(int32_t argc, RValue* args, int32_t usage, int32_t type, int32_t count) {
  // The expected count includes the buffer id. The callers pass a count of 1 to 4, which fits v.
  VertexBuffer* b = Active(argc, args, count + 1);
  if (!b) return;
  float v[4];
  for (int32_t i = 0; i < count; ++i) v[i] = KWGetFloat(args, i + 1);
  // VertexBuffer_Element gives the place for this usage and type, or null, in which case the write
  // is skipped.
  uint8_t* at = VertexBuffer_Element(b, usage, type);
  if (at) std::memcpy(at, v, sizeof(float) * size_t(count));
}

void WriteWord(VertexBuffer* b, int32_t usage, int32_t type, uint32_t word) {
  uint8_t* at = VertexBuffer_Element(b, usage, type);
  if (at) std::memcpy(at, &word, 4);
}

GG_BUILTIN(F_Position) { WriteFloats(argc, args, kUsagePosition, kVertexFloat2, 2); }
GG_BUILTIN(F_Position3d) { WriteFloats(argc, args, kUsagePosition, kVertexFloat3, 3); }
GG_BUILTIN(F_Texcoord) { WriteFloats(argc, args, kUsageTexCoord, kVertexFloat2, 2); }
GG_BUILTIN(F_Normal) { WriteFloats(argc, args, kUsageNormal, kVertexFloat3, 3); }
// The generic float writers pass usage 0.
GG_BUILTIN(F_Float1) { WriteFloats(argc, args, 0, kVertexFloat1, 1); }
GG_BUILTIN(F_Float2) { WriteFloats(argc, args, 0, kVertexFloat2, 2); }
GG_BUILTIN(F_Float3) { WriteFloats(argc, args, 0, kVertexFloat3, 3); }
GG_BUILTIN(F_Float4) { WriteFloats(argc, args, 0, kVertexFloat4, 4); }

GG_BUILTIN(F_Colour) {
  VertexBuffer* b = Active(argc, args, 3);
  // The colour and the alpha are combined into one device word.
  if (b) WriteWord(b, kUsageColour, kVertexColour, Colour_ToDeviceARGB(uint32_t(KWGetInt32(args, 1)), KWGetFloat(args, 2)));
}

GG_BUILTIN(F_Argb) {
  VertexBuffer* b = Active(argc, args, 2);
  // The argb word is written as given, with no conversion.
  if (b) WriteWord(b, kUsageColour, kVertexColour, KWGetUint32(args, 1));
}

GG_BUILTIN(F_UByte4) {
  VertexBuffer* b = Active(argc, args, 5);
  if (!b) return;
  uint8_t bytes[4];
  // Only each value's low byte is kept: 300 becomes 44.
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(KWGetUint32(args, i + 1) & 0xFF);
  uint8_t* at = VertexBuffer_Element(b, 0, kVertexUByte4);
  if (at) std::memcpy(at, bytes, 4);
}

// ---- the unchecked writers (release mode) ----
// No argument-count, format or order checks: a game in release mode vouches
// for them. What stays is what keeps a wrong call from reaching memory that
// is not the buffer's: a buffer being written and the arguments to read.

VertexBuffer* Writing(int32_t argc, RValue* args, int32_t expected) {
  // Extra arguments are allowed here. Fewer than needed, a missing or frozen buffer, or one not
  // begun yields null and no write.
  if (argc < expected) return nullptr;
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  return b && !b->frozen && b->writingFormat != -1 ? b : nullptr;
}

template <int32_t N>
void WriteFloatsUnchecked(int32_t argc, RValue* args) {
  VertexBuffer* b = Writing(argc, args, N + 1);
  if (!b) return;
  float v[N];
  for (int32_t i = 0; i < N; ++i) v[i] = KWGetFloat(args, i + 1);
  // N floats go to the buffer's write position with no check against the format's element order.
  VertexBuffer_WriteUnchecked(b, v, int32_t(sizeof v));
}

GG_BUILTIN(F_PositionFast) { WriteFloatsUnchecked<2>(argc, args); }
GG_BUILTIN(F_Position3dFast) { WriteFloatsUnchecked<3>(argc, args); }
GG_BUILTIN(F_TexcoordFast) { WriteFloatsUnchecked<2>(argc, args); }
GG_BUILTIN(F_NormalFast) { WriteFloatsUnchecked<3>(argc, args); }
GG_BUILTIN(F_Float1Fast) { WriteFloatsUnchecked<1>(argc, args); }
GG_BUILTIN(F_Float2Fast) { WriteFloatsUnchecked<2>(argc, args); }
GG_BUILTIN(F_Float3Fast) { WriteFloatsUnchecked<3>(argc, args); }
GG_BUILTIN(F_Float4Fast) { WriteFloatsUnchecked<4>(argc, args); }

GG_BUILTIN(F_ColourFast) {
  VertexBuffer* b = Writing(argc, args, 3);
  if (!b) return;
  const uint32_t word = Colour_ToDeviceARGB(uint32_t(KWGetInt32(args, 1)), KWGetFloat(args, 2));
  VertexBuffer_WriteUnchecked(b, &word, 4);
}
GG_BUILTIN(F_ArgbFast) {
  VertexBuffer* b = Writing(argc, args, 2);
  if (!b) return;
  const uint32_t word = KWGetUint32(args, 1);
  VertexBuffer_WriteUnchecked(b, &word, 4);
}
GG_BUILTIN(F_UByte4Fast) {
  VertexBuffer* b = Writing(argc, args, 5);
  if (!b) return;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(KWGetUint32(args, i + 1) & 0xFF);
  VertexBuffer_WriteUnchecked(b, bytes, 4);
}
GG_BUILTIN(F_SubmitFast) {
  if (argc < 3) return;
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  // Only ended contents are submitted. The primitive kind is not range-checked in this form.
  if (b && b->contentsFormat != -1) VertexBuffer_Submit(b, KWGetInt32(args, 1), KWGetPtrOrInt(args, 2));
}
GG_BUILTIN(F_FreezeFast) {
  if (argc < 1) return;
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  // Freezes only a buffer that is neither frozen nor being written. Any other case is ignored
  // without a report.
  if (b && !b->frozen && b->writingFormat == -1) VertexBuffer_Freeze(b);
}

GG_BUILTIN(F_Submit) {
  RValue_SetReal(result, -1);
  if (argc != 3) {
    Fatal("vertex_submit: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  if (!b) {
    Fatal("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  if (b->contentsFormat == -1) {
    Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int32_t kind = KWGetInt32(args, 1);
  // Kinds 1 to 6 are accepted, or 1 to 5 for a frozen buffer.
  if (kind < 1 || kind > (b->frozen ? 5 : 6)) {
    Fatal("vertex_submit: Primitive type error.");
    return;
  }
  VertexBuffer_Submit(b, kind, KWGetPtrOrInt(args, 2));
}

GG_BUILTIN(F_Freeze) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    Fatal("vertex_freeze: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  if (!b || b->frozen) {
    Fatal("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (b->writingFormat != -1) {
    Fatal("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuffer_Freeze(b);
}

GG_BUILTIN(F_GetNumber) {
  RValue_SetReal(result, 0);
  if (argc != 1) {
    Fatal("vertex_get_number: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  if (!b) {
    Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  RValue_SetReal(result, b->vertexCount);
}

GG_BUILTIN(F_GetBufferSize) {
  if (argc < 1) return;
  VertexBuffer* b = VertexBuffer_Get(KWGetInt32(args, 0));
  if (!b) {
    RValue_SetReal(result, -1);
    Fatal("Vertex Buffer index is out of range");
    return;
  }
  // The capacity is read as unsigned before becoming a real.
  RValue_SetReal(result, double(uint32_t(b->capacity)));
}

// A new vertex buffer holding bytes of a byte buffer as vertices of a
// format: the used part (whole form) or count vertices from an offset
// (_ext form, wrapping round a wrap buffer). Sizes that cannot be held give
// the creation error, never a buffer the device would read past.
void FromBuffer(RValue* result, int32_t argc, RValue* args, bool ext) {
  const char* prefix = ext ? "vertex_create_buffer_from_buffer_ext: " : "vertex_create_buffer_from_buffer: ";
  const std::string p(prefix);
  RValue_SetReal(result, -1);
  if (argc != (ext ? 4 : 2)) {
    Fatal((p + "Illegal argument count").c_str());
    return;
  }
  IBuffer* source = Buffer_Get(KWGetInt32(args, 0));
  if (!source) {
    Fatal((p + "specified buffer doesn't exists").c_str());
    return;
  }
  const int32_t formatId = KWGetInt32(args, 1);
  const VertexFormat* f = VertexFormat_Find(formatId);
  if (!f) {
    Fatal((p + "specified vertex format doesn't exist").c_str());
    return;
  }
  // 64-bit arithmetic keeps vertices times stride from overflowing 32 bits.
  const int64_t stride = f->stride;
  int64_t bytes, vertices;
  if (ext) {
    vertices = KWGetInt32(args, 3);
    // Example: 1000 vertices at stride 24 give 24000 bytes.
    bytes = vertices * stride;
  } else {
    // The used size is capped at the buffer's size. Example: 1000 used bytes at stride 24 give 41
    // vertices, and all 1000 bytes are copied.
    bytes = std::min<int64_t>(source->GetUsedSize(), source->size);
    vertices = stride > 0 ? bytes / stride : 0;
  }
  // A negative ext count, or more bytes than INT32_MAX - 256, is refused before any buffer is
  // made.
  if (vertices < 0 || bytes < 0 || bytes > int64_t(INT32_MAX) - 256) {
    Fatal((p + "could not create vertex buffer").c_str());
    return;
  }
  // The whole form gets at least 256 bytes of capacity. The ext form gets exactly the byte count.
  const int32_t id = VertexBuffer_Create(int32_t(std::max<int64_t>(bytes, ext ? 0 : 256)));
  VertexBuffer* b = VertexBuffer_Get(id);
  if (!b) {
    Fatal((p + "could not create vertex buffer").c_str());
    return;
  }
  if (ext) {
    // Copies from the offset in argument 2, wrapping round the source when it is a wrap buffer.
    Buffer_CopyMemoryToMemory(b->data.data(), b->capacity, source->data, source->size, KWGetInt32(args, 2),
                              int32_t(bytes), 0, false, source->type == eBuffer_Wrap);
  } else if (bytes > 0 && source->data) {
    // Copies only when there are bytes and the source has data. Otherwise the new buffer keeps its
    // own initial contents.
    std::memcpy(b->data.data(), source->data, size_t(bytes));
  }
  // These four fields mark the buffer as ended in the given format with its write offset at the
  // end, so vertex_submit accepts it at once.
  b->vertexCount = int32_t(vertices);
  b->contentsFormat = formatId;
  b->writeOffset = int32_t(bytes);
  b->writingFormat = -1;
  RValue_SetReal(result, id);
}

GG_BUILTIN(F_CreateFromBuffer) { FromBuffer(result, argc, args, false); }
GG_BUILTIN(F_CreateFromBufferExt) { FromBuffer(result, argc, args, true); }

// What the byte buffers see of vertex buffers.
bool VertexSource(int32_t index, BufferVertexSource* out) {
  const VertexBuffer* b = VertexBuffer_Get(index);
  if (!b) return false;
  // Never more vertices than the block holds.
  const VertexFormat* f = VertexFormat_Find(b->contentsFormat);
  int32_t count = b->vertexCount;
  if (f && f->stride > 0) count = std::min<int32_t>(count, int32_t(b->data.size() / size_t(f->stride)));
  *out = {b->data.empty() ? nullptr : b->data.data(), b->data.empty() ? 0 : count, b->frozen,
          f ? b->contentsFormat : -1};
  return true;
}
int32_t VertexStride(int32_t formatId) {
  const VertexFormat* f = VertexFormat_Find(formatId);
  // An unknown format gives -1.
  return f ? f->stride : -1;
}

}  // namespace

void InitVertexFunctions() {
  static const BuiltinSpec kVertex[] = {
      {"vertex_create_buffer", F_CreateBuffer, 0, 1},
      {"vertex_create_buffer_ext", F_CreateBufferExt, 1, 1},
      {"vertex_delete_buffer", F_DeleteBuffer, 1, 1},
      {"vertex_begin", F_Begin, 2, 1},
      {"vertex_end", F_End, 1, 1},
      {"vertex_position", F_Position, 3, 1},
      {"vertex_position_3d", F_Position3d, 4, 1},
      {"vertex_colour", F_Colour, 3, 1},
      {"vertex_color", F_Colour, 3, 1},
      {"vertex_argb", F_Argb, 2, 1},
      {"vertex_texcoord", F_Texcoord, 3, 1},
      {"vertex_normal", F_Normal, 4, 1},
      {"vertex_float1", F_Float1, 2, 1},
      {"vertex_float2", F_Float2, 3, 1},
      {"vertex_float3", F_Float3, 4, 1},
      {"vertex_float4", F_Float4, 5, 1},
      {"vertex_ubyte4", F_UByte4, 5, 1},
      {"vertex_submit", F_Submit, 3, 1},
      {"vertex_freeze", F_Freeze, 1, 1},
      {"vertex_get_number", F_GetNumber, 1, 1},
      {"vertex_get_buffer_size", F_GetBufferSize, 1, 1},
      {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, 1},
      {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, 1},
  };
  Function_RegisterTable(kVertex);
  // The byte buffers read vertex buffers through these.
  g_BufferVertexHooks = {VertexSource, VertexStride, Graphics_NeedsVertexConversion, VertexBuffer_CopyToBuffer};
}

// True installs the checked writers, false the release-mode ones. Both spellings of colour switch
// together.
void InitVertexFastFunctions(bool checked) {
  struct Pair {
    const char* name;
    BuiltinHandler checkedForm, uncheckedForm;
  };
  static const Pair kPairs[] = {
      {"vertex_position", F_Position, F_PositionFast},
      {"vertex_position_3d", F_Position3d, F_Position3dFast},
      {"vertex_colour", F_Colour, F_ColourFast},
      {"vertex_color", F_Colour, F_ColourFast},
      {"vertex_argb", F_Argb, F_ArgbFast},
      {"vertex_texcoord", F_Texcoord, F_TexcoordFast},
      {"vertex_normal", F_Normal, F_NormalFast},
      {"vertex_float1", F_Float1, F_Float1Fast},
      {"vertex_float2", F_Float2, F_Float2Fast},
      {"vertex_float3", F_Float3, F_Float3Fast},
      {"vertex_float4", F_Float4, F_Float4Fast},
      {"vertex_ubyte4", F_UByte4, F_UByte4Fast},
      {"vertex_submit", F_Submit, F_SubmitFast},
      {"vertex_freeze", F_Freeze, F_FreezeFast},
  };
  for (const Pair& p : kPairs) Function_Replace(p.name, checked ? p.checkedForm : p.uncheckedForm);
}

void InitVertexFormatFunctions() {
  // The format adders read no arguments except add_custom. The colour and texcoord adders are
  // registered under both spellings.
  static const BuiltinSpec kFormat[] = {
      {"vertex_format_begin", F_FormatBegin, 0, 1},
      {"vertex_format_add_position", F_FormatPosition, 0, 1},
      {"vertex_format_add_position_3d", F_FormatPosition3d, 0, 1},
      {"vertex_format_add_normal", F_FormatNormal, 0, 1},
      {"vertex_format_add_colour", F_FormatColour, 0, 1},
      {"vertex_format_add_color", F_FormatColour, 0, 1},
      {"vertex_format_add_textcoord", F_FormatTexcoord, 0, 1},
      {"vertex_format_add_texcoord", F_FormatTexcoord, 0, 1},
      {"vertex_format_add_custom", F_FormatCustom, 2, 1},
      {"vertex_format_end", F_FormatEnd, 0, 1},
      {"vertex_format_delete", F_FormatDelete, 1, 1},
  };
  Function_RegisterTable(kFormat);
}
