// 3D models: recorded lists of drawing commands (primitive begin and end,
// six kinds of vertex, six solid shapes), kept in a text form, replayed
// through the immediate 3D layer into one graphics recorder per texture
// value they are drawn with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/recorder.h"

enum ModelCommandKind : int32_t {
  kModelPrimitiveBegin = 0,
  kModelPrimitiveEnd = 1,
  kModelVertex = 2,
  kModelVertexColour = 3,
  kModelVertexTexture = 4,
  kModelVertexTextureColour = 5,
  kModelVertexNormal = 6,
  kModelVertexNormalColour = 7,
  kModelVertexNormalTexture = 8,
  kModelVertexNormalTextureColour = 9,
  kModelBlock = 10,
  kModelCylinder = 11,
  kModelCone = 12,
  kModelEllipsoid = 13,
  kModelWall = 14,
  kModelFloor = 15,
  kModelKindCount = 16
};

// Ten value words: reals, except the integer fields of the kinds (colours,
// the closed flag, step counts), which hold integers.
union ModelValue {
  float f;
  int32_t i;
};

struct ModelCommand {
  int32_t kind = 0;
  ModelValue values[10] = {};
};

struct Model {
  std::vector<ModelCommand> commands;
  std::vector<std::unique_ptr<GraphicsRecorder>> recorders;
};

// The store; an index that names no model is ignored by every call.
int32_t Model_Create();
void Model_Destroy(int32_t index);
void Model_Clear(int32_t index);
Model* Model_Get(int32_t index);
void Model_FreeAll();
// Every model's recordings (and their device buffers) dropped, as the device
// goes: the next draw records again.
void Model_DropRecordings();

// kind and its values, real or integer as the kind's fields are.
void Model_AddCommand(int32_t index, int32_t kind, const double values[10]);

// Whether value word n (0-9) of a kind holds an integer.
bool Model_IsIntegerField(int32_t kind, int n);

// The text form: "100", the command count, one line per command. The file
// form right-aligns each value in ten characters and ends its lines with
// CR LF; the buffer form does neither.
std::string Model_WriteText(int32_t index, bool fileForm);

enum class ModelReadResult { kOk, kNoModel, kBadVersion, kDamaged };
// Replaces the model's commands by those of the text (lines end at CR, LF or
// zero bytes). A version other than "100" leaves the model empty; a cut or
// malformed command line keeps the commands before it and says kDamaged.
ModelReadResult Model_ReadText(int32_t index, const char* data, size_t size);

// Draws the model moved by (x, y, z) with a texture value (-1 none, a
// texture id, or a page entry's handle).
void Model_Draw(int32_t index, float x, float y, float z, int32_t texture);
