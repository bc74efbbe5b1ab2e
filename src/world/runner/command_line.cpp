#include "world/runner/command_line.h"

#include "core/console.h"
#include "core/timer.h"
#include "world/runner/runner_globals.h"

#include <cstdlib>
#include <cstring>

size_t NextCommandLineToken(size_t pos, const std::string& text, std::string* token) {
  const size_t n = text.size();
  while (pos < n && (unsigned char)text[pos] < 33) ++pos;
  token->clear();
  bool quoted = false;
  bool tooLong = false;
  while (pos < n) {
    const unsigned char c = (unsigned char)text[pos];
    if (c < 33 && !quoted) break;
    ++pos;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (token->size() < kMaxTokenBytes) token->push_back(char(c));
    else tooLong = true;
  }
  if (tooLong) {
    rel_csol->Output("Command line argument longer than %zu bytes ignored\n", kMaxTokenBytes);
    token->clear();
  }
  if (g_Runner.parameters.size() < kMaxParameters) g_Runner.parameters.push_back(*token);
  return pos;
}

namespace {

// Reads a switch's argument; false (with a message) when the line ended.
bool ReadArgument(size_t* pos, const std::string& text, const char* name, std::string* arg) {
  size_t p = *pos;
  while (p < text.size() && (unsigned char)text[p] < 33) ++p;
  if (p >= text.size()) {
    rel_csol->Output("Missing argument for %s\n", name);
    return false;
  }
  *pos = NextCommandLineToken(*pos, text, arg);
  return true;
}

int32_t ParseDecimal(const std::string& s) { return int32_t(std::strtol(s.c_str(), nullptr, 10)); }

bool TryLaunchToken(const std::string& token) {
  if (token.compare(0, 9, "derarivo:") != 0) return false;
  std::string rest = token.compare(0, 11, "derarivo://") == 0 ? token.substr(11) : token.substr(9);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  g_Runner.launchToken = rest;
  g_Runner.hasLaunchToken = true;
  return true;
}

}  // namespace

void ParseCommandLine(const char* commandLine) {
  RunnerSettings& r = g_Runner;
  r.debugMode = false;
  r.extensionsOff = false;
  r.recording = false;
  r.playback = false;
  r.noAudio = false;
  r.inAWindow = false;
  r.debugFlags = 0;
  r.codeExecution = true;
  if (!commandLine) return;

  const std::string text = commandLine;
  r.parameters.clear();
  std::string tok, arg;
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (unsigned char)text[pos] < 33) ++pos;
    if (pos >= text.size()) break;
    pos = NextCommandLineToken(pos, text, &tok);

    if (tok == "-debug") {
      if (!r.hasGameFile) {
        r.debugMode = true;
        r.debugFlags = 2;
        r.physicsAssertsNonFatal = true;
      }
    } else if (tok == "-trace") {
      r.trace = true;
    } else if (tok == "-vmtrace") {
      r.vmTrace = true;
    } else if (tok == "-ext") {
      r.extensionsOff = true;
    } else if (tok == "-noerrors") {
      r.errorsShown = false;
    } else if (tok == "-oldexec") {
      r.codeExecution = false;
    } else if (tok == "-noaudio") {
      r.noAudio = true;
    } else if (tok == "-inawindow") {
      r.inAWindow = true;
    } else if (tok == "-game") {
      if (ReadArgument(&pos, text, "-game", &arg)) {
        r.gameFileName = arg;
        r.hasGameFile = true;
      }
    } else if (tok == "-exit") {
      if (ReadArgument(&pos, text, "-exit", &arg)) {
        r.exitFile = arg;
        r.hasExitFile = true;
      }
    } else if (tok == "-dir") {
      if (ReadArgument(&pos, text, "-dir", &arg)) r.dirSwitch = arg;
    } else if (tok == "-record") {
      if (ReadArgument(&pos, text, "-record", &arg)) {
        r.recording = true;
        r.recordFile = arg;
      }
    } else if (tok == "-software") {
      r.softwareVertexProcessing = true;
    } else if (tok == "-intel") {
      r.intelClearWorkaround = true;
    } else if (tok == "-audiodebug") {
      r.debugFlags |= 0x10;
    } else if (tok == "-networkdebug") {
      r.networkDebug = true;
    } else if (tok == "-vanillaGFX") {
      r.vanillaGfx = true;
    } else if (tok == "-playback") {
      if (ReadArgument(&pos, text, "-playback", &arg)) {
        r.playback = true;
        r.recordFile = arg;
      }
    } else if (tok == "-output") {
      if (ReadArgument(&pos, text, "-output", &arg)) r.releaseOutputFile = arg;
    } else if (tok == "-debugoutput") {
      if (ReadArgument(&pos, text, "-debugoutput", &arg)) r.debugOutputFile = arg;
    } else if (tok == "-headless") {
      r.headless = true;
    } else if (tok == "-profiledump") {
      if (ReadArgument(&pos, text, "-profiledump", &arg)) {
        r.profileFile = arg;
        if (ReadArgument(&pos, text, "-profiledump", &arg)) r.profileFrames = ParseDecimal(arg);
      }
    } else if (TryLaunchToken(tok)) {
    } else if (tok == "-sleepmargin") {
      if (ReadArgument(&pos, text, "-sleepmargin", &arg)) {
        g_SleepMargin = ParseDecimal(arg);
        r.sleepMarginGiven = true;
      }
    } else if (tok == "-multivb") {
      r.vertexBufferGiven = true;
      r.vertexBufferSingle = false;
    } else if (tok == "-novb") {
      r.vertexBufferGiven = true;
      r.vertexBufferNone = true;
    } else if (tok == "-compresstextures") {
      r.compressTextures = true;
    } else if (tok == "-manualvsync") {
      r.alternateSync = true;
    } else if (tok == "-nodirectinput") {
      r.noDirectInput = true;
    }
    // Any other token is only a parameter.
  }
}

std::string BuildCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    const std::string a = argv[i] ? argv[i] : "";
    bool blank = a.empty();
    for (unsigned char c : a) blank |= c < 33;
    if (blank) line += '"' + a + '"';
    else line += a;
  }
  return line;
}
