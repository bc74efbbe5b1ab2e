/*
 * Turns the runner's command line into settings on g_Runner, from either one text or an already
 * split argument list. Both entry points reset the per-pass switches, then feed tokens from a
 * TokenSource to ApplySwitches, which matches switches in order and pulls each switch's arguments
 * from the same source. Every token a source yields, switches and arguments included, is also
 * appended to g_Runner.parameters, which ApplySwitches empties first. BuildCommandLine goes the
 * other way, joining argv into one text with quoting that the tokenizer undoes.
 */
#include "world/runner/command_line.h"

#include "external/dll_call.h"

#include "core/console.h"
#include "core/timer.h"
#include "gfx/debug_overlay.h"
#include "net/debugger.h"
#include "world/runner/runner_globals.h"

#include <cstdlib>
#include <cstring>

// Skips leading bytes below 33 (spaces and control bytes), then copies bytes until an unquoted one
// below 33. Quote marks toggle quoting and are dropped, so a"b c"d yields the single token ab cd.
// Returns the position just after the token.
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
    // A token over kMaxTokenBytes is still consumed to its end so the next call starts after it;
    // it is then emptied.
    if (token->size() < kMaxTokenBytes) token->push_back(char(c));
    else tooLong = true;
  }
  if (tooLong) {
    rel_csol->Output("Command line argument longer than %zu bytes ignored\n", kMaxTokenBytes);
    token->clear();
  }
  // The token, even an emptied one, is kept as a parameter while fewer than kMaxParameters are
  // stored.
  if (g_Runner.parameters.size() < kMaxParameters) g_Runner.parameters.push_back(*token);
  return pos;
}

namespace {

// Hands out the command line's tokens one at a time: split from one text, or
// taken whole from the system's argument list.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // False at the end of the line.
  virtual bool Next(std::string* token) = 0;
};

class TextTokens final : public TokenSource {
 public:
  explicit TextTokens(const std::string& text) : text_(text) {}
  // Blanks are skipped here as well, so trailing blanks end the line instead of yielding an empty
  // token.
  bool Next(std::string* token) override {
    while (pos_ < text_.size() && (unsigned char)text_[pos_] < 33) ++pos_;
    if (pos_ >= text_.size()) return false;
    pos_ = NextCommandLineToken(pos_, text_, token);
    return true;
  }

 private:
  // Refers to the caller's text, which must outlive this source; ParseCommandLine keeps it in a
  // local for the whole parse.
  const std::string& text_;
  size_t pos_ = 0;
};

class ArgumentTokens final : public TokenSource {
 public:
  explicit ArgumentTokens(const std::vector<std::string>& args) : args_(args) {}
  // Each argument is a whole token with no quote handling; an oversize one is emptied and still
  // recorded as a parameter.
  bool Next(std::string* token) override {
    if (next_ >= args_.size()) return false;
    *token = args_[next_++];
    if (token->size() > kMaxTokenBytes) {
      rel_csol->Output("Command line argument longer than %zu bytes ignored\n", kMaxTokenBytes);
      token->clear();
    }
    if (g_Runner.parameters.size() < kMaxParameters) g_Runner.parameters.push_back(*token);
    return true;
  }

 private:
  const std::vector<std::string>& args_;
  size_t next_ = 0;
};

// Reads a switch's argument; false when the line ended, which makes the
// line faulty: a switch that lost its file would otherwise run something
// other than what was asked (the game built in, a run without its output).
bool ReadArgument(TokenSource& src, const char* name, std::string* arg) {
  // Only the first missing argument is reported; later ones leave the message alone.
  if (src.Next(arg)) return true;
  if (g_Runner.commandLineFault.empty()) g_Runner.commandLineFault = std::string("Missing argument for ") + name;
  return false;
}

// Base 10 with no error check: text without leading digits gives 0.
int32_t ParseDecimal(const std::string& s) { return int32_t(std::strtol(s.c_str(), nullptr, 10)); }

bool TryLaunchToken(const std::string& token) {
  if (token.compare(0, 9, "derarivo:") != 0) return false;
  std::string rest = token.compare(0, 11, "derarivo://") == 0 ? token.substr(11) : token.substr(9);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  g_Runner.launchToken = rest;
  g_Runner.hasLaunchToken = true;
  return true;
}

// The per-pass switches that every parse starts from.
void ResetPassSwitches() {
  // Settings not reset here, such as trace, headless or the game file from -game, keep their
  // values from an earlier pass.
  RunnerSettings& r = g_Runner;
  r.commandLineFault.clear();
  r.debugMode = false;
  r.extensionsOff = false;
  g_DllCallsOff = false;
  r.recording = false;
  r.playback = false;
  r.noAudio = false;
  r.inAWindow = false;
  DebugOverlayFlags = 0;
  r.codeExecution = true;
  r.debuggerPort = 0;
  r.debuggerWait = false;
  g_DebugWatchesMayCall = false;
}

void ApplySwitches(TokenSource& src) {
  RunnerSettings& r = g_Runner;
  r.parameters.clear();
  std::string tok, arg;
  while (src.Next(&tok)) {
    if (tok == "-debug") {
      // -debug takes effect only while no game file is known, so in the order -game x -debug it is
      // ignored, and a game file from an earlier pass also blocks it.
      if (!r.hasGameFile) {
        r.debugMode = true;
        DebugOverlayFlags = DEBUG_OVERLAY_FPS;
        r.physicsAssertsNonFatal = true;
      }
    } else if (tok == "-trace") {
      r.trace = true;
    } else if (tok == "-vmtrace") {
      r.vmTrace = true;
    } else if (tok == "-ext") {
      r.extensionsOff = true;
      g_DllCallsOff = true;
    } else if (tok == "-noerrors") {
      r.errorsShown = false;
    } else if (tok == "-oldexec") {
      r.codeExecution = false;
    } else if (tok == "-noaudio") {
      r.noAudio = true;
    } else if (tok == "-inawindow") {
      r.inAWindow = true;
    } else if (tok == "-game") {
      if (ReadArgument(src, "-game", &arg)) {
        r.gameFileName = arg;
        r.hasGameFile = true;
        r.gameNamed = true;
      }
    } else if (tok == "-exit") {
      if (ReadArgument(src, "-exit", &arg)) {
        r.exitFile = arg;
        r.hasExitFile = true;
      }
    } else if (tok == "-dir") {
      if (ReadArgument(src, "-dir", &arg)) r.dirSwitch = arg;
    } else if (tok == "-record") {
      if (ReadArgument(src, "-record", &arg)) {
        r.recording = true;
        r.recordFile = arg;
      }
    } else if (tok == "-software") {
      r.softwareVertexProcessing = true;
    } else if (tok == "-intel") {
      r.intelClearWorkaround = true;
    } else if (tok == "-audiodebug") {
      DebugOverlayFlags |= DEBUG_OVERLAY_AUDIO;
    } else if (tok == "-networkdebug") {
      r.networkDebug = true;
    } else if (tok == "-remotedebug") {
      // A non-numeric port parses to 0, the reset value.
      if (ReadArgument(src, "-remotedebug", &arg)) r.debuggerPort = ParseDecimal(arg);
    } else if (tok == "-remotedebugwait") {
      r.debuggerWait = true;
    } else if (tok == "-debugwatchcalls") {
      g_DebugWatchesMayCall = true;
    } else if (tok == "-vanillaGFX") {
      r.vanillaGfx = true;
    } else if (tok == "-playback") {
      if (ReadArgument(src, "-playback", &arg)) {
        r.playback = true;
        r.recordFile = arg;
      }
    } else if (tok == "-output") {
      if (ReadArgument(src, "-output", &arg)) r.releaseOutputFile = arg;
    } else if (tok == "-debugoutput") {
      if (ReadArgument(src, "-debugoutput", &arg)) r.debugOutputFile = arg;
    } else if (tok == "-headless") {
      r.headless = true;
    } else if (tok == "-profiledump") {
      // Takes two arguments, file then frame count; if the count is missing the file is still kept
      // and the missing argument recorded.
      if (ReadArgument(src, "-profiledump", &arg)) {
        r.profileFile = arg;
        if (ReadArgument(src, "-profiledump", &arg)) r.profileFrames = ParseDecimal(arg);
      }
    } else if (TryLaunchToken(tok)) {
    } else if (tok == "-sleepmargin") {
      if (ReadArgument(src, "-sleepmargin", &arg)) {
        g_SleepMargin = Timer_ClampSleepMargin(ParseDecimal(arg));
        r.sleepMarginGiven = true;
      }
    } else if (tok == "-multivb") {
      // -multivb and -novb both mark the vertex-buffer choice as given; each sets only its own
      // flag.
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

}  // namespace

// A null line still resets the per-pass switches but leaves parameters as they were, since
// ApplySwitches is what clears them.
void ParseCommandLine(const char* commandLine) {
  ResetPassSwitches();
  if (!commandLine) return;
  const std::string text = commandLine;
  TextTokens src(text);
  ApplySwitches(src);
}

void ParseCommandArguments(const std::vector<std::string>& args) {
  ResetPassSwitches();
  ArgumentTokens src(args);
  ApplySwitches(src);
}

// Joins argv with single spaces, wrapping an argument in quotes when it is empty or holds any byte
// below 33, so NextCommandLineToken splits an argument without quote marks back into the same
// token; a null entry becomes a pair of quotes.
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
