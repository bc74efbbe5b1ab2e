// Readers of the skeleton runtime's texts: JSON documents, atlas
// descriptions and skeleton descriptions. Every value is checked as it is
// read; the first fault ends the read with its error text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "world/skeleton/skeleton_runtime.h"

namespace {

// Turns three kinds of text into runtime data: a recursive-descent parser builds an SkJson tree,
// Reader pulls typed, range-checked members out of that tree, and a line reader builds atlas pages
// and regions from a plain word format. SkSkeletonData_Read parses the JSON, then reads bones,
// slots, skins, events and animations in that order, because each later section looks up names
// from earlier ones and skins resolve their pictures in an atlas read beforehand. Errors come back
// through one std::string: JsonParser keeps its first failure, and each reader returns false or
// null at the first fault. kMaxDepth bounds JSON nesting so the recursion in Value stays shallow.
constexpr int32_t kMaxDepth = 64;
// Sizes and coordinates beyond this are not pictures anyone draws; keeping
// them small keeps every product of two of them finite in a float.
constexpr double kMaxMagnitude = 1.0e7;
// Largest page width or height accepted; with the nine-digit limit in WordInt it keeps x + width
// and the uv divisions well inside int32 and float range.
constexpr int32_t kMaxPageSide = 16384;

// ---- JSON ----

class JsonParser {
 public:
  // Reads the range [text, text + length); no terminating zero is needed because every read is
  // checked against end_.
  JsonParser(const char* text, size_t length) : p_(text), end_(text + length) {}

  // Succeeds only when one value fills the whole text apart from surrounding whitespace; for
  // example "[1] [2]" reads the first array and then fails with the trailing-text error.
  bool Parse(SkJson* out, std::string* error) {
    if (!Value(out, 0)) {
      *error = error_.empty() ? "malformed JSON" : error_;
      return false;
    }
    Space();
    if (p_ != end_) {
      *error = "text after the JSON value";
      return false;
    }
    return true;
  }

 private:
  void Space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // Keeps only the first message, so an outer level failing after an inner one does not replace
  // the more precise cause; always returns false so callers can write return Fail(...).
  bool Fail(const char* what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  // Checks that the whole word fits before comparing, so a text cut inside "true" fails instead of
  // reading past end_; a letter right after the word is rejected later by the caller's separator
  // or end check.
  bool Literal(const char* word) {
    const size_t n = std::strlen(word);
    if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return Fail("unknown word");
    p_ += n;
    return true;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Encodes a code point as UTF-8 in one to four bytes; for example 0xE9 becomes C3 A9. Callers
  // pass at most 0x10FFFF, the largest value a surrogate pair can form.
  static void PutUtf8(std::string* s, uint32_t cp) {
    if (cp < 0x80) {
      s->push_back(char(cp));
    } else if (cp < 0x800) {
      s->push_back(char(0xC0 | (cp >> 6)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s->push_back(char(0xE0 | (cp >> 12)));
      s->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    } else {
      s->push_back(char(0xF0 | (cp >> 18)));
      s->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      s->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  // Reads exactly four hex digits, most significant first, and advances only when all four are
  // valid: "00e9" gives 0xE9.
  bool Hex4(uint32_t* out) {
    if (end_ - p_ < 4) return Fail("cut escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex(p_[i]);
      if (h < 0) return Fail("bad escape");
      v = v * 16 + uint32_t(h);
    }
    p_ += 4;
    *out = v;
    return true;
  }
  // Called with p_ on the opening quote; appends decoded characters to out and leaves p_ just past
  // the closing quote. Bytes of 0x80 and above are copied unchanged, so UTF-8 text passes through
  // as is.
  bool String(std::string* out) {
    ++p_;  // the opening quote
    while (true) {
      if (p_ >= end_) return Fail("unterminated string");
      const char c = *p_++;
      if (c == '"') return true;
      if (uint8_t(c) < 0x20) return Fail("control character in string");
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (p_ >= end_) return Fail("unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '/': out->push_back('/'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            p_ += 2;
            uint32_t low = 0;
            if (!Hex4(&low)) return false;
            if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else cp = 0xFFFD;
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          PutUtf8(out, cp);
          break;
        }
        default: return Fail("bad escape");
      }
    }
  }
  // Gathers the longest run of digits, signs, points and exponent letters after an optional minus
  // and a required digit, then lets strtod judge it; if strtod stops before the run's end, as with
  // "1-2" or "1.2.3", the number fails. A value too large for a double comes back as infinity,
  // which Reader later refuses.
  bool Number(SkJson* out) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ >= end_ || !(*p_ >= '0' && *p_ <= '9')) return Fail("bad number");
    while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' ||
                         *p_ == '-'))
      ++p_;
    // The copy gives strtod a zero-terminated text ending exactly where the run ends, so it cannot
    // read into the bytes that follow.
    const std::string digits(start, p_);
    char* stop = nullptr;
    const double v = std::strtod(digits.c_str(), &stop);
    if (!stop || *stop != '\0') return Fail("bad number");
    out->kind = SkJson::Number;
    out->number = v;
    return true;
  }
  // Dispatches on the first non-space character. The root is depth 0 and each nested object or
  // array adds one, so a value deeper than kMaxDepth fails before recursing further. Anything not
  // starting with a brace, bracket, quote, t, f or n is tried as a number.
  bool Value(SkJson* out, int32_t depth) {
    if (depth > kMaxDepth) return Fail("JSON nested too deeply");
    Space();
    if (p_ >= end_) return Fail("JSON cut short");
    const char c = *p_;
    if (c == '{') {
      ++p_;
      // Members keep their text order in the parallel keys and items vectors; a repeated name is
      // stored twice, and Get finds the first.
      out->kind = SkJson::Object;
      Space();
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        return true;
      }
      // Every comma must be followed by another member, so a trailing comma before '}' fails with
      // the member-name error.
      while (true) {
        Space();
        if (p_ >= end_ || *p_ != '"') return Fail("object member name expected");
        std::string key;
        if (!String(&key)) return false;
        Space();
        if (p_ >= end_ || *p_ != ':') return Fail("':' expected");
        ++p_;
        SkJson item;
        if (!Value(&item, depth + 1)) return false;
        // keys and items grow together, one key per item, which Get and the readers rely on when
        // indexing both with the same i.
        out->keys.push_back(std::move(key));
        out->items.push_back(std::move(item));
        Space();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          continue;
        }
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          return true;
        }
        return Fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      ++p_;
      out->kind = SkJson::Array;
      Space();
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        return true;
      }
      // The loop demands a value after every comma, so "[1,]" fails when ']' is tried as a number.
      while (true) {
        SkJson item;
        if (!Value(&item, depth + 1)) return false;
        out->items.push_back(std::move(item));
        Space();
        if (p_ < end_ && *p_ == ',') {
          ++p_;
          continue;
        }
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          return true;
        }
        return Fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      out->kind = SkJson::String;
      return String(&out->text);
    }
    if (c == 't' || c == 'f') {
      out->kind = SkJson::Bool;
      out->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      out->kind = SkJson::Null;
      return Literal("null");
    }
    return Number(out);
  }

  // p_ moves from the start toward end_ and is never advanced past it; error_ stays empty until
  // the first Fail.
  const char* p_;
  const char* end_;
  std::string error_;
};

// ---- checked field access ----

struct Reader {
  // Each Fail overwrites this; since readers stop at the first fault, it ends up holding that
  // fault's text.
  std::string* error;

  bool Fail(const std::string& what) {
    *error = what;
    return false;
  }
  // A number member (the default when absent); a present member must be a
  // finite number of sensible size.
  bool Num(const SkJson& o, const char* key, float def, float* out) {
    const SkJson* v = o.Get(key);
    if (!v) {
      *out = def;
      return true;
    }
    // Non-numbers, NaN, infinities and magnitudes above kMaxMagnitude are refused; anything within
    // the bound converts to a finite float, though it may round, as 0.1 does.
    if (v->kind != SkJson::Number || !std::isfinite(v->number) || std::fabs(v->number) > kMaxMagnitude)
      return Fail(std::string("\"") + key + "\" is not a usable number");
    *out = float(v->number);
    return true;
  }
  // Reads through Num with default 0, then truncates toward zero: 3.9 becomes 3 and -2.5 becomes
  // -2. The magnitude bound in Num keeps the result inside int32 range.
  bool Int(const SkJson& o, const char* key, int32_t* out) {
    float f = 0;
    if (!Num(o, key, 0, &f)) return false;
    *out = int32_t(f);
    return true;
  }
  // An absent optional member leaves out untouched, so the caller's preset value acts as the
  // default, as ReadAttachment does with type "region".
  bool Str(const SkJson& o, const char* key, bool required, std::string* out) {
    const SkJson* v = o.Get(key);
    if (!v) {
      if (required) return Fail(std::string("missing \"") + key + "\"");
      return true;
    }
    if (v->kind != SkJson::String) return Fail(std::string("\"") + key + "\" is not a string");
    *out = v->text;
    return true;
  }
  // "rrggbbaa" into four components from 0 to 1.
  bool Colour(const SkJson& o, const char* key, float* rgba) {
    std::string text;
    if (!Str(o, key, false, &text)) return false;
    // An absent or empty colour leaves rgba at the caller's defaults; "ff800080" gives 1, about
    // 0.502, 0 and about 0.502.
    if (text.empty()) return true;
    if (text.size() != 8) return Fail("a colour is eight hexadecimal digits");
    for (int i = 0; i < 4; ++i) {
      int v = 0;
      for (int k = 0; k < 2; ++k) {
        const char c = text[size_t(i * 2 + k)];
        const int h = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (h < 0) return Fail("a colour is eight hexadecimal digits");
        v = v * 16 + h;
      }
      rgba[i] = float(v) / 255.0f;
    }
    return true;
  }
  // Appends to out rather than replacing it, and an absent member adds nothing; one bad element
  // fails the list, though elements before it are already appended.
  bool Floats(const SkJson& o, const char* key, std::vector<float>* out) {
    const SkJson* v = o.Get(key);
    if (!v) return true;
    if (v->kind != SkJson::Array) return Fail(std::string("\"") + key + "\" is not an array");
    for (const SkJson& item : v->items) {
      if (item.kind != SkJson::Number || !std::isfinite(item.number) || std::fabs(item.number) > kMaxMagnitude)
        return Fail(std::string("\"") + key + "\" holds something that is not a usable number");
      out->push_back(float(item.number));
    }
    return true;
  }
  // out is cleared first, so after a true return a null pointer means the member was absent.
  bool ArrayOrNone(const SkJson& o, const char* key, const SkJson** out) {
    const SkJson* v = o.Get(key);
    *out = nullptr;
    if (!v) return true;
    if (v->kind != SkJson::Array) return Fail(std::string("\"") + key + "\" is not an array");
    *out = v;
    return true;
  }
  bool ObjectOrNone(const SkJson& o, const char* key, const SkJson** out) {
    const SkJson* v = o.Get(key);
    *out = nullptr;
    if (!v) return true;
    if (v->kind != SkJson::Object) return Fail(std::string("\"") + key + "\" is not an object");
    *out = v;
    return true;
  }
};

// Fills a from one skin entry whose member name is name. Bounding boxes need only an outline of at
// least three points and return before any atlas lookup, so they get no texture. Regions and
// meshes find their picture by "path", which defaults to the attachment name, and take the texture
// of that region's page.
bool ReadAttachment(Reader& r, const SkJson& o, const std::string& name, const SkAtlas& atlas, SkAttachment* a) {
  if (o.kind != SkJson::Object) return r.Fail("attachment \"" + name + "\" is not an object");
  a->name = name;
  std::string type = "region";
  if (!r.Str(o, "type", false, &type)) return false;
  if (type == "region") a->type = SK_ATTACHMENT_REGION;
  else if (type == "mesh") a->type = SK_ATTACHMENT_MESH;
  else if (type == "boundingbox") a->type = SK_ATTACHMENT_BOUNDING_BOX;
  else return r.Fail("unknown attachment type \"" + type + "\"");

  if (a->type != SK_ATTACHMENT_REGION) {
    if (!r.Floats(o, "vertices", &a->vertices)) return false;
    if (a->vertices.size() % 2 != 0) return r.Fail("attachment \"" + name + "\" has an odd vertex list");
    if (a->type == SK_ATTACHMENT_BOUNDING_BOX) {
      if (a->vertices.size() < 6) return r.Fail("bounding box \"" + name + "\" needs three points");
      return true;
    }
  }
  std::string path = name;
  if (!r.Str(o, "path", false, &path)) return false;
  const SkAtlasRegion* region = atlas.FindRegion(path);
  if (!region) return r.Fail("region \"" + path + "\" is not in the atlas");
  // SkAtlas_Read sets region->page to the index of a page already pushed, so this index is in
  // range.
  a->texture = atlas.pages[size_t(region->page)].texture;

  if (a->type == SK_ATTACHMENT_MESH) {
    std::vector<float> uvs, triangles;
    if (!r.Floats(o, "uvs", &uvs) || !r.Floats(o, "triangles", &triangles)) return false;
    // vertices and uvs are both x,y pair lists, so equal lengths give each vertex exactly one
    // texture coordinate.
    if (uvs.size() != a->vertices.size()) return r.Fail("mesh \"" + name + "\" needs one uv pair per vertex");
    if (triangles.size() % 3 != 0) return r.Fail("mesh \"" + name + "\" has a cut triangle list");
    const size_t count = a->vertices.size() / 2;
    // Triangle indices are stored as uint16_t, so at most 65535 vertices are allowed, indexed 0 to
    // 65534.
    if (count > 65535) return r.Fail("mesh \"" + name + "\" has too many vertices");
    for (float t : triangles) {
      // Each index must be a whole, non-negative number below the vertex count; the negated test
      // also refuses NaN. With 4 vertices, 3 passes while 4 and 2.5 fail.
      if (!(t >= 0) || t != std::floor(t) || size_t(t) >= count)
        return r.Fail("mesh \"" + name + "\" names a vertex it does not have");
      a->triangles.push_back(uint16_t(t));
    }
    // Texture coordinates are given within the region and placed on its page.
    for (size_t i = 0; i < uvs.size(); i += 2) {
      // Maps a 0-to-1 coordinate inside the region onto the page: with u = 0.25 and u2 = 0.375, a
      // uv of 0.5 lands at 0.25 + 0.5 * 0.125 = 0.3125.
      a->meshUvs.push_back(region->u + uvs[i] * (region->u2 - region->u));
      a->meshUvs.push_back(region->v + uvs[i + 1] * (region->v2 - region->v));
    }
    return true;
  }

  // Width and height default to the region's pixel size; x, y and rotation default to 0 and both
  // scales to 1.
  if (!r.Num(o, "x", 0, &a->x) || !r.Num(o, "y", 0, &a->y) || !r.Num(o, "rotation", 0, &a->rotation) ||
      !r.Num(o, "scaleX", 1, &a->scaleX) || !r.Num(o, "scaleY", 1, &a->scaleY) ||
      !r.Num(o, "width", float(region->width), &a->width) || !r.Num(o, "height", float(region->height), &a->height))
    return false;
  // Bottom corners use v2 and top corners v; the four corners go into uvs as u,v pairs in the
  // order bottom-left, top-left, top-right, bottom-right.
  const float bl[2] = {region->u, region->v2}, tl[2] = {region->u, region->v}, tr[2] = {region->u2, region->v},
              br[2] = {region->u2, region->v2};
  const float* corners[4] = {bl, tl, tr, br};
  for (int i = 0; i < 4; ++i) {
    a->uvs[i * 2] = corners[i][0];
    a->uvs[i * 2 + 1] = corners[i][1];
  }
  a->UpdateOffset();
  return true;
}

// Appends one time per key, then valuesPerKey values read by the names in fields with matching
// defaults, so a translate timeline of three keys gets three times and six values. Times must be
// non-negative and never decrease; equal times pass. With valuesPerKey 0 only times are read, and
// the caller adds each key's payload itself in the same order.
bool ReadKeys(Reader& r, const SkJson& list, const char* what, SkTimeline* t, int32_t valuesPerKey,
              const std::vector<const char*>& fields, const std::vector<float>& defaults) {
  float last = 0;
  for (const SkJson& key : list.items) {
    if (key.kind != SkJson::Object) return r.Fail(std::string(what) + " key is not an object");
    float time = 0;
    if (!r.Num(key, "time", 0, &time)) return false;
    if (time < 0 || time < last) return r.Fail(std::string(what) + " keys must not go back in time");
    last = time;
    t->times.push_back(time);
    // The loop also stops at fields.size(), so no more than the named fields are read; defaults
    // needs an entry for each field used.
    for (int32_t i = 0; i < valuesPerKey && i < int32_t(fields.size()); ++i) {
      float v = 0;
      if (!r.Num(key, fields[size_t(i)], defaults[size_t(i)], &v)) return false;
      t->values.push_back(v);
    }
  }
  return true;
}

// Builds anim from one animation object, resolving bone, slot and event names against data, which
// must already hold them. Each timeline kept has at least one key, and duration is the latest key
// time over all timelines and event keys, or 0 when there are none.
bool ReadAnimation(Reader& r, const SkJson& o, SkSkeletonData* data, SkAnimation* anim) {
  if (o.kind != SkJson::Object) return r.Fail("an animation is not an object");
  if (!r.Str(o, "name", true, &anim->name)) return false;
  const SkJson* bones = nullptr;
  const SkJson* slots = nullptr;
  const SkJson* events = nullptr;
  if (!r.ObjectOrNone(o, "bones", &bones) || !r.ObjectOrNone(o, "slots", &slots) ||
      !r.ArrayOrNone(o, "events", &events))
    return false;
  if (bones) {
    for (size_t i = 0; i < bones->items.size(); ++i) {
      // The bones object is keyed by bone name; keys[i] and items[i] are the name and the
      // timelines object of its i-th member.
      const int32_t bone = data->FindBone(bones->keys[i]);
      if (bone < 0) return r.Fail("animation \"" + anim->name + "\" names a missing bone");
      const SkJson& timelines = bones->items[i];
      if (timelines.kind != SkJson::Object) return r.Fail("bone timelines are not an object");
      for (size_t k = 0; k < timelines.items.size(); ++k) {
        const std::string& kind = timelines.keys[k];
        if (timelines.items[k].kind != SkJson::Array) return r.Fail("a timeline is not an array");
        SkTimeline t;
        t.target = bone;
        if (kind == "rotate") {
          t.type = SK_ROTATE;
          if (!ReadKeys(r, timelines.items[k], "rotate", &t, 1, {"angle"}, {0})) return false;
        } else if (kind == "translate") {
          t.type = SK_TRANSLATE;
          if (!ReadKeys(r, timelines.items[k], "translate", &t, 2, {"x", "y"}, {0, 0})) return false;
        } else if (kind == "scale") {
          t.type = SK_SCALE;
          if (!ReadKeys(r, timelines.items[k], "scale", &t, 2, {"x", "y"}, {1, 1})) return false;
        } else {
          return r.Fail("unknown bone timeline \"" + kind + "\"");
        }
        // A timeline with no keys is dropped, which also makes times.back() in the duration loop
        // below valid.
        if (!t.times.empty()) anim->timelines.push_back(std::move(t));
      }
    }
  }
  if (slots) {
    for (size_t i = 0; i < slots->items.size(); ++i) {
      const int32_t slot = data->FindSlot(slots->keys[i]);
      if (slot < 0) return r.Fail("animation \"" + anim->name + "\" names a missing slot");
      const SkJson& timelines = slots->items[i];
      if (timelines.kind != SkJson::Object) return r.Fail("slot timelines are not an object");
      for (size_t k = 0; k < timelines.items.size(); ++k) {
        const std::string& kind = timelines.keys[k];
        const SkJson& keys = timelines.items[k];
        if (keys.kind != SkJson::Array) return r.Fail("a timeline is not an array");
        SkTimeline t;
        t.target = slot;
        if (kind == "attachment") {
          t.type = SK_ATTACHMENT;
          // ReadKeys checks only the times here; the loop below walks the same keys again to add
          // one name per key, so names stays aligned with times.
          if (!ReadKeys(r, keys, "attachment", &t, 0, {}, {})) return false;
          for (const SkJson& key : keys.items) {
            std::string name;
            const SkJson* v = key.Get("name");
            // A missing or null name gives an empty string for that key.
            if (v && v->kind == SkJson::String) name = v->text;
            else if (v && v->kind != SkJson::Null) return r.Fail("an attachment key's name is not a string");
            t.names.push_back(name);
          }
        } else if (kind == "color") {
          t.type = SK_COLOR;
          if (!ReadKeys(r, keys, "color", &t, 0, {}, {})) return false;
          for (const SkJson& key : keys.items) {
            // Each key adds four values, opaque white when it has no colour, so values holds four
            // per time.
            float rgba[4] = {1, 1, 1, 1};
            if (!r.Colour(key, "color", rgba)) return false;
            t.values.insert(t.values.end(), rgba, rgba + 4);
          }
        } else {
          return r.Fail("unknown slot timeline \"" + kind + "\"");
        }
        if (!t.times.empty()) anim->timelines.push_back(std::move(t));
      }
    }
  }
  if (events) {
    // Event keys follow the same ordering rule as timeline keys but are kept in their own list.
    float last = 0;
    for (const SkJson& e : events->items) {
      if (e.kind != SkJson::Object) return r.Fail("an event key is not an object");
      SkEventKey key;
      std::string name;
      if (!r.Num(e, "time", 0, &key.time) || !r.Str(e, "name", true, &name)) return false;
      if (key.time < 0 || key.time < last) return r.Fail("event keys must not go back in time");
      last = key.time;
      key.event = -1;
      // The search runs to the end, so the last declared event of that name is the one chosen.
      for (size_t i = 0; i < data->events.size(); ++i)
        if (data->events[i].name == name) key.event = int32_t(i);
      if (key.event < 0) return r.Fail("animation \"" + anim->name + "\" fires an undeclared event");
      const SkEventData& ed = data->events[size_t(key.event)];
      // Key values start from the declared event's values; only members present on the key
      // override them, and a string member marks the key as having its own string even when it is
      // empty.
      key.intValue = ed.intValue;
      key.floatValue = ed.floatValue;
      if (e.Get("int") && !r.Int(e, "int", &key.intValue)) return false;
      if (e.Get("float") && !r.Num(e, "float", 0, &key.floatValue)) return false;
      if (e.Get("string")) {
        if (!r.Str(e, "string", false, &key.stringValue)) return false;
        key.hasString = true;
      }
      anim->events.push_back(std::move(key));
    }
  }
  float duration = 0;
  for (const SkTimeline& t : anim->timelines) duration = std::fmax(duration, t.times.back());
  for (const SkEventKey& e : anim->events) duration = std::fmax(duration, e.time);
  anim->duration = duration;
  return true;
}

// Reads one whitespace-separated word; false at the end of the line.
bool Word(const char*& p, const char* end, std::string* out) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // Leading blanks are skipped and the word ends at the next blank or at end; p is left just after
  // it, ready for the next call.
  const char* start = p;
  while (p < end && *p != ' ' && *p != '\t') ++p;
  out->assign(start, p);
  return !out->empty();
}

// Accepts only plain decimal digits, at most nine, so the value fits int32 and is never negative;
// a sign, a point or a tenth digit fails.
bool WordInt(const char*& p, const char* end, int32_t* out) {
  std::string w;
  if (!Word(p, end, &w) || w.size() > 9) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  *out = int32_t(std::atol(w.c_str()));
  return true;
}

}  // namespace

// ---- JSON access ----

const SkJson* SkJson::Get(const char* key) const {
  // Linear search in member order; non-objects have no members, and a repeated key yields its
  // first occurrence.
  if (kind != Object) return nullptr;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}
// out is reset first so a reused SkJson keeps nothing from an earlier parse; on failure it may
// hold a partly built tree, and error holds the reason.
bool SkJson_Parse(const char* text, size_t length, SkJson* out, std::string* error) {
  *out = SkJson();
  JsonParser parser(text, length);
  return parser.Parse(out, error);
}

// ---- atlas ----

const SkAtlasRegion* SkAtlas::FindRegion(const std::string& name) const {
  // The first region with the given name is returned.
  for (const SkAtlasRegion& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

// Reads the atlas line by line: blank lines and lines whose first word starts with '#' are
// skipped, "page" lines open a page, and each "region" line belongs to the latest page above it.
// Each failure reports its 1-based line number, and a text with no page fails even when it is
// otherwise empty.
std::unique_ptr<SkAtlas> SkAtlas_Read(const char* text, size_t length, std::string* error) {
  auto atlas = std::make_unique<SkAtlas>();
  const char* p = text;
  const char* end = text + length;
  int32_t lineNumber = 0;
  // Returns nullptr so each use reads as return fail(...); it converts to the function's
  // unique_ptr, dropping the partial atlas.
  auto fail = [&](const char* what) {
    char line[32];
    std::snprintf(line, sizeof line, " (line %d)", lineNumber);
    *error = std::string(what) + line;
    return nullptr;
  };
  while (p < end) {
    ++lineNumber;
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* lineEnd = eol ? eol : end;
    const char* next = eol ? eol + 1 : end;
    // Drops the '\r' of a CRLF line end before words are read.
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    std::string word;
    const char* q = p;
    // p moves to the next line before this one is examined, so continue and every other branch
    // advance alike.
    p = next;
    // Word is true only for a non-empty word, so word[0] is in range here.
    if (!Word(q, lineEnd, &word) || word[0] == '#') continue;
    if (word == "page") {
      SkAtlasPage page;
      if (!Word(q, lineEnd, &page.name) || !WordInt(q, lineEnd, &page.width) || !WordInt(q, lineEnd, &page.height))
        return fail("a page line is \"page <file> <width> <height>\"");
      if (page.width < 1 || page.height < 1 || page.width > kMaxPageSide || page.height > kMaxPageSide)
        return fail("a page size is out of range");
      atlas->pages.push_back(std::move(page));
    } else if (word == "region") {
      if (atlas->pages.empty()) return fail("a region before any page");
      SkAtlasRegion region;
      region.page = int32_t(atlas->pages.size()) - 1;
      if (!Word(q, lineEnd, &region.name) || !WordInt(q, lineEnd, &region.x) || !WordInt(q, lineEnd, &region.y) ||
          !WordInt(q, lineEnd, &region.width) || !WordInt(q, lineEnd, &region.height))
        return fail("a region line is \"region <name> <x> <y> <width> <height>\"");
      const SkAtlasPage& page = atlas->pages.back();
      // Written as subtraction so no sum is formed: with a 256-wide page and a 32-wide region, x
      // may be at most 224. Page sides are at least 1, so the divisions below never divide by
      // zero.
      if (region.width < 1 || region.height < 1 || region.x > page.width - region.width ||
          region.y > page.height - region.height)
        return fail("a region does not lie on its page");
      // Region edges as fractions of the page: x = 64 and width 32 on a 256-wide page give u =
      // 0.25 and u2 = 0.375.
      region.u = float(region.x) / float(page.width);
      region.v = float(region.y) / float(page.height);
      region.u2 = float(region.x + region.width) / float(page.width);
      region.v2 = float(region.y + region.height) / float(page.height);
      atlas->regions.push_back(std::move(region));
    } else {
      return fail("unknown atlas line");
    }
    // Each line must end after its expected words; a fifth word on a page line fails here.
    if (Word(q, lineEnd, &word)) return fail("unexpected words at the end of an atlas line");
  }
  if (atlas->pages.empty()) {
    *error = "the atlas has no page";
    return nullptr;
  }
  return atlas;
}

// ---- skeleton data ----

int32_t SkSkeletonData::FindBone(const std::string& name) const {
  // Returns the index of the first bone with that name, or -1; the reader rejects repeated bone
  // names, so in data it built the match is unique.
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int32_t(i);
  return -1;
}
int32_t SkSkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == name) return int32_t(i);
  return -1;
}
const SkSkin* SkSkeletonData::FindSkin(const std::string& name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}
const SkAnimation* SkSkeletonData::FindAnimation(const std::string& name) const {
  for (const SkAnimation& a : animations)
    if (a.name == name) return &a;
  return nullptr;
}

// Matches both slot index and attachment name, so one name may be used in several slots of a skin;
// returns a pointer into the skin's owned attachments, or null.
const SkAttachment* SkSkin::Find(int32_t slot, const std::string& name) const {
  for (const SkSkinEntry& e : entries)
    if (e.slot == slot && e.attachment->name == name) return e.attachment;
  return nullptr;
}

// Sections are read in dependency order: bones, slots naming bones, skins naming slots and atlas
// regions, the default skin lookup, declared events, and last animations referring to all of
// these. Any fault returns null with the error text set, discarding everything read so far.
std::unique_ptr<SkSkeletonData> SkSkeletonData_Read(const char* json, size_t length, const SkAtlas& atlas,
                                                    std::string* error) {
  SkJson root;
  if (!SkJson_Parse(json, length, &root, error)) return nullptr;
  Reader r{error};
  if (root.kind != SkJson::Object) {
    r.Fail("the skeleton is not a JSON object");
    return nullptr;
  }
  auto data = std::make_unique<SkSkeletonData>();
  const SkJson* bones = nullptr;
  const SkJson* slots = nullptr;
  const SkJson* skins = nullptr;
  const SkJson* events = nullptr;
  const SkJson* animations = nullptr;
  if (!r.ArrayOrNone(root, "bones", &bones) || !r.ArrayOrNone(root, "slots", &slots) ||
      !r.ArrayOrNone(root, "skins", &skins) || !r.ArrayOrNone(root, "events", &events) ||
      !r.ArrayOrNone(root, "animations", &animations))
    return nullptr;
  // At least one bone is required; the first one read becomes the root.
  if (!bones || bones->items.empty()) {
    r.Fail("the skeleton has no bones");
    return nullptr;
  }
  for (const SkJson& b : bones->items) {
    // The comma expression records the error, then returns null.
    if (b.kind != SkJson::Object) return r.Fail("a bone is not an object"), nullptr;
    SkBoneData bone;
    std::string parent;
    if (!r.Str(b, "name", true, &bone.name) || !r.Str(b, "parent", false, &parent) ||
        !r.Num(b, "length", 0, &bone.length) || !r.Num(b, "x", 0, &bone.x) || !r.Num(b, "y", 0, &bone.y) ||
        !r.Num(b, "rotation", 0, &bone.rotation) || !r.Num(b, "scaleX", 1, &bone.scaleX) ||
        !r.Num(b, "scaleY", 1, &bone.scaleY))
      return nullptr;
    // Names must be unique so that FindBone's first match is the only match.
    if (data->FindBone(bone.name) >= 0) return r.Fail("two bones named \"" + bone.name + "\""), nullptr;
    // The root comes first and every other bone after its parent, so one
    // pass in order poses them all.
    if (data->bones.empty()) {
      if (!parent.empty()) return r.Fail("the first bone must be the root"), nullptr;
    } else {
      // Searches only bones already read, so a parent listed later, or a bone naming itself,
      // fails.
      bone.parent = data->FindBone(parent);
      if (bone.parent < 0) return r.Fail("bone \"" + bone.name + "\" needs an earlier parent"), nullptr;
    }
    data->bones.push_back(std::move(bone));
  }
  if (slots) {
    for (const SkJson& s : slots->items) {
      if (s.kind != SkJson::Object) return r.Fail("a slot is not an object"), nullptr;
      SkSlotData slot;
      std::string bone;
      float rgba[4] = {1, 1, 1, 1};
      if (!r.Str(s, "name", true, &slot.name) || !r.Str(s, "bone", true, &bone) ||
          !r.Str(s, "attachment", false, &slot.attachment) || !r.Colour(s, "color", rgba))
        return nullptr;
      if (data->FindSlot(slot.name) >= 0) return r.Fail("two slots named \"" + slot.name + "\""), nullptr;
      slot.bone = data->FindBone(bone);
      if (slot.bone < 0) return r.Fail("slot \"" + slot.name + "\" names a missing bone"), nullptr;
      // The slot colour stays opaque white when "color" is absent.
      slot.r = rgba[0], slot.g = rgba[1], slot.b = rgba[2], slot.a = rgba[3];
      data->slots.push_back(std::move(slot));
    }
  }
  if (skins) {
    for (const SkJson& s : skins->items) {
      if (s.kind != SkJson::Object) return r.Fail("a skin is not an object"), nullptr;
      auto skin = std::make_unique<SkSkin>();
      const SkJson* attachments = nullptr;
      if (!r.Str(s, "name", true, &skin->name) || !r.ObjectOrNone(s, "attachments", &attachments)) return nullptr;
      if (data->FindSkin(skin->name)) return r.Fail("two skins named \"" + skin->name + "\""), nullptr;
      if (attachments) {
        for (size_t i = 0; i < attachments->items.size(); ++i) {
          // The attachments object is keyed by slot name, and each slot entry is keyed by
          // attachment name.
          const int32_t slot = data->FindSlot(attachments->keys[i]);
          if (slot < 0) return r.Fail("skin \"" + skin->name + "\" names a missing slot"), nullptr;
          const SkJson& named = attachments->items[i];
          if (named.kind != SkJson::Object) return r.Fail("a skin's slot entry is not an object"), nullptr;
          for (size_t k = 0; k < named.items.size(); ++k) {
            auto a = std::make_unique<SkAttachment>();
            if (!ReadAttachment(r, named.items[k], named.keys[k], atlas, a.get())) return nullptr;
            // The entry keeps a raw pointer while owned holds the unique_ptr; moving the
            // unique_ptr does not move the attachment, so the pointer stays valid while the skin
            // lives.
            skin->entries.push_back({slot, a.get()});
            skin->owned.push_back(std::move(a));
          }
        }
      }
      data->skins.push_back(std::move(skin));
    }
  }
  // Null when no skin is named "default"; skins are held through unique_ptr, so the pointer does
  // not move as the vector grows.
  data->defaultSkin = data->FindSkin("default");
  if (events) {
    for (const SkJson& e : events->items) {
      if (e.kind != SkJson::Object) return r.Fail("an event is not an object"), nullptr;
      SkEventData ed;
      // Absent int and float members give 0; an absent string leaves stringValue as constructed.
      if (!r.Str(e, "name", true, &ed.name) || !r.Int(e, "int", &ed.intValue) ||
          !r.Num(e, "float", 0, &ed.floatValue) || !r.Str(e, "string", false, &ed.stringValue))
        return nullptr;
      data->events.push_back(std::move(ed));
    }
  }
  if (animations) {
    for (const SkJson& a : animations->items) {
      SkAnimation anim;
      if (!ReadAnimation(r, a, data.get(), &anim)) return nullptr;
      // The repeat check runs after the animation is fully read, so faults inside it are reported
      // first.
      if (data->FindAnimation(anim.name)) return r.Fail("two animations named \"" + anim.name + "\""), nullptr;
      data->animations.push_back(std::move(anim));
    }
  }
  return data;
}
