// The model text form (written and read back, refused, cut, split by zero
// bytes) and the graphics recorder's unrolling and recolouring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/model.h"
#include "gfx/recorder.h"

namespace {

// Each test gets a fresh model, and TearDown frees every model, including those a test creates
// itself.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { model_ = Model_Create(); }
  void TearDown() override { Model_FreeAll(); }
  // Reads into the fixture's model; as the refusal tests show, a read replaces the commands held
  // before.
  ModelReadResult Read(const std::string& text) { return Model_ReadText(model_, text.data(), text.size()); }
  // Dereferences without a check, so model_ must still exist.
  const Model& M() const { return *Model_Get(model_); }
  int32_t model_ = -1;
};

TEST_F(ModelTest, TheTextFormsReadBackTheSameCommands) {
  // A cylinder's last two values, closed and steps, read back as integers.
  const double cylinder[10] = {0, 0, 0, 10, 10, 20, 1, 2, 1, 24};
  const double vertex[10] = {1, 2, 3, 255, 0.5};
  Model_AddCommand(model_, kModelCylinder, cylinder);
  Model_AddCommand(model_, kModelVertexColour, vertex);
  const std::string file = Model_WriteText(model_, true);
  // The file form opens with version 100 and the command count, each line ended by CR LF.
  EXPECT_EQ(file.substr(0, 8), "100\r\n2\r\n");
  // Each value right-aligned in ten characters after a blank.
  EXPECT_NE(file.find("3     1.0000     2.0000     3.0000   255.0000     0.5000     0.0000"), std::string::npos) << file;
  // The buffer form uses single spaces, LF line ends, and all ten values of each command.
  const std::string buffer = Model_WriteText(model_, false);
  EXPECT_NE(buffer.find("\n3 1.0000 2.0000 3.0000 255.0000 0.5000 0.0000 0.0000 0.0000 0.0000 0.0000\n"),
            std::string::npos) << buffer;

  for (const std::string& text : {file, buffer}) {
    const int32_t other = Model_Create();
    ASSERT_EQ(Model_ReadText(other, text.data(), text.size()), ModelReadResult::kOk);
    const Model& m = *Model_Get(other);
    ASSERT_EQ(m.commands.size(), 2u);
    EXPECT_EQ(m.commands[0].kind, kModelCylinder);
    EXPECT_EQ(m.commands[0].values[8].i, 1);    // closed
    EXPECT_EQ(m.commands[0].values[9].i, 24);   // steps
    EXPECT_EQ(m.commands[0].values[5].f, 20.0f);
    // Which fields are integers depends on the command kind: field 3 of a vertex colour reads back
    // through .i, field 4 through .f.
    EXPECT_EQ(m.commands[1].values[3].i, 255);  // the colour as an integer
    EXPECT_EQ(m.commands[1].values[4].f, 0.5f);
    Model_Destroy(other);
  }
}

TEST_F(ModelTest, ZeroBytesSeparateLinesAsLineEndsDo) {
  // The length is given because the text holds zero bytes: "100", an empty line, a count of 1,
  // then one command whose third value is 6.
  const std::string text("100\0\0" "1\0" "2 4 5 6 0 0 0 0 0 0 0\0", 29);
  ASSERT_EQ(Read(text), ModelReadResult::kOk);
  ASSERT_EQ(M().commands.size(), 1u);
  EXPECT_EQ(M().commands[0].values[2].f, 6.0f);
}

TEST_F(ModelTest, BadVersionsCutAndBrokenTextsAreRefused) {
  const double vertex[10] = {1, 2, 3};
  Model_AddCommand(model_, kModelVertex, vertex);
  // Version 101 is refused and the model already holding a command is left empty.
  EXPECT_EQ(Read("101\n1\n2 1 2 3 0 0 0 0 0 0 0\n"), ModelReadResult::kBadVersion);
  EXPECT_TRUE(M().commands.empty()) << "refused, and left empty";
  EXPECT_EQ(Read(""), ModelReadResult::kBadVersion);
  // A UTF-8 byte-order mark before the version is not skipped.
  EXPECT_EQ(Read(std::string("\xEF\xBB\xBF" "100\n")), ModelReadResult::kBadVersion);

  // Cut: the commands before the cut stay.
  EXPECT_EQ(Read("100\n3\n2 1 2 3 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0 0 0\n"), ModelReadResult::kDamaged);
  EXPECT_EQ(M().commands.size(), 2u);
  // A line with fewer than eleven numbers.
  EXPECT_EQ(Read("100\n2\n2 1 2 3 0 0 0 0 0 0 0\n2 1 2\n"), ModelReadResult::kDamaged);
  EXPECT_EQ(M().commands.size(), 1u);
  // A count far beyond the text is no reason to reserve room for it.
  EXPECT_EQ(Read("100\n2147483647\n2 1 2 3 0 0 0 0 0 0 0\n"), ModelReadResult::kDamaged);
  EXPECT_EQ(M().commands.size(), 1u);
  EXPECT_LT(M().commands.capacity(), 1000u);
  // Counts of zero or less, or none at all, give an empty model.
  EXPECT_EQ(Read("100\n-5\n2 1 2 3 0 0 0 0 0 0 0\n"), ModelReadResult::kOk);
  EXPECT_TRUE(M().commands.empty());
  EXPECT_EQ(Read("100"), ModelReadResult::kOk);
  // Integer fields out of range or not numbers are 0, never a fault.
  EXPECT_EQ(Read("100\n1\n3 1 2 3 1e30 nan 0 0 0 0 0\n"), ModelReadResult::kOk);
  EXPECT_EQ(M().commands[0].values[3].i, 0);

  // An id no model has gives kNoModel.
  EXPECT_EQ(Model_ReadText(model_ + 100, "100\n", 4), ModelReadResult::kNoModel);
}

// Only x and the colour vary; the default colour is the one Recolour produces below.
VertexPNCT V(float x, uint32_t colour = 0xFF0000FEu) { return VertexPNCT{x, 0, 0, 0, 0, 0, colour, 0, 0}; }

TEST(GraphicsRecorder, StripsAndFansBecomeLists) {
  GraphicsRecorder r;
  const VertexPNCT five[5] = {V(0), V(1), V(2), V(3), V(4)};
  // A fan of 5 gives triangles (0,1,2), (0,2,3), (0,3,4): nine vertices, the first of each being
  // vertex 0.
  GraphicsRecorder_AddPrimitive(&r, kPrimTriangleFan, 5, five);
  ASSERT_EQ(r.triangles.vertices.size(), 9u);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(r.triangles.vertices[size_t(t) * 3].x, 0.0f);
    EXPECT_EQ(r.triangles.vertices[size_t(t) * 3 + 1].x, float(t + 1));
    EXPECT_EQ(r.triangles.vertices[size_t(t) * 3 + 2].x, float(t + 2));
  }
  r.triangles.vertices.clear();
  // A strip of 5 gives three triangles, with every second one reversed to (3,2,1) to keep the
  // winding.
  GraphicsRecorder_AddPrimitive(&r, kPrimTriangleStrip, 5, five);
  ASSERT_EQ(r.triangles.vertices.size(), 9u);
  const float strip[9] = {0, 1, 2, 3, 2, 1, 2, 3, 4};   // the second triangle reversed
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.triangles.vertices[size_t(i)].x, strip[i]) << i;

  // A line strip of 4 gives three segments (0,1), (1,2), (2,3) as six vertices.
  GraphicsRecorder_AddPrimitive(&r, kPrimLineStrip, 4, five);
  ASSERT_EQ(r.lines.vertices.size(), 6u);
  EXPECT_EQ(r.lines.vertices[2].x, 1.0f);
  EXPECT_EQ(r.lines.vertices[3].x, 2.0f);
  // One line vertex or two fan vertices form no primitive and add nothing.
  GraphicsRecorder_AddPrimitive(&r, kPrimLineStrip, 1, five);
  GraphicsRecorder_AddPrimitive(&r, kPrimTriangleFan, 2, five);
  EXPECT_EQ(r.lines.vertices.size(), 6u);
  EXPECT_EQ(r.triangles.vertices.size(), 9u);
  GraphicsRecorder_AddPrimitive(&r, 9, 2, five);   // unknown kinds count as points
  EXPECT_EQ(r.points.vertices.size(), 2u);
}

TEST(GraphicsRecorder, RecolouringChangesOnlyTheRecordedDrawColour) {
  GraphicsRecorder r;
  // Only vertices whose colour equals colourWord are rewritten; vertex 1 differs, so it keeps its
  // own colour.
  r.colourWord = 0xFFFF0000u;                     // red, recorded
  const VertexPNCT v[3] = {V(0, 0xFFFF0000u), V(1, 0xFF00FF01u), V(2, 0xFFFF0000u)};
  GraphicsRecorder_AddPrimitive(&r, kPrimTriangleList, 3, v);
  // Blue 0xFF0000FF is stored as 0xFF0000FE, in the vertices and in colourWord alike.
  GraphicsRecorder_Recolour(&r, 0xFF0000FFu);      // blue
  EXPECT_EQ(r.triangles.vertices[0].colour, 0xFF0000FEu);
  EXPECT_EQ(r.triangles.vertices[1].colour, 0xFF00FF01u) << "its own colour stays";
  EXPECT_EQ(r.triangles.vertices[2].colour, 0xFF0000FEu);
  EXPECT_EQ(r.colourWord, 0xFF0000FEu);
  // A colourWord of 1 matches no vertex, so this recolour changes nothing.
  r.colourWord = 1;                                // never recoloured
  GraphicsRecorder_Recolour(&r, 0xFFFFFFFFu);
  EXPECT_EQ(r.triangles.vertices[0].colour, 0xFF0000FEu);
}

}  // namespace
