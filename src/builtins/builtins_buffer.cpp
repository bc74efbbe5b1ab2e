/*
 * Script-facing buffer built-ins. Each handler reads its arguments by position from the RValue
 * array, looks up the buffer by index through Buffer_Get, reports bad input through
 * Buffer_ReportError, hands the work to an IBuffer method and writes any answer into result. Many
 * handlers preset result (-1 or 0) before any check, so every early return leaves that answer.
 * Vertex-buffer and surface access go only through the hook tables g_BufferVertexHooks and
 * g_BufferSurfaceHooks, so while a needed hook is unset those built-ins report a missing source.
 * The static table kBufferBuiltins pairs each handler with its script name and argument count, and
 * both Buffer_BuiltinTable and InitBufferFunctions expose it in table order.
 */
#include "builtins/builtins_buffer.h"

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/size_limits.h"
#include "core/value.h"
#include "core/value_convert.h"

#include <cstdio>
#include <string>

// Every hook starts as null until the embedding code fills it in, so each vertex-buffer built-in
// first reports that the vertex buffer doesn't exist.
BufferVertexHooks g_BufferVertexHooks;

namespace {

// Releases whatever result held before storing the number, so a string or other counted value in
// result is not leaked by the overwrite.
void SetReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// Maps the read kind onto a script value: 32- and 64-bit integers keep their width, strings are
// copied from text, and every other kind falls back to the real field.
void SetValue(RValue* result, const BufferValue& v) {
  RValue_Release(result);
  switch (v.kind) {
    case BufferValue::kInt32: *result = RValue_Int32(int32_t(v.integer)); break;
    case BufferValue::kInt64: *result = RValue_Int64(v.integer); break;
    case BufferValue::kString: RValue_SetString(result, v.text.c_str()); break;
    default: RValue_SetReal(result, v.real); break;
  }
}

// The buffer named by argument n, or null after "Illegal Buffer Index".
IBuffer* BufferArgument(RValue* args, int32_t n, const char* message = "Illegal Buffer Index") {
  // The index goes through the 32-bit conversion, so any argument KWGetInt32 accepts (real,
  // string, bool) is looked up, and a lookup miss reports the given message and returns null.
  IBuffer* b = Buffer_Get(KWGetInt32(args, n));
  if (!b) Buffer_ReportError(message, false);
  return b;
}

// The value argument of a typed write, converted as the data type asks.
// fill: every integer type of up to four bytes through the signed 32-bit
// conversion.
BufferArg ValueArgument(RValue* args, int32_t n, int32_t type, bool fill) {
  // With fill false, U16 and U32 read through the unsigned conversion. With fill true (buffer_fill
  // only), they read through the signed conversion like the smaller types. An unknown type writes
  // the real 0.0.
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_S16:
    case eBuffer_S32:
      return BufferArg::Integer(KWGetInt32(args, n));
    case eBuffer_U16:
    case eBuffer_U32:
      return fill ? BufferArg::Integer(KWGetInt32(args, n)) : BufferArg::Integer(KWGetUint32(args, n));
    case eBuffer_F32:
      return BufferArg::Real(KWGetFloat(args, n));
    case eBuffer_F64:
      return BufferArg::Real(KWGetReal(args, n));
    case eBuffer_Bool:
      return BufferArg::Integer(KWGetBool(args, n) ? 1 : 0);
    case eBuffer_U64:
      return BufferArg::Integer(KWGetInt64(args, n));
    case eBuffer_String:
    case eBuffer_Text:
      return BufferArg::Text(KWGetString(args, n));
    default:
      return BufferArg::Real(0.0);
  }
}

// buffer_exists and its two neighbours convert only these kinds.
bool IndexOfKind(const RValue* args, int32_t n, int32_t* index) {
  // Only these five kinds are looked up. Any other kind answers false without a report, so
  // buffer_exists gives false and the two getters give -1 for such an argument.
  switch (RValue_Kind(&args[n])) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      *index = KWGetInt32(args, n);
      return true;
    default:
      return false;
  }
}

// Alignments run from 1 to 1024 inclusive; 0 and 1025 are both refused.
bool ValidAlignment(int32_t alignment) { return alignment >= 1 && alignment <= 1024; }

// False, with a report, for a size past the largest buffer.
bool BufferSizeFits(const char* name, double size) {
  // The size arrives as a double so that buffer_resize can pass values beyond the 32-bit range and
  // still get this report rather than a wrapped size.
  if (size <= kMaxBufferBytes) return true;
  char text[128];
  std::snprintf(text, sizeof text, "%s: size %.0f is larger than the largest buffer (%d bytes)", name, size,
                kMaxBufferBytes);
  Buffer_ReportError(text, false);
  return false;
}

}  // namespace

// Argument order: size, buffer type, alignment. The answer stays -1 unless every check passes, and
// only then is it the index from Buffer_Create.
void F_BufferCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t size = KWGetInt32(args, 0);
  const int32_t type = KWGetInt32(args, 1);
  const int32_t alignment = KWGetInt32(args, 2);
  SetReal(result, -1.0);
  // Checked before BufferSizeFits, so 0 and negative sizes get the "Illegal size" report instead
  // of the size-limit one.
  if (size < 1) {
    Buffer_ReportError("buffer_create: Illegal size", false);
    return;
  }
  if (!BufferSizeFits("buffer_create", size)) return;
  if (!ValidAlignment(alignment)) {
    Buffer_ReportError("buffer_create: Illegal alignment size", false);
    return;
  }
  SetReal(result, Buffer_Create(size, type, alignment));
}

// An unknown index returns silently with no report, unlike the handlers that use BufferArgument.
void F_BufferDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  // A buffer with a positive inUseCount is kept and reported; only a count of 0 or less lets
  // Buffer_Free run.
  if (b->inUseCount > 0) {
    Buffer_ReportError("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_Free(index);
}

void F_BufferWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  const int32_t type = KWGetInt32(args, 1);
  // The result is whatever Write returns; the value is converted for the type with fill false.
  SetReal(result, b->Write(type, ValueArgument(args, 2, type, false)));
}

void F_BufferRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  BufferValue v;
  // Any nonzero return answers 0, but only a failed read whose value came back as the real -3 also
  // prints the outside-the-buffer report.
  if (b->Read(KWGetInt32(args, 1), &v) != 0) {
    if (v.kind == BufferValue::kReal && v.real == -3.0)
      Buffer_ReportError("Attempting to read from outside the buffer, returning 0", false);
    SetReal(result, 0.0);
    return;
  }
  SetValue(result, v);
}

void F_BufferPoke(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  const int32_t type = KWGetInt32(args, 2);
  // Argument order: buffer, offset, type, value. The value is converted with fill false, and
  // nothing is written to result.
  b->Poke(KWGetInt32(args, 1), type, ValueArgument(args, 3, type, false));
}

void F_BufferPeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  BufferValue v;
  // Peek's return value is not checked: result is always filled from v, whatever Peek left there.
  b->Peek(KWGetInt32(args, 1), KWGetInt32(args, 2), &v);
  SetValue(result, v);
}

void F_BufferSeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // Arguments 1 and 2 go to Seek in order, and its return becomes the answer; -1 remains only when
  // the index is bad.
  SetReal(result, b->Seek(KWGetInt32(args, 1), KWGetInt32(args, 2)));
}

void F_BufferSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // Same call as buffer_save_ext with offset 0 and size -1. The result stays 0 whether or not Save
  // succeeds.
  b->Save(KWGetString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  b->Save(KWGetString(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3));
}

void F_BufferLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  // A fresh buffer is loaded here, outside the registry. On failure it is deleted locally; on
  // success it is passed to Buffer_Add, whose return becomes the answer.
  IBuffer* b = new Buffer_Standard();
  if (!b->Load(KWGetString(args, 0), 0, -1, 0)) {
    delete b;
    Buffer_ReportError("Cannot load buffer file", false);
    return;
  }
  SetReal(result, Buffer_Add(b));
}

void F_BufferLoadExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // Loads into an existing buffer at the offset in argument 2, with the same source offset 0 and
  // size -1 as buffer_load.
  b->Load(KWGetString(args, 1), 0, -1, KWGetInt32(args, 2));
}

void F_BufferLoadPartial(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // Arguments 2, 3 and 4 go straight to Load as source offset, size and destination offset, with
  // no range checks here.
  b->Load(KWGetString(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4));
}

// Argument order: source, source offset, size, destination, destination offset.
void F_BufferCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0.0);
  const int32_t srcIndex = KWGetInt32(args, 0);
  const int32_t destIndex = KWGetInt32(args, 3);
  IBuffer* src = Buffer_Get(srcIndex);
  IBuffer* dest = Buffer_Get(destIndex);
  // A missing destination also gets the "Illegal Source Buffer Index" report, since both lookups
  // share one check.
  if (!src || !dest) {
    Buffer_ReportError("Illegal Source Buffer Index", false);
    return;
  }
  // Compared by index after both lookups succeed, so copying a buffer onto itself is refused
  // before Copy runs.
  if (srcIndex == destIndex) {
    Buffer_ReportError("Source and Destination buffers can't be the same", false);
    return;
  }
  src->Copy(KWGetInt32(args, 1), KWGetInt32(args, 2), dest, KWGetInt32(args, 4));
}

void F_BufferExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index;
  // IndexOfKind short-circuits the lookup, so index is only read after it has been set.
  RValue_Release(result);
  *result = RValue_Bool(IndexOfKind(args, 0, &index) && Buffer_Get(index) != nullptr);
}

void F_BufferGetType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index;
  IBuffer* b = IndexOfKind(args, 0, &index) ? Buffer_Get(index) : nullptr;
  // An unknown index or an unaccepted argument kind both answer -1, with no report.
  SetReal(result, b ? b->type : -1);
}

void F_BufferGetAlignment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  int32_t index;
  IBuffer* b = IndexOfKind(args, 0, &index) ? Buffer_Get(index) : nullptr;
  SetReal(result, b ? b->alignment : -1);
}

void F_BufferFill(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  const int32_t type = KWGetInt32(args, 2);
  // Argument order: buffer, offset, type, value, size. Only fill uses the signed conversion for
  // U16/U32, so values such as -1 for a U16 fill go through KWGetInt32.
  b->Fill(KWGetInt32(args, 1), KWGetInt32(args, 4), type, ValueArgument(args, 3, type, true), -1, true);
}

void F_BufferGetSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  IBuffer* b = BufferArgument(args, 0);
  // The answer is the buffer's size field, or -1 after the bad-index report.
  if (b) SetReal(result, b->size);
}

void F_BufferTell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  IBuffer* b = BufferArgument(args, 0);
  // The answer is the current cursor, the position Seek moves.
  if (b) SetReal(result, b->cursor);
}

void F_BufferResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // The size is judged as the number it is (KWGetReal would read NaN as 0,
  // and a 32-bit conversion makes sizes of 2^31 and more negative): no size
  // that would empty the buffer by accident gets through. 0 empties it on
  // purpose.
  const uint32_t kind = RValue_Kind(&args[1]);
  // Real and bool arguments are judged by their stored double. Other kinds go through KWGetReal,
  // so the negative check below also catches NaN, since NaN >= 0.0 is false.
  const double wanted = kind == VALUE_REAL || kind == VALUE_BOOL ? args[1].val : KWGetReal(args, 1);
  if (!(wanted >= 0.0)) {
    char text[128];
    std::snprintf(text, sizeof text, "buffer_resize: size %g is not a size of bytes", wanted);
    Buffer_ReportError(text, false);
    return;
  }
  // Once the size passes both checks, Resize still receives the 32-bit conversion of the argument.
  if (BufferSizeFits("buffer_resize", wanted)) b->Resize(KWGetInt32(args, 1));
}

void F_BufferMd5(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  std::string text;
  // Arguments 1 and 2 are passed as offset and size. The digest text comes back through the string
  // rather than the return value.
  b->Md5(&text, KWGetInt32(args, 1), KWGetInt32(args, 2));
  // A buffer of size 0 has no MD5 here (unlike SHA-1, which digests no
  // bytes): the result is left as it came, undefined.
  if (!text.empty()) SetText(result, text);
}

void F_BufferSha1(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  std::string text;
  // Unlike the MD5 handler, the text is stored even when empty.
  b->Sha1(&text, KWGetInt32(args, 1), KWGetInt32(args, 2));
  SetText(result, text);
}

void F_BufferBase64Encode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  std::string text;
  // Arguments 1 and 2 are passed as offset and size; the encoded text becomes the answer, empty or
  // not.
  b->Base64Encode(&text, KWGetInt32(args, 1), KWGetInt32(args, 2));
  SetText(result, text);
}

void F_BufferBase64Decode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  // The same create-or-delete pattern as buffer_load: only a decoded buffer reaches Buffer_Add,
  // and a failure gives the load report and leaves -1.
  IBuffer* b = new Buffer_Standard();
  if (!b->Base64Decode(KWGetString(args, 0), 0, -1)) {
    delete b;
    Buffer_ReportError("Cannot load buffer file", false);
    return;
  }
  SetReal(result, Buffer_Add(b));
}

void F_BufferBase64DecodeExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0);
  if (!b) return;
  // Decodes into an existing buffer at the offset in argument 2, with size -1 as in the non-ext
  // form. Failure is not reported here.
  b->Base64Decode(KWGetString(args, 1), KWGetInt32(args, 2), -1);
}

void F_BufferSizeof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The type argument is passed unchecked; the answer is whatever Buffer_SizeOf returns for it.
  SetReal(result, Buffer_SizeOf(KWGetInt32(args, 0)));
}

void F_BufferGetAddress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0, "buffer_get_address: Illegal Buffer Index");
  RValue_Release(result);
  // The result is always a pointer value: the buffer's data, or null after the report for a bad
  // index.
  result->ptr = b ? b->data : nullptr;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

namespace {

bool SurfaceExists(int32_t surface) {
  // An unset exists hook makes every surface count as missing, so both surface built-ins report
  // and stop.
  return g_BufferSurfaceHooks.exists && g_BufferSurfaceHooks.exists(surface);
}

}  // namespace

void F_BufferGetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0, "Error in buffer_get_surface(): Illegal Buffer Index");
  if (!b) return;
  const int32_t surface = KWGetInt32(args, 1);
  if (!SurfaceExists(surface)) {
    Buffer_ReportError("Error in buffer_get_surface(): surface does not exist", false);
    return;
  }
  // Arguments 2, 3 and 4 go to GetSurface unchanged after the buffer and surface checks.
  b->GetSurface(surface, KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4));
}

void F_BufferSetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* b = BufferArgument(args, 0, "Error in buffer_set_surface(): Illegal Buffer Index");
  if (!b) return;
  const int32_t surface = KWGetInt32(args, 1);
  if (!SurfaceExists(surface)) {
    Buffer_ReportError("Error in buffer_set_surface(): surface does not exist", false);
    return;
  }
  // The buffer and surface checks match buffer_get_surface; arguments 3 and 4 go to SetSurface.
  b->SetSurface(surface, KWGetInt32(args, 3), KWGetInt32(args, 4));
}

namespace {

bool VertexBufferGet(int32_t index, BufferVertexSource* out) {
  // An unset get hook answers false without touching out, so vb keeps its zeroed state.
  return g_BufferVertexHooks.get && g_BufferVertexHooks.get(index, out);
}

// The copy of vertex data in dest converted in place when the device wants
// it converted (never on this platform).
void ConvertCopiedVertices(IBuffer* dest, int32_t formatId, int32_t count, int32_t offset) {
  // Returns without converting when dest is null, when either needed hook is unset, or when the
  // device reports no need. The wrap flag passed on follows the destination's eBuffer_Wrap type.
  if (!dest || !g_BufferVertexHooks.needsConversion || !g_BufferVertexHooks.needsConversion()) return;
  if (g_BufferVertexHooks.convert)
    g_BufferVertexHooks.convert(formatId, dest->data, count, offset, dest->size, dest->type == eBuffer_Wrap);
}

int32_t BytesPerVertex(int32_t formatId) {
  // A negative format id or an unset hook gives -1, which every caller treats as an invalid
  // stride.
  if (formatId < 0 || !g_BufferVertexHooks.bytesPerVertex) return -1;
  return g_BufferVertexHooks.bytesPerVertex(formatId);
}

// Checks of the two create built-ins shared up to the alignment; prefix is
// the built-in's name for the messages.
bool CheckVertexSource(const char* prefix, int32_t index, BufferVertexSource* vb, int32_t alignment) {
  // The checks run in a fixed order: existence, frozen, empty (no vertices, no format or no data),
  // then alignment. The first failure is the only report.
  std::string p = prefix;
  if (!VertexBufferGet(index, vb)) {
    Buffer_ReportError((p + ": Specified vertex buffer doesn't exist.").c_str(), false);
    return false;
  }
  if (vb->frozen) {
    Buffer_ReportError((p + ": Can't create buffer from frozen vertex buffer.").c_str(), false);
    return false;
  }
  if (vb->vertexCount < 1 || vb->formatId < 0 || !vb->data) {
    Buffer_ReportError((p + ": Can't create buffer from empty vertex buffer.").c_str(), false);
    return false;
  }
  if (!ValidAlignment(alignment)) {
    Buffer_ReportError((p + ": Illegal alignment size").c_str(), false);
    return false;
  }
  return true;
}

// A new buffer holding count vertices from start on, or -1.
int32_t BufferFromVertices(const BufferVertexSource& vb, int32_t stride, int32_t start, int32_t count,
                           int32_t type, int32_t alignment) {
  // The product is taken in 64 bits so a large stride times count cannot wrap before the limit
  // check. For example, stride 32 and count 100 give 3200 bytes, and start 10 begins the source at
  // byte 320.
  const int64_t bytes = int64_t(stride) * count;
  if (bytes < 1 || bytes > kBufferMaxSize) {
    Buffer_ReportError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return -1;
  }
  // The range check above guarantees the narrowing to 32 bits keeps the value.
  const int32_t index = Buffer_Create(int32_t(bytes), type, alignment);
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    Buffer_ReportError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return -1;
  }
  CopyMemory(b, vb.data + int64_t(stride) * start, int32_t(bytes), 0, int32_t(bytes), 0, false, false, false);
  // Conversion starts at offset 0 because the copy fills the new buffer from its start.
  ConvertCopiedVertices(b, vb.formatId, count, 0);
  return index;
}

}  // namespace

// The whole vertex buffer is copied, from vertex 0 for vertexCount vertices.
void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  BufferVertexSource vb{};
  const int32_t type = KWGetInt32(args, 1);
  const int32_t alignment = KWGetInt32(args, 2);
  if (!CheckVertexSource("buffer_create_from_vertex_buffer", KWGetInt32(args, 0), &vb, alignment)) return;
  const int32_t stride = BytesPerVertex(vb.formatId);
  // A format with no known byte size is reported as an empty vertex buffer here; the ext form
  // reports it as an invalid format.
  if (stride < 1) {
    Buffer_ReportError("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.", false);
    return;
  }
  SetReal(result, BufferFromVertices(vb, stride, 0, vb.vertexCount, type, alignment));
}

// Argument order: vertex buffer, type, alignment, start vertex, vertex count.
void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1.0);
  BufferVertexSource vb{};
  const int32_t type = KWGetInt32(args, 1);
  const int32_t alignment = KWGetInt32(args, 2);
  const int32_t start = KWGetInt32(args, 3);
  int32_t count = KWGetInt32(args, 4);
  if (!CheckVertexSource("buffer_create_from_vertex_buffer_ext", KWGetInt32(args, 0), &vb, alignment)) return;
  if (count < 1) {
    Buffer_ReportError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false);
    return;
  }
  if (start < 0 || start >= vb.vertexCount) {
    Buffer_ReportError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false);
    return;
  }
  // An over-long count is clamped, not refused. For example, start 10 with 25 vertices and count
  // 100 copies 15 vertices.
  if (count > vb.vertexCount - start) count = vb.vertexCount - start;
  const int32_t stride = BytesPerVertex(vb.formatId);
  if (stride < 1) {
    Buffer_ReportError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.", false);
    return;
  }
  SetReal(result, BufferFromVertices(vb, stride, start, count, type, alignment));
}

// Argument order: vertex buffer, start vertex, count, destination buffer, destination offset. The
// checks mirror CheckVertexSource except for alignment, which this copy does not take.
void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  BufferVertexSource vb{};
  const int32_t start = KWGetInt32(args, 1);
  int32_t count = KWGetInt32(args, 2);
  if (!VertexBufferGet(KWGetInt32(args, 0), &vb)) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index", false);
    return;
  }
  if (vb.frozen) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.", false);
    return;
  }
  if (vb.vertexCount < 1 || vb.formatId < 0 || !vb.data) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.", false);
    return;
  }
  if (count < 1) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
    return;
  }
  if (start < 0 || start >= vb.vertexCount) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
    return;
  }
  const int32_t stride = BytesPerVertex(vb.formatId);
  if (stride < 1) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: vertex format is invalid.", false);
    return;
  }
  IBuffer* dest = Buffer_Get(KWGetInt32(args, 3));
  if (!dest) {
    Buffer_ReportError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
    return;
  }
  if (count > vb.vertexCount - start) count = vb.vertexCount - start;
  // The limit is checked against the whole vertex buffer, not just the copied range; past it, the
  // copy stops silently.
  const int64_t total = int64_t(stride) * vb.vertexCount;
  if (total > kBufferMaxSize) return;
  const int32_t at = KWGetInt32(args, 4);
  // The source size is the whole vertex buffer, and the range is stride*start for stride*count
  // bytes. Growing is allowed for an eBuffer_Grow or empty destination, and wrapping for
  // eBuffer_Wrap. Conversion runs only when the copy's return is not negative.
  if (CopyMemory(dest, vb.data, int32_t(total), stride * start, stride * count, at,
                 dest->type == eBuffer_Grow || dest->size == 0, dest->type == eBuffer_Wrap, false) >= 0)
    ConvertCopiedVertices(dest, vb.formatId, count, at);
}

namespace {

// Each entry holds the script name, handler, argument count and flag. The async entries come from
// buffer_async.cpp through the header declarations.
const BuiltinSpec kBufferBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3, 0},
    {"buffer_delete", F_BufferDelete, 1, 0},
    {"buffer_write", F_BufferWrite, 3, 0},
    {"buffer_read", F_BufferRead, 2, 0},
    {"buffer_poke", F_BufferPoke, 4, 0},
    {"buffer_peek", F_BufferPeek, 3, 0},
    {"buffer_seek", F_BufferSeek, 3, 0},
    {"buffer_save", F_BufferSave, 2, 0},
    {"buffer_save_ext", F_BufferSaveExt, 4, 0},
    {"buffer_load", F_BufferLoad, 1, 0},
    {"buffer_load_ext", F_BufferLoadExt, 3, 0},
    {"buffer_load_partial", F_BufferLoadPartial, 5, 0},
    {"buffer_save_async", F_BufferSaveAsync, 4, 0},
    {"buffer_load_async", F_BufferLoadAsync, 4, 0},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0},
    {"buffer_copy", F_BufferCopy, 5, 0},
    {"buffer_exists", F_BufferExists, 1, 0},
    {"buffer_get_type", F_BufferGetType, 1, 0},
    {"buffer_get_alignment", F_BufferGetAlignment, 1, 0},
    {"buffer_fill", F_BufferFill, 5, 0},
    {"buffer_get_size", F_BufferGetSize, 1, 0},
    {"buffer_tell", F_BufferTell, 1, 0},
    {"buffer_resize", F_BufferResize, 2, 0},
    {"buffer_md5", F_BufferMd5, 3, 0},
    {"buffer_sha1", F_BufferSha1, 3, 0},
    {"buffer_base64_encode", F_BufferBase64Encode, 3, 0},
    {"buffer_base64_decode", F_BufferBase64Decode, 1, 0},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, 0},
    {"buffer_sizeof", F_BufferSizeof, 1, 0},
    {"buffer_get_address", F_BufferGetAddress, 1, 0},
    {"buffer_get_surface", F_BufferGetSurface, 5, 0},
    {"buffer_set_surface", F_BufferSetSurface, 5, 0},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3, 0},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5, 0},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5, 0},
};

}  // namespace

// The count is derived from the array size, so adding an entry updates it with no other change.
const BuiltinSpec* Buffer_BuiltinTable(int32_t* count) {
  *count = int32_t(sizeof(kBufferBuiltins) / sizeof(kBufferBuiltins[0]));
  return kBufferBuiltins;
}

// A null registrar registers nothing and is not reported.
void InitBufferFunctions(BuiltinRegistrar registrar) {
  if (!registrar) return;
  for (const BuiltinSpec& e : kBufferBuiltins) registrar(e.name, e.handler, e.argc, e.flag);
}
