// The project's text form of game content: one item per block, one property
// per line, assets (texture pages, bytecode) as files beside the text. Made
// to read well in a diff. See content/README.md for the format.
#pragma once

#include "image_builder/content_model.h"

#include <string>


// baseDir is where file names of the text are looked up. An included file
// that is not beside the text including it is looked for in includeDirs, in
// order (content made by the build lives in the build tree). False with a
// "file:line: message" fault for text it cannot read.
// Makes the bytecode of the codes written as assembler text.
bool Content_AssembleCodes(content::Game* game, std::string* fault);

bool Content_ReadText(const std::string& text, const std::string& baseDir, content::Game* game, std::string* fault,
                      const std::vector<std::string>& includeDirs = {});
bool Content_ReadFile(const std::string& path, content::Game* game, std::string* fault,
                      const std::vector<std::string>& includeDirs = {});
