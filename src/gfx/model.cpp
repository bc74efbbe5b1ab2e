/*
 * Keeps a store of models addressed by slot index, each a list of ten-word drawing commands plus
 * the recorders made from them. Commands come in through Model_AddCommand or Model_ReadText. Both
 * go through MakeCommand, which stores each word as an integer or a float as the kind's
 * IntegerMask says, and Model_WriteText prints them back in the same text form. Model_Draw first
 * looks for a recorder kept for the same texture value. Failing that, it points g_CurrentRecorder
 * at a new one and replays every command through the Prim3D and Shape3D calls, whose submits then
 * fill that recorder instead of drawing.
 */
#include "gfx/model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/numeric.h"
#include "gfx/prim3d.h"
#include "gfx/primitives.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

// A destroyed model leaves a null slot that Model_Create fills again, so the indices of other
// models never shift.
std::vector<std::unique_ptr<Model>> s_Models;

// The integer fields of each kind, one bit per value word.
uint32_t IntegerMask(int32_t kind) {
  // Word 3, 5, 6 or 8 is the colour of the coloured vertex kinds; 8 and 9 are the closed flag and
  // step count of cylinders and cones; 8 is the ellipsoid's step count. Unknown kinds keep every
  // word as a real.
  switch (kind) {
    case kModelVertexColour: return 1u << 3;
    case kModelVertexTextureColour: return 1u << 5;
    case kModelVertexNormalColour: return 1u << 6;
    case kModelVertexNormalTextureColour: return 1u << 8;
    case kModelCylinder:
    case kModelCone: return 1u << 8 | 1u << 9;
    case kModelEllipsoid: return 1u << 8;
    default: return 0;
  }
}

double Word(const ModelCommand& c, int n) {
  // Reading through the member the word was stored in makes an integer colour print as its whole
  // value, not as its bits taken for a float.
  return Model_IsIntegerField(c.kind, n) ? double(c.values[n].i) : double(c.values[n].f);
}

// A read real as an integer field: truncated, and anything outside the
// 32-bit range (or not a number) as 0.
int32_t IntegerOf(double d) {
  // Written so that NaN fails the test too. The cast truncates toward zero: 3.9 gives 3, -3.9
  // gives -3, and 3e9 gives 0.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
  return int32_t(d);
}

ModelCommand MakeCommand(int32_t kind, const double values[10]) {
  ModelCommand c;
  c.kind = kind;
  for (int n = 0; n < 10; ++n) {
    if (Model_IsIntegerField(kind, n)) c.values[n].i = IntegerOf(values[n]);
    else c.values[n].f = float(values[n]);
  }
  return c;
}

// Splits text into lines at CR, LF and zero bytes, skipping empty lines.
class LineReader {
 public:
  LineReader(const char* data, size_t size) : data_(data), end_(data + size) {}
  // Leading break bytes are skipped first, so CR LF pairs and blank lines yield no empty line;
  // false comes only when nothing but breaks remains.
  bool Next(std::string* line) {
    while (data_ < end_ && IsBreak(*data_)) ++data_;
    if (data_ >= end_) return false;
    const char* start = data_;
    while (data_ < end_ && !IsBreak(*data_)) ++data_;
    line->assign(start, size_t(data_ - start));
    return true;
  }
  // An upper bound on the lines left, to size the command array by.
  size_t MaxLinesLeft() const { return size_t(end_ - data_) / 2 + 1; }

 private:
  static bool IsBreak(char c) { return c == '\r' || c == '\n' || c == '\0'; }
  const char* data_;
  const char* end_;
};

float F(const ModelCommand& c, int n) { return c.values[n].f; }
int32_t I(const ModelCommand& c, int n) { return c.values[n].i; }

// Which kinds take the draw colour, so that a recording made with them
// follows later changes of it.
bool TakesDrawColour(int32_t kind) {
  // Plain vertices without a colour of their own, and all six shapes (kinds 10 to 15).
  return kind == kModelVertex || kind == kModelVertexTexture || kind == kModelVertexNormal ||
         kind == kModelVertexNormalTexture || (kind >= kModelBlock && kind <= kModelFloor);
}

void Replay(const ModelCommand& c, int32_t texture) {
  switch (c.kind) {
    case kModelPrimitiveBegin: {
      // The kind word is a real; it is rounded to the nearest integer, and a value outside 0..64
      // becomes 0.
      const double kind = std::nearbyint(double(F(c, 0)));
      Prim3D_Begin(kind >= 0 && kind <= 64 ? int32_t(kind) : 0, texture);
      break;
    }
    case kModelPrimitiveEnd: Prim3D_Submit(); break;
    case kModelVertex: Prim3D_Vertex(F(c, 0), F(c, 1), F(c, 2)); break;
    case kModelVertexColour: Prim3D_VertexColour(F(c, 0), F(c, 1), F(c, 2), uint32_t(I(c, 3)), F(c, 4)); break;
    case kModelVertexTexture: Prim3D_VertexTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4)); break;
    case kModelVertexTextureColour:
      Prim3D_VertexTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), uint32_t(I(c, 5)), F(c, 6));
      break;
    case kModelVertexNormal: Prim3D_VertexNormal(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5)); break;
    case kModelVertexNormalColour:
      Prim3D_VertexNormalColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), uint32_t(I(c, 6)), F(c, 7));
      break;
    case kModelVertexNormalTexture:
      Prim3D_VertexNormalTexture(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
      break;
    case kModelVertexNormalTextureColour:
      Prim3D_VertexNormalTextureColour(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7),
                                       uint32_t(I(c, 8)), F(c, 9));
      break;
    case kModelBlock:
      Shape3D_Block(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
      break;
    case kModelCylinder:
      Shape3D_Cylinder(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8) != 0,
                       I(c, 9));
      break;
    case kModelCone:
      Shape3D_Cone(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8) != 0,
                   I(c, 9));
      break;
    case kModelEllipsoid:
      Shape3D_Ellipsoid(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8));
      break;
    case kModelWall:
      Shape3D_Wall(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
      break;
    case kModelFloor:
      Shape3D_Floor(F(c, 0), F(c, 1), F(c, 2), F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
      break;
    default: break;   // kinds this engine does not know are passed over
  }
}

}  // namespace

bool Model_IsIntegerField(int32_t kind, int n) { return n >= 0 && n < 10 && (IntegerMask(kind) >> n) & 1u; }

int32_t Model_Create() {
  for (size_t i = 0; i < s_Models.size(); ++i) {
    if (!s_Models[i]) {
      s_Models[i] = std::make_unique<Model>();
      return int32_t(i);
    }
  }
  s_Models.push_back(std::make_unique<Model>());
  return int32_t(s_Models.size() - 1);
}

Model* Model_Get(int32_t index) {
  return index >= 0 && size_t(index) < s_Models.size() ? s_Models[size_t(index)].get() : nullptr;
}

void Model_Clear(int32_t index) {
  Model* m = Model_Get(index);
  if (!m) return;
  m->commands.clear();
  // shrink_to_fit gives the command memory back as well; dropping the recorders makes the next
  // Model_Draw record again.
  m->commands.shrink_to_fit();
  m->recorders.clear();
}

void Model_Destroy(int32_t index) {
  // Only the slot is emptied; the vector keeps its length so later indices stay valid.
  if (Model_Get(index)) s_Models[size_t(index)].reset();
}

void Model_FreeAll() { s_Models.clear(); }

void Model_DropRecordings() {
  for (auto& m : s_Models)
    if (m) m->recorders.clear();
}

void Model_AddCommand(int32_t index, int32_t kind, const double values[10]) {
  Model* m = Model_Get(index);
  if (m) m->commands.push_back(MakeCommand(kind, values));
}

std::string Model_WriteText(int32_t index, bool fileForm) {
  const Model* m = Model_Get(index);
  if (!m) return std::string();
  const char* end = fileForm ? "\r\n" : "\n";
  // A colour word of 255 prints as " 255.0000" in the buffer form and as " " plus "255.0000"
  // left-padded to ten characters in the file form.
  std::string out = "100" + std::string(end) + std::to_string(m->commands.size()) + end;
  char text[64];
  for (const ModelCommand& c : m->commands) {
    std::snprintf(text, sizeof text, "%d", c.kind);
    out += text;
    for (int n = 0; n < 10; ++n) {
      std::snprintf(text, sizeof text, fileForm ? " %10.4f" : " %.4f", Word(c, n));
      out += text;
    }
    // Files keep the line ends of the text mode they were first written in.
    out += end;
  }
  return out;
}

ModelReadResult Model_ReadText(int32_t index, const char* data, size_t size) {
  Model* m = Model_Get(index);
  if (!m) return ModelReadResult::kNoModel;
  // Clearing comes before any check of the text and also drops the recorders.
  Model_Clear(index);
  // A null pointer reads as empty text and so gives kBadVersion.
  LineReader lines(data ? data : "", data ? size : 0);
  std::string line;
  if (!lines.Next(&line) || line != "100") return ModelReadResult::kBadVersion;
  if (!lines.Next(&line)) return ModelReadResult::kOk;
  // A count that is not a number parses as 0 and, like a negative count, gives an empty model with
  // kOk.
  const long count = std::strtol(line.c_str(), nullptr, 10);
  if (count <= 0) return ModelReadResult::kOk;
  // Never more room than the text could fill, whatever the count says.
  m->commands.reserve(std::min(size_t(count), lines.MaxLinesLeft()));
  // Lines past the count are ignored. A count of 1000000 with 40 bytes left reserves only 21
  // slots, and reading stops with kDamaged when the lines run out.
  for (long n = 0; n < count; ++n) {
    if (!lines.Next(&line)) return ModelReadResult::kDamaged;
    int kind = 0;
    float v[10];
    // All eleven fields must parse; text after the tenth value is ignored. Values are read as
    // floats, widened, then integer fields go through IntegerOf.
    if (std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9]) != 11)
      return ModelReadResult::kDamaged;
    double d[10];
    for (int i = 0; i < 10; ++i) d[i] = double(v[i]);
    m->commands.push_back(MakeCommand(kind, d));
  }
  return ModelReadResult::kOk;
}

void Model_Draw(int32_t index, float x, float y, float z, int32_t texture) {
  Model* m = Model_Get(index);
  if (!m) return;
  // With bit 0 cleared, no real colour word equals 1, the mark for a recorder whose commands never
  // use the draw colour.
  const uint32_t drawColour = g_DrawColour & ~1u;
  for (auto it = m->recorders.begin(); it != m->recorders.end(); ++it) {
    GraphicsRecorder* r = it->get();
    if (r->textureValue != texture) continue;
    // Only values 0..16384 are checked against the texture table; other values reuse their
    // recorder as it is.
    const bool tableIndex = texture >= 0 && texture <= 16384;
    if (tableIndex && (!Texture_Exists(texture) || Texture_Get(texture) != r->texture)) {
      // The iterator is invalid after erase, so the loop stops at once and falls through to record
      // anew.
      m->recorders.erase(it);   // its texture changed under it: record again
      break;
    }
    if (r->colourWord != 1 && r->colourWord != drawColour) GraphicsRecorder_Recolour(r, drawColour);
    GraphicsRecorder_Draw(r, x, y, z);
    return;
  }
  auto recorder = std::make_unique<GraphicsRecorder>();
  GraphicsRecorder* r = recorder.get();
  r->colourWord = drawColour;
  r->textureValue = texture;
  // The native texture is kept so the check above can tell when the table entry was replaced.
  r->texture = TexturePage_NativeOfValue(texture);
  m->recorders.push_back(std::move(recorder));
  // Restoring the previous recorder afterwards means a model drawn while another recording is open
  // leaves that recording in place.
  GraphicsRecorder* const previous = g_CurrentRecorder;
  g_CurrentRecorder = r;
  bool usesDrawColour = false;
  for (const ModelCommand& c : m->commands) {
    // While g_CurrentRecorder is set, each Prim3D_Submit made by the replay is stored in r instead
    // of drawn.
    Replay(c, texture);
    usesDrawColour = usesDrawColour || TakesDrawColour(c.kind);
  }
  // Nothing follows the draw colour: never recolour (and so never upload
  // the lists again because the colour changed).
  if (!usesDrawColour) r->colourWord = 1;
  g_CurrentRecorder = previous;
  GraphicsRecorder_Draw(r, x, y, z);
}
