// The d3d_model_ built-ins (legacy images): models made command by command,
// saved to and loaded from files and buffers, and drawn.
#include <cstdio>
#include <string>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins.h"
#include "core/builtin_table.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "files/loadsave.h"
#include "gfx/device.h"
#include "gfx/model.h"
#include "object/function_registry.h"

namespace {

// The handler returns without touching the result when fewer than n arguments arrived. The macro
// ends without a semicolon, so each use supplies its own, as in NEED(2);.
#define NEED(n) \
  if (argc < (n)) return

// Every model built-in takes the model index as argument 0, and this reads it as an int32.
int32_t Ind(RValue* a) { return KWGetInt32(a, 0); }

// Adds a command from the arguments after the model index: reals, with the
// integer fields read as integers and a switch as 0 or 1.
void Add(int32_t kind, RValue* a, int count) {
  // Ten zero-filled slots, so a command with fewer values passes zeros in the rest and
  // Model_AddCommand always receives a ten-slot array.
  double v[10] = {};
  // Value n comes from argument n+1, past the model index. The count is capped at 10 to stay
  // inside v.
  for (int n = 0; n < count && n < 10; ++n) {
    if (kind == kModelCylinder || kind == kModelCone) {
      // For cylinders and cones the ninth value (argument 9) is a switch: a true argument is
      // stored as 1 and a false one as 0.
      if (n == 8) {
        v[n] = KWGetBool(a, n + 1) ? 1 : 0;
        continue;
      }
    }
    // Model_IsIntegerField decides, per kind and position, whether the argument is read as an
    // int32 and widened or read as a float. Either way it is stored as a double.
    v[n] = Model_IsIntegerField(kind, n) ? double(KWGetInt32(a, n + 1)) : double(KWGetFloat(a, n + 1));
  }
  // Ind reads argument 0 again here, so the command goes to the model the caller named.
  Model_AddCommand(Ind(a), kind, v);
}

// Only the version and damage results are reported; any other ModelReadResult passes silently.
void ReportRead(ModelReadResult r, const char* name) {
  if (r == ModelReadResult::kBadVersion)
    err_csol->Output("d3d_model_load - %s is not a model (its first line is not 100)\n", name);
  else if (r == ModelReadResult::kDamaged)
    err_csol->Output("d3d_model_load - %s is damaged: it ends before its commands do or holds a broken command\n", name);
}

// The new model's index is returned as a real.
GG_BUILTIN(F_Create) { RValue_SetReal(result, Model_Create()); }
GG_BUILTIN(F_Destroy) {
  NEED(1);
  Model_Destroy(Ind(args));
}
GG_BUILTIN(F_Clear) {
  NEED(1);
  Model_Clear(Ind(args));
}

// The result is 1 once the file is found, whatever the read reports, and 0 when it is found
// nowhere. A read problem only reaches the error console.
GG_BUILTIN(F_Load) {
  NEED(2);
  const char* name = KWGetString(args, 1);
  // A null name is treated as an empty one, so the lookups and the messages always get a string.
  if (!name) name = "";
  int32_t size = 0;
  char* data = nullptr;
  // The save area is checked before the bundle, so a saved file shadows a bundled file of the same
  // name.
  if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
  else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
  else {
    RValue_SetReal(result, 0);
    err_csol->Output("d3d_model_load - unable to find file %s\n", name);
    return;
  }
  RValue_SetReal(result, 1);
  // A null block or a non-positive size is passed as length zero, so a negative int32 size is
  // never cast to size_t.
  const ModelReadResult r = Model_ReadText(Ind(args), data, data && size > 0 ? size_t(size) : 0);
  // The block is freed before the report, which uses only the name.
  if (data) LoadSave_FreeBlock(data);
  ReportRead(r, name);
}

GG_BUILTIN(F_Save) {
  NEED(2);
  // A model index that names no model makes the call do nothing, and no file is written.
  if (!Model_Get(Ind(args))) return;
  const char* name = KWGetString(args, 1);
  const LoadSave_MappedPath path = LoadSave_SaveFileName(name ? name : "");
  // Nothing is written when the name maps to an empty path.
  if (path.empty()) return;
  // The text is written with true here, where the buffer form passes false.
  const std::string text = Model_WriteText(Ind(args), true);
  LoadSave_WritePath(path, text.data(), int32_t(text.size()));
}

GG_BUILTIN(F_LoadBuffer) {
  NEED(2);
  err_csol->Output("Calling d3d_model_load_buffer");
  IBuffer* b = Buffer_Get(KWGetInt32(args, 1));
  // A missing buffer, a null data pointer or a non-positive size leaves the model untouched and
  // reports nothing.
  if (!b || !b->data || b->size <= 0) return;
  ReportRead(Model_ReadText(Ind(args), reinterpret_cast<const char*>(b->data), size_t(b->size)), "the buffer");
}

GG_BUILTIN(F_SaveBuffer) {
  NEED(2);
  IBuffer* b = Buffer_Get(KWGetInt32(args, 1));
  // Both the buffer and the model must exist before any text is made.
  if (!b || !Model_Get(Ind(args))) return;
  // Each line as a string of the buffer, with its terminating zero byte.
  const std::string text = Model_WriteText(Ind(args), false);
  size_t start = 0;
  while (start < text.size()) {
    // Each piece runs from start to just past the next newline, so the newline is part of the
    // string written.
    const size_t end = text.find('\n', start) + 1;
    b->WriteString(text.substr(start, end - start).c_str());
    start = end;
  }
  // The buffer's position goes back to its start after the lines are written.
  b->Seek(eBuffer_SeekStart, 0);
}

GG_BUILTIN(F_Draw) {
  NEED(5);
  // Arguments 1 to 3 are read as floats. The texture in argument 4 goes through KWGetPtrOrInt, so
  // it may be a pointer value or an integer.
  Model_Draw(Ind(args), KWGetFloat(args, 1), KWGetFloat(args, 2), KWGetFloat(args, 3), KWGetPtrOrInt(args, 4));
}

GG_BUILTIN(F_PrimitiveBegin) {
  NEED(2);
  // The primitive kind from argument 1 goes into v[0]; the other nine values are zero.
  double v[10] = {double(KWGetInt32(args, 1))};
  Model_AddCommand(Ind(args), kModelPrimitiveBegin, v);
}
GG_BUILTIN(F_PrimitiveEnd) {
  NEED(1);
  // The end command carries only the ten zeros.
  const double v[10] = {};
  Model_AddCommand(Ind(args), kModelPrimitiveEnd, v);
}

// Each maker needs the model index plus `values` command arguments. For example, d3d_model_vertex
// has 3 values and so needs 4 arguments, matching its table entry.
#define MAKER(fn, kind, values)   \
  GG_BUILTIN(fn) {                \
    NEED((values) + 1);           \
    Add(kind, args, values);      \
  }
// Each value count here is one below the argument count of the same handler in the table below.
MAKER(F_Vertex, kModelVertex, 3)
MAKER(F_VertexColour, kModelVertexColour, 5)
MAKER(F_VertexTexture, kModelVertexTexture, 5)
MAKER(F_VertexTextureColour, kModelVertexTextureColour, 7)
MAKER(F_VertexNormal, kModelVertexNormal, 6)
MAKER(F_VertexNormalColour, kModelVertexNormalColour, 8)
MAKER(F_VertexNormalTexture, kModelVertexNormalTexture, 8)
MAKER(F_VertexNormalTextureColour, kModelVertexNormalTextureColour, 10)
MAKER(F_Block, kModelBlock, 8)
MAKER(F_Cylinder, kModelCylinder, 10)
MAKER(F_Cone, kModelCone, 10)
MAKER(F_Ellipsoid, kModelEllipsoid, 9)
MAKER(F_Wall, kModelWall, 8)
MAKER(F_Floor, kModelFloor, 8)
#undef MAKER
#undef NEED

}  // namespace

void Graphics_RegisterModelFunctions() {
  // The colour and color spellings are separate names for one handler. Every entry is marked
  // BUILTIN_LEGACY_ONLY.
  static const BuiltinSpec kModels[] = {
      {"d3d_model_create", F_Create, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_destroy", F_Destroy, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_clear", F_Clear, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_load", F_Load, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_save", F_Save, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_load_buffer", F_LoadBuffer, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_save_buffer", F_SaveBuffer, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_draw", F_Draw, 5, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_primitive_begin", F_PrimitiveBegin, 2, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_primitive_end", F_PrimitiveEnd, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex", F_Vertex, 4, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_color", F_VertexColour, 6, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_colour", F_VertexColour, 6, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_texture", F_VertexTexture, 6, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_texture_color", F_VertexTextureColour, 8, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_texture_colour", F_VertexTextureColour, 8, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal", F_VertexNormal, 7, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal_color", F_VertexNormalColour, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal_colour", F_VertexNormalColour, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal_texture", F_VertexNormalTexture, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal_texture_color", F_VertexNormalTextureColour, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_vertex_normal_texture_colour", F_VertexNormalTextureColour, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_block", F_Block, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_cylinder", F_Cylinder, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_cone", F_Cone, 11, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_ellipsoid", F_Ellipsoid, 10, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_wall", F_Wall, 9, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_model_floor", F_Floor, 9, 1, BUILTIN_LEGACY_ONLY},
  };
  // The table goes to the registry together with g_NewFormatMode.
  Function_RegisterTable(kModels, g_NewFormatMode);
}
