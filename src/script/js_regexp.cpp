// RegExp objects over PCRE, matched over the UTF-8 bytes of the subject, and
// the String members that take a pattern: match, search, replace, split.
#include <pcre.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/number_text.h"
#include "core/memory.h"
#include "core/utf8.h"
#include "core/value_convert.h"
#include "object/gc.h"
#include "script/js.h"
#include "script/js_string.h"

namespace {

// Bounds on the work of one match attempt: a pattern that backtracks
// without end stops with PCRE's limit error instead of hanging the game, and
// the recursion bound keeps PCRE's own stack use small.
constexpr unsigned long kMatchLimit = 200000;
constexpr unsigned long kMatchLimitRecursion = 4000;
// Sizes of the int arrays handed to pcre_exec. PCRE uses the first two thirds for start/end pairs,
// so kExecVector holds 33 pairs and kTestVector 10. The kExecVector / 3 = 33 below is the pair
// count read when pcre_exec returns 0 because the array was too small.
constexpr int32_t kExecVector = 100;
constexpr int32_t kTestVector = 30;
// Name of the own property that holds the compiled pattern on each RegExp object.
constexpr const char* kCompiledName = "[[RegExp]]";

// Owns a compiled PCRE pattern and its pcre_extra. The match and recursion limits are set here
// once, so every Exec runs under them. Copying is deleted because the destructor frees both
// pointers.
class CompiledRegExp : public KWOwnedObject {
 public:
  CompiledRegExp(pcre* code, pcre_extra* study) : code_(code), extra_(study) {
    // pcre_study may give no extra block. A zeroed one is then allocated so the limits have
    // somewhere to go, and ownExtra_ records that it is freed with pcre_free rather than
    // pcre_free_study.
    if (!extra_) {
      extra_ = static_cast<pcre_extra*>(pcre_malloc(sizeof(pcre_extra)));
      std::memset(extra_, 0, sizeof(pcre_extra));
      ownExtra_ = true;
    }
    extra_->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra_->match_limit = kMatchLimit;
    extra_->match_limit_recursion = kMatchLimitRecursion;
    unsigned long options = 0;
    // anchored_ is read from the compiled options once; SearchFrom and split use it to decide
    // whether to retry at later offsets.
    pcre_fullinfo(code_, extra_, PCRE_INFO_OPTIONS, &options);
    anchored_ = (options & PCRE_ANCHORED) != 0;
  }
  ~CompiledRegExp() override {
    if (ownExtra_)
      pcre_free(extra_);
    else
      pcre_free_study(extra_);
    pcre_free(code_);
  }
  CompiledRegExp(const CompiledRegExp&) = delete;
  CompiledRegExp& operator=(const CompiledRegExp&) = delete;
  // Runs one match from byte offset start with no extra options. It returns pcre_exec's code: the
  // pair count, 0 when vector was too small, or a negative error such as PCRE_ERROR_NOMATCH.
  int Exec(const char* subject, int32_t length, int32_t start, int* vector, int32_t size) const {
    return pcre_exec(code_, extra_, subject, length, start, 0, vector, size);
  }
  // Number of capture groups in the pattern, not counting the whole match.
  int32_t CaptureCount() const {
    int n = 0;
    pcre_fullinfo(code_, extra_, PCRE_INFO_CAPTURECOUNT, &n);
    return n;
  }
  // Only an anchored pattern (one that starts with \G, say) can match from
  // a later start offset after failing from an earlier one: any other
  // pattern has already been tried at every later position.
  bool anchored() const { return anchored_; }

 private:
  pcre* code_;
  pcre_extra* extra_;
  bool ownExtra_ = false;
  bool anchored_ = false;
};

// Judged by class name alone. The prototype built in JS_InitRegExp also has this class name but no
// compiled cell, so callers check CompiledOf's result for null.
bool IsRegExp(const RValue* v) {
  return JS_IsObject(v) && v->pObj->className && std::strcmp(v->pObj->className, "RegExp") == 0;
}

// Reads only the object's own cell. A missing cell, or one of any kind but VALUE_PTR, gives
// nullptr.
const CompiledRegExp* CompiledOf(KWObjectBase* o) {
  RValue cell = JS_Unset();
  JS_GetOwnProperty(o, &cell, kCompiledName);
  return RValue_Kind(&cell) == VALUE_PTR ? static_cast<const CompiledRegExp*>(static_cast<KWOwnedObject*>(cell.ptr))
                                          : nullptr;
}

// A missing property reads as false. Any present value goes through ToBoolean and is released only
// when one was read.
bool ReadFlag(KWObjectBase* o, const char* name) {
  RValue v = JS_Unset();
  JS_GetPropertyCall(o, &v, name);
  const bool set = RValue_Kind(&v) != VALUE_UNSET && JS_ToBoolean(&v);
  if (RValue_Kind(&v) != VALUE_UNSET) RValue_Release(&v);
  return set;
}

// lastIndex as an int32 start offset. Missing, unconvertible, NaN or infinite values read as 0;
// others are truncated toward zero and clamped, so 3.9 gives 3 and 1e10 gives INT32_MAX. A
// negative result makes SearchFrom's loop run zero times, so nothing matches.
int32_t ReadLastIndex(KWObjectBase* o) {
  RValue v = JS_Unset();
  JS_GetPropertyCall(o, &v, "lastIndex");
  if (RValue_Kind(&v) == VALUE_UNSET) return 0;
  RValue n = RValue_Real(0);
  const int32_t status = JS_ToNumber(&n, &v);
  RValue_Release(&v);
  if (status != JS_OK || !std::isfinite(n.val)) return 0;
  const double t = std::trunc(n.val);
  return t < -2147483648.0 ? INT32_MIN : (t > 2147483647.0 ? INT32_MAX : int32_t(t));
}

void WriteLastIndex(KWObjectBase* o, double value, bool throwFlag) {
  const RValue v = RValue_Real(value);
  JS_Put(o, &v, "lastIndex", throwFlag);
}

// Writes the console line of a failed match other than "no match".
void ReportExecFailure(int rc, const char* otherText) {
  // Limit failures go to err_csol. Other codes go to dbg_csol, the listed ones by name and the
  // rest as otherText.
  if (rc == PCRE_ERROR_MATCHLIMIT || rc == PCRE_ERROR_RECURSIONLIMIT) {
    // The game goes on as if nothing matched; whoever reads the log learns
    // why a match it expected did not happen.
    if (err_csol) err_csol->Output("RegExp: the match was stopped at its limit: the pattern backtracks too much\n");
    return;
  }
  const char* text = otherText;
  switch (rc) {
    case PCRE_ERROR_NULL: text = "PCRE_ERROR_NULL error\n"; break;
    case PCRE_ERROR_BADOPTION: text = "PCRE_ERROR_BADOPTION error\n"; break;
    case PCRE_ERROR_BADMAGIC: text = "PCRE_ERROR_BADMAGIC error\n"; break;
    case PCRE_ERROR_UNKNOWN_NODE: text = "PCRE_ERROR_UNKNOWN_NODE error\n"; break;
    case PCRE_ERROR_NOMEMORY: text = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: break;
  }
  if (dbg_csol) dbg_csol->Output("%s", text);
}

// The search loop from start: the return code of the match (>= 0) with its
// vector filled, or a negative code when nothing matched. A failure other
// than "no match" (a limit reached, for one) ends the search at once: it
// would fail the same way at the next offsets.
int SearchFrom(const CompiledRegExp* re, const char* s, int32_t length, int32_t start, int* vector, int32_t size,
               const char* otherText) {
  // Offsets run from start to length inclusive, so an empty match at the very end is still found.
  // A start below 0 or past length returns no match at once.
  for (int32_t i = start; i >= 0 && i <= length; ++i) {
    const int rc = re->Exec(s, length, i, vector, size);
    if (rc >= 0) return rc;
    // An unanchored pattern scans forward from i itself, so one no-match answers for every later
    // offset.
    if (rc == PCRE_ERROR_NOMATCH && !re->anchored()) return rc;
    if (rc != PCRE_ERROR_NOMATCH) {
      ReportExecFailure(rc, otherText);
      return rc;
    }
  }
  return PCRE_ERROR_NOMATCH;
}

// The text of this; false with the error raised.
bool TextOf(const RValue* v, RValue* out) {
  // Only JS_CANNOT_CONVERT raises a TypeError here; other failing statuses just return false.
  const int32_t status = JS_ToString(out, v);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("NoMessage");
  return status == JS_OK;
}

// Copies n bytes into a std::string first, so a part taken from inside a longer text gets its own
// terminating zero.
void SetText(RValue* v, const char* s, size_t n) {
  std::string part(s, n);
  RValue_Release(v);
  RValue_SetString(v, part.c_str());
}

// Writes at index slotCount of the element store, after the last element.
void Append(KWObjectBase* array, const RValue* v) {
  KWObjectBase* store = JS_ElementStore(array);
  JS_Array_WriteElement(store, uint32_t(store->slotCount), v, JS_ATTR_ALL);
}

void AppendText(KWObjectBase* array, const char* s, size_t n) {
  RValue t;
  RValue_SetUndefined(&t);
  SetText(&t, s, n);
  Append(array, &t);
  RValue_Release(&t);
}

// Group k of a match of text: past the groups the match reported it is
// undefined, a group that took no part in the match is the empty text.
void AppendGroup(KWObjectBase* array, const char* text, const int* vector, int32_t k, int32_t reported) {
  // For /(a)|(b)/ matching "b", pcre_exec reports 3: group 1 has start -1 and adds "", and group 2
  // adds "b". Matching "a" reports 2, so group 2 adds undefined.
  if (k >= reported) {
    RValue u;
    RValue_SetUndefined(&u);
    Append(array, &u);
  } else if (vector[2 * k] < 0) {
    AppendText(array, "", 0);
  } else {
    AppendText(array, text + vector[2 * k], size_t(vector[2 * k + 1] - vector[2 * k]));
  }
}

// ---- RegExp members ----

KWObjectBase* ThisRegExp(CInstance* self) {
  // Raises a TypeError and returns nullptr unless self is an object of class RegExp.
  KWObjectBase* o = JS_SelfObject(self);
  if (!o || !o->className || std::strcmp(o->className, "RegExp") != 0) {
    JS_ThrowTypeError("NoMessage");
    return nullptr;
  }
  return o;
}

// Builds "/source/" and then the flags in g, i, m order, whatever order they were given in: new
// RegExp("a+", "mg") prints "/a+/gm". A source that is not a string prints as empty.
void F_JS_RegExp_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = ThisRegExp(self);
  if (!o) return;
  RValue source = JS_Unset();
  JS_GetPropertyCall(o, &source, "source");
  std::string text = "/";
  text += RValue_Kind(&source) == VALUE_STRING ? RValue_GetString(&source) : "";
  if (RValue_Kind(&source) != VALUE_UNSET) RValue_Release(&source);
  text += "/";
  if (ReadFlag(o, "global")) text += "g";
  if (ReadFlag(o, "ignoreCase")) text += "i";
  if (ReadFlag(o, "multiline")) text += "m";
  JS_SetText(result, text.c_str());
}

// The subject is converted to text before matching; lastIndex handling and the result array come
// from JS_RegExpExec.
void F_JS_RegExp_exec(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ThisRegExp(self);
  if (!o) return;
  RValue subject;
  RValue_SetUndefined(&subject);
  if (!JS_ToStringOrThrow(&subject, JS_Arg(argc, args, 0), "Could not convert pattern argument to a string in new RegExp")) {
    RValue_Release(&subject);
    return;
  }
  JS_RegExpExec(o, &subject, result);
  RValue_Release(&subject);
}

// Searches from lastIndex when global and from 0 otherwise, and writes no lastIndex; the result is
// only whether any match was found. A RegExp without a compiled cell, such as the prototype, gives
// false.
void F_JS_RegExp_test(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = ThisRegExp(self);
  if (!o) return;
  RValue subject;
  RValue_SetUndefined(&subject);
  if (!JS_ToStringOrThrow(&subject, JS_Arg(argc, args, 0), "Could not convert pattern argument to a string in new RegExp")) {
    RValue_Release(&subject);
    return;
  }
  const CompiledRegExp* re = CompiledOf(o);
  const char* s = RValue_GetString(&subject);
  const int32_t length = int32_t(std::strlen(s));
  const int32_t start = ReadFlag(o, "global") ? ReadLastIndex(o) : 0;
  int vector[kTestVector];
  const bool found = re && SearchFrom(re, s, length, start, vector, kTestVector, "unkown error\n") >= 0;
  RValue_Release(&subject);
  RValue_Release(result);
  *result = RValue_Bool(found);
}

// Plain calls and construction both route here, since JS_InitRegExp also sets this as
// nativeConstruct.
void F_JS_RegExp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  JS_NewRegExp(result, JS_Arg(argc, args, 0), JS_Arg(argc, args, 1));
}

// A regular expression from a member's argument: a RegExp as it is, any
// other value through the constructor; false when that raised.
bool RegExpFrom(const RValue* v, RValue* out) {
  // An existing RegExp is used as it is, not copied, so lastIndex writes by the caller land on the
  // argument's own object.
  if (IsRegExp(v)) {
    RValue_Release(out);
    *out = JS_ObjectValue(v->pObj);
    return true;
  }
  RValue none;
  RValue_SetUndefined(&none);
  JS_NewRegExp(out, v, &none);
  // Success needs both no pending exception and an object result.
  return !g_JSException.pending && JS_IsObject(out);
}

// ---- String members ----

void F_JS_String_match(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s, r;
  RValue_SetUndefined(&s);
  RValue_SetUndefined(&r);
  const RValue selfValue = JS_ObjectValue(JS_SelfObject(self));
  if (!TextOf(&selfValue, &s) || !RegExpFrom(JS_Arg(argc, args, 0), &r)) {
    RValue_Release(&s);
    return;
  }
  KWObjectBase* re = r.pObj;
  ContextGuard keep(re);
  // Without the global flag, match answers exactly what exec would.
  if (!ReadFlag(re, "global")) {
    JS_RegExpExec(re, &s, result);
    RValue_Release(&s);
    return;
  }
  // lastIndex starts at 0, so each call collects every match from the beginning.
  WriteLastIndex(re, 0, false);
  KWObjectBase* a = JS_NewArray(0, nullptr);
  ContextGuard keepArray(a);
  int32_t previous = 0;
  for (;;) {
    RValue m;
    RValue_SetUndefined(&m);
    JS_RegExpExec(re, &s, &m);
    if (!JS_IsObject(&m)) {
      RValue_Release(&m);
      break;
    }
    const int32_t t = ReadLastIndex(re);
    if (t == previous) {
      WriteLastIndex(re, t + 1, false);
      previous = t + 1;
    } else {
      previous = t;
    }
    RValue first = JS_Unset();
    JS_GetPropertyCall(m.pObj, &first, "0");
    Append(a, &first);
    if (RValue_Kind(&first) != VALUE_UNSET) RValue_Release(&first);
  }
  RValue_Release(&s);
  // With no matches the answer is null, not an empty array.
  RValue_Release(result);
  *result = JS_ElementCount(a) ? JS_ObjectValue(a) : JS_Null();
}

// Always searches from offset 0, ignoring global and lastIndex, and never writes lastIndex. The
// answer is the byte offset of the match in the UTF-8 text, or -1.
void F_JS_String_search(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s, r;
  RValue_SetUndefined(&s);
  RValue_SetUndefined(&r);
  const RValue selfValue = JS_ObjectValue(JS_SelfObject(self));
  if (!TextOf(&selfValue, &s) || !RegExpFrom(JS_Arg(argc, args, 0), &r)) {
    RValue_Release(&s);
    return;
  }
  const CompiledRegExp* re = CompiledOf(r.pObj);
  const char* text = RValue_GetString(&s);
  int vector[kTestVector];
  const int rc = re ? SearchFrom(re, text, int32_t(std::strlen(text)), 0, vector, kTestVector, "unknown error\n") : -1;
  RValue_Release(&s);
  RValue_Release(result);
  RValue_SetReal(result, rc >= 0 ? double(vector[0]) : -1.0);
}

// One match's groups, index 0 being the whole match: byte offsets into the subject and the matched
// texts. A group that took no part has -1 offsets and an empty text.
struct MatchRecord {
  std::vector<int32_t> starts, ends;
  std::vector<std::string> texts;
};

// Expands a replacement text for one match; dollar forms as listed for
// regular expressions (groups) or for a string search value (no groups).
void Expand(std::string* out, const std::string& text, const std::string& subject, const MatchRecord& m,
            bool groups) {
  // $$ gives $, $& the whole match, $` the text before it and $' the text after it. With groups,
  // $n takes group n, and a second digit joins only when at least ten texts exist: with twelve
  // texts "$11" is group 11, with three it is group 1 then a literal 1. A group number past the
  // texts emits nothing. Any other $, a trailing one included, stays literal.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '$' || i + 1 >= text.size()) {
      out->push_back(c);
      continue;
    }
    const char d = text[i + 1];
    if (d == '$') {
      out->push_back('$');
      ++i;
    } else if (d == '&') {
      *out += m.texts[0];
      ++i;
    } else if (d == '`') {
      out->append(subject, 0, size_t(m.starts[0]));
      ++i;
    } else if (d == '\'') {
      out->append(subject, size_t(m.ends[0]), std::string::npos);
      ++i;
    } else if (groups && d >= '0' && d <= '9') {
      int32_t n = d - '0';
      ++i;
      if (m.texts.size() >= 10 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
        n = n * 10 + (text[i + 1] - '0');
        ++i;
      }
      if (size_t(n) < m.texts.size()) *out += m.texts[size_t(n)];
    } else {
      out->push_back('$');
    }
  }
}

// The engine's text form of a replacement function's result.
void AppendValueText(std::string* out, const RValue* v) {
  // Strings are appended directly. Any other value gets the engine's text, which is freed
  // afterwards; a null text adds nothing.
  if (RValue_Kind(v) == VALUE_STRING) {
    *out += RValue_GetString(v);
    return;
  }
  char* text = RValue_ToNewText(v);
  *out += text ? text : "";
  MemoryManager::Free(text);
}

// Calls a replacement function with the match's texts, its offset and S.
bool CallReplacer(std::string* out, const RValue* fn, const MatchRecord& m, size_t groupCount, const RValue* s) {
  // The arguments are each group's text (a group that took no part passes ""), then the match's
  // byte offset, then the subject, with the global object as this. Every argument and the result
  // are released. False means the call failed and nothing was appended.
  std::vector<RValue> call(groupCount + 2);
  for (size_t g = 0; g < groupCount; ++g) {
    RValue_SetUndefined(&call[g]);
    RValue_SetString(&call[g], m.texts[g].c_str());
  }
  call[groupCount] = RValue_Real(m.starts[0]);
  RValue_Copy(&call[groupCount + 1], s);
  RValue r;
  RValue_SetUndefined(&r);
  const RValue thisValue = JS_ObjectValue(g_JSRoots.global);
  const int32_t status = JS_CallFunctionValue(&thisValue, &r, fn, int32_t(call.size()), call.data());
  if (status == JS_OK) AppendValueText(out, &r);
  RValue_Release(&r);
  for (RValue& v : call) RValue_Release(&v);
  return status == JS_OK;
}

void F_JS_String_replace(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  RValue_SetUndefined(&s);
  const RValue selfValue = JS_ObjectValue(JS_SelfObject(self));
  if (!TextOf(&selfValue, &s)) return;
  const std::string subject = RValue_GetString(&s);
  const RValue* search = JS_Arg(argc, args, 0);
  const RValue* replacement = JS_Arg(argc, args, 1);
  const bool callable = JS_IsCallable(replacement);
  std::string out;
  // A non-RegExp search value is turned into text, and only its first occurrence is replaced; $
  // forms with digits stay literal here.
  if (!IsRegExp(search)) {
    RValue f;
    RValue_SetUndefined(&f);
    if (!TextOf(search, &f)) {
      RValue_Release(&s);
      return;
    }
    const std::string needle = RValue_GetString(&f);
    RValue_Release(&f);
    // An empty subject is never searched, so even an empty needle leaves it unchanged.
    const char* found = subject.empty() ? nullptr : Utf8FindString(subject.c_str(), needle.c_str());
    if (!found) {
      // The unchanged subject s is handed over to result itself, so it is not released on this
      // path.
      RValue_Release(result);
      *result = s;
      return;
    }
    // Found where the needle's own bytes stand, as every string member
    // finds a text: the occurrence is exactly the needle's bytes.
    MatchRecord m;
    m.starts = {int32_t(found - subject.c_str())};
    m.ends = {m.starts[0] + int32_t(needle.size())};
    m.texts = {needle};
    out.assign(subject, 0, size_t(m.starts[0]));
    if (callable) {
      if (!CallReplacer(&out, replacement, m, 1, &s)) {
        RValue_Release(&s);
        return;
      }
    } else {
      RValue t;
      RValue_SetUndefined(&t);
      if (!TextOf(replacement, &t)) {
        RValue_Release(&s);
        return;
      }
      Expand(&out, RValue_GetString(&t), subject, m, false);
      RValue_Release(&t);
    }
    out.append(subject, size_t(m.ends[0]), std::string::npos);
    RValue_Release(&s);
    JS_SetText(result, out.c_str());
    return;
  }
  KWObjectBase* re = search->pObj;
  const CompiledRegExp* compiled = CompiledOf(re);
  std::string replacementText;
  // The replacement must convert to text, raising otherwise; the text then used is taken from the
  // original value by AppendValueText.
  if (!callable) {
    RValue t;
    RValue_SetUndefined(&t);
    if (!TextOf(replacement, &t)) {
      RValue_Release(&s);
      return;
    }
    RValue_Release(&t);
    AppendValueText(&replacementText, replacement);
  }
  std::vector<MatchRecord> records;
  const bool global = ReadFlag(re, "global");
  // A global search resets lastIndex before and after. A non-global one leaves it at the match's
  // end, or at 0 when nothing matched.
  if (global) WriteLastIndex(re, 0, false);
  int32_t start = 0;
  const int32_t length = int32_t(subject.size());
  int vector[kExecVector];
  while (compiled) {
    const int rc = SearchFrom(compiled, subject.c_str(), length, start, vector, kExecVector, "unkown error\n");
    if (rc < 0) {
      if (!global) WriteLastIndex(re, 0, false);
      break;
    }
    const int32_t end = vector[1];
    // 0 from pcre_exec means the vector was too small, so all 33 pairs it holds are read.
    const int32_t groups = rc == 0 ? kExecVector / 3 : rc;
    // At most 100 matches are recorded. Later ones still advance the search, but their text is
    // kept as it stands in the output.
    if (records.size() < 100) {
      MatchRecord m;
      for (int32_t g = 0; g < groups; ++g) {
        const int32_t a = vector[2 * g], b = vector[2 * g + 1];
        m.starts.push_back(a);
        m.ends.push_back(b);
        m.texts.push_back(a >= 0 ? subject.substr(size_t(a), size_t(b - a)) : std::string());
      }
      records.push_back(std::move(m));
    }
    WriteLastIndex(re, end, false);
    if (!global) break;
    // An empty match steps on by a character, never into one.
    start = end == start ? end + (end < length ? Utf8CharBytes(subject.c_str() + end) : 1) : end;
    if (start > length) break;
  }
  if (global) WriteLastIndex(re, 0, false);
  if (records.empty()) {
    RValue_Release(result);
    *result = s;
    return;
  }
  // The output is the text before the first match, then for each match its replacement and the
  // text up to the next match or the end.
  out.assign(subject, 0, size_t(records[0].starts[0]));
  for (size_t i = 0; i < records.size(); ++i) {
    const MatchRecord& m = records[i];
    if (callable) {
      if (!CallReplacer(&out, replacement, m, m.texts.size(), &s)) {
        RValue_Release(&s);
        return;
      }
    } else {
      Expand(&out, replacementText, subject, m, true);
    }
    const size_t next = i + 1 < records.size() ? size_t(records[i + 1].starts[0]) : subject.size();
    out.append(subject, size_t(m.ends[0]), next - size_t(m.ends[0]));
    // The growing output is checked after each match; past JS_MAX_STRING_BYTES a RangeError is
    // raised and no result is set.
    if (int64_t(out.size()) > JS_MAX_STRING_BYTES) {
      RValue_Release(&s);
      JS_ThrowRangeError("Invalid string length");
      return;
    }
  }
  RValue_Release(&s);
  JS_SetText(result, out.c_str());
}

// The result array is stored in result before any other step, so every later return, even one that
// raised, leaves it there holding the parts found so far.
void F_JS_String_split(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  RValue_SetUndefined(&s);
  const RValue selfValue = JS_ObjectValue(JS_SelfObject(self));
  if (!TextOf(&selfValue, &s)) return;
  KWObjectBase* a = JS_NewArray(0, nullptr);
  RValue_Release(result);
  *result = JS_ObjectValue(a);
  ContextGuard keep(a);
  // With no limit given, the cap is 2^32 - 1; a given limit goes through ToUint32.
  double lim = 4294967295.0;
  if (argc >= 2 && RValue_Kind(&args[1]) != VALUE_UNDEFINED) {
    RValue n = RValue_Real(0);
    JS_ToUint32(&n, &args[1]);
    lim = n.val;
  }
  const char* text = RValue_GetString(&s);
  const int32_t length = int32_t(std::strlen(text));
  const RValue* sep = JS_Arg(argc, args, 0);
  // A missing or undefined separator gives a one-element array holding the whole text.
  if (argc < 1 || RValue_Kind(sep) == VALUE_UNDEFINED) {
    Append(a, &s);
    RValue_Release(&s);
    return;
  }
  // full() is checked after each appended part, so the array never holds more than lim parts:
  // "a,b,c".split(",", 2) stops after "a" and "b" and skips the tail.
  auto full = [&]() { return double(JS_ElementCount(a)) >= lim; };
  // A limit of 0 gives the empty array.
  if (lim == 0) {
    RValue_Release(&s);
    return;
  }
  if (!IsRegExp(sep)) {
    RValue r;
    RValue_SetUndefined(&r);
    if (!TextOf(sep, &r)) {
      RValue_Release(&s);
      return;
    }
    const char* needle = RValue_GetString(&r);
    const int32_t n = int32_t(std::strlen(needle));
    // For an empty text, a non-empty separator gives [""] and an empty one gives [].
    if (length == 0) {
      if (n != 0) Append(a, &s);
    } else if (n != 0) {
      // The separator's matches in one pass over the text, as every string
      // member finds a text; one that begins inside the last one taken is
      // passed over.
      int32_t p = 0;
      Utf8Matches matches(text, needle);
      while (const char* found = matches.Next()) {
        const int32_t q = int32_t(found - text);
        if (q < p) continue;
        AppendText(a, text + p, size_t(q - p));
        if (full()) break;
        p = q + n;
      }
      if (!full()) AppendText(a, text + p, size_t(length - p));
    } else {
      // An empty separator parts the text between its characters, never
      // inside one: q walks them.
      int32_t p = 0, q = 0;
      // A separator found at q that ends where the current part began would give an empty part, so
      // q steps a character instead. "ab" thus parts into "a" and "b", with no empty parts at
      // either end.
      while (q != length) {
        if (q + n <= length && Utf8StandsAt(text + q, needle, size_t(n))) {
          const int32_t e = q + n;
          if (e == p) {
            q += Utf8CharBytes(text + q);
            continue;
          }
          AppendText(a, text + p, size_t(q - p));
          if (full()) break;
          p = e;
          q = p;
        } else {
          q += Utf8CharBytes(text + q);
        }
      }
      if (!full()) AppendText(a, text + p, size_t(length - p));
    }
    RValue_Release(&r);
    RValue_Release(&s);
    return;
  }
  const CompiledRegExp* re = CompiledOf(sep->pObj);
  int vector[kExecVector];
  // An empty text gives [""], unless the pattern matches the empty text, which gives [].
  if (length == 0) {
    if (!re || re->Exec(text, 0, 0, vector, kExecVector) < 0) Append(a, &s);
    RValue_Release(&s);
    return;
  }
  int32_t p = 0, q = 0;
  bool done = false;
  // Each turn runs one pcre_exec from q directly rather than through SearchFrom; p is the start of
  // the current part.
  while (re && q != length && !done) {
    const int rc = re->Exec(text, length, q, vector, kExecVector);
    if (rc < 0) {
      if (rc != PCRE_ERROR_NOMATCH) {
        ReportExecFailure(rc, "unkown error\n");
        break;
      }
      // When unanchored, a no-match from q covers all later offsets, so splitting ends; an
      // anchored pattern retries one character on.
      if (!re->anchored()) break;
      q += Utf8CharBytes(text + q);
      continue;
    }
    const int32_t b = vector[0], e = vector[1];
    // An empty match steps on by a character, so the text is never parted
    // inside one.
    if (e == p || b >= length) {
      // A match that starts at the text's end never parts it either. "ab".split(/$/) finds the
      // empty match at 2 from q = 0 and q = 1, steps each time, and gives ["ab"].
      q += Utf8CharBytes(text + q);
      continue;
    }
    // Example: "a1b".split(/(\d)/) adds "a" and group 1's "1" for the match at 1, and p moves to
    // 2. The search from 2 fails, and the tail adds "b", giving ["a", "1", "b"].
    AppendText(a, text + p, size_t(b - p));
    if (full()) {
      done = true;
      break;
    }
    // The groups up to the count the match reports (PCRE's count is one
    // past the last group that took part, the whole match included), not
    // every group of the pattern: a trailing group that took no part adds
    // nothing, one before a group that did adds the empty text.
    const int32_t reported = rc == 0 ? kExecVector / 3 : rc;
    // Group numbers stop at 32, the last pair the vector holds.
    const int32_t groups = std::min(reported - 1, kExecVector / 3 - 1);
    for (int32_t g = 1; g <= groups; ++g) {
      AppendGroup(a, text, vector, g, reported);
      if (full()) {
        done = true;
        break;
      }
    }
    p = e;
    q = p;
  }
  // The tail after the last separator is added unless the limit already ended the split.
  if (!done) AppendText(a, text + p, size_t(length - p));
  RValue_Release(&s);
}

}  // namespace

// Builds a new RegExp object. From an existing RegExp, the source and flags are copied and the
// flags argument must be undefined. Otherwise both arguments are converted to text, with absent
// ones reading as empty. Every failure raises an error and leaves result untouched.
void JS_NewRegExp(RValue* result, const RValue* pattern, const RValue* flags) {
  std::string p, f;
  if (IsRegExp(pattern)) {
    if (RValue_Kind(flags) != VALUE_UNDEFINED) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    KWObjectBase* from = pattern->pObj;
    RValue source = JS_Unset();
    JS_GetPropertyCall(from, &source, "source");
    p = RValue_Kind(&source) == VALUE_STRING ? RValue_GetString(&source) : "";
    if (RValue_Kind(&source) != VALUE_UNSET) RValue_Release(&source);
    if (ReadFlag(from, "global")) f += "g";
    if (ReadFlag(from, "ignoreCase")) f += "i";
    if (ReadFlag(from, "multiline")) f += "m";
  } else {
    // An absent argument reads as the empty text; false when the conversion
    // raised or threw.
    auto textOf = [](const RValue* v, const char* message, std::string* out) {
      if (RValue_Kind(v) == VALUE_UNDEFINED || RValue_Kind(v) == VALUE_UNSET) return true;
      RValue t;
      RValue_SetUndefined(&t);
      const bool ok = JS_ToStringOrThrow(&t, v, message);
      if (ok) *out = RValue_GetString(&t);
      RValue_Release(&t);
      return ok;
    };
    if (!textOf(pattern, "Could not convert pattern argument to a string in new RegExp", &p) ||
        !textOf(flags, "Could not convert flags argument to a string in new RegExp", &f))
      return;
  }
  bool global = false, ignoreCase = false, multiline = false, malformed = false;
  // Each of g, i and m may appear once, in any order. Any other character or a repeat is a
  // SyntaxError, so "gim" and "mg" pass while "gg" and "y" do not.
  for (char c : f) {
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    if (!flag || *flag)
      malformed = true;
    else
      *flag = true;
  }
  if (malformed) {
    JS_ThrowSyntaxError("malformed flags in RegExp");
    return;
  }
  // A pattern with a zero byte in it cannot reach PCRE's text interface.
  if (p.find('\0') != std::string::npos) {
    JS_ThrowSyntaxError("malformed pattern in RegExp");
    return;
  }
  // Global is not a compile option; it only steers where exec starts and how lastIndex moves.
  int options = PCRE_JAVASCRIPT_COMPAT;
  if (ignoreCase) options |= PCRE_CASELESS;
  if (multiline) options |= PCRE_MULTILINE;
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* code = pcre_compile(p.c_str(), options, &error, &errorOffset, nullptr);
  if (!code) {
    // PCRE's own message is raised when it gave one.
    JS_ThrowSyntaxError(error ? error : "malformed pattern in RegExp");
    return;
  }
  const char* studyError = nullptr;
  // A null study result is left to CompiledRegExp, which then allocates its own extra block.
  pcre_extra* study = pcre_study(code, 0, &studyError);
  KWObjectBase* o = JS_NewPlainObject();
  ContextGuard keep(o);
  o->className = "RegExp";
  o->prototype = g_JSRoots.regExp;
  RValue compiled;
  // The compiled pattern is stored as an owned pointer in the hidden cell, and whatever the cell
  // held before is freed first.
  compiled.ptr = static_cast<KWOwnedObject*>(new CompiledRegExp(code, study));
  compiled.kind = VALUE_PTR;
  compiled.flags = RVALUE_FLAG_OWNED;
  RValue* cell = o->SlotByName(kCompiledName);
  RValue_Free(cell);
  *cell = compiled;
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, p.c_str());
  // source, global, ignoreCase and multiline are defined with no attributes; only lastIndex is
  // writable, starting at 0.
  JS_DefineValue(o, "source", &v, JS_ATTR_NONE);
  RValue_Release(&v);
  v = RValue_Bool(global);
  JS_DefineValue(o, "global", &v, JS_ATTR_NONE);
  v = RValue_Bool(ignoreCase);
  JS_DefineValue(o, "ignoreCase", &v, JS_ATTR_NONE);
  v = RValue_Bool(multiline);
  JS_DefineValue(o, "multiline", &v, JS_ATTR_NONE);
  v = RValue_Real(0);
  JS_DefineValue(o, "lastIndex", &v, JS_ATTR_WRITABLE);
  RValue_Release(result);
  *result = JS_ObjectValue(o);
}

// Runs one match and builds the exec array. The search starts at lastIndex when global and at 0
// otherwise. lastIndex is then set to the match's end, even for a non-global pattern. When nothing
// matched or no compiled cell exists, lastIndex becomes 0 and the result null.
void JS_RegExpExec(KWObjectBase* o, const RValue* subject, RValue* result) {
  const CompiledRegExp* re = CompiledOf(o);
  const char* s = RValue_GetString(subject);
  const int32_t length = int32_t(std::strlen(s));
  const int32_t start = ReadFlag(o, "global") ? ReadLastIndex(o) : 0;
  int vector[kExecVector];
  const int rc = re ? SearchFrom(re, s, length, start, vector, kExecVector, "unkown error\n") : PCRE_ERROR_NOMATCH;
  if (rc < 0) {
    WriteLastIndex(o, 0, false);
    RValue_Release(result);
    *result = JS_Null();
    return;
  }
  WriteLastIndex(o, vector[1], true);
  const int32_t n = re->CaptureCount();
  const int32_t reported = rc == 0 ? kExecVector / 3 : rc;
  KWObjectBase* a = JS_NewArray(0, nullptr);
  ContextGuard keep(a);
  // Entries 0 through the pattern's capture count are added, so the array holds one more entry
  // than the pattern has groups, filled as AppendGroup describes. index is the match's byte offset
  // and input is the subject value.
  for (int32_t k = 0; k <= n; ++k) AppendGroup(a, s, vector, k, reported);
  RValue v = RValue_Real(vector[0]);
  JS_DefineValue(a, "index", &v, JS_ATTR_ALL);
  JS_DefineValue(a, "input", subject, JS_ATTR_ALL);
  RValue_Release(result);
  *result = JS_ObjectValue(a);
}

// Builds the RegExp prototype with toString, exec and test, and a RegExp constructor linked both
// ways with it, then binds the constructor on the global object.
void JS_InitRegExp(KWObjectBase* global) {
  KWObjectBase* p = JS_NewPlainObject();
  p->className = "RegExp";
  g_JSRoots.regExp = p;
  JS_AddMethod(p, "toString", &F_JS_RegExp_toString, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "exec", &F_JS_RegExp_exec, 1, JS_ATTR_HIDDEN);
  JS_AddMethod(p, "test", &F_JS_RegExp_test, 1, JS_ATTR_HIDDEN);
  JSFunction* c = JS_NewFunctionObject(&F_JS_RegExp, 2, false);
  ContextGuard guard(c);
  c->nativeConstruct = &F_JS_RegExp;
  const RValue pv = JS_ObjectValue(p);
  JS_DefineValue(c, "prototype", &pv, JS_ATTR_HIDDEN);
  const RValue cv = JS_ObjectValue(c);
  JS_DefineValue(p, "constructor", &cv, JS_ATTR_NONE);
  JS_DefineValue(global, "RegExp", &cv, JS_ATTR_NONE);
  // The String members are installed only when the String prototype root already exists, so String
  // must be set up before this runs for them to appear.
  if (KWObjectBase* s = g_JSRoots.string) {
    JS_AddMethod(s, "match", &F_JS_String_match, 1, JS_ATTR_HIDDEN);
    JS_AddMethod(s, "replace", &F_JS_String_replace, 2, JS_ATTR_HIDDEN);
    JS_AddMethod(s, "search", &F_JS_String_search, 1, JS_ATTR_HIDDEN);
    JS_AddMethod(s, "split", &F_JS_String_split, 2, JS_ATTR_HIDDEN);
  }
}
