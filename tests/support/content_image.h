// Game images built in the test from a content model or from content text
// (the image builder must be linked). A fault is a test failure, and the
// bytes built so far come back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_builder/content_model.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

inline std::vector<uint8_t> ContentImage_Build(const content::Game& g) {
  std::vector<uint8_t> image;
  std::string fault;
  EXPECT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;
  return image;
}

inline std::vector<uint8_t> ContentImage_FromText(const char* text) {
  content::Game g;
  std::string fault;
  EXPECT_TRUE(Content_ReadText(text, ".", &g, &fault)) << fault;
  return ContentImage_Build(g);
}
