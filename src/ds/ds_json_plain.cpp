#include "ds/ds_json_plain.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ds/ds_containers.h"
#include "ds/ds_json_convert.h"

bool g_JsonPlainEnabled = true;

namespace {

// Deeper documents go to the library, whose own limit then decides.
constexpr int32_t kMaxPlainDepth = 32;
// Digits of an integer that int64 holds whatever they are.
constexpr int32_t kMaxIntegerDigits = 18;
// Objects of more members check repeats through a set.
constexpr size_t kLinearNames = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass over the text: without a builder it only checks that the text
// is plain JSON this reader takes; with one (on checked text) it hands the
// builder what the library's document would have given.
class Reader {
 public:
  Reader(const char* text, size_t length, JsonPlainBuilder* builder)
      : p_(text), end_(text + length), build_(builder != nullptr), builder_(builder) {}

  // The whole text: one object (or array), white space around it.
  bool Document(bool arrayToo, RValue* out) {
    Space();
    if (p_ == end_ || !(*p_ == '{' || (arrayToo && *p_ == '['))) return false;
    bool isNull;
    if (!Value(0, out, &isNull)) return false;
    Space();
    return p_ == end_;
  }

 private:
  void Space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool Word(const char* w) {
    const size_t n = std::strlen(w);
    if (size_t(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
    p_ += n;
    // "truex" and the like: the library's business.
    return p_ == end_ || !(std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_');
  }

  // A value into out (built only when building); isNull tells a null,
  // which the caller skips (a member) or turns into the real 0 (an element).
  bool Value(int32_t depth, RValue* out, bool* isNull) {
    RValue_SetUndefined(out);
    *isNull = false;
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return depth < kMaxPlainDepth && Object(depth + 1, out);
      case '[': return depth < kMaxPlainDepth && Array(depth + 1, out);
      case '"': {
        if (!String(&text_)) return false;
        if (build_) RValue_SetString(out, text_.c_str());
        return true;
      }
      case 't':
        if (!Word("true")) return false;
        RValue_SetReal(out, 1.0);
        return true;
      case 'f':
        if (!Word("false")) return false;
        RValue_SetReal(out, 0.0);
        return true;
      case 'n':
        *isNull = true;
        return Word("null");
      default: return Number(out);
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(RValue* out) {
    const char* start = p_;
    bool negative = false;
    if (p_ != end_ && *p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_ || !IsDigit(*p_)) return false;
    const char* digits = p_;
    if (*p_ == '0') ++p_;
    else while (p_ != end_ && IsDigit(*p_)) ++p_;
    const char* integerEnd = p_;
    bool real = false;
    if (p_ != end_ && *p_ == '.') {
      real = true;
      ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return false;
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      real = true;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !IsDigit(*p_)) return false;
      while (p_ != end_ && IsDigit(*p_)) ++p_;
    }
    if (p_ != end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '.' || *p_ == '_')) return false;
    if (!real) {
      // The library reads an integer as a 64-bit integer, whose real is the
      // value given (so -0 gives 0).
      if (integerEnd - digits > kMaxIntegerDigits) return false;
      int64_t v = 0;
      for (const char* d = digits; d != integerEnd; ++d) v = v * 10 + (*d - '0');
      if (build_) RValue_SetReal(out, builder_->Integer(negative ? -v : v));
      return true;
    }
    char buffer[64];
    const size_t n = size_t(p_ - start);
    if (n >= sizeof buffer) return false;
    std::memcpy(buffer, start, n);
    buffer[n] = '\0';
    errno = 0;
    const double d = std::strtod(buffer, nullptr);
    if (errno == ERANGE || !std::isfinite(d)) return false;
    RValue_SetReal(out, d);
    return true;
  }

  static void PutUtf8(std::string* s, uint32_t c) {
    if (c < 0x80) {
      s->push_back(char(c));
    } else if (c < 0x800) {
      s->push_back(char(0xC0 | c >> 6));
      s->push_back(char(0x80 | (c & 0x3F)));
    } else {
      s->push_back(char(0xE0 | c >> 12));
      s->push_back(char(0x80 | (c >> 6 & 0x3F)));
      s->push_back(char(0x80 | (c & 0x3F)));
    }
  }

  // The bytes of one well-formed UTF-8 character at p_ (0 when not one).
  size_t Utf8Length() const {
    const auto* u = reinterpret_cast<const unsigned char*>(p_);
    const size_t left = size_t(end_ - p_);
    auto cont = [&](size_t i) { return i < left && (u[i] & 0xC0) == 0x80; };
    if (u[0] >= 0xC2 && u[0] <= 0xDF) return cont(1) ? 2 : 0;
    if (u[0] >= 0xE0 && u[0] <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      if (u[0] == 0xE0 && u[1] < 0xA0) return 0;  // overlong
      if (u[0] == 0xED && u[1] >= 0xA0) return 0;  // a surrogate
      return 3;
    }
    if (u[0] >= 0xF0 && u[0] <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      if (u[0] == 0xF0 && u[1] < 0x90) return 0;
      if (u[0] == 0xF4 && u[1] >= 0x90) return 0;
      return 4;
    }
    return 0;
  }

  // A string's text, decoded, into out.
  bool String(std::string* out) {
    ++p_;  // the opening quote
    out->clear();
    while (true) {
      if (p_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t n = Utf8Length();
        if (!n) return false;
        out->append(p_, n);
        p_ += n;
        continue;
      }
      if (c != '\\') {
        // The run of plain characters up to the next one that needs a look.
        const char* run = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
               static_cast<unsigned char>(*p_) < 0x80)
          ++p_;
        out->append(run, size_t(p_ - run));
        continue;
      }
      if (end_ - p_ < 2) return false;
      const char e = p_[1];
      p_ += 2;
      char plain;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          if (end_ - p_ < 4) return false;
          uint32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = HexDigit(p_[i]);
            if (h < 0) return false;
            code = code << 4 | uint32_t(h);
          }
          p_ += 4;
          if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
          PutUtf8(out, code);
          continue;
        }
        default: return false;
      }
      out->push_back(plain);
    }
  }

  bool Object(int32_t depth, RValue* out) {
    ++p_;
    if (build_) builder_->BeginObject();
    Space();
    if (Take('}')) return End(out, false);
    // Names met so far (checking only): a repeated one is the library's.
    std::vector<std::string> small;
    std::unordered_set<std::string> large;
    while (true) {
      Space();
      if (p_ == end_ || *p_ != '"' || !String(&name_)) return false;
      if (!build_) {
        if (small.size() < kLinearNames) {
          for (const std::string& s : small)
            if (s == name_) return false;
          small.push_back(name_);
        } else {
          if (large.empty()) large.insert(small.begin(), small.end());
          if (!large.insert(name_).second) return false;
        }
      }
      Space();
      if (!Take(':')) return false;
      Space();
      // The value may hold objects, whose names reuse name_.
      const std::string name = name_;
      RValue value;
      bool isNull;
      if (!Value(depth, &value, &isNull)) return false;
      if (build_) builder_->Member(name.c_str(), &value, isNull);
      else RValue_Release(&value);
      Space();
      if (Take('}')) return End(out, false);
      if (!Take(',')) return false;
    }
  }

  bool Array(int32_t depth, RValue* out) {
    ++p_;
    if (build_) builder_->BeginArray();
    Space();
    if (Take(']')) return End(out, true);
    while (true) {
      Space();
      RValue value;
      bool isNull;
      if (!Value(depth, &value, &isNull)) return false;
      if (build_) builder_->Element(&value, isNull);
      else RValue_Release(&value);
      Space();
      if (Take(']')) return End(out, true);
      if (!Take(',')) return false;
    }
  }

  bool End(RValue* out, bool array) {
    if (build_) {
      if (array) builder_->EndArray(out);
      else builder_->EndObject(out);
    }
    return true;
  }

  const char* p_;
  const char* end_;
  bool build_;
  JsonPlainBuilder* builder_;
  std::string text_, name_;
};

// json_decode's maps and lists: ids in the order the text opens them, a
// null member left out and a null element read as the real 0, as the
// library's document converts. A list's elements wait until its end, so the
// list is made as large as they need at once, as the library's way makes it.
class DsBuilder final : public JsonPlainBuilder {
 public:
  ~DsBuilder() override {
    for (RValue& v : pending_) RValue_Release(&v);
  }
  void BeginObject() override {
    Frame f;
    f.id = JsonConvert_NewMap(&f.map);
    frames_.push_back(f);
  }
  void Member(const char* name, RValue* value, bool isNull) override {
    if (!isNull) JsonConvert_AddMember(frames_.back().map, name, value);
    RValue_Release(value);
  }
  void EndObject(RValue* out) override {
    *out = RValue_Real(frames_.back().id);
    out->kind |= KIND_MARK_DS_MAP;
    frames_.pop_back();
  }
  void BeginArray() override {
    Frame f;
    f.id = JsonConvert_NewList(&f.list);
    f.firstPending = pending_.size();
    frames_.push_back(f);
  }
  void Element(RValue* value, bool isNull) override {
    if (isNull) RValue_SetReal(value, 0.0);
    pending_.push_back(*value);
    RValue_SetUndefined(value);
  }
  void EndArray(RValue* out) override {
    const Frame& f = frames_.back();
    f.list->Reserve(int32_t(pending_.size() - f.firstPending));
    for (size_t i = f.firstPending; i < pending_.size(); ++i) {
      f.list->Add(&pending_[i]);
      RValue_Release(&pending_[i]);
    }
    pending_.resize(f.firstPending);
    *out = RValue_Real(f.id);
    out->kind |= KIND_MARK_DS_LIST;
    frames_.pop_back();
  }
  double Integer(int64_t value) override { return double(value); }

 private:
  struct Frame {
    int32_t id = -1;
    CDS_Map* map = nullptr;
    CDS_List* list = nullptr;
    size_t firstPending = 0;
  };
  std::vector<Frame> frames_;
  // The elements of the lists still open, outermost first.
  std::vector<RValue> pending_;
};

}  // namespace

bool JsonPlain_Read(const char* text, size_t length, bool arrayToo, JsonPlainBuilder* builder, RValue* out) {
  RValue_SetUndefined(out);
  if (!g_JsonPlainEnabled) return false;
  if (!Reader(text, length, nullptr).Document(arrayToo, out)) {
    RValue_Release(out);
    return false;
  }
  RValue_Release(out);
  // Checked: the second pass cannot fail.
  Reader(text, length, builder).Document(arrayToo, out);
  return true;
}

int32_t JsonPlain_Decode(const char* text, size_t length) {
  JsonConvertLevel level;
  DsBuilder builder;
  RValue map;
  if (!JsonPlain_Read(text, length, false, &builder, &map)) return -1;
  return int32_t(map.val);
}
