// The real compiled game bound to the object model over the stand-in world:
// the game's 290 variable names registered for the global object and for
// instances, its references resolved, and a small recording audio mixer
// registered under the audio built-ins' names, so game code runs as it will
// in the runner.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value.h"
#include "object/instance.h"

// A voice of the recording mixer.
struct TestVoice {
  int32_t id;
  int32_t sound;
  bool paused;
};

// What the game code asked of the built-ins and fast paths.
struct GameCodeTrace {
  std::vector<TestVoice> voices;
  std::vector<std::string> calls;  // "audio_stop_sound 12", ...
  struct Created {
    double x, y;
    int32_t object;
  };
  std::vector<Created> created;
  int32_t nextVoice = 1;

  int32_t Voices(int32_t sound) const;
  bool Playing(int32_t sound) const { return Voices(sound) > 0; }
  bool Paused(int32_t sound) const;
  // Starts a voice directly, as some other code would have.
  void Start(int32_t sound) { voices.push_back({nextVoice++, sound, false}); }
};
extern GameCodeTrace g_GameTrace;

class GameCodeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Registers the recording mixer's built-ins; Bind() resolves the references.
  virtual void RegisterBuiltins();
  void Bind();

  // An instance of the object in the room, with the next id from 100001.
  CInstance* Spawn(int32_t objectIndex, float x = 0, float y = 0);
  // The text of the last reported error ("" for none); clears it.
  std::string TakeError();
  // Runs a script with the given argument values; the result is kept in result.
  void RunScript(int32_t codeId, CInstance* self, std::vector<RValue> args);

  RValue result;
  int32_t unresolvedFunctions = 0;  // function references that bound to no built-in
  int32_t nextId = 100001;
  std::vector<CInstance*> spawned;
};
