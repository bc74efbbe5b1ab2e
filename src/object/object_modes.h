// Mode flags the object model reads; the world sets them from the command
// line and the data image header.
#pragma once

struct ObjectModelModes {
  bool newFormat = false;         // new-format data image (legacy when clear)
  bool compiledCode = true;       // game code is native, not bytecode
  bool codeExecution = true;      // cleared by "-oldexec": no code runs
  bool hasCodeChunk = false;      // the image carries a CODE chunk
  bool externalCallsOff = false;  // header flag 0x1000: no external_ built-ins
};
extern ObjectModelModes g_ObjectModes;
