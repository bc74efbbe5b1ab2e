// The art's sources: faults in a palette, the art table or pixel rows stop
// the build with the file and line; good sources give the pixels they say.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "art/art_build.h"
#include "art/art_source.h"
#include "support/temp_folder.h"

namespace {

// Three keys and their colours; the tests below expect each key to read back as its colour with an
// alpha of FF, so 'k' gives 0xFF1A1424.
const char* const kPalette = "k 1a1424 ink\nw f4f0fa white\nr b8413e red\n";

// Parses kPalette anew for each caller. A parse failure is only a non-fatal expectation that shows
// the fault text, and the palette is returned as far as it was filled.
art::Palette Palette() {
  art::Palette p;
  std::string fault;
  EXPECT_TRUE(art::ReadPalette(kPalette, "palette.txt", &p, &fault)) << fault;
  return p;
}

// Each frame is a flat row-major vector three pixels wide. Index 4 is row 1, column 1 ('r' in
// ".rk"), and index 3 of frame 1 is the first 'w' of "www". The '#' line and the "frame" lines
// hold no pixels.
TEST(ArtSource, PixelRowsGiveTheirFramesInPaletteColours) {
  art::PixelFrames f;
  std::string fault;
  ASSERT_TRUE(art::ReadPixelRows("# two frames\nframe\nkw.\n.rk\nframe\n...\nwww\n", "a.px", Palette(), &f, &fault))
      << fault;
  ASSERT_EQ(f.width, 3);
  ASSERT_EQ(f.height, 2);
  ASSERT_EQ(f.frames.size(), 2u);
  EXPECT_EQ(f.frames[0][0], 0xFF1A1424u);
  EXPECT_EQ(f.frames[0][1], 0xFFF4F0FAu);
  EXPECT_EQ(f.frames[0][2], 0u);  // '.' is clear
  EXPECT_EQ(f.frames[0][4], 0xFFB8413Eu);
  EXPECT_EQ(f.frames[1][3], 0xFFF4F0FAu);
}

TEST(ArtSource, BadSourcesNameTheirFileAndLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"frame\nkw\nkx\n", "a.px:3: 'x' in column 2 is no palette key"},
      {"frame\nkww\nkw\n", "a.px:3: a row of 2 pixels, the first row has 3"},
      {"frame\nkw\nkw\nframe\nkw\n", "a.px:5: frame 1 has 1 rows, the first has 2"},
      {"kw\n", "a.px:1: pixel rows before the first \"frame\" line"},
      {"# nothing\n", "a.px:1: no frame"},
      {"frame\n", "a.px:1: an empty frame"},
  };
  for (const Case& c : cases) {
    art::PixelFrames f;
    std::string fault;
    EXPECT_FALSE(art::ReadPixelRows(c.text, "a.px", Palette(), &f, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(ArtSource, FramesOfUnequalSizeAreRefused) {
  // The second frame has the rows of the first but a different width.
  art::PixelFrames f;
  std::string fault;
  EXPECT_FALSE(art::ReadPixelRows("frame\nkw\nkw\nframe\nkww\nkww\n", "b.px", Palette(), &f, &fault));
  EXPECT_EQ(fault, "b.px:5: a row of 3 pixels, the first row has 2");
}

// The palette flag chooses which reader parses the text. Either reader puts the file name it is
// given in front of the line number.
TEST(ArtSource, BadPaletteAndTableLinesNameTheirLine) {
  struct Case {
    bool palette;
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {true, "k 1a1424 ink\nk ffffff white\n", "p.txt:2: key used twice: k"},
      {true, "k 1a14 ink\n", "p.txt:1: a colour is six hex digits"},
      {true, ". 000000 clear\n", "p.txt:1: a key is one printable character"},
      {true, "k 000000 ink\nw ffffff ink\n", "p.txt:2: name used twice: ink"},
      {false, "sprite 0 s_a 16x16 1 0,0 auto box draw:a\nsprite 2 s_b 16x16 1 0,0 auto box draw:b\n",
       "t.txt:2: sprite index 2 out of order"},
      {false, "sprite 0 s_a 16x16 1 0,0 0,0,16,15 box draw:a\n", "t.txt:1: the box lies outside the sprite"},
      {false, "sprite 0 s_a 16x16 0 0,0 auto box draw:a\n", "t.txt:1: a frame count is 1 to 256"},
      {false, "sprite 0 s_a 16x16 1 0,0 auto round draw:a\n", "t.txt:1: a mask is box or precise"},
      {false, "sprite 0 s_a 16 1 0,0 auto box draw:a\n", "t.txt:1: a size is <w>x<h>"},
      {false, "\n\nbackground 0 bg 64x64 file.png\n", "t.txt:3: a background's source is draw:<routine>"},
      {false, "font 0 ft a.ttf 2 32 126\n", "t.txt:1: a pixel size is 4 to 128"},
      {false, "tile 0 x\n", "t.txt:1: a line starts with sprite, background or font"},
  };
  for (const Case& c : cases) {
    std::string fault;
    bool ok;
    if (c.palette) {
      art::Palette p;
      ok = art::ReadPalette(c.text, "p.txt", &p, &fault);
    } else {
      art::Tables t;
      ok = art::ReadTables(c.text, "t.txt", &t, &fault);
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

// "6,18,25,47" is a box given by hand, so the sprite's box is manual and box[2] is its third
// number, 25. The "# a comment" tail is ignored, and an origin may be negative, as in "-4,-4".
TEST(ArtSource, ATableLineGivesTheSpriteItsGeometry) {
  art::Tables t;
  std::string fault;
  ASSERT_TRUE(art::ReadTables("sprite 0 s_mask 32x48 1 16,32 6,18,25,47 box draw:m  # a comment\n"
                              "sprite 1 s_gem 8x8 3 -4,-4 auto precise px:gem.px\n"
                              "background 0 bg_sky 512x384 draw:sky\n"
                              "font 0 ft_small DejaVuSans.ttf 11 32 126 bold\n",
                              "t.txt", &t, &fault))
      << fault;
  ASSERT_EQ(t.sprites.size(), 2u);
  const art::SpriteSpec& m = t.sprites[0];
  EXPECT_EQ(m.width, 32);
  EXPECT_EQ(m.height, 48);
  EXPECT_EQ(m.xOrigin, 16);
  EXPECT_EQ(m.yOrigin, 32);
  EXPECT_EQ(m.bbox, art::BBox::kManual);
  EXPECT_EQ(m.box[2], 25);
  EXPECT_FALSE(m.precise);
  EXPECT_EQ(t.sprites[1].xOrigin, -4);
  EXPECT_EQ(t.sprites[1].frames, 3);
  EXPECT_TRUE(t.sprites[1].precise);
  EXPECT_EQ(t.sprites[1].source, "px:gem.px");
  ASSERT_EQ(t.backgrounds.size(), 1u);
  EXPECT_EQ(t.backgrounds[0].height, 384);
  ASSERT_EQ(t.fonts.size(), 1u);
  EXPECT_TRUE(t.fonts[0].bold);
}

// two.px holds two 2 x 2 frames and is written to the process's own temporary folder. Three table
// lines point at it or at a file that does not exist, and BuildSprite reports each fault with the
// table's name, the line number and the sprite's name.
TEST(ArtSource, ASpriteFromPixelRowsMustMatchItsTableLine) {
  const std::filesystem::path dir = std::filesystem::path(TestTemp_Path("art_source"));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "two.px") << "frame\nkw\nwk\nframe\nww\nkk\n";
  const art::Palette palette = Palette();
  art::Tables t;
  std::string fault;
  ASSERT_TRUE(art::ReadTables("sprite 0 s_two 2x2 2 0,0 auto box px:two.px\n"
                              "sprite 1 s_three 2x2 3 0,0 auto box px:two.px\n"
                              "sprite 2 s_gone 2x2 1 0,0 auto box px:gone.px\n",
                              "art_table.txt", &t, &fault))
      << fault;
  art::BuiltSprite s;
  ASSERT_TRUE(art::BuildSprite(t.sprites[0], dir.string(), "art_table.txt", palette, &s, &fault)) << fault;
  ASSERT_EQ(s.frames.size(), 2u);
  // Frame 1 is "ww" over "kk". Get(0, 1) is column 0 of row 1, which is 'k', the ink colour.
  EXPECT_EQ(s.frames[1].Get(0, 1), 0xFF1A1424u);
  // The table line asks for 3 frames but the file holds 2, so the build is refused even though the
  // size matches.
  EXPECT_FALSE(art::BuildSprite(t.sprites[1], dir.string(), "art_table.txt", palette, &s, &fault));
  EXPECT_EQ(fault, "art_table.txt:2: s_three: two.px holds 2 frames of 2x2, the table asks for 3 of 2x2");
  EXPECT_FALSE(art::BuildSprite(t.sprites[2], dir.string(), "art_table.txt", palette, &s, &fault));
  EXPECT_NE(fault.find("art_table.txt:3: s_gone: cannot read"), std::string::npos) << fault;
  // This runs only when every assertion above has passed. Otherwise the folder stays until the
  // process's temporary folder is removed at exit.
  std::filesystem::remove_all(dir);
}

}  // namespace
