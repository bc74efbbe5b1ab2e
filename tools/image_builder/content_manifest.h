// The game's objects, scripts and rooms come from the game manifest, the same
// description the compiled-function table is generated from, so that every
// code id stored in the image names the function the table holds for it.
#pragma once

#include "image_builder/content_model.h"
#include "manifest/manifest.h"

#include <string>

// The first of the stand-in ids given to the placed instances the manifest
// lists, above the ids rooms give their instances; a room block that
// restates such an instance gives it its own id.
constexpr int32_t kManifestFirstInstanceId = 200001;

// Fills game's scripts, objects and rooms from a manifest that passed
// Manifest_Check. The game must hold none of them yet. Sprites and masks are
// given by their asset index, parents and placed objects by object index.
// False with a message when a name the manifest uses is not defined in it.
bool Content_ImportManifest(const manifest::GameManifest& m, content::Game* game, std::string* fault);
